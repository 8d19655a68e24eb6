# Runs EXECUTABLE once per shard, SHARDS processes in all, each with its own
# environment as a build system sets it (TEST_TOTAL_SHARDS, TEST_SHARD_INDEX,
# TEST_SHARD_STATUS_FILE, XML_OUTPUT_FILE, TEST_PREMATURE_EXIT_FILE), and
# checks what the build system relies on:
#   - the shards' tests are disjoint, and together they are the tests an
#     unsharded --list selects;
#   - each shard's summary counts its own tests, and with the filtered-out
#     count adds up to the registry; its exit status follows its verdict;
#   - each shard touched its status file, removed its premature-exit file,
#     and wrote an XML report naming the same tests as its console report.
# Each shard's console report and XML report stay in DIR as NAME_shard_I.txt
# and NAME_shard_I.xml (validate_junit.cmake checks those against the schema).
#   cmake -DEXECUTABLE=... -DNAME=... -DDIR=... -DSHARDS=3 -P check_shards.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

set(protocol_variables TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE
    TESTBRIDGE_TEST_ONLY XML_OUTPUT_FILE TEST_PREMATURE_EXIT_FILE TEST_WARNINGS_OUTPUT_FILE)
# The environment a shard starts from: none of what an outer build system
# may have set for this script itself.
set(clean_environment "")
foreach(variable IN LISTS protocol_variables)
  list(APPEND clean_environment --unset=${variable})
endforeach()

# The names of the "NAME: test" lines of a --list, in order.
function(listed_names output out_var)
  string(REGEX MATCHALL "[^\n]+: test\n" lines "${output}")
  list(TRANSFORM lines REPLACE ": test\n$" "")
  set(${out_var} ${lines} PARENT_SCOPE)
endfunction()

check_run("--list" STATUS 0 ENV ${clean_environment} COMMAND "${EXECUTABLE}" --list)
if(NOT output MATCHES "\n([0-9]+) tests?, 0 benchmarks\n$")
  message(FATAL_ERROR "--list ends with no count of tests:\n${output}")
endif()
set(registered ${CMAKE_MATCH_1})
listed_names("${output}" unsharded)

set(all_shards "")
math(EXPR last "${SHARDS} - 1")
foreach(index RANGE ${last})
  set(base "${DIR}/${NAME}_shard_${index}")
  set(shard "shard ${index} of ${SHARDS}")
  file(REMOVE "${base}.txt" "${base}.xml" "${base}.status" "${base}.running")
  check_run("${shard}" STATUS 0 101
    ENV ${clean_environment} TEST_TOTAL_SHARDS=${SHARDS} TEST_SHARD_INDEX=${index}
        "TEST_SHARD_STATUS_FILE=${base}.status" "XML_OUTPUT_FILE=${base}.xml"
        "TEST_PREMATURE_EXIT_FILE=${base}.running"
    COMMAND "${EXECUTABLE}")
  set(report "${output}")
  file(WRITE "${base}.txt" "${report}")

  string(REGEX MATCHALL "\ntest [^ \n]+ \\.\\.\\. (ok|FAILED|ignored)" lines "${report}")
  list(TRANSFORM lines REPLACE "^\ntest ([^ ]+) .*" "\\1")
  set(names ${lines})
  list(LENGTH names reported)
  if(NOT report MATCHES "\nrunning ([0-9]+) tests?\n.*\ntest result: (ok|FAILED)\\. ([0-9]+) passed; ([0-9]+) failed; ([0-9]+) ignored; ([0-9]+) measured; ([0-9]+) filtered out;")
    message(FATAL_ERROR "${shard}: no opening line or summary (status ${status}):\n${report}${errors}")
  endif()
  set(running ${CMAKE_MATCH_1})
  set(verdict ${CMAKE_MATCH_2})
  math(EXPR counted "${CMAKE_MATCH_3} + ${CMAKE_MATCH_4} + ${CMAKE_MATCH_5}")
  math(EXPR accounted "${counted} + ${CMAKE_MATCH_6} + ${CMAKE_MATCH_7}")
  if(NOT running EQUAL reported OR NOT counted EQUAL reported OR NOT accounted EQUAL registered)
    message(FATAL_ERROR "${shard}: ${reported} test lines, 'running ${running}', "
                        "${counted} counted, ${accounted} accounted for of ${registered}:\n${report}")
  endif()
  if(NOT (verdict STREQUAL "ok" AND status EQUAL 0) AND NOT (verdict STREQUAL "FAILED" AND status EQUAL 101))
    message(FATAL_ERROR "${shard}: verdict ${verdict} with exit status ${status}:\n${errors}")
  endif()

  if(NOT EXISTS "${base}.status")
    message(FATAL_ERROR "${shard}: no shard status file")
  endif()
  if(EXISTS "${base}.running")
    message(FATAL_ERROR "${shard}: the premature-exit file is left behind")
  endif()
  if(NOT EXISTS "${base}.xml")
    message(FATAL_ERROR "${shard}: no XML report")
  endif()
  file(READ "${base}.xml" xml)
  string(REGEX MATCHALL "<testcase classname=\"[^\"]*\" name=\"[^\"]*\"" cases "${xml}")
  list(TRANSFORM cases REPLACE ".* name=\"([^\"]*)\"$" "\\1")
  list(SORT cases)
  list(SORT names)
  if(NOT cases STREQUAL names)
    message(FATAL_ERROR "${shard}: the XML report names ${cases}, the console ${names}")
  endif()

  foreach(name IN LISTS names)
    if(name IN_LIST all_shards)
      message(FATAL_ERROR "${name} ran in two shards")
    endif()
  endforeach()
  list(APPEND all_shards ${names})
  message("${shard}: ${reported} tests, ${verdict}")
endforeach()

list(SORT all_shards)
list(SORT unsharded)
if(NOT all_shards STREQUAL unsharded)
  message(FATAL_ERROR "the shards ran ${all_shards}\nan unsharded list selects ${unsharded}")
endif()
message("${SHARDS} shards of ${NAME}: disjoint, together the ${registered} tests of the selection")
