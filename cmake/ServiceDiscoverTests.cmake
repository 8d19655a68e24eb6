# service_discover_tests(TARGET
#     [TEST_PREFIX PREFIX]          put before each registered name: with
#                                   `db.`, test `x` is CTest's `db.x`
#     [EXTRA_ARGS ARG...]           given to every test run, before `--`
#                                   (e.g. --show-output)
#     [PROPERTIES NAME VALUE...]    set on every registered test (e.g.
#                                   TIMEOUT 10); set after the LABELS below,
#                                   so LABELS here replaces them
#     [DISCOVERY_TIMEOUT SECONDS])  for the `--list` call, default 30
#
#   Registers each test of the harness executable TARGET as a CTest test of
#   its own, run as `TARGET --exact --test-threads 1 EXTRA_ARGS -- NAME`, so
#   that `ctest -R`, `ctest -j`, `ctest --output-junit` and IDEs that read
#   CTest see single tests. Tests the harness marks ignored are registered
#   as DISABLED. Each test is labelled with TARGET.
#
#   Discovery happens when ctest loads the directory, not at build time: a
#   script registered in TEST_INCLUDE_FILES asks `TARGET --list` (and
#   `--list --ignored`) for the names, and keeps them in a file beside it
#   until TARGET (or this file) changes, so a build never waits on it.
#
#   What a build system tells the test process it starts (shards, a filter,
#   files to write: see docs/running-across-machines.md) is meant for
#   that process, ctest here, not for each test CTest runs: a shard would
#   cut a one-test run down to nothing, and every test would write the same
#   XML report. The listing and every registered test run without it.
#
#   Single-configuration generators only (Ninja, Makefiles). Available after
#   find_package(service) and after add_subdirectory of the repository alike.

# Read inside ctest, which includes this file before it registers the tests.
set(_service_discover_tests_script "${CMAKE_CURRENT_LIST_FILE}")
set(_service_build_system_variables TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE
    TESTBRIDGE_TEST_ONLY XML_OUTPUT_FILE TEST_PREMATURE_EXIT_FILE TEST_WARNINGS_OUTPUT_FILE)

# A bracket argument holding `text`, for generated CMake code.
function(_service_bracket text out_var)
  string(FIND "${text}" "]==]" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "service_discover_tests: cannot quote '${text}'")
  endif()
  set(${out_var} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

function(_service_bracket_list out_var)
  set(quoted "")
  foreach(item IN LISTS ARGN)
    _service_bracket("${item}" item)
    string(APPEND quoted " ${item}")
  endforeach()
  set(${out_var} "${quoted}" PARENT_SCOPE)
endfunction()

function(service_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;DISCOVERY_TIMEOUT"
                        "EXTRA_ARGS;PROPERTIES")
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 30)
  endif()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    message(FATAL_ERROR "service_discover_tests: multi-configuration generators are not supported")
  endif()
  _service_bracket_list(extra_args ${arg_EXTRA_ARGS})
  _service_bracket_list(properties ${arg_PROPERTIES})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  # This file, wherever it was included from (the source tree, an installed
  # package): a variable set when it was included is not seen by a caller in
  # another project's directory.
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(GENERATE OUTPUT "${base}_discover.cmake" CONTENT
"include([==[${script}]==])
_service_register_discovered_tests(
  EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
  TARGET [==[${target}]==]
  LIST_FILE [==[${base}_tests.cmake]==]
  TEST_PREFIX [==[${arg_TEST_PREFIX}]==]
  DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT}
  EXTRA_ARGS${extra_args}
  PROPERTIES${properties})
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_discover.cmake")
endfunction()

# --- What follows runs inside ctest, when it loads the test directory. ---

