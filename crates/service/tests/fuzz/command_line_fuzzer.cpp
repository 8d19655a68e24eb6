// libFuzzer target for the command line: the input is split at NUL bytes
// into arguments after a fixed program path, parsed, and, when it parses,
// taken through selection, list mode (plain and JSON) and the help text.
// The same bytes go through the JSON and XML escaping.
//
// Besides what the sanitizers catch, it aborts when an invariant breaks:
// error messages and escaped texts must be valid UTF-8, JSON strings must
// hold no raw control characters, XML text none that XML 1.0 forbids.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness/internal/console_output.hpp"
#include "harness/internal/help.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/reporters/test_list.hpp"
#include "harness/internal/reporters/text_escape.hpp"
#include "harness/internal/selection.hpp"
#include "harness/internal/utf8.hpp"

namespace {

harness::BodyResult passes() { return harness::BodyResult::success(); }

constexpr harness::TestDescriptor test(std::string_view name, bool ignored = false) {
  harness::TestDescriptor descriptor;
  descriptor.name = name;
  descriptor.ignored = ignored;
  descriptor.source_path = "fuzz.cpp";
  descriptor.run = &passes;
  return descriptor;
}

constexpr harness::TestDescriptor kRegistry[] = {
    test("alpha"), test("alpha_beta", true), test("beta"), test("caf\xc3\xa9"), test("gamma"),
};

void require(bool condition) {
  if (!condition) std::abort();
}

bool has_raw_control(std::string_view text, std::string_view allowed) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7F) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

void check_escaping(std::string_view bytes) {
  const std::string json = harness::internal::json_string(bytes);
  require(harness::internal::is_valid_utf8(json) && !has_raw_control(json, ""));
  const std::string xml = harness::internal::xml_text(bytes);
  require(harness::internal::is_valid_utf8(xml) && !has_raw_control(xml, "\t\n"));
  const std::string attribute = harness::internal::xml_text(bytes, true);
  require(harness::internal::is_valid_utf8(attribute) && !has_raw_control(attribute, ""));
  require(attribute.find('"') == std::string::npos && attribute.find('<') == std::string::npos);
}

void check_parse(const std::vector<std::string_view>& arguments) {
  const harness::internal::ParseResult result = harness::internal::parse_command_line(arguments);
  if (const auto* error = std::get_if<harness::internal::CommandLineError>(&result)) {
    require(!error->message.empty() && harness::internal::is_valid_utf8(error->message));
    return;
  }
  const auto& options = std::get<harness::internal::Options>(result);
  require(!(options.test_threads && *options.test_threads == 0));
  const harness::internal::Selection selection =
      harness::internal::select_tests(kRegistry, options);
  require(selection.tests.size() + selection.filtered_out == std::size(kRegistry));
  harness::internal::StringOutput out;
  harness::internal::write_test_list(selection, options.report_format(), out);
  harness::internal::write_test_list(selection, harness::internal::OutputFormat::json, out);
  require(harness::internal::help_text(options.program_path).rfind("Usage: fuzz [OPTIONS]", 0) ==
          0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_escaping(bytes);
  std::vector<std::string_view> arguments{"fuzz"};
  std::size_t start = 0;
  while (start <= bytes.size()) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    arguments.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  check_parse(arguments);
  return 0;
}
