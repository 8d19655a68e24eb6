// libFuzzer target for the command line and the environment: the input is
// ARGUMENTS, optionally followed by a 0x01 byte and VARIABLES. ARGUMENTS is
// split at NUL bytes into arguments after a fixed program path; VARIABLES is
// split at NUL bytes into TEST_SHARD_INDEX, TEST_TOTAL_SHARDS,
// TESTBRIDGE_TEST_ONLY and SERVICE_TEST_THREADS in that order, each set to
// the rest of its part when the part starts with '=', else unset. What
// parses is taken through resolve(), selection, the shards, list mode (plain
// and JSON) and the help text. The same bytes go through the JSON and XML
// escaping.
//
// Besides what the sanitizers catch, it aborts when an invariant breaks:
// error messages and escaped texts must be valid UTF-8, JSON strings must
// hold no raw control characters, XML text none that XML 1.0 forbids, every
// registered test is selected or filtered out, and the shards of a
// selection are disjoint and together the whole selection.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/help.hpp"
#include "command_line/options.hpp"
#include "command_line/resolve.hpp"
#include "command_line/selection.hpp"
#include "reporters/console_output.hpp"
#include "reporters/test_list.hpp"
#include "text/escapes.hpp"
#include "text/utf8.hpp"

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

std::vector<std::string_view> split_at_nul(std::string_view bytes) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    parts.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

harness::internal::Environment environment_from(std::string_view variables) {
  harness::internal::Environment environment;
  std::optional<std::string>* slots[] = {&environment.shard_index, &environment.total_shards,
                                         &environment.test_only, &environment.test_threads};
  const std::vector<std::string_view> parts = split_at_nul(variables);
  for (std::size_t i = 0; i < std::size(slots) && i < parts.size(); ++i) {
    if (!parts[i].empty() && parts[i][0] == '=') *slots[i] = std::string(parts[i].substr(1));
  }
  return environment;
}

std::set<const harness::TestDescriptor*> tests_of(const harness::internal::Selection& selection) {
  std::set<const harness::TestDescriptor*> tests;
  for (const auto& selected : selection.tests) tests.insert(selected.test);
  return tests;
}

// Cuts every shard of `options`' selection (those past the selection's size
// are empty) and checks that they share no test and together hold all.
void check_shards(const harness::internal::Options& options, harness::internal::Shard shard,
                  const std::set<const harness::TestDescriptor*>& chosen) {
  const auto whole =
      harness::internal::select_tests(kRegistry, harness::internal::selection_criteria(options));
  std::set<const harness::TestDescriptor*> seen;
  std::size_t count = 0;
  for (std::uint64_t index = 0; index < std::min<std::uint64_t>(shard.total, whole.tests.size());
       ++index) {
    const auto part = tests_of(harness::internal::select_tests(
        kRegistry, harness::internal::selection_criteria(options), {index, shard.total}));
    if (index == shard.index) require(part == chosen);
    count += part.size();
    seen.insert(part.begin(), part.end());
  }
  require(count == whole.tests.size() && seen == tests_of(whole));
  if (shard.index >= whole.tests.size()) require(chosen.empty());
}

void check_resolve(const harness::internal::Options& options,
                   const harness::internal::Environment& environment) {
  const auto resolved = harness::internal::resolve(options, environment, kRegistry);
  if (!resolved) {
    const std::string& message = resolved.error().message;
    require(!message.empty() && harness::internal::is_valid_utf8(message));
    return;
  }
  const auto& config = *resolved;
  require(config.selection.tests.size() + config.selection.filtered_out == std::size(kRegistry));
  const auto shard = harness::internal::shard(options, environment);
  auto filtered = options;
  filtered.filters = harness::internal::test_filters(options, environment).value();
  check_shards(filtered, shard.value(), tests_of(config.selection));
}

void check_parse(const std::vector<std::string_view>& arguments,
                 const harness::internal::Environment& environment) {
  const harness::internal::ParseResult result = harness::internal::parse_command_line(arguments);
  if (!result) {
    const std::string& message = result.error().message;
    require(!message.empty() && harness::internal::is_valid_utf8(message));
    return;
  }
  const auto& options = *result;
  require(!(options.test_threads && *options.test_threads == 0));
  const harness::internal::Selection selection =
      harness::internal::select_tests(kRegistry, harness::internal::selection_criteria(options));
  require(selection.tests.size() + selection.filtered_out == std::size(kRegistry));
  harness::internal::StringOutput out;
  harness::internal::write_test_list(selection, options.report_format(), out);
  harness::internal::write_test_list(selection, *harness::internal::find_report_format("json"),
                                     out);
  require(harness::internal::help_text(options.program_path).rfind("Usage: fuzz [OPTIONS]", 0) ==
          0);
  check_resolve(options, environment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_escaping(bytes);
  const std::size_t mark = std::min(bytes.find('\x01'), bytes.size());
  std::vector<std::string_view> arguments{"fuzz"};
  for (const std::string_view argument : split_at_nul(bytes.substr(0, mark))) {
    arguments.push_back(argument);
  }
  check_parse(arguments, environment_from(bytes.substr(std::min(mark + 1, bytes.size()))));
  return 0;
}
