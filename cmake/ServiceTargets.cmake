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

# service_target_defaults(TARGET)
#   C++23 for its own sources and C++20 at least for whatever links it (the
#   public headers need no more), the warning set (errors when SERVICE_WERROR
#   is on), and source paths recorded relative to the repository root
#   whatever directory the build runs in. None of it reaches a target that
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
                         "-fdebug-prefix-map=${CMAKE_BINARY_DIR}=")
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
