// List mode: what --list writes, in place of a run.
//
// Plain: each selected test as "NAME: test" in registry order,
// then, when anything was listed, a blank line, then the counts line
// ("8 tests, 0 benchmarks"; "1 test, 0 benchmarks").
//
// JSON (--format json): one object per selected test, one per line, with
// what an IDE needs to find the test in its source:
//   {"event":"listed","name":NAME,"kind":"unit"|"integration"|"documentation"|
//    "unspecified","ignored":BOOL[,"ignore_message":TEXT],"source_path":PATH,
//    "start_line":N,"start_column":N,"end_line":N,"end_column":N}
// Other formats list plainly (the `list` of each row of report_formats.hpp).
#pragma once

#include "model/selection.hpp"
#include "reporters/console_output.hpp"
#include "reporters/report_formats.hpp"

namespace harness::internal {

void write_test_list(const Selection& selection, const ReportFormat& format, OutputSink& out);

}  // namespace harness::internal
