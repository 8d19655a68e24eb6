// The entry as GoogleTest's (see checks.hpp beside it).
#pragma once

#include <gtest/gtest.h>

#include "service/harness/test_case.hpp"

namespace harness {

template <class Registry>
int test_main(int argc, char** argv, const Registry&) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace harness
