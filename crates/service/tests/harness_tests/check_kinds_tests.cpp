// The checks beyond equality, each run on its own against what it must say:
// tolerances (NaN, the infinities, relative to the larger magnitude), texts
// that contain, start or end with another, sequences, and the exceptions an
// expression throws or must not throw.

#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "check_outcomes.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using check_outcomes::CheckCase;
using check_outcomes::expect_outcomes;

// Each test builds a table of lambdas, pairs each with std::nullopt or the exact failure text, and
// passes it to expect_outcomes. That function calls a row's lambda, catches the FatalError a
// failed check raises, and compares first whether it failed, then the whole message. Reports are
// therefore pinned down to their column padding, and a change of wording or alignment must be made
// here too. CheckCase holds a plain function pointer, so the lambdas can capture nothing: they use
// namespace-scope constants and helpers, or locals of their own.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Serves as an operand and as a tolerance. With an infinite tolerance, `difference <= tolerance`
// is true even for a difference of infinity, so the rows that use it show that the rules for NaN
// and infinity come before the arithmetic.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Puts the heading of the absolute check before `lines`, which the caller gives already padded,
// with newlines between the lines but none after the last.
std::string absolute_report(std::string_view lines) {
  return "assertion `|left - right| <= tolerance` failed\n" + std::string(lines);
}

// The same for the relative check, whose heading spells out that the tolerance is multiplied by
// the larger magnitude.
std::string relative_report(std::string_view lines) {
  return "assertion `|left - right| <= tolerance * max(|left|, |right|)` failed\n" +
         std::string(lines);
}

// Fails inside an expression that an exception check is watching. Its message contains "1 + 1",
// the very text the CHECK_THROWS_WITH row below asks for, so a match on the text alone would
// wrongly let that row hold. Changing the condition means changing both expected messages.
void fail_a_check() { CHECK(1 + 1 == 3); }

// Has no what() to quote, so the report can give only its type name, including the anonymous
// namespace it sits in.
struct NotAnException {};

}  // namespace

// The bound holds on its edge and not past it; a NaN is near nothing and an
// infinity only an equal one, whatever the tolerance; a relative tolerance
// scales with the larger magnitude of the two, either side.
SERVICE_TEST(tolerance_checks_hold_within_their_bound_and_say_why_not) {
  // The edge rows use values that binary floating point holds exactly, so 1.5 - 1.0 is exactly
  // 0.5. A negative tolerance rejects even equal values, as 0 is not <= -0.5. Equal infinities
  // must be recognised before subtracting, since inf - inf is NaN. For -100 and -102 the
  // difference is 2 and the larger magnitude 102, so the bound is 1.02 and the relative difference
  // 2 / 102, about 0.0196. Two zeros hold with tolerance 0, though dividing their difference by
  // their magnitude would give NaN.
  const CheckCase cases[] = {
      {[] { CHECK_NEAR(1.0, 1.5, 0.5); }, std::nullopt},
      {[] { CHECK_NEAR(1.5, 1.0, 0.5); }, std::nullopt},
      {[] { CHECK_NEAR(3, 5, 2); }, std::nullopt},
      {[] { CHECK_NEAR(1.0f, 1.25, 0.25); }, std::nullopt},
      {[] { CHECK_NEAR(1.0, 1.75, 0.5); }, absolute_report("       left: 1\n"
                                                           "      right: 1.75\n"
                                                           " difference: 0.75\n"
                                                           "  tolerance: 0.5")},
      {[] { CHECK_NEAR(std::int64_t{1} << 53, (std::int64_t{1} << 53) + 2, 1); },
       absolute_report("       left: 9007199254740992\n"
                       "      right: 9007199254740994\n"
                       " difference: 2\n"
                       "  tolerance: 1")},
      {[] { CHECK_NEAR(1.0, 1.0, -0.5); }, absolute_report("       left: 1\n"
                                                           "      right: 1\n"
                                                           " difference: 0\n"
                                                           "  tolerance: -0.5")},
      {[] { CHECK_NEAR(kNan, kNan, kInfinity); },
       absolute_report("       left: nan\n"
                       "      right: nan\n"
                       " difference: nan\n"
                       "  tolerance: inf\n"
                       "       note: a NaN is near nothing, not even a NaN")},
      {[] { CHECK_NEAR(kInfinity, kInfinity, 0.0); }, std::nullopt},
      {[] { CHECK_NEAR(-kInfinity, kInfinity, kInfinity); },
       absolute_report("       left: -inf\n"
                       "      right: inf\n"
                       " difference: inf\n"
                       "  tolerance: inf\n"
                       "       note: an infinity is near only an equal one")},
      {[] { CHECK_NEAR(std::numeric_limits<double>::max(), kInfinity, 1e308); },
       absolute_report("       left: 1.7976931348623157e+308\n"
                       "      right: inf\n"
                       " difference: inf\n"
                       "  tolerance: 1e+308\n"
                       "       note: an infinity is near only an equal one")},
      {[] { CHECK_NEAR_RELATIVE(100.0, 101.0, 0.01); }, std::nullopt},
      {[] { CHECK_NEAR_RELATIVE(101.0, 100.0, 0.01); }, std::nullopt},
      {[] { CHECK_NEAR_RELATIVE(0.0, 0.0, 0.0); }, std::nullopt},
      {[] { CHECK_NEAR_RELATIVE(-100.0, -102.0, 0.01); },
       relative_report("       left: -100\n"
                       "      right: -102\n"
                       " difference: 2, relative 0.0196078431372549\n"
                       "  tolerance: 0.01 relative")},
      {[] { CHECK_NEAR_RELATIVE(0.0, 1e-300, 0.5); },
       relative_report("       left: 0\n"
                       "      right: 1e-300\n"
                       " difference: 1e-300, relative 1\n"
                       "  tolerance: 0.5 relative")},
      {[] { CHECK_NEAR_RELATIVE(kNan, 1.0, 1.0); },
       relative_report("       left: nan\n"
                       "      right: 1\n"
                       " difference: nan\n"
                       "  tolerance: 1 relative\n"
                       "       note: a NaN is near nothing, not even a NaN")},
  };
  expect_outcomes(cases);
}

