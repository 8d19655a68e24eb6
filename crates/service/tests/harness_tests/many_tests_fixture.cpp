// A registry of 2,000 tests that pass, most at once and every 25th after a
// tenth of a second, for runs that are interrupted while tests keep
// starting and ending: whatever moment a stop comes, some tests are
// running and others just ended.
//
// The entries are made here rather than with SERVICE_TEST: "t0000" to
// "t1999", all standing on the line of `kRegistry` below.

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <thread>

#include "service/harness/descriptor.hpp"
#include "service/harness/registry_order.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

constexpr std::size_t kTests = 2000;
constexpr std::size_t kNameLength = 5;
constexpr std::size_t kSlowEvery = 25;

harness::BodyResult quick() { return harness::BodyResult::success(); }

harness::BodyResult slow() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return harness::BodyResult::success();
}

struct Names {
  std::array<std::array<char, kNameLength>, kTests> text{};
};

constexpr Names make_names() {
  Names names;
  for (std::size_t i = 0; i < kTests; ++i) {
    auto& name = names.text[i];
    name[0] = 't';
    for (std::size_t digit = 0, rest = i; digit < kNameLength - 1; ++digit, rest /= 10) {
      name[kNameLength - 1 - digit] = static_cast<char>('0' + rest % 10);
    }
  }
  return names;
}

constexpr Names kNames = make_names();

constexpr std::array<harness::TestDescriptor, kTests> make_registry(unsigned line) {
  std::array<harness::TestDescriptor, kTests> registry{};
  for (std::size_t i = 0; i < kTests; ++i) {
    registry[i] = harness::describe(std::string_view(kNames.text[i].data(), kNameLength), __FILE__,
                                    {line, 1, 1 + kNameLength}, i % kSlowEvery == 0 ? slow : quick,
                                    harness::TestKind::unit);
  }
  return registry;
}

constexpr std::array<harness::TestDescriptor, kTests> kRegistry = make_registry(__LINE__);
static_assert(harness::in_name_order<kRegistry>);

}  // namespace

int main(int argc, char** argv) { return harness::test_main(argc, argv, kRegistry); }
