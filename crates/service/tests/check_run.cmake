# The one way the check scripts (run by `cmake -P`) run a command and check
# how it ended, and check a file it wrote, so that a script states only what
# it expects. Include it with
#   include("${CMAKE_CURRENT_LIST_DIR}/../check_run.cmake")
#
# check_run(WHAT
#     [STATUS N...]              exit statuses COMMAND may end with; any when
#                                not given (a run that times out never passes)
#     [STDOUT_MATCHES REGEX]     what its standard output must match
#     [STDERR_MATCHES REGEX]     what its standard error must match
#     [ENV NAME=VALUE|--unset=NAME...]  changes to its environment, made by
#                                `cmake -E env`
#     [WORKING_DIRECTORY DIR] [TIMEOUT SECONDS]
#     [OUTPUT_FILE FILE]         its standard output goes to FILE, not `output`
#     [PIPE_TO READER ARGS...]   a command that COMMAND's standard output is
#                                piped into: `output` is then READER's, and
#                                READER must end with status 0
#     COMMAND EXECUTABLE ARGS...)
#   Runs COMMAND and sets `output`, `errors` and `status` (COMMAND's own) in
#   the caller's scope. When the run does not end as asked, ends the script
#   with a fatal error that starts with WHAT, says what was expected and shows
#   what the command wrote. COMMAND comes last: its arguments must not be one
#   of the keywords above.

function(check_run what)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
                        "STDOUT_MATCHES;STDERR_MATCHES;WORKING_DIRECTORY;TIMEOUT;OUTPUT_FILE"
                        "STATUS;ENV;PIPE_TO;COMMAND")
  if(NOT arg_COMMAND OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "check_run(${what}): no COMMAND, or arguments before it that "
                        "are not options: '${arg_UNPARSED_ARGUMENTS}'")
  endif()
  set(command ${arg_COMMAND})
  if(arg_ENV)
    set(command "${CMAKE_COMMAND}" -E env ${arg_ENV} ${command})
  endif()
  set(options)
  if(arg_PIPE_TO)
    list(APPEND options COMMAND ${arg_PIPE_TO})
  endif()
  foreach(option WORKING_DIRECTORY TIMEOUT OUTPUT_FILE)
    if(DEFINED arg_${option})
      list(APPEND options ${option} "${arg_${option}}")
    endif()
  endforeach()
  set(run_output "")
  if(NOT DEFINED arg_OUTPUT_FILE)
    list(APPEND options OUTPUT_VARIABLE run_output)
  endif()
  execute_process(COMMAND ${command} ${options}
                  ERROR_VARIABLE run_errors RESULT_VARIABLE last RESULTS_VARIABLE statuses)
  set(wrote "${run_output}${run_errors}")
  if(last STREQUAL "Process terminated due to timeout")
    message(FATAL_ERROR "${what}: still running after ${arg_TIMEOUT} seconds:\n${wrote}")
  endif()
  list(GET statuses 0 run_status)
  if(DEFINED arg_STATUS)
    list(FIND arg_STATUS "${run_status}" at)
    if(at EQUAL -1)
      list(JOIN arg_STATUS " or " expected)
      message(FATAL_ERROR "${what}: exit status '${run_status}', expected ${expected}:\n${wrote}")
    endif()
  endif()
  if(arg_PIPE_TO AND NOT last STREQUAL "0")
    list(JOIN arg_PIPE_TO " " reader)
    message(FATAL_ERROR "${what}: '${reader}', which read its output, ended with '${last}':\n"
                        "${wrote}")
  endif()
  if(DEFINED arg_STDOUT_MATCHES AND NOT run_output MATCHES "${arg_STDOUT_MATCHES}")
    message(FATAL_ERROR "${what}: standard output does not match '${arg_STDOUT_MATCHES}':\n"
                        "${run_output}")
  endif()
  if(DEFINED arg_STDERR_MATCHES AND NOT run_errors MATCHES "${arg_STDERR_MATCHES}")
    message(FATAL_ERROR "${what}: standard error does not match '${arg_STDERR_MATCHES}':\n"
                        "${run_errors}")
  endif()
  set(output "${run_output}" PARENT_SCOPE)
  set(errors "${run_errors}" PARENT_SCOPE)
  set(status "${run_status}" PARENT_SCOPE)
endfunction()

# check_file(WHAT PATH [MATCHES REGEX] [EQUALS TEXT])
#   Sets `text` in the caller's scope to what the file at PATH holds. Ends
#   the script with a fatal error that starts with WHAT when there is no file
#   there, or when what it holds does not match REGEX or is not TEXT.
function(check_file what path)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "MATCHES;EQUALS" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "check_file(${what}): unknown arguments '${arg_UNPARSED_ARGUMENTS}'")
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${what}: no file at '${path}'")
  endif()
  file(READ "${path}" held)
  if(DEFINED arg_MATCHES AND NOT held MATCHES "${arg_MATCHES}")
    message(FATAL_ERROR "${what}: '${path}' holds\n${held}\nwhich does not match '${arg_MATCHES}'")
  endif()
  if(DEFINED arg_EQUALS AND NOT held STREQUAL arg_EQUALS)
    message(FATAL_ERROR "${what}: '${path}' holds\n${held}\nexpected:\n${arg_EQUALS}")
  endif()
  set(text "${held}" PARENT_SCOPE)
endfunction()
