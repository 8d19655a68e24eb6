// Registration as plain code (see checks.hpp beside it).
#pragma once

namespace harness {

enum class TestKind { unit, integration, documentation, unspecified };

struct TestDescriptor {
  const char* name;
  void (*run)();
};

template <const auto&>
inline constexpr bool in_name_order = true;

}  // namespace harness

#define SERVICE_TEST(name) void name()
#define SERVICE_TEST_ENTRY(name, kind) \
  ::harness::TestDescriptor { #name, &name }
