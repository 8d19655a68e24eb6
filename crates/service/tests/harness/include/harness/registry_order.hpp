// The order of a registry, checked when it is compiled:
//
//   constexpr harness::TestDescriptor TEST_REGISTRY[] = {...};
//   static_assert(harness::in_name_order<TEST_REGISTRY>);
//
// holds when the entries stand in strictly ascending byte order of their
// names (which also keeps each name once). When they do not, the build
// stops at a static assertion that states the rule, and the error shows the
// first pair out of order, the index of the later entry and both names:
// GCC as the template arguments of `registry_names_ascend` (its names as
// text), clang as the arguments of a call to `registry_names_ascend` that
// is no constant expression, where the names point into their string
// literals (`&"gamma"[0]`) and so read as text.
#pragma once

#include <cstddef>
#include <string_view>

#include "service/harness/descriptor.hpp"

namespace harness {

// A test's name as a template argument. N counts the closing zero.
template <std::size_t N>
struct TestName {
  char text[N]{};

  consteval explicit TestName(std::string_view name) {
    for (std::size_t i = 0; i + 1 < N; ++i) text[i] = name[i];
  }
  [[nodiscard]] consteval std::string_view view() const { return {text, N - 1}; }
};

// The index of the first entry whose name does not come after the one
// before it, or 0 when every name does.
constexpr std::size_t first_out_of_order(Registry registry) {
  for (std::size_t i = 1; i < registry.size(); ++i) {
    if (!(registry[i - 1].name < registry[i].name)) return i;
  }
  return 0;
}

#if defined(__clang__)

// Not constexpr: calling it ends the constant evaluation of the registry's
// check. Its name says why to a reader of the error.
void a_registry_lists_its_tests_in_ascending_byte_order_of_names();

// Called only for a pair out of order, from the constant evaluation, so
// that the compiler names the pair in its note on the call.
constexpr bool registry_names_ascend(std::size_t later_index, [[maybe_unused]] const char* earlier,
                                     [[maybe_unused]] const char* later) {
  if (later_index != 0) a_registry_lists_its_tests_in_ascending_byte_order_of_names();
  return later_index == 0;
}

#else

// Instantiated only for a pair out of order, whose arguments the compiler
// shows beside the failed assertion.
template <std::size_t later_index, TestName earlier, TestName later>
consteval bool registry_names_ascend() {
  static_assert(earlier.view() < later.view(),
                "a registry lists its tests in strictly ascending byte order of their names, "
                "each name once; the template arguments are the first pair that breaks it "
                "(entries later_index - 1 and later_index, counted from 0)");
  return true;
}

#endif

template <const auto& registry, std::size_t later = first_out_of_order(registry)>
consteval bool names_ascend() {
  if constexpr (later == 0) {
    return true;
  } else {
    constexpr std::string_view kEarlierName = registry[later - 1].name;
    constexpr std::string_view kLaterName = registry[later].name;
#if defined(__clang__)
    static_assert(later == 0,
                  "a registry lists its tests in strictly ascending byte order of their names, "
                  "each name once; the call to registry_names_ascend noted below shows the "
                  "first pair that breaks it (entries later_index - 1 and later_index, "
                  "counted from 0)");
    return registry_names_ascend(later, kEarlierName.data(), kLaterName.data());
#else
    return registry_names_ascend<later, TestName<kEarlierName.size() + 1>(kEarlierName),
                                 TestName<kLaterName.size() + 1>(kLaterName)>();
#endif
  }
}

// True for a registry in order; a registry out of order does not compile.
template <const auto& registry>
inline constexpr bool in_name_order = names_ascend<registry>();

}  // namespace harness
