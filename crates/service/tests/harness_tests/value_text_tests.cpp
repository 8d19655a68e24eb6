// How values read in a failure report where reading them wrongly misleads
// or reads past them: pointers, char arrays, floating values; and the text
// checks, which compare what the values hold.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check_outcomes.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/diagnostic_text.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using check_outcomes::CheckCase;
using check_outcomes::expect_outcomes;
using check_outcomes::failure_of;
using harness::diagnostic_text;

// The address as the standard streams write it, which ours must match.
std::string streamed_address(const void* pointer) {
  std::ostringstream out;
  out << pointer;
  return out.str();
}

std::string equality_report(std::string_view left, std::string_view right) {
  return check_outcomes::comparison_failure("==", left, right);
}

}  // namespace

// A char pointer reads as its address, whatever it points at: its text
// would be read up to a NUL that need not be there.
SERVICE_TEST(pointers_read_as_addresses) {
  static const char two_bytes[2] = {'a', 'b'};  // no NUL: nothing may read it as a C string
  const char* first = two_bytes;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(two_bytes);
  const signed char* signed_bytes = reinterpret_cast<const signed char*>(two_bytes);
  char* mutable_text = const_cast<char*>(two_bytes);
  const int number = 7;
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {diagnostic_text(first), streamed_address(first)},
      {diagnostic_text(first + 1), streamed_address(first + 1)},
      {diagnostic_text(mutable_text), streamed_address(mutable_text)},
      {diagnostic_text(bytes), streamed_address(bytes)},
      {diagnostic_text(signed_bytes), streamed_address(signed_bytes)},
      {diagnostic_text(&number), streamed_address(&number)},
      {diagnostic_text(reinterpret_cast<const char*>(std::uintptr_t{0xbeef})), "0xbeef"},
      {diagnostic_text(static_cast<const char*>(nullptr)), "nullptr"},
      {diagnostic_text(static_cast<int*>(nullptr)), "nullptr"},
      {diagnostic_text(nullptr), "nullptr"},
      // Appended: GCC 12 at -O3 takes the copy inside `"..." + std::string`
      // for an overlapping one (-Wrestrict).
      {diagnostic_text(std::vector<const char*>{first, nullptr}),
       std::string("[").append(streamed_address(first)).append(", nullptr]")},
  };
  for (const Case& c : cases) CHECK_EQ(c.actual, c.expected);
  CHECK(streamed_address(first).starts_with("0x"));

  const auto different = CHECK_PRESENT(failure_of([&] { CHECK_EQ(first, first + 1); }));
  CHECK_EQ(different.message(),
           equality_report(streamed_address(first), streamed_address(first + 1)));
  // Equal texts at different places are different pointers.
  static const char other_ab[3] = "ab";
  const char* other = other_ab;
  const char* literal = "ab";
  CHECK(failure_of([&] { CHECK_EQ(other, literal); }).has_value());
}

// A char array holds its text up to its first NUL, or all of it.
SERVICE_TEST(char_arrays_read_as_the_text_they_hold) {
  const char no_nul[2] = {'a', 'b'};
  const char embedded_nul[6] = "ab\0cd";
  char buffer[8] = "xy";
  const char empty[1] = "";
  const char rows[2][3] = {"ab", "cd"};
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {diagnostic_text("Lamp"), R"("Lamp")"},
      {diagnostic_text(no_nul), R"("ab")"},
      {diagnostic_text(embedded_nul), R"("ab")"},
      {diagnostic_text(buffer), R"("xy")"},
      {diagnostic_text(empty), R"("")"},
      {diagnostic_text(rows), R"(["ab", "cd"])"},
      {diagnostic_text(std::vector<int>{1, 2}), "[1, 2]"},
  };
  for (const Case& c : cases) CHECK_EQ(c.actual, c.expected);
  const unsigned char octets[3] = {1, 2, 255};
  CHECK_EQ(diagnostic_text(octets), "[1, 2, 255]");
  // As the persistence suite compares its texts: a std::string and a literal.
  CHECK_EQ(CHECK_PRESENT(failure_of([] {
             CHECK_EQ(std::string("uuid-item-2"), "uuid-item-1");
           })).message(),
           equality_report(R"("uuid-item-2")", R"("uuid-item-1")"));
}

