# Runs a failing test of EXECUTABLE with backtraces on, with descriptor 7
# open and not close-on-exec, and with the stand-in for addr2line in
# STAND_IN_DIR first on the PATH. The stand-in must have been started with
# standard input, output and error only: the null device, a pipe, the null
# device.
#   cmake -DEXECUTABLE=... -DSTAND_IN_DIR=... -DLIST=... -P check_resolver_descriptors.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

file(REMOVE "${LIST}")
# The stand-in resolved nothing, so the test's frame keeps its exported name.
check_run("a failed test's backtrace" STATUS 101
  STDOUT_MATCHES "stack backtrace:\n   0: truth_check_fails\\(\\)\nnote: "
  ENV "PATH=${STAND_IN_DIR}:$ENV{PATH}" SERVICE_BACKTRACE=1 "SERVICE_FD_LIST=${LIST}"
  COMMAND sh -c "exec 7</dev/null && exec \"$0\" --exact truth_check_fails" "${EXECUTABLE}")
# No file: the stand-in was not run.
check_file("the descriptors the stand-in for addr2line was started with" "${LIST}"
  MATCHES "^0 /dev/null\n1 pipe:\\[[0-9]+\\]\n2 /dev/null\n$")
message("the stand-in for addr2line was started with:\n${text}")
