# service_test_executable(NAME SOURCES...)
#
#   An executable of tests on the harness: NAME built from SOURCES, linked
#   with service::test_harness (its main calls harness::test_main), with its
#   symbols exported so that the backtraces of failed tests can name its
#   functions. Link what the tests use on top of it (service::db, ...) and
#   register its tests with service_discover_tests (ServiceDiscoverTests.cmake).
#
#   The executable gets the C++ standard of the project that defines it, at
#   least C++20, and its warning flags. Inside this repository it also gets
#   the repository's own settings (service_target_defaults) and carries the
#   C++ runtime in (service_carry_cxx_runtime), which an executable elsewhere,
#   that may load C++ shared libraries of its own, does not.
#
#   Available after find_package(service) and after add_subdirectory of the
#   repository alike.

function(service_test_executable name)
  if(NOT TARGET service::test_harness)
    message(FATAL_ERROR "service_test_executable: no target service::test_harness; "
                        "find_package(service) or add_subdirectory the repository first")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE service::test_harness)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  if(_service_own_tree)
    service_target_defaults(${name})
    # Ours load no C++ shared library but the runtime.
    service_carry_cxx_runtime(${name})
  endif()
endfunction()
