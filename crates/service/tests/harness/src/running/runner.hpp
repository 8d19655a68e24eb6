// The runner: takes the selected tests in order, has each run by a
// TestExecutor, keeps at most `worker_threads` of them running, makes each
// test's verdict from what its executor reports (outcome/verdict.hpp), and hands
// every result to the reporter from the calling (main) thread as it comes in.
//
// The main thread dispatches and reports. With one worker it starts and
// waits for each test itself. With more, when no more tests are selected
// than may run at once and the executor tells when a test has ended, it
// starts them all itself and waits for each once it has ended
// (start_up/direct_tests.hpp): no thread is started but the tests'. Otherwise
// launcher threads (launcher.hpp, one per test running at once) start the
// tests and wait for them, so that starting and ending tests never holds up
// the report. When the system refuses a test its thread while other tests
// run, the test waits for one of them to end and from then on fewer run at
// once; with no other test running, it waits as long as `start_patience`
// allows (start_patience.hpp), and only then fails, with the system's reason
// and how long it refused.
//
// With more than one worker, a test still running after `long_running_after`
// is announced once through Reporter::test_running_long (long_running.hpp).
// The summary is kept as results come in (tally.hpp). `stop_requested` is
// asked after every report; once it answers true (the report can no longer be
// written), no further test starts, the running ones are waited for, and the
// run ends without its closing report.
#pragma once

#include <functional>

#include "model/runner_settings.hpp"
#include "model/selection.hpp"
#include "model/test_result.hpp"
#include "reporters/reporter.hpp"
#include "running/test_executor.hpp"

namespace harness::internal {

// The summary of the run, with the tests run by `executor` and their
// verdicts made by the rules of `settings`; also passed to
// Reporter::run_finished unless the run was stopped.
RunSummary run_tests(const Selection& selection, const RunnerSettings& settings,
                     TestExecutor& executor, Reporter& reporter,
                     const std::function<bool()>& stop_requested);

}  // namespace harness::internal
