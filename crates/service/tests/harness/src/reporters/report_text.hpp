// Pieces of text that the pretty and terse reports share: the opening lines,
// result words, time notes, the successes and failures sections and the
// summary line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reporters/reporter.hpp"

namespace harness::internal::report_text {

inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kYellow = "\x1b[33m";

// `word` wrapped in `color_code` and a reset when `color` is set.
std::string painted(std::string_view word, std::string_view color_code, bool color);
// "\nrunning 8 tests\n", then for a shuffled run the line that tells its
// seed and how to repeat the order.
std::string opening_lines(const RunStart& start);
// "ok", "FAILED" or "ignored"/"ignored, MESSAGE", coloured when asked.
std::string result_word(const TestResult& result, bool color);
// " <0.002s>" with the time limit it passed, when times are reported.
std::string time_note(const TestResult& result, const ReportStyle& style);
// "test NAME has been running for over 60 seconds\n"
std::string long_running_line(const LongRunningNotice& notice);
// The successes or failures section: `heading` is "successes" or "failures".
std::string results_section(const std::vector<TestResult>& results, std::string_view heading);
// "\ntest result: ok. 8 passed; ... finished in 0.01s\n\n"
std::string summary_line(const RunSummary& summary, bool color);
// Successes (when shown), failures (when any), a note on tests that were not
// started when fewer than `test_count` were reported, and the summary line.
std::string closing_sections(const RunSummary& summary, const ReportStyle& style,
                             std::size_t test_count);

}  // namespace harness::internal::report_text
