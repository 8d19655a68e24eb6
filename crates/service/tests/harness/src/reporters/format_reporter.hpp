// FormatReporter: what every report format's reporter holds, once: the sink
// it writes to and the style it is dressed in. A format derives from it and
// overrides the Reporter events it shows; the rest do nothing.
//
// Threading and ownership as for any Reporter: the main thread only; the
// sink is borrowed and must outlive the reporter, the style is copied.
#pragma once

#include <string_view>

#include "model/report_events.hpp"
#include "reporters/console_output.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

class FormatReporter : public Reporter {
 protected:
  // REQUIRES: `out` outlives the reporter.
  FormatReporter(OutputSink& out, const ReportStyle& style) : out_(out), style_(style) {}

  void write(std::string_view text) { out_.write(text); }
  [[nodiscard]] const ReportStyle& style() const { return style_; }

 private:
  OutputSink& out_;
  ReportStyle style_;
};

}  // namespace harness::internal
