// The child-process executor, driven directly against the crash fixture:
// how each way a test's process ends becomes a verdict, output of any size
// and from any writer, the time limit, the backtrace hint, the record the
// child sends, and that a run leaves no process behind. These run in every
// build, so the sanitizers see the executor too. In the isolation build,
// where the fixture itself runs its tests in children, a stop signal sent to
// it must end them along with it.

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "child_process/child_process_executor.hpp"
#include "child_process/child_record.hpp"
#include "fixture_run.hpp"
#include "outcome/backtrace_hint.hpp"
#include "outcome/verdict.hpp"
#include "platform/small_file.hpp"
#include "process/spawn_plan.hpp"
#include "reporters/reporter.hpp"
#include "running/runner.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using fixture::fixture_command;
using fixture::FixtureRun;
using fixture::Tests;
using harness::internal::ChildProcessExecutor;
using harness::internal::ChildProcessSettings;
using harness::internal::read_small_file;
using harness::internal::TestResult;
using harness::internal::Verdict;

// A test of the crash fixture, as the parent knows it: by name and kind.
harness::TestDescriptor fixture_test(std::string_view name) {
  harness::TestDescriptor test;
  test.name = name;
  test.kind = harness::TestKind::unit;
  return test;
}

ChildProcessSettings fixture_settings() {
  ChildProcessSettings settings;
  settings.executable = CRASH_FIXTURE;
  return settings;
}

harness::internal::TimeLimits short_unit_limits() {
  harness::internal::TimeLimits limits;
  limits.unit = {std::chrono::milliseconds(20), std::chrono::milliseconds(100)};
  return limits;
}

// The executor of one run and its verdicts, made by the rules the runner
// would use with the same settings.
class ChildRun {
 public:
  explicit ChildRun(const ChildProcessSettings& settings)
      : executor_(settings), verdicts_({settings.capture, settings.enforced_time_limits}) {}

  TestResult run(const harness::TestDescriptor& test) {
    auto started = executor_.start(test);
    CHECK(started.ok());
    return verdicts_.decide((*started)->wait());
  }

 private:
  ChildProcessExecutor executor_;
  harness::internal::Verdicts verdicts_;
};

// The text with what differs between runs and compilers in a failure
// report put as "N": the thread number (a process id here) and the check's
// line and column, which the fixture's own approvals pin.
std::string normalised(std::string text) {
  const auto digits_from = [&](std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end;
  };
  for (std::size_t at = text.find("' ("); at != std::string::npos; at = text.find("' (", at + 1)) {
    const std::size_t end = digits_from(at + 3);
    if (end > at + 3 && end < text.size() && text[end] == ')')
      text.replace(at + 3, end - at - 3, 1, 'N');  // a fill: GCC 12 at -O3 warns on a copy here
  }
  const std::string file = "crash_fixture_tests.cpp:";
  for (std::size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + 1)) {
    const std::size_t line = at + file.size();
    const std::size_t line_end = digits_from(line);
    if (line_end == line || line_end >= text.size() || text[line_end] != ':') continue;
    const std::size_t column_end = digits_from(line_end + 1);
    text.replace(line, column_end - line, "N:N");
  }
  return text;
}

const std::string kHint = harness::internal::backtrace_hint();

// The processes whose parent is `parent`, zombies included, read from /proc
// without reaping any.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  CHECK(proc != nullptr);
  while (const dirent* entry = ::readdir(proc.get())) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has gone since the folder was read has no parent.
    const std::string text = read_small_file("/proc/" + name + "/stat").value_or("");
    // "PID (COMM) STATE PPID ...": the command may hold spaces and parentheses.
    const auto after_command = text.rfind(')');
    if (after_command == std::string::npos) continue;
    std::istringstream fields(text.substr(after_command + 1));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// The process's command, empty once it has gone.
std::string command_of(pid_t pid) {
  const std::string comm = read_small_file("/proc/" + std::to_string(pid) + "/comm").value_or("");
  return comm.substr(0, comm.find('\n'));
}

