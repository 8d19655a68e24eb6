// The harness's parts, tested in process by the harness itself: value texts,
// checks, failure reports, processor counting, and the runner driven through
// small registries of its own with a recording reporter.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <semaphore>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "check_outcomes.hpp"
#include "in_process/in_process_executor.hpp"
#include "inner_run.hpp"
#include "outcome/backtrace_hint.hpp"
#include "outcome/failure_report.hpp"
#include "outcome/verdict.hpp"
#include "platform/processor_count.hpp"
#include "running/runner.hpp"
#include "service/db/upsert_outcome.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/diagnostic_text.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"
#include "text/numbers.hpp"
#include "text/utf8.hpp"

namespace {
// Set by a test thread to make every later allocation on it fail.
thread_local bool refuse_allocations = false;
}  // namespace

// Allocation that can be refused per thread, to run the harness out of
// memory while it reports a failure. The three are kept out of line: inlined
// into a caller, GCC 12 at -O3 pairs free() with what operator new returned,
// or malloc() with operator delete, and calls them mismatched
// (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
  // The flag is thread_local, so a test that sets it starves only its own thread, while the
  // runner, the reporter and other tests go on allocating. Nothing here clears it again: it lasts
  // as long as the thread that set it. A refusal and a malloc() that finds no memory end in the
  // same throw, so callers cannot tell them apart.
  if (!refuse_allocations) {
    // operator new must give a non-null pointer even for size 0, but malloc(0) may return null,
    // which would be taken here for exhausted memory. Asking for one byte avoids that.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  }
  throw std::bad_alloc();
}
// Freeing ignores refuse_allocations, so a thread that has run out can still give memory back
// while it unwinds. free() accepts null, as operator delete must.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
// The sized form is replaced together with the unsized one, since the compiler may call either for
// the same object; both must end in the free() that matches malloc() above.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using check_outcomes::CheckCase;
using check_outcomes::expect_outcomes;
using check_outcomes::failure_of;
using harness::diagnostic_text;
using inner_run::inner_test;
using inner_run::RecordingReporter;
using inner_run::run_in_process;
using inner_run::run_inner;
using inner_run::select_all;
using inner_run::with_workers;

// How many of `count` copies of one test passed, run with `workers` workers.
std::size_t passed_copies(std::size_t count, harness::RunFunction run, std::size_t workers) {
  // All copies share one function and hence its namespace-level state, so the functions given here
  // must bear running at the same time as themselves. A copy that fails lowers the count returned,
  // which callers compare with `count`.
  const std::vector<harness::TestDescriptor> tests(count, inner_test("copy", run));
  RecordingReporter reporter;
  return run_inner(select_all(tests), with_workers(workers), reporter).passed;
}

}  // namespace

