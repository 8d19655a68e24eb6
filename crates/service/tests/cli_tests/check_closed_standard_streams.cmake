# Runs EXECUTABLE (the harness fixture) with standard output, or standard
# error, closed at its start, as `>&-` and `2>&-` leave them, on threads and
# in child processes, and checks that the files the run opens itself never
# take their place:
#   - with standard output closed, the run fails with the io error and exit
#     status 101, the same with --logfile as without, and nothing of the
#     console report lands in the log file;
#   - with standard error closed, what a test writes there (its failure
#     report, with capture off) lands nowhere, not in the log file either.
#   cmake -DEXECUTABLE=... -DDIR=... -P check_closed_standard_streams.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")

set(log "${DIR}/closed_streams.log")
set(io_error "error: io error when listing tests: Bad file descriptor\n")
set(warning "warning: `--logfile` is deprecated\n")

foreach(where "-Zunstable-options;--force-run-in-process" "-Zunstable-options;--isolate")
  list(GET where 1 executor)
  foreach(logged no yes)
    set(log_option)
    set(expected_errors "${io_error}")
    if(logged)
      set(log_option --logfile "${log}")
      set(expected_errors "${warning}${io_error}")
    endif()
    set(what "standard output closed, ${executor}, log file: ${logged}")
    check_run("${what}" STATUS 101
      COMMAND sh -c "exec \"$0\" \"$@\" >&-" "${EXECUTABLE}" ${where} ${log_option}
              --test-threads 1 passes_and_prints returns_zero_status)
    if(NOT errors STREQUAL expected_errors)
      message(FATAL_ERROR "${what}: expected on standard error\n${expected_errors}got\n${errors}")
    endif()
    if(logged)
      file(READ "${log}" held)
      if(held MATCHES "running|test ")
        message(FATAL_ERROR "${what}: the console report went into the log file:\n${held}")
      endif()
    endif()
  endforeach()

  set(what "standard error closed, ${executor}")
  check_run("${what}" STATUS 101
    COMMAND sh -c "exec \"$0\" \"$@\" 2>&-" "${EXECUTABLE}" ${where} --logfile "${log}"
            --no-capture --test-threads 1 passes_and_prints truth_check_fails)
  check_file("${what}: the log file" "${log}"
    EQUALS "ok passes_and_prints\nfailed truth_check_fails\n")
endforeach()
file(REMOVE "${log}")