// Waits, for a while at most, until `condition` holds; whether it did.
template <class Condition>
bool eventually(Condition condition) {
  for (int attempt = 0; attempt < 5000; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Gone, or a zombie that nothing will run again.
bool has_ended(pid_t pid) {
  const std::string text = read_small_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const auto after_command = text.rfind(')');
  return after_command == std::string::npos || text.compare(after_command, 3, ") Z") == 0;
}

}  // namespace

SERVICE_TEST(each_way_a_child_ends_becomes_its_verdict) {
  struct Case {
    std::string_view test;
    Verdict verdict;
    std::string failure;
    std::string output;
  };
  const std::string abort = "the test's process was killed by signal 6 (SIGABRT: aborted)";
  const std::string segv =
      "the test's process was killed by signal 11 (SIGSEGV: segmentation fault)";
  const std::string exit3 = "the test's process exited with status 3 before the test finished";
  const Case cases[] = {
      {"passes", Verdict::passed, "", "passing, with output nobody asked to see\n"},
      {"aborts", Verdict::failed, abort, "about to abort\nnote: " + abort + "\n"},
      {"aborts_on_a_thread_it_started", Verdict::failed, abort, "note: " + abort + "\n"},
      {"aborts_after_it_passed", Verdict::failed, abort + " after the test finished",
       "note: " + abort + " after the test finished\n"},
      {"terminates", Verdict::failed, abort,
       "terminate called after throwing an instance of 'std::runtime_error'\n"
       "  what():  thrown through noexcept\nnote: " +
           abort + "\n"},
      {"segfaults", Verdict::failed, segv, "about to write where no one may\nnote: " + segv + "\n"},
      {"overflows_its_stack", Verdict::failed, segv, "diving\nnote: " + segv + "\n"},
      {"kills_itself", Verdict::failed,
       "the test's process was killed by signal 9 (SIGKILL: killed)",
       "note: the test's process was killed by signal 9 (SIGKILL: killed)\n"},
      {"exits_with_status_0", Verdict::failed,
       "the test's process exited with status 0 before the test finished",
       "about to exit with status 0\n"
       "note: the test's process exited with status 0 before the test finished\n"},
      {"exits_with_status_3", Verdict::failed, exit3,
       "about to exit with status 3\nnote: " + exit3 + "\n"},
      // Every writer, in the order written, and the report after them; a run
      // of its own, so its one failure is the run's first and has the hint.
      {"prints_with_printf", Verdict::failed, "assertion failed: false",
       "printf, then std::cout, then write(2)\nputs\nfprintf to standard error\nstd::cerr\n\n"
       "thread 'prints_with_printf' (N) failed at "
       "crates/service/tests/harness_tests/crash_fixture_tests.cpp:N:N:\n"
       "assertion failed: false\n" +
           kHint},
      {"prints_from_a_thread", Verdict::failed, "assertion failed: false",
       "from the test's thread\nfrom a thread the test started, through std::cout\n"
       "from a thread the test started, through printf\n\n"
       "thread 'prints_from_a_thread' (N) failed at "
       "crates/service/tests/harness_tests/crash_fixture_tests.cpp:N:N:\n"
       "assertion failed: false\n" +
           kHint},
      {"no_such_test", Verdict::failed,
       "the test's process exited with status 101 before the test finished",
       "error: no test is named 'no_such_test'\n"
       "note: the test's process exited with status 101 before the test finished\n"},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << c.test << '\n';
    ChildRun children(fixture_settings());
    const harness::TestDescriptor test = fixture_test(c.test);
    const TestResult result = children.run(test);
    CHECK(result.test == &test);
    CHECK(result.verdict == c.verdict);
    CHECK_EQ(result.failure_message, c.failure);
    CHECK_EQ(normalised(result.captured_output), c.output);
    // Only a failed check knows where it failed.
    const bool checked = c.failure == "assertion failed: false";
    CHECK_EQ(normalised(result.failure_location),
             checked ? "crates/service/tests/harness_tests/crash_fixture_tests.cpp:N:N" : "");
  }
}

SERVICE_TEST(a_test_can_neither_forge_its_record_nor_lose_it_unnamed) {
  const std::string closed =
      "the test finished, but it had closed the descriptor its result comes back on, so the "
      "result is not known";
  struct Case {
    std::string_view test;
    std::string failure;
    bool report;  // the failure report of the check, rather than a note
  };
  const Case cases[] = {
      {"writes_a_passing_record_on_descriptor_3_then_fails", "assertion failed: false", true},
      {"writes_passing_records_on_every_descriptor_above_2_then_fails", "assertion failed: false",
       true},
      {"closes_every_descriptor_above_2_and_passes", closed, false},
      // Its report, lost with its output, is made again from its record.
      {"closes_standard_output_and_error_then_fails", "assertion failed: false", true},
  };
  for (const Case& c : cases) {
    std::cout << "case: " << c.test << '\n';
    ChildProcessSettings settings;
    settings.executable = CHANNEL_FIXTURE;
    ChildRun children(settings);
    const harness::TestDescriptor test = fixture_test(c.test);
    const TestResult result = children.run(test);
    CHECK(result.verdict == Verdict::failed);
    CHECK_EQ(result.failure_message, c.failure);
    if (c.report) {
      CHECK(result.captured_output.find("failed at crates/service/tests/harness_tests/"
                                        "channel_fixture_tests.cpp:") != std::string::npos);
    } else {
      CHECK_EQ(result.captured_output, "note: " + closed + "\n");
    }
  }
}

// The marker alone, as a user might type it, with a parent's id and even a
// pipe on the record's descriptor, makes no child: it is a filter like any
// other. The variable only a parent sets makes one, and only for that
// parent.
SERVICE_TEST(only_a_real_parent_starts_a_child) {
  const std::string token = harness::internal::draw_token();
  const std::string marker(harness::internal::kChildMarker);
  const std::string parent = std::to_string(::getpid());
  const auto run = [&](std::optional<std::string> variable) {
    service::SpawnPlan plan(CRASH_FIXTURE, {"crash_fixture_tests", marker, parent, "passes"});
    plan.null_device({STDIN_FILENO}).output_pipe({STDOUT_FILENO, STDERR_FILENO}).output_pipe({3});
    if (variable) plan.environment_variable(harness::internal::kParentVariable, *variable);
    auto spawned = plan.spawn();
    CHECK(std::holds_alternative<service::Process>(spawned));
    auto& child = std::get<service::Process>(spawned);
    auto read = child.read_until_end(std::nullopt);
    const service::ProcessEnd end = child.wait();
    CHECK(end.exited());
    return std::tuple(std::move(read.texts[0]), std::move(read.texts[1]), end.exit_code());
  };
  {
    const auto [output, record, status] = run(std::nullopt);
    // (Run on a thread, the test's printf is not captured, and comes between.)
    CHECK(output.find("\nrunning 1 test\n") != std::string::npos);
    CHECK(output.find("test passes ... ok\n") != std::string::npos);
    CHECK_EQ(record, "");
    CHECK_EQ(status, 0);
  }
  for (const std::string& other : {"1:" + token, parent + ":not-a-token", std::string("")}) {
    std::cout << "case: " << other << '\n';
    const auto [output, record, status] = run(other);
    CHECK(output.starts_with("error: "));
    CHECK_EQ(record, "");
    CHECK_EQ(status, harness::kExitFailure);
  }
  const auto [output, record, status] = run(parent + ":" + token);
  CHECK_EQ(output, "passing, with output nobody asked to see\n");
  CHECK(harness::internal::decode_record(record, token)->passed);
  CHECK_EQ(status, 0);
}

SERVICE_TEST(a_child_writing_mebibytes_is_read_whole) {
  ChildRun children(fixture_settings());
  const harness::TestDescriptor test = fixture_test("writes_several_mebibytes");
  const TestResult result = children.run(test);
  CHECK(result.verdict == Verdict::passed);
  std::string expected;
  const std::string line = std::string(63, 'x') + '\n';
  for (int i = 0; i < 64 * 1024; ++i) expected += line;
  CHECK_EQ(result.captured_output.size(), expected.size());
  CHECK(result.captured_output == expected);
}

SERVICE_TEST(a_hung_child_is_stopped_at_its_critical_limit) {
  ChildProcessSettings settings = fixture_settings();
  settings.enforced_time_limits = short_unit_limits();
  ChildRun children(settings);
  const harness::TestDescriptor test = fixture_test("hangs");
  const TestResult result = children.run(test);
  CHECK(result.verdict == Verdict::failed);
  CHECK(result.duration > std::chrono::milliseconds(100));
  const std::string& message = result.failure_message;
  CHECK(message.starts_with("the test took "));
  CHECK(message.ends_with("s, over the critical time limit of 0.100s for unit tests"));
  CHECK_EQ(result.captured_output,
           "waiting for ever\nnote: " + message +
               "\nnote: the test was stopped: its process was killed at that limit\n");
}

SERVICE_TEST(only_the_first_failure_of_a_run_carries_the_backtrace_hint) {
  ChildRun children(fixture_settings());
  const harness::TestDescriptor first = fixture_test("fails_a_check");
  const harness::TestDescriptor second = fixture_test("prints_with_printf");
  const TestResult with_hint = children.run(first);
  const TestResult without = children.run(second);
  CHECK(with_hint.captured_output.ends_with("assertion failed: 1 + 1 == 3\n" + kHint));
  CHECK(without.captured_output.ends_with("assertion failed: false\n"));
}

SERVICE_TEST(no_child_is_left_after_a_run_with_crashes_and_hangs) {
  const harness::TestDescriptor tests[] = {
      fixture_test("aborts"), fixture_test("exits_with_status_3"),
      fixture_test("hangs"),  fixture_test("kills_itself"),
      fixture_test("passes"), fixture_test("segfaults")};
  harness::internal::Selection selection;
  for (const auto& test : tests) selection.tests.push_back({&test, false});
  harness::internal::RunnerSettings runner;
  runner.worker_threads = 4;
  runner.enforced_time_limits = short_unit_limits();
  ChildProcessSettings settings = fixture_settings();
  settings.enforced_time_limits = runner.enforced_time_limits;
  ChildProcessExecutor executor(settings);
  harness::internal::Reporter reporter;  // shows nothing: the summary is checked
  const harness::internal::RunSummary summary =
      harness::internal::run_tests(selection, runner, executor, reporter, [] { return false; });
  CHECK_EQ(summary.passed, 1);
  CHECK_EQ(summary.failed, 5);
  // Neither running nor waiting to be reaped. (Run alone, as CTest runs it:
  // another test running beside it could have children of its own.)
  CHECK_EQ(children_of(::getpid()), std::vector<pid_t>{});
}

SERVICE_TEST(a_child_that_cannot_start_is_a_start_failure) {
  ChildProcessSettings settings;
  settings.executable = "/nonexistent/crash_fixture_tests";
  ChildProcessExecutor executor(settings);
  const harness::TestDescriptor test = fixture_test("passes");
  const auto started = executor.start(test);
  CHECK(!started.ok());
  CHECK_EQ(started.error().message,
           "could not start the test's process: No such file or directory");
}

SERVICE_TEST(a_record_is_read_back_whole_with_its_token_or_not_at_all) {
  using harness::internal::ChildRecord;
  using harness::internal::decode_record;
  using harness::internal::encode_record;
  const std::string token = harness::internal::draw_token();
  CHECK_EQ(token.size(), 16u);
  CHECK(token != harness::internal::draw_token());
  const ChildRecord sent{false, true, std::chrono::nanoseconds(1234), "two\nlines",
                         "crates/a.cpp:12:5"};
  const std::string record = encode_record(sent, token);
  // Whole, and among what a test wrote on the same pipe before and after.
  for (const std::string& text : {record, "P-1\n" + record + "P-0\n\n", "x" + record + token}) {
    const auto read_back = decode_record(text, token);
    CHECK(read_back.has_value());
    CHECK(!read_back->passed);
    CHECK(read_back->wants_backtrace_hint);
    CHECK_EQ(read_back->duration.count(), 1234);
    CHECK_EQ(read_back->failure_message, "two\nlines");
    CHECK_EQ(read_back->failure_location, "crates/a.cpp:12:5");
  }
  const std::string passed =
      encode_record({true, false, std::chrono::nanoseconds(5), "", ""}, token);
  CHECK(decode_record(record + passed, token)->passed);  // the last counts
  const auto skipped = decode_record(
      encode_record({false, false, std::chrono::nanoseconds(5), "no disk", "", true}, token),
      token);
  CHECK(skipped.has_value());
  CHECK(skipped->skipped && !skipped->passed);
  CHECK_EQ(skipped->failure_message, "no disk");
  // Cut short anywhere, as a child that dies while writing leaves it.
  for (std::size_t size = 0; size < record.size(); ++size) {
    CHECK(!decode_record(std::string_view(record).substr(0, size), token).has_value());
  }
  // Another run's token, none, one that is no token (16 characters, not
  // all of them lowercase hexadecimal digits), or what is not a record.
  CHECK(!decode_record(record, harness::internal::draw_token()).has_value());
  CHECK(!decode_record(record, "").has_value());
  for (const std::string no_token : {"0123456789abcdeg", "0123456789ABCDEF", "0123456789abcde "}) {
    std::cout << "case: token \"" << no_token << "\"\n";
    CHECK(!decode_record(encode_record(sent, no_token), no_token).has_value());
  }
  for (const std::string& broken :
       {std::string("P-0\n\n"), token + "P- 1 0 0\n", token + " X- 1 0 0\n", token + " PX 1 0 0\n",
        token + " P 1 0 0\n", token + " P-H 1 0 0\n", token + " P- 1x 0 0\n", token + " P- 1 0\n",
        token + " P- 9223372036854775808 0 0\n", token + " F- 1 5 0\nabc",
        token + " F- 1 2 3\nabcd"}) {
    std::cout << "case: \"" << broken << "\"\n";
    CHECK(!decode_record(broken, token).has_value());
  }
  // The longest time a record holds.
  const auto longest = decode_record(token + " P- 9223372036854775807 0 0\n", token);
  CHECK(longest.has_value());
  CHECK_EQ(longest->duration.count(), INT64_MAX);
}

SERVICE_TEST(a_stop_signal_ends_the_tests_processes_then_the_run) {
  struct Case {
    int signal;
    std::string_view named;
  };
  const Case cases[] = {{SIGINT, "signal 2 (SIGINT: interrupt)"},
                        {SIGTERM, "signal 15 (SIGTERM: terminated)"},
                        {SIGHUP, "signal 1 (SIGHUP: hangup)"}};
  for (const Case& c : cases) {
    std::cout << "case: " << c.named << '\n';
    FixtureRun run(fixture_command(CRASH_FIXTURE, Tests::in_child_processes,
                                   {"--test-threads", "1", "--ignored", "--exact", "hangs"}));
    // The child names itself after its test once it runs it; by then the
    // parent has long registered it.
    pid_t child = 0;
    CHECK(eventually([&] {
      for (const pid_t candidate : children_of(run.pid())) {
        if (command_of(candidate) == "hangs") child = candidate;
      }
      return child != 0;
    }));
    CHECK(::kill(run.pid(), c.signal) == 0);
    const FixtureRun::Ended ended = run.finish();
    CHECK(WIFSIGNALED(ended.status));
    CHECK_EQ(WTERMSIG(ended.status), c.signal);
    CHECK_EQ(ended.out, "\nrunning 1 test\ntest hangs ... ");
    CHECK_EQ(ended.err, "error: " + std::string(c.named) +
                            " stopped the run; tests stopped with it: 'hangs'\n");
    CHECK(eventually([&] { return has_ended(child); }));
  }
}

// The threads of `pid` other than its main one that take `signal`, that
// is, do not block it (a sanitizer's own threads block every signal).
std::vector<pid_t> other_threads_taking(pid_t pid, int signal) {
  std::vector<pid_t> threads;
  const std::string tasks_path = "/proc/" + std::to_string(pid) + "/task";
  const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir(tasks_path.c_str()), &::closedir);
  if (tasks == nullptr) return threads;
  while (const dirent* entry = ::readdir(tasks.get())) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == pid) {
      continue;
    }
    std::istringstream status(read_small_file(tasks_path + "/" + name + "/status").value_or(""));
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("SigBlk:")) continue;
      const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
      if ((blocked >> (signal - 1) & 1) == 0) threads.push_back(std::stoi(name));
    }
  }
  return threads;
}

