// The reporter for a report format.
#pragma once

#include <memory>

#include "harness/console_output.hpp"
#include "harness/options.hpp"
#include "harness/reporter.hpp"

namespace harness {

std::unique_ptr<Reporter> make_reporter(OutputFormat format, OutputSink& out,
                                        const ReportStyle& style);

}  // namespace harness
