# Runs EXECUTABLE (the harness fixture) with a log file whose path a shell
# would expand, over a file that already holds text, and checks that exactly
# that path now holds one line per test result. The deprecation warning goes
# to standard error and is appended to the warnings file a build system
# names in TEST_WARNINGS_OUTPUT_FILE, whose path a shell would expand too.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_logfile.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

set(path "${DIR}/log $HOME `true` *.txt")
set(warnings_path "${DIR}/warnings $HOME *.txt")
file(WRITE "${path}" "text of an earlier run that must not survive\n")
file(WRITE "${warnings_path}" "a warning of an earlier step\n")
# The deprecation warning comes first on standard error.
check_run("a run with a log file" STATUS 101
  STDERR_MATCHES "^warning: `--logfile` is deprecated\n"
  ENV "TEST_WARNINGS_OUTPUT_FILE=${warnings_path}"
  COMMAND "${EXECUTABLE}" --logfile "${path}" --test-threads 1
          ignored_with_message passes_and_prints returns_nonzero_status)
check_file("the log file" "${path}"
  EQUALS "ignored ignored_with_message\nok passes_and_prints\nfailed returns_nonzero_status\n")
check_file("the warnings file" "${warnings_path}"
  EQUALS "a warning of an earlier step\n`--logfile` is deprecated\n")
file(REMOVE "${path}" "${warnings_path}")