SERVICE_TEST(nothing_is_reported_after_the_stop_line) {
  // A stop signal that a launcher's thread takes is handled beside the main
  // thread, which goes on reporting the tests that end (and those the stop
  // kills) until the process has ended. Each round sends one at a
  // different moment of a run of two thousand tests; the race shows in a
  // few rounds of a hundred when nothing holds the report back.
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int round = 0; round < 24; ++round) {
    const int signal = signals[round % 3];
    FixtureRun run(
        fixture_command(MANY_TESTS_FIXTURE, Tests::in_child_processes, {"--test-threads", "8"}),
        FixtureRun::Errors::with_output);
    std::vector<pid_t> launchers;
    CHECK(
        eventually([&] { return !(launchers = other_threads_taking(run.pid(), signal)).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + round * 37 % 90));
    const auto taker = static_cast<std::size_t>(round) % launchers.size();
    if (::syscall(SYS_tgkill, run.pid(), launchers[taker], signal) != 0) {
      CHECK(::kill(run.pid(), signal) == 0);  // that thread had gone
    }
    const FixtureRun::Ended ended = run.finish();
    std::cout << "round " << round << ": signal " << signal << '\n';
    CHECK(WIFSIGNALED(ended.status));
    CHECK_EQ(WTERMSIG(ended.status), signal);
    const std::string& report = ended.out;
    const auto stop_line = report.find("error: signal ");
    CHECK(stop_line != std::string::npos);
    CHECK_EQ(report.substr(report.find('\n', stop_line) + 1), "");
    CHECK(report.find("FAILED") == std::string::npos);
  }
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_child_that_cannot_start_is_a_start_failure, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_child_writing_mebibytes_is_read_whole, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_hung_child_is_stopped_at_its_critical_limit, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_record_is_read_back_whole_with_its_token_or_not_at_all,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_stop_signal_ends_the_tests_processes_then_the_run,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_test_can_neither_forge_its_record_nor_lose_it_unnamed,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(each_way_a_child_ends_becomes_its_verdict, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(no_child_is_left_after_a_run_with_crashes_and_hangs,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(nothing_is_reported_after_the_stop_line, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(only_a_real_parent_starts_a_child, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(only_the_first_failure_of_a_run_carries_the_backtrace_hint,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
