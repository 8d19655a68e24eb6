# Runs EXECUTABLE (environment_section) on a copy of a README whose
# environment section is stale: `check` must find it stale, `write` must
# rewrite the section alone, and `check` must then find it current.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_environment_section.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

set(readme "${DIR}/stale_environment_readme.md")
set(before "# A README\n\nText before the section.\n\n<!-- environment table: begin -->\n")
set(after "<!-- environment table: end -->\n\nText after the section.\n")
file(WRITE "${readme}"
     "${before}| variable | what it does | when unset |\n|---|---|---|\n"
     "| `SERVICE_TEST_THREADS` | the number of worker threads | one |\n${after}")

check_run("check of a stale section" STATUS 1 STDERR_MATCHES "differs from the environment table"
          COMMAND "${EXECUTABLE}" check "${readme}")
check_run("write" STATUS 0 COMMAND "${EXECUTABLE}" write "${readme}")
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
check_run("check after write" STATUS 0 COMMAND "${EXECUTABLE}" check "${readme}")

file(WRITE "${readme}" "# A README without the markers\n")
check_run("check without markers" STATUS 1 STDERR_MATCHES "no environment section"
          COMMAND "${EXECUTABLE}" check "${readme}")
