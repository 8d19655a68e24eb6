/*
 * Maps each test kind to its fixed lower-case name; a value outside the enumerators also yields
 * "unspecified".
 */
#include "model/test_kinds.hpp"

namespace harness::internal {

std::string_view kind_name(TestKind kind) {
  switch (kind) {
    case TestKind::unit: return "unit";
    case TestKind::integration: return "integration";
    case TestKind::documentation: return "documentation";
    case TestKind::unspecified: break;
  }
  return "unspecified";
}

}  // namespace harness::internal
