/*
 * Builds the pieces of text for a report meant for people: opening lines, result words, time
 * notes, sections and the summary. The functions only return strings and keep no state, so writing
 * and its order are left to the caller. `closing_sections` joins the end of the report from the
 * section and summary functions, while colour is applied in one place, `painted`, as the style or
 * flag asks.
 */
#include "reporters/report_text.hpp"

#include <algorithm>
#include <chrono>

#include "text/numbers.hpp"

namespace harness::internal::report_text {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::string painted(std::string_view word, std::string_view color_code, bool color) {
  std::string out;
  // Code and reset depend on the same flag, so colour cannot run on into the text that follows.
  if (color) out += color_code;
  out += word;
  if (color) out += kReset;
  return out;
}

std::string opening_lines(const RunStart& start) {
  std::string text = "\nrunning " + counted(start.test_count, "test") + "\n";
  if (start.shuffle_seed) {
    const std::string seed = std::to_string(*start.shuffle_seed);
    text += "shuffled with seed " + seed + "; repeat this order with -Z unstable-options " +
            "--shuffle-seed " + seed + "\n";
  }
  return text;
}

std::string result_word(const TestResult& result, bool color) {
  switch (result.verdict) {
    case Verdict::passed: return painted("ok", kGreen, color);
    case Verdict::failed: return painted("FAILED", kRed, color);
    case Verdict::ignored: {
      std::string word = painted("ignored", kYellow, color);
      if (const auto message = ignore_message(result)) {
        word += ", ";
        word += *message;
      }
      return word;
    }
  }
  // Reached only for a value outside the enumerators; the word is then empty.
  return {};
}

std::string time_note(const TestResult& result, const ReportStyle& style) {
  if (!style.report_time || result.verdict == Verdict::ignored) return {};
  // Starts with a space because the note is appended directly to the result word.
  std::string note = " <" + seconds_text(result.duration) + "s>";
  switch (result.time_class) {
    // Within the limits the note stays uncoloured even when colour is on.
    case TimeClass::within: return note;
    case TimeClass::warning:
      return painted(note + " (over the warning limit)", kYellow, style.color);
    case TimeClass::critical:
      return painted(note + " (over the critical limit)", kRed, style.color);
  }
  return note;
}

std::string long_running_line(const LongRunningNotice& notice) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(notice.threshold);
  return "test " + std::string(notice.test->name) + " has been running for over " +
         std::to_string(seconds.count()) + " seconds\n";
}

std::string results_section(const std::vector<TestResult>& results, std::string_view heading) {
  // Appended, not `"\n" + std::string(heading)`, whose copy GCC 12 at -O3
  // takes for an overlapping one (-Wrestrict).
  std::string head = "\n";
  head += heading;
  head += ":\n";
  std::string outputs;
  for (const TestResult& result : results) {
    // A test without output gets no block here but still appears in the list of names.
    if (result.captured_output.empty()) continue;
    outputs += "---- ";
    outputs += result.test->name;
    outputs += " stdout ----\n";
    outputs += result.captured_output;
    outputs += '\n';
  }
  // The views point into `results`, which outlives them; sorting them leaves the output blocks in
  // the order given.
  std::vector<std::string_view> names;
  names.reserve(results.size());
  for (const TestResult& result : results) names.push_back(result.test->name);
  std::sort(names.begin(), names.end());

  std::string section = head;
  if (!outputs.empty()) section += "\n" + outputs;
  // The heading appears a second time, before the names; without any output the section has just
  // two headings in a row.
  section += head;
  for (const std::string_view name : names) {
    section += "    ";
    section += name;
    section += '\n';
  }
  return section;
}

std::string summary_line(const RunSummary& summary, bool color) {
  std::string line = "\ntest result: ";
  line += summary.all_passed() ? painted("ok", kGreen, color) : painted("FAILED", kRed, color);
  line += ". " + std::to_string(summary.passed) + " passed; " + std::to_string(summary.failed) +
          " failed; " + std::to_string(summary.ignored) + " ignored; " +
          std::to_string(summary.measured) + " measured; " + std::to_string(summary.filtered_out) +
          " filtered out; finished in " + seconds_text(summary.elapsed, 2) + "s\n\n";
  return line;
}

std::string closing_sections(const RunSummary& summary, const ReportStyle& style,
                             std::size_t test_count) {
  std::string text;
  // Only --fail-fast leaves selected tests unstarted; say so, since the
  // summary's counts then fall short of the selection.
  const std::size_t reported = summary.passed + summary.failed + summary.ignored;
  // The comparison also keeps the unsigned subtraction from wrapping. With 10 selected, 3 passed
  // and 1 failed, 6 are missing and the note reads "6 tests were".
  if (test_count > reported) {
    const std::size_t missing = test_count - reported;
    text += "\nnote: " + std::to_string(missing) + (missing == 1 ? " test was" : " tests were") +
            " not started after the first failure\n";
  }
  // Successes need both the style's consent and a non-empty list, whereas failures depend on the
  // run's outcome alone.
  if (style.show_output && !summary.successes.empty()) {
    text += results_section(summary.successes, "successes");
  }
  if (!summary.all_passed()) text += results_section(summary.failures, "failures");
  text += summary_line(summary, style.color);
  return text;
}

}  // namespace harness::internal::report_text