SERVICE_TEST(diagnostic_text_tells_values_apart) {
  struct Case {
    std::string actual;
    std::string expected;
  };
  const std::vector<std::string> list{"shopify_customer_id", "x"};
  // Raw strings spell the expected text as it is printed: a newline comes out as a backslash and
  // an n. The texts with "\0z" and "\x1b\x7f" are built with a length of 2, because a constructor
  // from the pointer alone would stop at the zero byte and give an empty text. The two integer
  // limits would show a conversion to the other signedness: the largest unsigned value would print
  // as -1. An absent optional and a present empty text must differ too.
  const Case cases[] = {
      {diagnostic_text(std::string("plain")), "\"plain\""},
      {diagnostic_text(std::string_view("q\"b\\t\tn\nr\r")), R"("q\"b\\t\tn\nr\r")"},
      {diagnostic_text(std::string("\x1b\x7f", 2)), R"("\x1b\x7f")"},
      {diagnostic_text(std::string("\0z", 2)), R"("\0z")"},
      {diagnostic_text(std::string("h\xc3\xa9")), "\"h\xc3\xa9\""},
      {diagnostic_text('\''), R"('\'')"},
      {diagnostic_text(true), "true"},
      {diagnostic_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {diagnostic_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {diagnostic_text(std::optional<std::string>()), "absent"},
      {diagnostic_text(std::optional<std::string>("")), "present(\"\")"},
      {diagnostic_text(std::optional<int>(0)), "present(0)"},
      {diagnostic_text(list), R"(["shopify_customer_id", "x"])"},
      {diagnostic_text(std::vector<int>{}), "[]"},
      {diagnostic_text(service::db::UpsertOutcome(service::db::Conflict{-1, 1})),
       "Conflict { expected: -1, actual: 1 }"},
  };
  for (const Case& c : cases) CHECK_EQ(c.actual, c.expected);
}

SERVICE_TEST(failed_checks_carry_text_and_location) {
  // The checked statement must stay on the very next line, whole, for this sum to give its line; a
  // line put between the two makes the location check below fail.
  const unsigned line = __LINE__ + 1;
  const auto truth = failure_of([] { CHECK(1 + 1 == 3); });
  // failure_of() gives an optional: the failure when the check inside failed, nothing when it
  // held. Unwrapping it with a text of its own makes a check that wrongly holds fail this test
  // with that reason.
  const auto truth_error = CHECK_PRESENT(truth, "a false condition fails");
  CHECK_EQ(truth_error.message(), "assertion failed: 1 + 1 == 3");
  // The path is compared in full, from the crates directory on, so moving or renaming this source
  // file means changing the text here, and the build has to give checks their file in that form.
  CHECK_EQ(std::string(truth_error.location().file),
           "crates/service/tests/harness_tests/harness_unit_tests.cpp");
  CHECK_EQ(truth_error.location().line, line);

  const auto equality = CHECK_PRESENT(failure_of([] { CHECK_EQ(std::size_t{2}, 1); }));
  CHECK_EQ(equality.message(), "assertion `left == right` failed\n  left: 2\n right: 1");

  // Without a text of its own a presence check reports kAbsentValueText; the one after it shows
  // that a given text replaces that message entirely, with nothing added.
  const auto presence =
      CHECK_PRESENT(failure_of([] { (void)CHECK_PRESENT(std::optional<int>()); }));
  CHECK_EQ(presence.message(), std::string(harness::kAbsentValueText));
  const auto named =
      CHECK_PRESENT(failure_of([] { (void)CHECK_PRESENT(std::optional<int>(), "gone"); }));
  CHECK_EQ(named.message(), "gone");

  // The other direction: checks that hold leave no failure behind, here with operands of different
  // integer types. The last one also shows that CHECK_PRESENT yields the value it found, 5, so
  // that it can stand inside another check.
  CHECK(!failure_of([] { CHECK_EQ(std::int64_t{-1}, -1); }).has_value());
  CHECK(!failure_of([] { CHECK_EQ(CHECK_PRESENT(std::optional<int>(5)), 5); }).has_value());
}

namespace {

// std::out_of_range derives from std::logic_error, so a check that asks for std::logic_error must
// accept this type two levels down.
struct Derived : std::out_of_range {
  Derived() : std::out_of_range("derived") {}
};

// The condition's text is part of what is tested: a case below expects "assertion failed: 1 + 1 ==
// 3" word for word, so the two have to change together.
void fail_a_check() { CHECK(1 + 1 == 3); }

}  // namespace

// Each comparison as written and integers by value: a check implemented
// with another operator (`<=` as `!(right < left)`) or with the built-in
// conversions (-1 becoming the largest unsigned value) gets a case wrong.
SERVICE_TEST(comparison_checks_hold_as_their_operator_does) {
  // Builds the text of a failed comparison from its operator and the two operand texts. In the
  // table, std::nullopt stands for a check that holds.
  const auto report = check_outcomes::comparison_failure;
  // With built-in conversions, -1 < 0u compares 4294967295 with 0 and is false, yet CHECK_LT(-1,
  // 0u) must hold, and CHECK_GE(-1, 0u) must fail. Every ordering with NaN is false, so
  // CHECK_LE(NaN, 1.0) must fail; written as !(1.0 < NaN) it would hold. The pairs of 2 with 2
  // tell the strict operators from those that allow equality.
  const CheckCase cases[] = {
      {[] { CHECK_NE(1, 2); }, std::nullopt},
      {[] { CHECK_NE(std::int64_t{-1}, std::numeric_limits<std::uint64_t>::max()); }, std::nullopt},
      {[] { CHECK_NE(2u, 2); }, report("!=", "2", "2")},
      {[] { CHECK_LT(-1, 0u); }, std::nullopt},
      {[] { CHECK_LT(2, 2); }, report("<", "2", "2")},
      {[] { CHECK_LE(2, 2); }, std::nullopt},
      {[] { CHECK_LE(std::numeric_limits<double>::quiet_NaN(), 1.0); }, report("<=", "nan", "1")},
      {[] { CHECK_GT(0u, -1); }, std::nullopt},
      {[] { CHECK_GT(std::string("a"), "b"); }, report(">", "\"a\"", "\"b\"")},
      {[] { CHECK_GE(-1, 0u); }, report(">=", "-1", "0")},
      {[] { CHECK_GE(std::numeric_limits<float>::quiet_NaN(), 0.0); }, report(">=", "nan", "0")},
      {[] {
         // The outer parentheses keep the comma in {1, 2} from splitting the macro's arguments.
         // Vectors compare element by element, and a longer one is greater than its own prefix, so
         // {1, 2} >= {1} holds.
         CHECK_GE((std::vector<int>{1, 2}), std::vector<int>{1});
       },
       std::nullopt},
  };
  expect_outcomes(cases);
}

SERVICE_TEST(throws_check_takes_the_type_and_those_derived_from_it) {
  // A failed check is taken as the expected throw only when service::FatalError is asked for; with
  // std::exception it passes through and keeps its own message. Index 0 of a one-element vector is
  // valid, so that case throws nothing. The expression is quoted as its source spells it,
  // backslashes included, and a thrown value that is no standard exception is shown by its type
  // alone, as int is.
  const CheckCase cases[] = {
      {[] { CHECK_THROWS_AS(std::vector<int>().at(0), std::out_of_range); }, std::nullopt},
      {[] { CHECK_THROWS_AS(throw Derived(), std::logic_error); }, std::nullopt},
      {[] { CHECK_THROWS_AS(fail_a_check(), service::FatalError); }, std::nullopt},
      {[] { CHECK_THROWS_AS(std::vector<int>(1).at(0), std::exception); },
       "assertion `expression throws std::exception` failed\n"
       " expression: std::vector<int>(1).at(0)\n"
       "     thrown: nothing"},
      {[] { CHECK_THROWS_AS(throw std::runtime_error("a\"b\n"), std::logic_error); },
       "assertion `expression throws std::logic_error` failed\n"
       " expression: throw std::runtime_error(\"a\\\"b\\n\")\n"
       "     thrown: std::runtime_error: \"a\\\"b\\n\""},
      {[] { CHECK_THROWS_AS(throw 7, std::exception); },
       "assertion `expression throws std::exception` failed\n"
       " expression: throw 7\n"
       "     thrown: int"},
      // A check failing inside is the test's failure, not an exception thrown.
      {[] { CHECK_THROWS_AS(fail_a_check(), std::exception); }, "assertion failed: 1 + 1 == 3"},
  };
  expect_outcomes(cases);
  const unsigned line = __LINE__ + 1;
  // (void)0 cannot throw, so the check itself fails, and its location must be the line of the
  // macro. As above, the statement has to follow the line that computes the number.
  const auto located = failure_of([] { CHECK_THROWS_AS((void)0, std::exception); });
  CHECK_EQ(CHECK_PRESENT(located).location().line, line);
}

SERVICE_TEST(equality_compares_integers_by_value) {
  // -1 as a signed value must not equal the largest unsigned one.
  CHECK(!harness::values_equal(-1, std::numeric_limits<std::uint64_t>::max()));
  // Comparing by value must not refuse what is equal: 1 as std::size_t equals 1 as int, although
  // the types differ in sign and width.
  CHECK(harness::values_equal(std::size_t{1}, 1));
  CHECK(harness::values_equal(std::optional<std::string>("a"), std::optional<std::string>("a")));
}

namespace status {
int zero() { return 0; }
int three() { return 3; }
// As SERVICE_TEST defines a test: a struct whose body is a member function.
struct ReturnsZero {
  int harness_test_body() { return 0; }
};
struct ReturnsThree {
  int harness_test_body() { return 3; }
};
}  // namespace status

SERVICE_TEST(termination_status_becomes_verdict) {
  const std::string nonzero =
      "the test returned a termination value with a non-zero status code (3) which "
      "indicates a failure";
  // run_body takes either a function's address or a struct with a harness_test_body() member as
  // its template argument. Both give a plain RunFunction, so one loop can drive the two forms and
  // show that they treat a status alike.
  for (const harness::RunFunction run :
       {&harness::run_body<&status::zero>, &harness::run_body<status::ReturnsZero>}) {
    CHECK(run().passed());
  }
  for (const harness::RunFunction run :
       {&harness::run_body<&status::three>, &harness::run_body<status::ReturnsThree>}) {
    // The result is kept because two things are asked of it: that it did not pass, and that its
    // text names the status 3 that the body returned.
    const harness::BodyResult failed = run();
    CHECK(!failed.passed());
    CHECK_EQ(failed.failure_text(), nonzero);
  }
}

namespace verdicts {
// Stands in for an executor: it puts together what one would report of a finished test, so that
// verdicts can be decided without running anything. The end keeps a pointer to `test`, so the
// descriptor has to outlive both the end and the decision made from it.
harness::internal::TestEnd ended(const harness::TestDescriptor& test, std::string output,
                                 std::optional<harness::internal::InvocationResult> body,
                                 std::optional<int> status) {
  harness::internal::TestEnd end;
  end.test = &test;
  end.captured_output = std::move(output);
  // Without a body the field stays empty, which stands for a test that ended before giving a
  // result. With one, its duration starts at zero; a caller that tests times sets it afterwards.
  if (body) end.body = harness::internal::TimedInvocation{std::move(*body), {}};
  end.process_status = status;
  return end;
}
}  // namespace verdicts

SERVICE_TEST(verdicts_put_notes_after_the_output_or_aside_for_the_console) {
  // The null function is never called: decide() works on the reported end alone, and the
  // descriptor only says which test it was.
  const harness::TestDescriptor test = inner_test("t", nullptr);
  const std::string exited = "the test's process exited with status 3 before the test finished";
  const std::string aborted =
      "the test's process was killed by signal 6 (SIGABRT: aborted) after the test finished";
  // Wait statuses as Linux encodes them: the exit code sits in the second byte, so 3 << 8 = 768
  // means an exit with status 3, while a signal's number sits in the low seven bits, so a plain 6
  // means killed by signal 6.
  const int exit_3 = 3 << 8;
  const int abort_signal = 6;
  using harness::internal::InvocationResult;
  const InvocationResult passing{true, {}, {}};
  // What the executor reported, then the verdict expected of it.
  struct Case {
    // The defaults let a case name only what matters to it: output is captured, there is no record
    // and no status, and a failure is expected unless `passed` is set. Designated initializers
    // must follow the order of these members, so moving one breaks the table.
    bool capture = true;
    std::string output{};
    std::optional<InvocationResult> body{};
    std::optional<int> status{};
    bool passed = false;
    std::string failure{};
    std::string captured{};
    std::string notes{};
  };
  // The output "out" lacks a newline, so one is put before the note; with no output, the note
  // comes first with no empty line above it. With capture off, the note goes to the notes set
  // aside, and the captured text stays empty. A body that fails before a clean exit adds no note:
  // its message is the failure.
  const Case cases[] = {
      // A clean exit with a record: the body's own result.
      {.output = "out\n", .body = passing, .status = 0, .passed = true, .captured = "out\n"},
      {.output = "out",
       .body = InvocationResult{false, "boom", {}},
       .status = 0,
       .failure = "boom",
       .captured = "out"},
      // No record: the note starts a line of its own after the output.
      {.output = "out",
       .status = exit_3,
       .failure = exited,
       .captured = "out\nnote: " + exited + "\n"},
      {.capture = false, .status = exit_3, .failure = exited, .notes = "note: " + exited + "\n"},
      // A record, then a crash: the crash counts.
      {.body = passing,
       .status = abort_signal,
       .failure = aborted,
       .captured = "note: " + aborted + "\n"},
  };
  for (const Case& c : cases) {
    // The index comes from the distance between the element and the start of the array, which
    // works only while `c` is a reference; a copy would live elsewhere. It tells which case a
    // failure belongs to.
    std::cout << "case " << (&c - cases) << '\n';
    // Each case gets a new object because Verdicts remembers something from one decision to the
    // next, as the hint at the end of this test shows.
    harness::internal::Verdicts verdicts({c.capture, std::nullopt});
    const harness::internal::TestResult result =
        verdicts.decide(verdicts::ended(test, c.output, c.body, c.status));
    CHECK_EQ(result.verdict == harness::internal::Verdict::passed, c.passed);
    CHECK_EQ(result.failure_message, c.failure);
    CHECK_EQ(result.captured_output, c.captured);
    CHECK_EQ(result.uncaptured_notes, c.notes);
  }
  // Where the body failed, as long as its failure is what counts.
  for (const int status : {0, abort_signal}) {
    harness::internal::Verdicts verdicts({true, std::nullopt});
    const harness::internal::InvocationResult located{false, "boom", "crates/a.cpp:3:5"};
    const auto result = verdicts.decide(verdicts::ended(test, "", located, status));
    // With status 0 the body's failure counts and its location is kept. With the abort the crash
    // is the failure, and the place where the body failed would mislead, so it must be empty.
    CHECK_EQ(result.failure_location, status == 0 ? "crates/a.cpp:3:5" : "");
  }
  // A held-back hint goes to the run's first failure that wants it, only.
  harness::internal::Verdicts verdicts({false, std::nullopt});
  const std::string hint = harness::internal::backtrace_hint();
  // One Verdicts object serves both rounds on purpose: the first failure that wants the hint gets
  // it, the second gets an empty text. Capture is off for this object, so the hint shows up in the
  // notes set aside.
  for (const std::string& expected : {hint, std::string()}) {
    auto end = verdicts::ended(test, "", harness::internal::InvocationResult{false, "f", {}}, 0);
    end.wants_backtrace_hint = true;
    CHECK_EQ(verdicts.decide(std::move(end)).uncaptured_notes, expected);
  }
}

// The time class is decided with the verdict, against the enforced limits
// when there are some, else the reported ones; reporters only show it.
SERVICE_TEST(verdicts_class_the_time_against_the_limits_in_force) {
  using harness::internal::TimeClass;
  using std::chrono::milliseconds;
  // Each pair is the time from which a test is warned about, then the critical one. Only the unit
  // limits are set, which is why the descriptor's kind is set to unit as well.
  harness::internal::TimeLimits tens;
  tens.unit = {milliseconds(10), milliseconds(20)};
  // Far below the other limits, so that a test of 15 ms shows which set was used: critical by
  // these, but only a warning by the tens.
  harness::internal::TimeLimits ones;
  ones.unit = {milliseconds(1), milliseconds(2)};
  harness::TestDescriptor test = inner_test("t", nullptr);
  test.kind = harness::TestKind::unit;
  struct Case {
    harness::internal::VerdictRules rules;
    milliseconds took;
    TimeClass time_class;
    bool passed;
  };
  // Exactly 10 ms against a warning limit of 10 ms is still within: a limit must be exceeded to
  // count. 25 ms is critical under both kinds of limits, but only enforced ones turn it into a
  // failure. With no limits at all, any time is within.
  const Case cases[] = {
      {.rules = {}, .took = milliseconds(30), .time_class = TimeClass::within, .passed = true},
      {.rules = {.reported_time_limits = tens},
       .took = milliseconds(10),
       .time_class = TimeClass::within,
       .passed = true},
      {.rules = {.reported_time_limits = tens},
       .took = milliseconds(15),
       .time_class = TimeClass::warning,
       .passed = true},
      {.rules = {.reported_time_limits = tens},
       .took = milliseconds(25),
       .time_class = TimeClass::critical,
       .passed = true},
      {.rules = {.enforced_time_limits = tens},
       .took = milliseconds(25),
       .time_class = TimeClass::critical,
       .passed = false},
      {.rules = {.enforced_time_limits = tens, .reported_time_limits = ones},
       .took = milliseconds(15),
       .time_class = TimeClass::warning,
       .passed = true},
  };
  for (const Case& c : cases) {
    std::cout << "case " << (&c - cases) << '\n';
    harness::internal::Verdicts verdicts(c.rules);
    auto end = verdicts::ended(test, "", harness::internal::InvocationResult{true, {}, {}}, 0);
    // Replaces the zero duration that the helper gave; the body is present because a result was
    // passed in. The time class must come from this figure, not from one that was measured.
    end.body->duration = c.took;
    const harness::internal::TestResult result = verdicts.decide(std::move(end));
    CHECK(result.time_class == c.time_class);
    CHECK_EQ(result.verdict == harness::internal::Verdict::passed, c.passed);
  }
}

// The time of a test that gave no result is the executor's; one stopped at
// its limit took at least the first critical time, whenever the executor
// saw it end, and its notes start a line of their own.
SERVICE_TEST(verdicts_time_a_test_without_a_result_and_fail_one_stopped_at_its_limit) {
  using std::chrono::milliseconds;
  harness::TestDescriptor test = inner_test("t", nullptr);
  test.kind = harness::TestKind::unit;
  harness::internal::TimeLimits limits;
  limits.unit = {milliseconds(10), milliseconds(20)};
  const int killed = 9;

  harness::internal::Verdicts crashed({true, std::nullopt});
  // No body means no duration of its own, so the 7 ms set as `elapsed` on the next line must come
  // back as the test's duration.
  auto without_result = verdicts::ended(test, "", std::nullopt, killed);
  without_result.elapsed = milliseconds(7);
  CHECK_EQ(crashed.decide(std::move(without_result)).duration, milliseconds(7));

  // Seen to end before the limit, at the limit, and after it.
  for (const auto elapsed : {milliseconds(0), milliseconds(20), milliseconds(25)}) {
    std::cout << "case: seen to end after " << elapsed.count() << " ms\n";
    harness::internal::Verdicts verdicts({.capture = true, .enforced_time_limits = limits});
    auto stopped = verdicts::ended(test, "waiting", std::nullopt, killed);
    stopped.stopped_at_limit = true;
    stopped.elapsed = elapsed;
    const harness::internal::TestResult result = verdicts.decide(std::move(stopped));
    // Traced through the three cases: 0 ms and 20 ms both give the critical 20 ms, and 25 ms stays
    // 25 ms. The type is given explicitly because std::max needs both arguments in one type.
    const auto took = std::max<std::chrono::nanoseconds>(elapsed, limits.critical_from(test.kind));
    CHECK(result.verdict == harness::internal::Verdict::failed);
    CHECK_EQ(result.duration, took);
    const std::string over = "the test took " + harness::internal::seconds_text(took) +
                             "s, over the critical time limit of 0.020s for unit tests";
    CHECK_EQ(result.failure_message, over);
    // "waiting" has no newline at its end, so the first note is preceded by one. Why the test
    // failed comes first, then what was done to its process.
    CHECK_EQ(result.captured_output,
             "waiting\nnote: " + over +
                 "\nnote: the test was stopped: its process was killed at that limit\n");
  }
}

SERVICE_TEST(failure_report_layout) {
  const service::SourceLocation where{"crates/x.cpp", 12, 5};
  struct Case {
    harness::internal::FailureReport report;
    bool first;
    std::string expected;
  };
  // The hint needs three things at once: the report wants it, it has no backtrace of its own, and
  // it is the first. Each later case takes one of them away and expects no hint. Without a
  // location, the " at file:line:column" part disappears and the colon follows "failed" directly.
  const Case cases[] = {
      {{"t", where, "boom", "", true},
       true,
       "\nthread 't' (7) failed at crates/x.cpp:12:5:\nboom\n"
       "note: set SERVICE_BACKTRACE=1 in the environment to show a backtrace of the failure\n"},
      {{"t", where, "boom", "", true},
       false,
       "\nthread 't' (7) failed at crates/x.cpp:12:5:\nboom\n"},
      {{"t", std::nullopt, "lost", "", false}, true, "\nthread 't' (7) failed:\nlost\n"},
      {{"t", where, "boom", "stack backtrace:\n  0: f()\n", true},
       true,
       "\nthread 't' (7) failed at crates/x.cpp:12:5:\nboom\nstack backtrace:\n  0: f()\n"},
  };
  for (const Case& c : cases) {
    // 7 is the thread number shown in parentheses after the name. It is passed in rather than
    // asked of the system, so that the expected text can be fixed.
    CHECK_EQ(harness::internal::format_failure_report(c.report, 7, c.first), c.expected);
  }
}

SERVICE_TEST(utf8_validation_rejects_malformed_sequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"ascii", true},
      {"\xc3\xa9", true},           // é
      {"\xe2\x82\xac", true},       // €
      {"\xf0\x9f\x98\x80", true},   // U+1F600
      {"\xc3", false},              // truncated
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xff", false},
  };
  for (const Case& c : cases) CHECK_EQ(harness::internal::is_valid_utf8(c.text), c.valid);
  // Only the byte that cannot belong to a sequence is replaced, by the four characters \xff;
  // decoding picks up again right after it, so the valid two-byte é that follows is kept as it is.
  CHECK_EQ(harness::internal::escape_invalid_utf8("a\xff\xc3\xa9"), "a\\xff\xc3\xa9");
}

