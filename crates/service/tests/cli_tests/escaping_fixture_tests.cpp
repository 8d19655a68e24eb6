// A fixture whose tests write what report formats must escape: markup
// characters, control characters, terminal colour codes and bytes that are
// not UTF-8. Its JSON and JUnit reports are kept as approved text, and its
// JUnit report is validated against the schema. Every failure is deliberate.

#include <iostream>
#include <stdexcept>
#include <string>

#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

SERVICE_TEST(passes_without_output) {}

SERVICE_TEST(prints_what_reports_must_escape) {
  std::cout << "markup: <tag attr=\"v\"> & 'apostrophe' ]]>\n"
            << "controls: nul[" << '\0' << "] bell[\x07] tab[\t] return[\r] del[\x7f]\n"
            << "colour: \x1b[31mred\x1b[0m\n"
            << "not UTF-8: [\xff\xfe] cut [\xe2\x82] overlong [\xc0\xaf]\n"
            << "UTF-8: caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n";
  throw std::runtime_error("a failure text with <markup> & \"quotes\"\nand a second line \x01\xff");
}

SERVICE_TEST(ignored_with_markup_in_its_reason) {}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    harness::ignored(SERVICE_TEST_ENTRY(ignored_with_markup_in_its_reason, harness::TestKind::unit),
                     "needs <a & b> \"first\""),
    SERVICE_TEST_ENTRY(passes_without_output, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(prints_what_reports_must_escape, harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
