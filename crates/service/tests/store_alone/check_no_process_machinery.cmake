# Fails when the program that uses the store alone carries the process
# machinery:
#   - LINKED, the libraries it links (comma-separated, from the build's link
#     interfaces), names one of FORBIDDEN, or lacks service_db and
#     service_fatal (then the list is not what it claims to be);
#   - EXECUTABLE holds a symbol of the process module or of the harness's
#     inside (the backtraces and their symbolizer), which the linker takes in
#     only when the store's code reaches it; or it holds none of the store's
#     own (then its symbols cannot be read, and the search proves nothing).
#   cmake -DEXECUTABLE=... -DLINKED=a,b -DFORBIDDEN=c,d -P check_no_process_machinery.cmake
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" linked "${LINKED}")
string(REPLACE "," ";" forbidden "${FORBIDDEN}")
message("links: ${linked}")
foreach(library IN ITEMS service_db service_fatal)
  if(NOT library IN_LIST linked)
    message(FATAL_ERROR "${library} missing from what the program links: ${linked}")
  endif()
endforeach()
foreach(library IN LISTS forbidden)
  if(library IN_LIST linked)
    message(FATAL_ERROR "the program that uses the store links ${library}: ${linked}")
  endif()
endforeach()

# Mangled names: service::SpawnPlan, service::Process, harness::internal::...
file(STRINGS "${EXECUTABLE}" machinery REGEX "7service9SpawnPlan|7service7Process|7harness8internal")
if(machinery)
  list(SUBLIST machinery 0 5 some)
  list(JOIN some "\n  " some)
  message(FATAL_ERROR "${EXECUTABLE} holds the process machinery, for example:\n  ${some}")
endif()
file(STRINGS "${EXECUTABLE}" store REGEX "7service2db10Repository")
if(NOT store)
  message(FATAL_ERROR "${EXECUTABLE} shows no symbol of the store: nothing to search")
endif()