SERVICE_TEST(cgroup_quotas_round_up_to_whole_processors) {
  using harness::internal::detail::cpus_from_cfs;
  using harness::internal::detail::cpus_from_cpu_max;
  struct Case {
    std::optional<std::size_t> actual;
    std::optional<std::size_t> expected;
  };
  // The quota is divided by the period and rounded up: 150000 / 100000 = 1.5 gives 2, 50000 /
  // 100000 = 0.5 gives 1 and 250000 / 100000 = 2.5 gives 3. "max" in one form and -1 in the other
  // mean no limit, so there is no count; a zero quota and unreadable text give none either. The
  // newline at the end may be there or not.
  const Case cases[] = {
      {cpus_from_cpu_max("max 100000\n"), std::nullopt},
      {cpus_from_cpu_max("200000 100000\n"), 2},
      {cpus_from_cpu_max("150000 100000"), 2},
      {cpus_from_cpu_max("50000 100000"), 1},
      {cpus_from_cpu_max("garbage"), std::nullopt},
      {cpus_from_cpu_max("0 100000"), std::nullopt},
      {cpus_from_cfs("-1\n", "100000\n"), std::nullopt},
      {cpus_from_cfs("250000\n", "100000\n"), 3},
  };
  for (const Case& c : cases) CHECK_EQ(c.actual, c.expected);
  // The real count depends on the machine and its limits, so only the lower bound that callers
  // rely on can be checked: never zero.
  CHECK(harness::internal::available_parallelism() >= 1);
}

