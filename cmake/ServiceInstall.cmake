# `cmake --install BUILD --prefix P`: the libraries, their public headers and
# the package config that find_package(service CONFIG) reads.
#
#   P/include/service/{db,fatal,harness}/...   included as "db/repository.hpp",
#                                               "harness/checks.hpp", ...
#   P/lib/libservice_*.a, P/lib/libtest_harness.a (service_process without
#                                               headers: only the harness links
#                                               it; service_db links
#                                               service_fatal alone)
#   P/lib/cmake/service/                        serviceConfig.cmake, the targets
#                                               service::db, service::fatal and
#                                               service::test_harness, and the
#                                               two functions' modules
#
# Headers go below include/service/ so that their short folder names do not
# mix with others' in a shared prefix. The harness's inside (src/) is not
# installed: suites include only include/harness/.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_service_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/service)

install(TARGETS service_process service_fatal service_db test_harness EXPORT serviceTargets
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/service)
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
