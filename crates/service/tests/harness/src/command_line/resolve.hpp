// resolve(): the one step from what was asked (the options, the environment,
// the registry) to what a run needs: the selection in running order, the
// runner's settings, the report's format and style. Pure: it reads no
// variable, opens no file and writes nothing; every decision that can fail is
// made here, before any test runs, and comes back as an Error whose message
// is to be shown after "error: ".
//
// In list mode only the selection is resolved (the filters, the shard), so a
// variable that matters only to running (SERVICE_TEST_THREADS, the time
// limits) cannot fail a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "command_line/environment.hpp"
#include "command_line/options.hpp"
#include "model/report_events.hpp"
#include "model/runner_settings.hpp"
#include "model/selection.hpp"
#include "model/time_limits.hpp"
#include "reporters/report_formats.hpp"
#include "service/harness/descriptor.hpp"
#include "text/result.hpp"

namespace harness::internal {

// The files a build system asks a run to keep beside its console report
// (environment.hpp), each a path as given; the entry writes them.
struct ProtocolFiles {
  std::optional<std::string> shard_status;    // touched before anything runs
  std::optional<std::string> premature_exit;  // exists while tests run
  std::optional<std::string> xml_report;      // the run's JUnit report
};

// Where the tests run: each on a thread of this process, or each in a child
// process of its own.
enum class Isolation { in_process, child_processes };

struct RunConfig {
  bool list_only = false;  // --list: write the selection, run nothing
  Selection selection;     // in running order (shuffled when asked)
  RunnerSettings runner;
  Isolation isolation = Isolation::in_process;
  // Child processes forked from copies of this process made before the run
  // (unless SERVICE_TEST_SPAWN says to start each anew).
  bool fork_children = true;
  ReportStyle style;
  const ReportFormat* format = &default_report_format();  // a row of the report formats
  std::string suite_name;               // the executable's file name, for reports that name the run
  std::optional<std::string> log_path;  // --logfile, as given
  ProtocolFiles files;                  // in list mode only shard_status
};

Result<RunConfig> resolve(const Options& options, const Environment& environment,
                          Registry registry);

// The pieces resolve() is made of.

// The filters of the command line, else TESTBRIDGE_TEST_ONLY as the one
// filter, else none. The variable must be valid UTF-8, as arguments must.
Result<std::vector<std::string>> test_filters(const Options& options,
                                              const Environment& environment);

// --shard INDEX/TOTAL, else TEST_SHARD_INDEX with TEST_TOTAL_SHARDS, else the
// whole selection. Either pair must hold two whole numbers, the index below
// the total; the message names what was given and why it names no shard.
// The variables are not read when --shard is given.
Result<Shard> shard(const Options& options, const Environment& environment);

// --test-threads, else SERVICE_TEST_THREADS, else the available processors.
Result<std::size_t> worker_threads(const Options& options, const Environment& environment);

// The number of tests that a run of `tests` selected tests keeps going at
// once when `requested` may: no more than it has tests, so that nothing is
// sized by a width no run could fill (any positive whole number may be
// asked for). A width above one stays above one, since the report's form and
// the long-running notices depend on it. REQUIRES: requested >= 1.
std::size_t usable_width(std::size_t requested, std::size_t tests);

// Off with --no-capture, or when SERVICE_TEST_NOCAPTURE is set to anything
// but "0".
bool capture_enabled(const Options& options, const Environment& environment);

// always and never decide alone; auto colours only when output is captured,
// standard output is a terminal and NO_COLOR is unset or empty.
bool color_enabled(const Options& options, const Environment& environment, bool capture);

// Child processes in an isolation build, with --isolate, or with
// SERVICE_TEST_ISOLATE set to anything but "0"; threads with
// --force-run-in-process, which wins over the build and the variable.
Isolation isolation(const Options& options, const Environment& environment);

// The default limits, changed by whichever SERVICE_TEST_TIME_* variables are
// set.
Result<TimeLimits> time_limits(const Environment& environment);

}  // namespace harness::internal