namespace serial_order {
harness::BodyResult pass() { return harness::BodyResult::success(); }
harness::BodyResult fail() { return harness::BodyResult::failure("no"); }
}  // namespace serial_order

SERVICE_TEST(one_worker_runs_tests_one_after_another_in_order) {
  const harness::TestDescriptor tests[] = {inner_test("a", serial_order::pass),
                                           inner_test("b", serial_order::fail),
                                           inner_test("c", serial_order::pass)};
  harness::internal::Selection selection = select_all(tests);
  // The third test would pass, but marked like this it counts as ignored only. It still gets its
  // start and finish events, while the end event, passed before failed, reads 1/1 for three tests.
  selection.tests[2].report_ignored = true;
  RecordingReporter reporter;
  const harness::internal::RunSummary summary = run_inner(selection, with_workers(1), reporter);
  CHECK_EQ(reporter.events, std::vector<std::string>{"run 3", "start a", "finish a", "start b",
                                                     "finish b", "start c", "finish c", "end 1/1"});
  CHECK_EQ(summary.ignored, 1);
  CHECK_EQ(summary.failures.size(), 1);
  CHECK_EQ(summary.failures[0].failure_message, "no");
  // This body returned its failure and printed nothing, so the message has to be put into the
  // captured output as a note, or that output would be empty.
  CHECK_EQ(summary.failures[0].captured_output, "note: no\n");
}

