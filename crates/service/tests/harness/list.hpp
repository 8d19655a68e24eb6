// List mode: each selected test as "NAME: test" in registry order, then,
// when anything was listed, a blank line, then the counts line
// ("8 tests, 0 benchmarks").
#pragma once

#include "harness/console_output.hpp"
#include "harness/selection.hpp"

namespace harness {

void write_test_list(const Selection& selection, OutputSink& out);

}  // namespace harness
