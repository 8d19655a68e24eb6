// A suite's tests as GoogleTest tests (see checks.hpp beside it): each
// SERVICE_TEST body becomes a TEST of its own; the registry is kept only so
// that the source compiles unchanged.
#pragma once

#include <gtest/gtest.h>

namespace harness {

enum class TestKind { unit, integration, documentation, unspecified };

struct TestDescriptor {
  const char* name;
};

template <const auto&>
inline constexpr bool in_name_order = true;

}  // namespace harness

#define SERVICE_TEST(name)                 \
  void name();                             \
  TEST(PersistenceSuite, name) { name(); } \
  void name()
#define SERVICE_TEST_ENTRY(name, kind) \
  ::harness::TestDescriptor { #name }