namespace {
// How many of the tests that call enter() and leave() ran at once, at most.
class AtOnce {
 public:
  void enter() {
    // The increment and the read are one atomic step, so two threads that enter together get
    // different counts and the higher one is not missed.
    const int now = ++running_;
    int seen = most_.load();
    // Raises the maximum without overwriting a higher one. If another thread stores 4 while this
    // one tries to replace 2 with 3, the exchange fails and loads 4 into `seen`; 3 > 4 is false
    // and the loop ends. The weak form may also fail for no reason, in which case the loop simply
    // tries again.
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --running_; }
  [[nodiscard]] int most() const { return most_.load(); }
  // Clears only the maximum, not the running count, so it belongs between runs, when every enter()
  // has had its leave().
  void reset() { most_ = 0; }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
};
}  // namespace

namespace width {
// At namespace level because a RunFunction is a plain function and cannot capture anything; all
// copies of the test share this one counter.
AtOnce at_once;
harness::BodyResult measure() {
  at_once.enter();
  // Giving up the processor many times between enter() and leave() lets other tests overlap with
  // this one, so that a runner that started too many would be caught.
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  at_once.leave();
  return harness::BodyResult::success();
}
}  // namespace width

SERVICE_TEST(no_more_tests_run_at_once_than_workers) {
  CHECK_EQ(passed_copies(12, width::measure, 3), 12);
  // Only an upper bound: the scheduler need not let three tests overlap, so asking for exactly 3
  // could fail on a busy machine.
  CHECK(width::at_once.most() <= 3);
}

