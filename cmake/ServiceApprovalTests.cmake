# service_approval_test(NAME
#     APPROVED FILE               approved text, relative to the calling folder
#     [EXPECT_STATUS N]           exit status the command must end with
#     [SORT_FINISHING_ORDER]      put parallel finishing order into name order
#     [ENV NAME=VALUE...]         environment of the command
#     [CONTAINS TEXT...]          texts the normalised output must contain
#     [STDOUT FILE]               send standard output there instead
#     [LABELS LABEL...]
#     COMMAND EXECUTABLE ARGS...)
#   A CTest test that runs COMMAND through report_approval and compares its
#   normalised output with FILE. SERVICE_APPROVE=1 in the environment of
#   `ctest` records the output as the new approved text.
function(service_approval_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SORT_FINISHING_ORDER" "APPROVED;EXPECT_STATUS;STDOUT"
                        "ENV;CONTAINS;LABELS;COMMAND")
  set(driver_args)
  if(arg_APPROVED)
    list(APPEND driver_args --approved ${CMAKE_CURRENT_SOURCE_DIR}/${arg_APPROVED})
  endif()
  if(DEFINED arg_EXPECT_STATUS)
    list(APPEND driver_args --expect-status ${arg_EXPECT_STATUS})
  endif()
  if(arg_SORT_FINISHING_ORDER)
    list(APPEND driver_args --sort-finishing-order)
  endif()
  if(arg_STDOUT)
    list(APPEND driver_args --stdout ${arg_STDOUT})
  endif()
  foreach(assignment IN LISTS arg_ENV)
    list(APPEND driver_args --env ${assignment})
  endforeach()
  foreach(text IN LISTS arg_CONTAINS)
    list(APPEND driver_args --expect-contains ${text})
  endforeach()
  add_test(NAME ${name} COMMAND report_approval ${driver_args} -- ${arg_COMMAND})
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
