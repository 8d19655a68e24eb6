# Runs EXECUTABLE (the protocol fixture) as a build system would, with
# TEST_PREMATURE_EXIT_FILE and TEST_SHARD_STATUS_FILE set to paths a shell
# would expand. A run that ends normally creates both before its tests start
# (the tests check) and removes the premature-exit file at its end; a run
# whose test ends the process leaves that file behind, although its exit
# status is 0, which is how a build system tells the two apart.
#
# The runs above are made on threads (--force-run-in-process), whatever the
# build or SERVICE_TEST_ISOLATE ask. In child processes (--isolate) a test
# ends only its own process, so that run goes on to its end, reports the
# test failed and removes the file.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_premature_exit.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

set(premature "${DIR}/premature exit $HOME")
set(status_file "${DIR}/shard status `true`")

set(on_threads -Z unstable-options --force-run-in-process)

# Runs the fixture with ARGN; it must end with exit status `expected`.
function(run_fixture expected)
  file(REMOVE "${premature}" "${status_file}")
  check_run("'${ARGN}'" STATUS ${expected}
    ENV "TEST_PREMATURE_EXIT_FILE=${premature}" "TEST_SHARD_STATUS_FILE=${status_file}"
    COMMAND "${EXECUTABLE}" --test-threads 1 ${ARGN})
  if(NOT EXISTS "${status_file}")
    message(FATAL_ERROR "'${ARGN}': no shard status file at '${status_file}'")
  endif()
endfunction()

run_fixture(0 ${on_threads})
if(EXISTS "${premature}")
  message(FATAL_ERROR "a run that ended normally left '${premature}' behind")
endif()

run_fixture(0 ${on_threads} --ignored)
if(NOT EXISTS "${premature}")
  message(FATAL_ERROR "a process that ended half-way left no '${premature}'")
endif()

run_fixture(101 -Z unstable-options --isolate --ignored)
if(EXISTS "${premature}")
  message(FATAL_ERROR "an isolated run whose test ended its process left '${premature}' behind")
endif()
file(REMOVE "${premature}" "${status_file}")