namespace thread_name {
// 15 bytes of name and the terminating zero, the size that pthread_getname_np() needs on Linux.
// The test's thread writes it, and it is read only after the run has returned.
char seen[16] = {};
harness::BodyResult record() {
  pthread_getname_np(pthread_self(), seen, sizeof seen);
  return harness::BodyResult::success();
}
}  // namespace thread_name

SERVICE_TEST(each_test_thread_bears_the_test_name) {
  const harness::TestDescriptor tests[] = {
      inner_test("repository_conflict_detects_stale_versions", thread_name::record)};
  RecordingReporter reporter;
  (void)run_inner(select_all(tests), with_workers(2), reporter);
  // The system keeps 15 bytes of a thread's name.
  CHECK_EQ(std::string(thread_name::seen), "repository_conf");
}

namespace processors {
int allowed() {
  // The 0 passed to sched_getaffinity() means the calling thread, not the whole process, so the
  // answer depends on which thread asks.
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}
// The fewest processors that a test's thread, or a thread it started, was
// allowed.
std::atomic<int> fewest{std::numeric_limits<int>::max()};
void note(int count) {
  // The mirror image of AtOnce's loop, for a minimum: `fewest` starts at the largest int, so the
  // first count noted replaces it, and a lost exchange reloads `seen` before the comparison is
  // made again.
  int seen = fewest.load();
  while (count < seen && !fewest.compare_exchange_weak(seen, count)) {
  }
}
harness::BodyResult record() {
  note(allowed());
  int in_started_thread = 0;
  // A new thread inherits the processors its creator is allowed, so a launcher's restriction would
  // reach it through the test. The join comes before the count is read, as the thread writes it
  // through a reference.
  std::thread([&] { in_started_thread = allowed(); }).join();
  note(in_started_thread);
  return harness::BodyResult::success();
}
}  // namespace processors

SERVICE_TEST(launched_tests_may_run_on_every_processor_of_the_process) {
  // More tests than workers: launchers start them, each kept on a processor
  // of its own, and the tests must not inherit that.
  CHECK_EQ(passed_copies(8, processors::record, 3), 8);
  // One restricted test is enough to pull the minimum below what this test's own thread is
  // allowed, whichever of the eight it was.
  CHECK_EQ(processors::fewest.load(), processors::allowed());
}

namespace long_running {
// Starts at zero, so the inner test blocks until the reporter's callback releases it. Were no
// announcement made, the test would not end.
std::binary_semaphore announced{0};
harness::BodyResult wait_for_announcement() {
  announced.acquire();
  return harness::BodyResult::success();
}
}  // namespace long_running

SERVICE_TEST(long_running_test_is_announced_once_while_it_runs) {
  const harness::TestDescriptor tests[] = {inner_test("slow", long_running::wait_for_announcement)};
  RecordingReporter reporter;
  // The test can only end after its announcement, so the announcement is
  // made while it runs; it waits a little more to give a second one a chance.
  reporter.on_long_running = [](const auto&) { long_running::announced.release(); };
  harness::internal::RunnerSettings settings = with_workers(2);
  // Short enough to be reached quickly, since the test cannot end before it. The exact list of
  // events below then allows one "long slow" only.
  settings.long_running_after = std::chrono::milliseconds(20);
  (void)run_inner(select_all(tests), settings, reporter);
  CHECK_EQ(reporter.events,
           std::vector<std::string>{"run 1", "start slow", "long slow", "finish slow", "end 1/0"});
}

SERVICE_TEST(a_stopped_run_starts_no_further_test) {
  const harness::TestDescriptor tests[] = {inner_test("a", serial_order::pass),
                                           inner_test("b", serial_order::pass)};
  RecordingReporter reporter;
  bool stop = false;
  const auto stop_after_first = [&] {
    // Asked before the first test, this finds no results and lets the run go on; asked once a
    // result is recorded, it answers true and keeps doing so. The first test therefore runs to its
    // end and the second is not started.
    const bool answer = stop;
    stop = !reporter.results.empty();
    return answer || stop;
  };
  const harness::internal::RunSummary summary =
      run_inner(select_all(tests), with_workers(1), reporter, stop_after_first);
  CHECK_EQ(summary.passed, 1);
  // The list has no "end" event: a stopped run does not report an end to its reporter, though its
  // summary still counts the test that finished.
  CHECK_EQ(reporter.events, std::vector<std::string>{"run 2", "start a", "finish a"});
}

SERVICE_TEST(fail_fast_starts_nothing_after_a_failure) {
  const harness::TestDescriptor tests[] = {inner_test("a", serial_order::fail),
                                           inner_test("b", serial_order::pass)};
  RecordingReporter reporter;
  // A single worker makes the order certain: the failure is known before the second test could
  // start. With more workers, both might already be running.
  harness::internal::RunnerSettings settings = with_workers(1);
  settings.fail_fast = true;
  const harness::internal::RunSummary summary = run_inner(select_all(tests), settings, reporter);
  CHECK_EQ(summary.failed, 1);
  CHECK_EQ(summary.passed, 0);
}

