# Runs EXECUTABLE (the harness fixture) with a log file whose path a shell
# would expand, over a file that already holds text, and checks that exactly
# that path now holds one line per test result. The deprecation warning goes
# to standard error and is appended to the warnings file a build system
# names in TEST_WARNINGS_OUTPUT_FILE, whose path a shell would expand too.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_logfile.cmake

set(path "${DIR}/log $HOME `true` *.txt")
set(warnings_path "${DIR}/warnings $HOME *.txt")
file(WRITE "${path}" "text of an earlier run that must not survive\n")
file(WRITE "${warnings_path}" "a warning of an earlier step\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "TEST_WARNINGS_OUTPUT_FILE=${warnings_path}"
          "${EXECUTABLE}" --logfile "${path}" --test-threads 1
          ignored_with_message passes_and_prints returns_nonzero_status
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 101)
  message(FATAL_ERROR "exit status ${status}, expected 101:\n${output}${errors}")
endif()
if(NOT errors MATCHES "^warning: `--logfile` is deprecated\n")
  message(FATAL_ERROR "no deprecation warning first on standard error:\n${errors}")
endif()
file(READ "${path}" log)
set(expected "ignored ignored_with_message\nok passes_and_prints\nfailed returns_nonzero_status\n")
if(NOT log STREQUAL expected)
  message(FATAL_ERROR "the log file holds:\n${log}\nexpected:\n${expected}")
endif()
file(READ "${warnings_path}" warnings)
set(expected "a warning of an earlier step\n`--logfile` is deprecated\n")
if(NOT warnings STREQUAL expected)
  message(FATAL_ERROR "the warnings file holds:\n${warnings}\nexpected:\n${expected}")
endif()
file(REMOVE "${path}" "${warnings_path}")
