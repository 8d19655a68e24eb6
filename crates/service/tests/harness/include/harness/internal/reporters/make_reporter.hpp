// The reporter for a report format.
#pragma once

#include <memory>
#include <string>

#include "harness/internal/console_output.hpp"
#include "harness/internal/options.hpp"
#include "harness/internal/reporter.hpp"

namespace harness::internal {

// `suite_name` names the run where a format needs a name (JUnit): the
// executable's file name.
std::unique_ptr<Reporter> make_reporter(OutputFormat format, OutputSink& out,
                                        const ReportStyle& style, const std::string& suite_name);

}  // namespace harness::internal