// Each reads back as the value it stands for, in its own type.
SERVICE_TEST(floating_values_read_back_as_themselves) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {diagnostic_text(0.1 + 0.2), "0.30000000000000004"},
      {diagnostic_text(0.3), "0.3"},
      {diagnostic_text(0.1f + 0.2f), "0.3"},
      {diagnostic_text(1.0f / 3.0f), "0.33333334"},
      {diagnostic_text(1.0L / 3.0L), "0.33333333333333333334"},
      {diagnostic_text(1e100), "1e+100"},
      {diagnostic_text(1234567.0), "1234567"},
      {diagnostic_text(1.5), "1.5"},
      {diagnostic_text(-0.0), "-0"},
      {diagnostic_text(0.0f), "0"},
      {diagnostic_text(std::numeric_limits<double>::denorm_min()), "5e-324"},
      {diagnostic_text(kInfinity), "inf"},
      {diagnostic_text(-kInfinity), "-inf"},
      {diagnostic_text(static_cast<float>(-kInfinity)), "-inf"},
      {diagnostic_text(kNan), "nan"},
      {diagnostic_text(std::copysign(kNan, -1.0)), "-nan"},
      {diagnostic_text(std::optional<double>(0.1)), "present(0.1)"},
  };
  for (const Case& c : cases) CHECK_EQ(c.actual, c.expected);
  CHECK_EQ(CHECK_PRESENT(failure_of([] { CHECK_EQ(0.1 + 0.2, 0.3); })).message(),
           equality_report("0.30000000000000004", "0.3"));
}

// Texts by their characters, whatever holds them; a null pointer is a value
// of its own.
SERVICE_TEST(text_checks_compare_characters) {
  const CheckCase cases[] = {
      {[] { CHECK_TEXT_EQ(std::string("ab"), "ab"); }, std::nullopt},
      {[] { CHECK_TEXT_EQ(std::string_view("ab"), std::string("ab")); }, std::nullopt},
      {[] {
         static const char copy[3] = "ab";
         const char* pointer = copy;
         CHECK_TEXT_EQ(pointer, "ab");  // not the literal's address
       },
       std::nullopt},
      {[] {
         static const char no_nul[2] = {'a', 'b'};
         CHECK_TEXT_EQ(no_nul, "ab");
       },
       std::nullopt},
      {[] {
         static const char embedded_nul[6] = "ab\0cd";
         CHECK_TEXT_EQ(embedded_nul, "ab");
       },
       std::nullopt},
      {[] { CHECK_TEXT_EQ(static_cast<const char*>(nullptr), nullptr); }, std::nullopt},
      {[] { CHECK_TEXT_NE(static_cast<const char*>(nullptr), ""); }, std::nullopt},
      {[] { CHECK_TEXT_NE("ab", "abc"); }, std::nullopt},
      {[] { CHECK_TEXT_EQ(std::string("ab"), "a\"c"); }, equality_report(R"("ab")", R"("a\"c")")},
      {[] {
         static char buffer[4] = "abc";
         CHECK_TEXT_EQ(static_cast<char*>(buffer), "abd");
       },
       equality_report(R"("abc")", R"("abd")")},
      {[] { CHECK_TEXT_EQ(static_cast<const char*>(nullptr), ""); },
       equality_report("nullptr", R"("")")},
      {[] { CHECK_TEXT_NE(std::string("same"), "same"); },
       "assertion `left != right` failed\n  left: \"same\"\n right: \"same\""},
  };
  expect_outcomes(cases);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(char_arrays_read_as_the_text_they_hold, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(floating_values_read_back_as_themselves, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(pointers_read_as_addresses, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(text_checks_compare_characters, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
