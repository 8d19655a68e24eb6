# `cmake --install BUILD --prefix P`: the libraries, their public headers and
# the package config that find_package(service CONFIG) reads.
#
#   P/include/service/{db,fatal,harness}/...   included as
#                                               "service/db/repository.hpp",
#                                               "service/harness/checks.hpp", ...
#   P/lib/libservice_*.a (libservice_test_harness.a the harness; service_process without
#                                               headers: only the harness links
#                                               it; service_db links
#                                               service_fatal alone)
#   P/lib/cmake/service/                        serviceConfig.cmake, the targets
#                                               service::db, service::fatal and
#                                               service::test_harness, and the
#                                               two functions' modules
#
# Headers go below include/service/, and are included with that prefix, so
# that their short folder names meet neither others' in a shared prefix nor a
# consumer's own folders. The harness's inside (src/) is not installed:
# suites include only its public headers.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_service_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/service)

install(TARGETS service_process service_fatal service_db test_harness EXPORT serviceTargets)
foreach(entry IN LISTS SERVICE_PUBLIC_HEADER_FOLDERS)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION include/service/${name}
          FILES_MATCHING PATTERN "*.hpp")
endforeach()
install(EXPORT serviceTargets NAMESPACE service:: DESTINATION ${_service_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/serviceConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/serviceConfig.cmake
                              INSTALL_DESTINATION ${_service_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/serviceConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/serviceConfig.cmake
              ${PROJECT_BINARY_DIR}/serviceConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/ServiceTestExecutable.cmake
              ${CMAKE_CURRENT_LIST_DIR}/ServiceDiscoverTests.cmake
        DESTINATION ${_service_package_dir})
