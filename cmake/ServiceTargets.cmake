# Build settings shared by every target of ours (never by imported ones).

if(SERVICE_SANITIZE)
  # Sanitizers apply to the whole build, so that every object agrees on them.
  string(REPLACE "," ";" _service_sanitizers "${SERVICE_SANITIZE}")
  add_compile_options(-fsanitize=${SERVICE_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${SERVICE_SANITIZE})
  if("undefined" IN_LIST _service_sanitizers)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# The public headers of service_db, service_fatal and the harness are
# included as "service/db/...", "service/fatal/..." and "service/harness/...",
# by consumers and by our own sources alike, so that no short folder name of
# ours meets a consumer's own ("db/records.hpp"). The headers stay where they
# are in the tree; the build's include folder holds a link named after each
# under service/, and an install copies them to include/service/NAME/. Each
# entry: NAME=the folder of its headers, relative to the repository root.
set(SERVICE_PUBLIC_HEADER_FOLDERS
    "db=crates/service/src/db"
    "fatal=crates/service/src/fatal"
    "harness=crates/service/tests/harness/include/harness")
set(SERVICE_PUBLIC_INCLUDE_DIR "${PROJECT_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${SERVICE_PUBLIC_INCLUDE_DIR}/service")
foreach(entry IN LISTS SERVICE_PUBLIC_HEADER_FOLDERS)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  file(REMOVE "${SERVICE_PUBLIC_INCLUDE_DIR}/service/${name}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${SERVICE_PUBLIC_INCLUDE_DIR}/service/${name}"
       SYMBOLIC)
endforeach()

# After the map of the whole tree: the last map that matches a path wins.
set(_service_public_header_maps)
foreach(entry IN LISTS SERVICE_PUBLIC_HEADER_FOLDERS)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  list(APPEND _service_public_header_maps
       "-ffile-prefix-map=${SERVICE_PUBLIC_INCLUDE_DIR}/service/${name}=${folder}")
endforeach()

# service_public_headers(TARGET)
#   TARGET's users include its headers, and every other public header, as
#   "service/NAME/..." (above): in the build through the links, once
#   installed from include/.
function(service_public_headers target)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${SERVICE_PUBLIC_INCLUDE_DIR}>
                             $<INSTALL_INTERFACE:include>)
endfunction()

# service_target_defaults(TARGET)
#   C++23 for its own sources and C++20 at least for whatever links it (the
#   public headers need no more), the warning set (errors when SERVICE_WERROR
#   is on), and source paths recorded relative to the repository root
#   whatever directory the build runs in (a public header, reached through
#   its link in the build's include folder, is recorded at its place in the
#   tree). None of it reaches a target that
#   links TARGET, but the C++20 floor.
#   The debug information's compilation directory (the build tree's root, where
#   Ninja compiles) is recorded as empty, so that tools reading file and line
#   from it (addr2line, debuggers run from the root) give those same paths
#   rather than ones prefixed with the build directory.
function(service_target_defaults target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_features(${target} PRIVATE cxx_std_23)
  else()
    target_compile_features(${target} PUBLIC cxx_std_20 PRIVATE cxx_std_23)
  endif()
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${SERVICE_WERROR}>:-Werror>
                         "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
                         "-fdebug-prefix-map=${CMAKE_BINARY_DIR}="
                         ${_service_public_header_maps})
endfunction()

# service_carry_cxx_runtime(TARGET)
#   Links the C++ runtime (libstdc++, libgcc) into executable TARGET, its
#   symbols kept out of those the executable exports, so that a process
#   starts without the loader mapping and relocating the shared runtime:
#   most of what a short run costs. Only for executables that load no other
#   C++ shared library, which would bring a second copy of the runtime. Not
#   in sanitized builds, whose runtimes want the shared one.
function(service_carry_cxx_runtime target)
  if(NOT SERVICE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        "LINKER:--exclude-libs,libstdc++.a:libgcc.a:libgcc_eh.a")
  endif()
endfunction()
