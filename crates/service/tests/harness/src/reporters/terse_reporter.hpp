// The terse report: the "running N tests" line, then one character per test
// as it finishes ('.' passed, 'F' failed, 'i' ignored), a line break every
// 80 characters and after the last, then the same closing sections as the
// pretty report (successes when asked for, failures, summary). A
// long-running notice ends the line of marks and the marks go on below it.
#pragma once

#include <cstddef>
#include <string>

#include "reporters/text_reporter.hpp"

namespace harness::internal {

class TerseReporter final : public TextReporter {
 public:
  TerseReporter(OutputSink& out, const ReportStyle& style) : TextReporter(out, style) {}

  void test_finished(const TestResult& result) override;

 private:
  static constexpr std::size_t kLineWidth = 80;

  std::string close_open_line() override;

  std::size_t column_ = 0;  // characters on the current line
};

}  // namespace harness::internal
