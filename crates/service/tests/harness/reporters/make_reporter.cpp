/*
 * Creates the console reporter, which the caller then owns; it keeps a reference to the sink, so
 * the sink must outlive it, while the style is copied.
 */
#include "harness/reporters/make_reporter.hpp"

#include "harness/reporters/pretty_reporter.hpp"

namespace harness {

std::unique_ptr<Reporter> make_reporter(OutputFormat format, OutputSink& out,
                                        const ReportStyle& style) {
  switch (format) {
    case OutputFormat::pretty:
    case OutputFormat::terse:
    case OutputFormat::json:
    case OutputFormat::junit:
      break;
  }
  return std::make_unique<PrettyReporter>(out, style);
}

}  // namespace harness
