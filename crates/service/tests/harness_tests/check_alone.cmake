# Runs EXECUTABLE with ARGS (a ;-list) and ALONE_FIXTURE_DIR set to DIR, a
# folder made empty first, where the fixture's tests note themselves
# running; every test must pass, and none be left noted.
#   cmake -DEXECUTABLE=... -DARGS=... -DDIR=... -P check_alone.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
check_run("the run of '${ARGS}'" STATUS 0 TIMEOUT 60
  STDOUT_MATCHES "\ntest result: ok\\. 17 passed;"
  ENV "ALONE_FIXTURE_DIR=${DIR}"
  COMMAND "${EXECUTABLE}" ${ARGS})
file(GLOB left "${DIR}/*")
if(left)
  message(FATAL_ERROR "tests left noted as running: ${left}")
endif()