// Either side may be a literal, a std::string or a std::string_view. A prefix longer than its text
// fails: "ab" does not start with "abc". A trailing newline counts, so "disk\n" does not end with
// "disk", and the report escapes it to make the reason visible.
SERVICE_TEST(text_relations_hold_as_their_names_say_and_quote_both) {
  const CheckCase cases[] = {
      {[] { CHECK_TEXT_CONTAINS(std::string("disk full"), "sk f"); }, std::nullopt},
      {[] { CHECK_TEXT_CONTAINS("anything", ""); }, std::nullopt},
      {[] { CHECK_TEXT_STARTS_WITH(std::string_view("disk full"), "disk"); }, std::nullopt},
      {[] { CHECK_TEXT_ENDS_WITH("disk full", std::string("full")); }, std::nullopt},
      {[] { CHECK_TEXT_CONTAINS("disk full", "quota"); },
       "assertion `text contains part` failed\n text: \"disk full\"\n part: \"quota\""},
      {[] { CHECK_TEXT_STARTS_WITH("disk full", "full"); },
       "assertion `text starts with prefix` failed\n   text: \"disk full\"\n prefix: \"full\""},
      {[] { CHECK_TEXT_ENDS_WITH("disk\n", "disk"); },
       "assertion `text ends with suffix` failed\n   text: \"disk\\n\"\n suffix: \"disk\""},
      {[] { CHECK_TEXT_STARTS_WITH("ab", "abc"); },
       "assertion `text starts with prefix` failed\n   text: \"ab\"\n prefix: \"abc\""},
      // A null text holds nothing, not even the empty text.
      {[] { CHECK_TEXT_CONTAINS(static_cast<const char*>(nullptr), ""); },
       "assertion `text contains part` failed\n text: nullptr\n part: \"\""},
  };
  expect_outcomes(cases);
}

