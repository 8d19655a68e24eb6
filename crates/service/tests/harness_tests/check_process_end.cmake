# Runs EXECUTABLE with ARGS (a ;-list) RUNS times, each a run whose tests
# end the process from under the harness, and checks every run as a build
# system would read it: it ends (within a minute: nothing hangs), with no
# summary it did not finish and no sanitizer report, and with exactly one
# "error: " on standard error, the line saying what ended it, and the exit
# status that line gives: 128 + N after "error: signal N ...", 101 after
# "error: a call to exit(...)", "_exit(...)", "_Exit(...)" or "quick_exit".
#   cmake -DEXECUTABLE=... -DARGS=... -DRUNS=... -P check_process_end.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

foreach(run RANGE 1 ${RUNS})
  set(what "run ${run} of '${ARGS}'")
  # Its status is checked below, against the line that names the end.
  check_run("${what}" TIMEOUT 60 COMMAND "${EXECUTABLE}" ${ARGS})
  if(errors MATCHES "Sanitizer")
    message(FATAL_ERROR "${what}: a sanitizer's report:\n${errors}")
  endif()
  if(output MATCHES "\ntest result: ")
    message(FATAL_ERROR "${what}: a summary of a run that did not finish:\n${output}")
  endif()
  # The line is written whole, in one write, but another thread's writing
  # may stand before it on its line (std::terminate's message, written a
  # piece at a time), so it is looked for anywhere.
  string(REGEX MATCHALL "error: [^\n]*" lines "${errors}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${what}: ${count} error lines, not one (exit status ${status}):\n${errors}")
  endif()
  set(line "${lines}")
  if(line MATCHES "^error: signal ([0-9]+) .* ends the process")
    math(EXPR expected "128 + ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^error: a call to (_?exit\\(-?[0-9]+\\)|_Exit\\(-?[0-9]+\\)|quick_exit) .*ends the process")
    set(expected 101)
  else()
    message(FATAL_ERROR "${what}: not a line that names the end of the run: ${line}")
  endif()
  # CMake reports a death by a signal by the signal's description.
  set(signal_descriptions 132 "Illegal instruction" 134 "Subprocess aborted" 135 "Bus error"
                          136 "Floating-point exception" 139 "Segmentation fault")
  set(by_signal_name "")
  list(FIND signal_descriptions "${expected}" at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET signal_descriptions ${at} by_signal_name)
  endif()
  if(NOT status STREQUAL expected AND NOT status STREQUAL by_signal_name)
    message(FATAL_ERROR "${what}: exit status '${status}' after the line\n${line}")
  endif()
endforeach()
message("${RUNS} runs of '${ARGS}' each ended as their one line said")
