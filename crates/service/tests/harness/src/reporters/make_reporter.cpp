/*
 * Maps a format to a new reporter that the caller owns. The reporters keep a reference to the
 * sink, so it must outlive them.
 */
#include "reporters/make_reporter.hpp"

#include "reporters/json_reporter.hpp"
#include "reporters/junit_reporter.hpp"
#include "reporters/pretty_reporter.hpp"
#include "reporters/terse_reporter.hpp"

namespace harness::internal {

std::unique_ptr<Reporter> make_reporter(OutputFormat format, OutputSink& out,
                                        const ReportStyle& style, const std::string& suite_name) {
  switch (format) {
    // Pretty leaves the switch for the final return, which also serves a value that matches no
    // enumerator.
    case OutputFormat::pretty: break;
    case OutputFormat::terse: return std::make_unique<TerseReporter>(out, style);
    case OutputFormat::json: return std::make_unique<JsonReporter>(out, style);
    case OutputFormat::junit: return std::make_unique<JunitReporter>(out, style, suite_name);
  }
  return std::make_unique<PrettyReporter>(out, style);
}

}  // namespace harness::internal
