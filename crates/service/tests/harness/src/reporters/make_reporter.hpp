// The reporter for a report format.
#pragma once

#include <memory>
#include <string>

#include "reporters/console_output.hpp"
#include "reporters/output_format.hpp"
#include "reporters/reporter.hpp"

namespace harness::internal {

// `suite_name` names the run where a format needs a name (JUnit): the
// executable's file name.
std::unique_ptr<Reporter> make_reporter(OutputFormat format, OutputSink& out,
                                        const ReportStyle& style, const std::string& suite_name);

}  // namespace harness::internal
