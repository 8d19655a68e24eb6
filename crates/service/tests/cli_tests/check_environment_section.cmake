# Runs EXECUTABLE (environment_section) on a copy of a README whose
# environment section is stale: `check` must find it stale, `write` must
# rewrite the section alone, and `check` must then find it current.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_environment_section.cmake

set(readme "${DIR}/stale_environment_readme.md")
set(before "# A README\n\nText before the section.\n\n<!-- environment table: begin -->\n")
set(after "<!-- environment table: end -->\n\nText after the section.\n")
file(WRITE "${readme}"
     "${before}| variable | what it does | when unset |\n|---|---|---|\n"
     "| `SERVICE_TEST_THREADS` | the number of worker threads | one |\n${after}")

execute_process(COMMAND "${EXECUTABLE}" check "${readme}"
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT errors MATCHES "differs from the environment table")
  message(FATAL_ERROR "check of a stale section: status ${status}, expected 1:\n${errors}")
endif()
execute_process(COMMAND "${EXECUTABLE}" write "${readme}"
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "write: status ${status}:\n${errors}")
endif()
file(READ "${readme}" text)
string(FIND "${text}" "${before}" at_before)
string(FIND "${text}" "${after}" at_after)
string(LENGTH "${text}" length)
string(LENGTH "${after}" after_length)
math(EXPR after_start "${length} - ${after_length}")
if(NOT at_before EQUAL 0 OR NOT at_after EQUAL after_start)
  message(FATAL_ERROR "write changed the text around the section:\n${text}")
endif()
if(NOT text MATCHES "\n\\| `TEST_TOTAL_SHARDS`, `TEST_SHARD_INDEX` \\| ")
  message(FATAL_ERROR "the written section lacks the table's rows:\n${text}")
endif()
execute_process(COMMAND "${EXECUTABLE}" check "${readme}"
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check after write: status ${status}:\n${errors}")
endif()

file(WRITE "${readme}" "# A README without the markers\n")
execute_process(COMMAND "${EXECUTABLE}" check "${readme}"
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT errors MATCHES "no environment section")
  message(FATAL_ERROR "check without markers: status ${status}, expected 1:\n${errors}")
endif()
