// OutputFormat: the formats a report can take on the console, one reporter
// each (make_reporter.hpp). --format chooses among them (option_table.cpp).
#pragma once

namespace harness::internal {

enum class OutputFormat { pretty, terse, json, junit };

}  // namespace harness::internal
