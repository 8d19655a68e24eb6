// The entry as plain code (see checks.hpp beside it): runs every test.
#pragma once

#include "service/harness/test_case.hpp"

namespace harness {

template <class Registry>
int test_main(int, char**, const Registry& registry) {
  for (const TestDescriptor& test : registry) test.run();
  return 0;
}

}  // namespace harness