namespace broken_streams {
harness::BodyResult break_streams_then_fail() {
  // A stream with badbit set drops everything written to it, and std::hex stays in force until it
  // is changed. Both outlast this function, so the harness has to report the failure without
  // relying on the stream and put both back afterwards.
  std::cerr.setstate(std::ios::badbit);
  std::cout << std::hex;
  CHECK(false);
  return harness::BodyResult::success();
}
}  // namespace broken_streams

SERVICE_TEST(failure_report_survives_a_broken_error_stream) {
  const harness::TestDescriptor tests[] = {
      inner_test("breaks", broken_streams::break_streams_then_fail)};
  RecordingReporter reporter;
  const harness::internal::RunSummary summary =
      run_inner(select_all(tests), with_workers(1), reporter);
  CHECK_EQ(summary.failed, 1);
  // The newline on each side asks for the message on a line of its own, so the heading of the
  // report must have been written before it.
  CHECK(summary.failures[0].captured_output.find("\nassertion failed: false\n") !=
        std::string::npos);
  // With one worker, the next test finds the streams as every test does.
  CHECK(std::cerr.good());
  // Left at hex, later numbers would be printed in base 16, 42 as 2a, in the output of tests that
  // never asked for it.
  CHECK((std::cout.flags() & std::ios::basefield) == std::ios::dec);
}

namespace main_thread_failure {
std::binary_semaphore reporter_gave_up{0};
harness::BodyResult finish_at_once() { return harness::BodyResult::success(); }
harness::BodyResult wait_for_the_reporter() {
  reporter_gave_up.acquire();
  return harness::BodyResult::success();
}

// Runs out of memory on the first result, while the other test still runs.
class FailingReporter final : public harness::internal::Reporter {
 public:
  void test_finished(const harness::internal::TestResult&) override {
    // Must come before the throw: the other test waits for this release, and a run that joins its
    // threads before passing the exception on would otherwise wait for ever.
    reporter_gave_up.release();
    throw std::bad_alloc();
  }
};
}  // namespace main_thread_failure