# The test names in `--list` output: every line "NAME: test". Lines are cut
# out one by one rather than through a list, so names keep any ';'.
function(_service_listed_names output out_var)
  set(names "")
  set(count 0)
  while(NOT output STREQUAL "")
    string(FIND "${output}" "\n" end)
    if(end EQUAL -1)
      set(line "${output}")
      set(output "")
    else()
      string(SUBSTRING "${output}" 0 ${end} line)
      math(EXPR rest "${end} + 1")
      string(SUBSTRING "${output}" ${rest} -1 output)
    endif()
    if(line MATCHES "^(.+): test$")
      set(name_${count} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      math(EXPR count "${count} + 1")
    endif()
  endwhile()
  set(${out_var} ${count} PARENT_SCOPE)
endfunction()

# Runs `EXECUTABLE --list ARGS...`; sets `out_var` to the output, or fails
# the discovery with the reason.
function(_service_run_list executable timeout out_var ok_var)
  foreach(variable IN LISTS _service_build_system_variables)
    if(DEFINED ENV{${variable}})
      set(saved_${variable} "$ENV{${variable}}")
      unset(ENV{${variable}})
    endif()
  endforeach()
  execute_process(COMMAND "${executable}" --list ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status
                  TIMEOUT ${timeout})
  foreach(variable IN LISTS _service_build_system_variables)
    if(DEFINED saved_${variable})
      set(ENV{${variable}} "${saved_${variable}}")
    endif()
  endforeach()
  set(${out_var} "${output}" PARENT_SCOPE)
  if(status EQUAL 0)
    set(${ok_var} TRUE PARENT_SCOPE)
  else()
    message(WARNING "'${executable} --list ${ARGN}' failed (${status}): ${errors}")
    set(${ok_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(_service_write_test_list)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
                        "EXECUTABLE;TARGET;LIST_FILE;TEST_PREFIX;DISCOVERY_TIMEOUT"
                        "EXTRA_ARGS;PROPERTIES")
  _service_run_list("${arg_EXECUTABLE}" ${arg_DISCOVERY_TIMEOUT} all all_ok)
  _service_run_list("${arg_EXECUTABLE}" ${arg_DISCOVERY_TIMEOUT} ignored ignored_ok --ignored)
  if(NOT all_ok OR NOT ignored_ok)
    # A test that repeats the failing call shows the reason in the results.
    # No list is kept, so the next ctest run tries again.
    file(REMOVE "${arg_LIST_FILE}")
    add_test("${arg_TARGET}_discovery" "${arg_EXECUTABLE}" --list)
    return()
  endif()
  _service_listed_names("${ignored}" ignored_count)
  set(ignored_names "")
  foreach(at RANGE ${ignored_count})
    if(at EQUAL ignored_count)
      break()
    endif()
    string(APPEND ignored_names "\n${name_${at}}\n")
  endforeach()
  _service_listed_names("${all}" count)
  _service_bracket("${arg_EXECUTABLE}" executable)
  _service_bracket_list(extra_args ${arg_EXTRA_ARGS})
  _service_bracket_list(properties ${arg_PROPERTIES})
  list(TRANSFORM _service_build_system_variables APPEND "=unset:" OUTPUT_VARIABLE unset)
  _service_bracket("${unset}" unset)
  set(script "")
  foreach(at RANGE ${count})
    if(at EQUAL count)
      break()
    endif()
    set(name "${name_${at}}")
    _service_bracket("${arg_TEST_PREFIX}${name}" test)
    _service_bracket("${name}" filter)
    string(APPEND script "add_test(${test} ${executable} --exact --test-threads 1"
                         "${extra_args} -- ${filter})\n"
                         "set_tests_properties(${test} PROPERTIES LABELS [==[${arg_TARGET}]==]"
                         " ENVIRONMENT_MODIFICATION ${unset}${properties})\n")
    string(FIND "${ignored_names}" "\n${name}\n" is_ignored)
    if(NOT is_ignored EQUAL -1)
      string(APPEND script "set_tests_properties(${test} PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  # Written aside and renamed, so that a ctest loading the directory at the
  # same time reads the old list or the new one, never half of one.
  file(WRITE "${arg_LIST_FILE}.new" "${script}")
  file(RENAME "${arg_LIST_FILE}.new" "${arg_LIST_FILE}")
  include("${arg_LIST_FILE}")
endfunction()

function(_service_register_discovered_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "EXECUTABLE;TARGET;LIST_FILE" "")
  if(NOT EXISTS "${arg_EXECUTABLE}")
    # Not built yet: a test that says so, instead of none at all.
    add_test("${arg_TARGET}_NOT_BUILT" "${arg_EXECUTABLE}")
    return()
  endif()
  if("${arg_EXECUTABLE}" IS_NEWER_THAN "${arg_LIST_FILE}" OR
     "${_service_discover_tests_script}" IS_NEWER_THAN "${arg_LIST_FILE}")
    _service_write_test_list(${ARGV})
  else()
    include("${arg_LIST_FILE}")
  endif()
endfunction()