SERVICE_TEST(sequences_compare_element_by_element_and_name_the_first_difference) {
  const CheckCase cases[] = {
      {[] {
         // Braces do not shield commas from the preprocessor, so the left vector needs its own
         // parentheses; the list on the right reaches the macro in pieces.
         CHECK_SEQUENCE_EQ((std::vector<int>{1, 2, 3}), {1, 2, 3});
       },
       std::nullopt},
      {[] {
         // The container and element types may differ, but elements compare by value. Where long
         // has 32 bits, a plain == would convert -1 to 4294967295 and call the two equal.
         CHECK_SEQUENCE_EQ((std::list<long>{-1, 2}), std::vector<unsigned>{4294967295u, 2});
       },
       "assertion `left == right` failed: the sequences differ at index 0\n"
       "  left[0]: -1\n right[0]: 4294967295"},
      {[] {
         const int values[] = {1, 2, 4};
         CHECK_SEQUENCE_EQ(values, std::vector<int>{1, 2, 3});
       },
       "assertion `left == right` failed: the sequences differ at index 2\n"
       "  left[2]: 4\n right[2]: 3"},
      {[] {
         // The shared part matches, so the lengths decide: left has 1 element, and the report
         // shows right[1], the first one left lacks.
         CHECK_SEQUENCE_EQ(std::vector<std::string>{"a"}, {"a", "b", "c"});
       },
       "assertion `left == right` failed: left ends at index 1, where right goes on\n"
       "  left length: 1\n right length: 3\n     right[1]: \"b\""},
      {[] { CHECK_SEQUENCE_EQ(std::string("abc"), std::string("ab")); },
       "assertion `left == right` failed: right ends at index 2, where left goes on\n"
       "  left length: 3\n right length: 2\n      left[2]: 'c'"},
      {[] { CHECK_SEQUENCE_EQ(std::vector<int>{}, std::vector<int>{}); }, std::nullopt},
  };
  expect_outcomes(cases);
}

// What an expression threw is named, its what() quoted; a failed check
// inside is the test's own failure, never taken for the expression's.
SERVICE_TEST(exception_checks_name_what_was_thrown_instead) {
  // CHECK_THROWS_WITH accepts std::exception unless a third argument narrows it: std::out_of_range
  // is a std::logic_error, but std::runtime_error is not, so "row 3" fails there although its text
  // matches. The `expression:` line is the argument's source text, so rewriting an expression
  // changes its expected report. The what() text "stoi" is the standard library's own wording and
  // can differ with another library.
  const CheckCase cases[] = {
      {[] { CHECK_THROWS_WITH(std::vector<int>().at(3), "range"); }, std::nullopt},
      {[] { CHECK_THROWS_WITH(throw std::out_of_range("no row 3"), "row 3", std::logic_error); },
       std::nullopt},
      {[] { CHECK_THROWS_WITH(throw std::runtime_error("disk full"), "quota"); },
       "assertion `expression throws std::exception whose what() contains \"quota\"` failed\n"
       " expression: throw std::runtime_error(\"disk full\")\n"
       "     thrown: std::runtime_error: \"disk full\""},
      {[] { CHECK_THROWS_WITH(throw std::runtime_error("row 3"), "row", std::logic_error); },
       "assertion `expression throws std::logic_error whose what() contains \"row\"` failed\n"
       " expression: throw std::runtime_error(\"row 3\")\n"
       "     thrown: std::runtime_error: \"row 3\""},
      {[] { CHECK_THROWS_WITH((void)0, "x"); },
       "assertion `expression throws std::exception whose what() contains \"x\"` failed\n"
       " expression: (void)0\n     thrown: nothing"},
      {[] { CHECK_THROWS_WITH(throw NotAnException(), "x"); },
       "assertion `expression throws std::exception whose what() contains \"x\"` failed\n"
       " expression: throw NotAnException()\n     thrown: (anonymous namespace)::NotAnException"},
      {[] { CHECK_NOTHROW(std::vector<int>(1).at(0)); }, std::nullopt},
      {[] { CHECK_NOTHROW(std::stoi("seven")); },
       "assertion `expression throws nothing` failed\n expression: std::stoi(\"seven\")\n"
       "     thrown: std::invalid_argument: \"stoi\""},
      {[] { CHECK_NOTHROW(throw 7); },
       "assertion `expression throws nothing` failed\n expression: throw 7\n     thrown: int"},
      {[] { CHECK_NOTHROW(fail_a_check()); }, "assertion failed: 1 + 1 == 3"},
      {[] { CHECK_THROWS_WITH(fail_a_check(), "1 + 1"); }, "assertion failed: 1 + 1 == 3"},
  };
  expect_outcomes(cases);
}

// test_main is given this array, so a new SERVICE_TEST needs an entry here as well.
constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(exception_checks_name_what_was_thrown_instead, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(sequences_compare_element_by_element_and_name_the_first_difference,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(text_relations_hold_as_their_names_say_and_quote_both,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tolerance_checks_hold_within_their_bound_and_say_why_not,
                       harness::TestKind::unit),
};
// Checked at compile time: "text_" must come before "tolerance_", because 'e' sorts before 'o'.
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