SERVICE_TEST(a_failing_reporter_leaves_the_running_tests_joined) {
  const harness::TestDescriptor tests[] = {
      inner_test("waits", main_thread_failure::wait_for_the_reporter),
      inner_test("quick", main_thread_failure::finish_at_once)};
  main_thread_failure::FailingReporter reporter;
  bool thrown = false;
  try {
    (void)run_in_process(select_all(tests), with_workers(2), reporter, [] { return false; });
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  // Getting here with the flag set shows two things: the reporter's exception came out of the run
  // as std::bad_alloc, and the run did not hang on the test that was still waiting.
  CHECK(thrown);
}

namespace memory_exhaustion {
harness::BodyResult exhaust_memory() {
  // Set before the throw, so that everything done on this thread from then on, including the
  // handling of the failure, has to manage without operator new. The exception object itself does
  // not need it: GCC's runtime takes that memory from malloc().
  refuse_allocations = true;
  throw std::bad_alloc();
}
}  // namespace memory_exhaustion

SERVICE_TEST(exhausted_memory_while_reporting_still_gives_a_verdict) {
  const harness::TestDescriptor tests[] = {
      inner_test("exhausts", memory_exhaustion::exhaust_memory),
      inner_test("after", serial_order::pass)};
  RecordingReporter reporter;
  // One worker runs both tests, so the second shows that the first one's exhaustion did not
  // spread: the flag belonged to the first test's thread, and "after" must still pass.
  const harness::internal::RunSummary summary =
      run_inner(select_all(tests), with_workers(1), reporter);
  CHECK_EQ(summary.failed, 1);
  CHECK_EQ(summary.failures[0].failure_message, "out of memory");
  CHECK_EQ(summary.passed, 1);
}

namespace scarce_threads {

// Separate from the counter in `width`, so that the maximum measured here is not mixed with that
// of another test.
AtOnce at_once;
harness::BodyResult hold_a_while() {
  at_once.enter();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  at_once.leave();
  return harness::BodyResult::success();
}

// Refuses to start a test while `capacity` run, as the system refuses a
// thread when none is left, and any test at all for `scarce_for` from its
// making, as a loaded system does until it has let go of finished threads;
// a test counts until it has been waited for.
class ScarceExecutor final : public harness::internal::TestExecutor {
 public:
  using Started = harness::internal::Started;

  explicit ScarceExecutor(int capacity,
                          std::chrono::milliseconds scarce_for = std::chrono::milliseconds(0))
      : capacity_(capacity), scarce_until_(std::chrono::steady_clock::now() + scarce_for) {}

  Started start(const harness::TestDescriptor& test) override {
    // Goes through the other entry with an empty callback, so both ways of starting share one
    // count and one set of refusals.
    return start_telling_end(test, {});
  }
  [[nodiscard]] bool tells_end() const override { return true; }
  Started start_telling_end(const harness::TestDescriptor& test,
                            const std::function<void()>& ended) override {
    // Checked before anything is counted, so a refusal during this period leaves the number of
    // started tests as it was.
    if (std::chrono::steady_clock::now() < scarce_until_) {
      return harness::internal::Error{"could not start the test's thread: none left"};
    }
    // Takes a place first and checks afterwards: fetch_add() returns the old count, so with
    // capacity 2 and two running it gives 2, and the place is handed back. Checking first and
    // adding later would let two launchers both take the last place. With capacity 0 every start
    // is refused.
    if (started_.fetch_add(1) >= capacity_) {
      --started_;
      return harness::internal::Error{"could not start the test's thread: none left"};
    }
    auto inner = inner_.start_telling_end(test, ended);
    return std::make_unique<Counted>(std::move(inner).value(), started_);
  }

 private:
  class Counted final : public harness::internal::RunningTest {
   public:
    Counted(std::unique_ptr<harness::internal::RunningTest> inner, std::atomic<int>& started)
        : inner_(std::move(inner)), started_(started) {}
    harness::internal::TestEnd wait() override {
      harness::internal::TestEnd end = inner_->wait();
      // The place is freed only after the inner wait has returned, so a test that has finished but
      // was not yet waited for still holds it. Each call lowers the count, so a test must be
      // waited for exactly once.
      --started_;
      return end;
    }

   private:
    std::unique_ptr<harness::internal::RunningTest> inner_;
    // Refers to the executor's own count, so the executor must outlive every running test it
    // handed out.
    std::atomic<int>& started_;
  };

  int capacity_;
  std::chrono::steady_clock::time_point scarce_until_;
  std::atomic<int> started_{0};
  harness::internal::InProcessExecutor inner_{true, 4, 8};
};

}  // namespace scarce_threads

SERVICE_TEST(tests_that_cannot_start_wait_for_others_to_end) {
  std::vector<harness::TestDescriptor> tests(8, inner_test("t", scarce_threads::hold_a_while));
  const auto selection = select_all(tests);
  struct Case {
    int capacity;
    std::size_t workers;
    std::size_t passed;
    std::size_t failed;
  };
  // With room for two, all eight run, two at a time at most; with none,
  // each fails with the reason, and the run still ends. Started by
  // launchers (four workers for eight tests) and by the main thread itself
  // (eight workers).
  for (const Case c : {Case{2, 4, 8, 0}, Case{1, 4, 8, 0}, Case{0, 4, 0, 8}, Case{2, 8, 8, 0},
                       Case{1, 8, 8, 0}, Case{0, 8, 0, 8}}) {
    std::cout << "capacity " << c.capacity << ", " << c.workers << " workers\n";
    // The counter is shared by all cases: without this, the 2 reached with room for two would fail
    // the next case, which allows 1.
    scarce_threads::at_once.reset();
    scarce_threads::ScarceExecutor executor(c.capacity);
    RecordingReporter reporter;
    harness::internal::RunnerSettings settings = with_workers(c.workers);
    // Bounds how long the run keeps asking for a thread when none runs. With capacity 0 this whole
    // time is spent, so it is kept short.
    settings.start_patience.patience = std::chrono::milliseconds(100);
    const auto start = std::chrono::steady_clock::now();
    const harness::internal::RunSummary summary =
        harness::internal::run_tests(selection, settings, executor, reporter, [] { return false; });
    CHECK_EQ(summary.passed, c.passed);
    CHECK_EQ(summary.failed, c.failed);
    CHECK(scarce_threads::at_once.most() <= c.capacity);
    // Only the cases with capacity 0 come in here. One shared wait takes about 100 ms, while a
    // wait for each of eight tests would take 800 ms; the bound of 400 ms lies between the two and
    // leaves room for a slow machine.
    if (c.failed > 0) {
      // The wait is the run's: one for all eight tests, not one each.
      CHECK(std::chrono::steady_clock::now() - start < 4 * settings.start_patience.patience);
      for (const harness::internal::TestResult& failure : summary.failures) {
        const std::string& message = failure.failure_message;
        // The message is the executor's own reason followed by the time spent waiting. Excluding
        // "in 0.00s" makes sure that a wait really took place and that its length is what is
        // shown.
        CHECK(message.starts_with(
            "could not start the test's thread: none left; none was given in "));
        CHECK(message.ends_with("s of waiting"));
        CHECK(message.find("in 0.00s") == std::string::npos);
      }
    }
  }
}

SERVICE_TEST(a_test_refused_while_none_runs_waits_for_the_system_to_give_one) {
  // The system gives nothing for a while, as a loaded one does until it has
  // let go of finished threads: a few quick tries would fail every test.
  std::vector<harness::TestDescriptor> tests(3, inner_test("t", scarce_threads::hold_a_while));
  const auto selection = select_all(tests);
  for (const std::size_t workers : {1, 2, 4}) {
    std::cout << "workers " << workers << '\n';
    // Made anew for each number of workers, because its 150 ms of refusals start when it is made.
    // The run's patience is left as with_workers() sets it, and has to be longer than that for all
    // three tests to pass.
    scarce_threads::ScarceExecutor executor(1, std::chrono::milliseconds(150));
    RecordingReporter reporter;
    const harness::internal::RunSummary summary = harness::internal::run_tests(
        selection, with_workers(workers), executor, reporter, [] { return false; });
    CHECK_EQ(summary.failed, 0);
    CHECK_EQ(summary.passed, 3);
  }
}

// test_main() is given this table and nothing else, so a test defined above also needs an entry
// here, at its place in the order of names.
constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_failing_reporter_leaves_the_running_tests_joined, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_stopped_run_starts_no_further_test, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(a_test_refused_while_none_runs_waits_for_the_system_to_give_one,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(cgroup_quotas_round_up_to_whole_processors, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(comparison_checks_hold_as_their_operator_does, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(diagnostic_text_tells_values_apart, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(each_test_thread_bears_the_test_name, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(equality_compares_integers_by_value, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(exhausted_memory_while_reporting_still_gives_a_verdict,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(fail_fast_starts_nothing_after_a_failure, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(failed_checks_carry_text_and_location, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(failure_report_layout, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(failure_report_survives_a_broken_error_stream, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(launched_tests_may_run_on_every_processor_of_the_process,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(long_running_test_is_announced_once_while_it_runs, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(no_more_tests_run_at_once_than_workers, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(one_worker_runs_tests_one_after_another_in_order, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(termination_status_becomes_verdict, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(tests_that_cannot_start_wait_for_others_to_end, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(throws_check_takes_the_type_and_those_derived_from_it,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(utf8_validation_rejects_malformed_sequences, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(verdicts_class_the_time_against_the_limits_in_force,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(verdicts_put_notes_after_the_output_or_aside_for_the_console,
                       harness::TestKind::unit),
    SERVICE_TEST_ENTRY(verdicts_time_a_test_without_a_result_and_fail_one_stopped_at_its_limit,
                       harness::TestKind::unit),
};
// Makes a misplaced entry a compile error. The underscore sorts before lower-case letters, so
// fail_fast_... stands before failed_checks_..., because '_' comes before 'e'.
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
