# Runs EXECUTABLE (the protocol fixture) as a build system would, with the
# files it names at paths a test could lead astray or a careless write could
# destroy, in DIR/output_places:
#   - relative paths, while a test moves the process to another directory:
#     the report lands, and the premature-exit file is removed, where the
#     paths pointed when the run started;
#   - symbolic links: their targets are written, the links stay;
#   - a FIFO and a link to /proc/self/fd/1 (what /dev/stdout is): written
#     in place, their reader gets the report, and they stay what they were;
#   - a report whose name is as long as a name can be: written, with
#     nothing left beside it;
#   - a report in directories not made yet: they are made;
#   - a report that cannot be written: refused before any test runs.
# The runs are made on threads (--force-run-in-process), whatever the build
# or SERVICE_TEST_ISOLATE ask: only there does a test's chdir() move the
# harness too.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_output_places.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

set(work "${DIR}/output_places")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/start" "${work}/elsewhere")
set(on_threads -Z unstable-options --force-run-in-process)

# Runs the fixture, as WHAT, in `work` (or DIRECTORY) with the variables in
# VARIABLES, after the protocol files its tests look for, and the arguments
# in ARGS, its standard output piped into the command THEN when one is
# given; it must end with exit status STATUS. Sets `output` and `errors` in
# the caller.
function(run_fixture what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY;STATUS" "VARIABLES;ARGS;THEN")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY "${work}")
  endif()
  set(then)
  if(arg_THEN)
    set(then PIPE_TO ${arg_THEN})
  endif()
  check_run("${what}" STATUS ${arg_STATUS} ${then}
    ENV "TEST_PREMATURE_EXIT_FILE=${work}/premature" "TEST_SHARD_STATUS_FILE=${work}/status"
        ${arg_VARIABLES}
    WORKING_DIRECTORY "${arg_DIRECTORY}" TIMEOUT 60
    COMMAND "${EXECUTABLE}" --test-threads 1 ${on_threads} ${arg_ARGS})
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

# What a whole XML report matches.
set(report "^<\\?xml .*</testsuites>\n$")

# A test that moves the process: the files stay where they were named.
run_fixture("a run whose test moves it" STATUS 0 DIRECTORY "${work}/start"
  VARIABLES XML_OUTPUT_FILE=report.xml TEST_PREMATURE_EXIT_FILE=premature
            TEST_SHARD_STATUS_FILE=status "FIXTURE_MOVE_TO=${work}/elsewhere"
  ARGS --ignored changes_the_working_directory)
check_file("a run whose test moves it" "${work}/start/report.xml" MATCHES "${report}")
if(EXISTS "${work}/start/premature")
  message(FATAL_ERROR "a run that ended normally left '${work}/start/premature' behind")
endif()
file(GLOB strays "${work}/elsewhere/*")
if(strays)
  message(FATAL_ERROR "files written where the test moved the process: ${strays}")
endif()

# Links: the target is what is written.
file(WRITE "${work}/target.xml" "an earlier report\n")
file(CREATE_LINK target.xml "${work}/link.xml" SYMBOLIC)
file(CREATE_LINK made.xml "${work}/dangling.xml" SYMBOLIC)
foreach(link link dangling)
  run_fixture("a report through ${link}.xml" STATUS 0
    VARIABLES "XML_OUTPUT_FILE=${work}/${link}.xml")
  if(NOT IS_SYMLINK "${work}/${link}.xml")
    message(FATAL_ERROR "the link '${work}/${link}.xml' was replaced")
  endif()
endforeach()
check_file("a report through a link" "${work}/target.xml" MATCHES "${report}")
check_file("a report through a dangling link" "${work}/made.xml" MATCHES "${report}")

# A FIFO, read by a second process of the same pipeline while the run
# writes (the fixture's own output goes to that reader's ignored input).
check_run("mkfifo" STATUS 0 COMMAND mkfifo "${work}/fifo")
run_fixture("a report to a FIFO" STATUS 0
  VARIABLES "XML_OUTPUT_FILE=${work}/fifo" THEN cat "${work}/fifo")
if(NOT output MATCHES "${report}")
  message(FATAL_ERROR "the FIFO's reader got no whole report:\n${output}${errors}")
endif()
check_run("test -p: the FIFO '${work}/fifo' stays one" STATUS 0 COMMAND test -p "${work}/fifo")

# Standard output through a link of /proc, as /dev/stdout is: after the
# console report, the XML report, and the link stays.
file(CREATE_LINK /proc/self/fd/1 "${work}/stdout" SYMBOLIC)
run_fixture("a report to standard output" STATUS 0 VARIABLES "XML_OUTPUT_FILE=${work}/stdout")
if(NOT output MATCHES "\ntest result: ok\\.[^\n]*\n\n<\\?xml .*</testsuites>\n$")
  message(FATAL_ERROR "standard output holds no report after the console's:\n${output}${errors}")
endif()
if(NOT IS_SYMLINK "${work}/stdout")
  message(FATAL_ERROR "the link '${work}/stdout' to standard output was replaced")
endif()

# The longest name a directory holds: the report's new file, made beside it
# before the tests, fits too, and nothing is left beside the report.
string(REPEAT "r" 255 longest)
file(MAKE_DIRECTORY "${work}/longest")
run_fixture("a report with a name of 255 bytes" STATUS 0
  VARIABLES "XML_OUTPUT_FILE=${work}/longest/${longest}")
check_file("a report with a name of 255 bytes" "${work}/longest/${longest}" MATCHES "${report}")
file(GLOB beside RELATIVE "${work}/longest" "${work}/longest/*")
if(NOT beside STREQUAL longest)
  message(FATAL_ERROR "beside the report with a name of 255 bytes: ${beside}")
endif()

# A report in directories not made yet: they are made, relative to where
# the run started like the report's own path, one level or several.
run_fixture("a report in a directory not made yet" STATUS 0 DIRECTORY "${work}/start"
  VARIABLES XML_OUTPUT_FILE=results/shard-0.xml)
check_file("a report in a directory not made yet" "${work}/start/results/shard-0.xml"
  MATCHES "${report}")
run_fixture("a report two directories down" STATUS 0
  VARIABLES "XML_OUTPUT_FILE=${work}/made/twice/report.xml")
check_file("a report two directories down" "${work}/made/twice/report.xml" MATCHES "${report}")

# A report that cannot be written is refused before any test runs, a path
# through a file that is no directory included (the file target.xml, above).
foreach(case "elsewhere:Is a directory" "target.xml/report.xml:Not a directory"
             "target.xml/below/report.xml:Not a directory")
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 reason)
  run_fixture("a report to '${name}'" STATUS 101 VARIABLES "XML_OUTPUT_FILE=${work}/${name}")
  set(expected "error: cannot write the XML report '${work}/${name}': ${reason}\n")
  if(NOT output STREQUAL "" OR NOT errors STREQUAL expected)
    message(FATAL_ERROR
            "a report to '${name}': expected nothing run and\n${expected}got\n${output}${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
