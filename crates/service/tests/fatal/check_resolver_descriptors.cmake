# Runs a failing test of EXECUTABLE with backtraces on, with descriptor 7
# open and not close-on-exec, and with the stand-in for addr2line in
# STAND_IN_DIR first on the PATH. The stand-in must have been started with
# standard input, output and error only: the null device, a pipe, the null
# device.
#   cmake -DEXECUTABLE=... -DSTAND_IN_DIR=... -DLIST=... -P check_resolver_descriptors.cmake

file(REMOVE "${LIST}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${STAND_IN_DIR}:$ENV{PATH}" SERVICE_BACKTRACE=1
          "SERVICE_FD_LIST=${LIST}"
          sh -c "exec 7</dev/null && exec \"$0\" --exact truth_check_fails" "${EXECUTABLE}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 101)
  message(FATAL_ERROR "exit status ${status}, expected 101:\n${output}${errors}")
endif()
# The stand-in resolved nothing, so the frame keeps its exported name.
if(NOT output MATCHES "stack backtrace:\n   0: truth_check_fails\\(\\)\nnote: ")
  message(FATAL_ERROR "no backtrace from the test's frame:\n${output}")
endif()
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "the stand-in for addr2line was not run:\n${output}")
endif()
file(READ "${LIST}" descriptors)
if(NOT descriptors MATCHES "^0 /dev/null\n1 pipe:\\[[0-9]+\\]\n2 /dev/null\n$")
  message(FATAL_ERROR "the stand-in for addr2line was started with these descriptors:\n${descriptors}")
endif()
message("the stand-in for addr2line was started with:\n${descriptors}")
