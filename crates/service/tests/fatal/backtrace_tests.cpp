// Tests of backtraces: how function names read, which frames each style
// shows, what addr2line's output is taken to say, and that taking a
// backtrace leaves no process behind.
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backtrace.hpp"
#include "platform/stack_frames.hpp"
#include "platform/symbolizer.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

using harness::internal::backtrace_style_of;
using harness::internal::backtrace_text;
using harness::internal::BacktraceStyle;
using harness::internal::capture_backtrace;
using harness::internal::parse_addr2line_output;
using harness::internal::readable_function_name;
using harness::internal::shown_frames;
using harness::internal::SourcePoint;
using harness::internal::StackFrame;
using harness::internal::without_return_type;

// The libstdc++ spelling of std::string.
#define SPELLED_OUT_STRING \
  "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"

// Gives the frames nothing but their function names, in the order listed, and leaves the other
// fields at their defaults. What shown_frames keeps of such a stack can therefore depend only on
// names and positions, not on files, objects or offsets.
std::vector<StackFrame> stack_of(const std::vector<std::string>& functions) {
  std::vector<StackFrame> frames;
  for (const std::string& function : functions) frames.push_back({.function = function});
  return frames;
}

// The way back from stack_of: order and repeated names are kept, so comparing two of these lists
// also catches a frame that was moved, doubled or dropped.
std::vector<std::string> functions_of(const std::vector<StackFrame>& frames) {
  std::vector<std::string> functions;
  for (const StackFrame& frame : frames) functions.push_back(frame.function);
  return functions;
}

}  // namespace

// Takes each name through the two steps in sequence: the demangled form is made readable, then the
// readable form, not the demangled one, loses its return type. A row whose first two texts are
// equal states that the first step must leave that name alone.
SERVICE_TEST(function_names_read_as_source_code_writes_them) {
  struct Case {
    std::string_view demangled;
    std::string_view readable;  // readable_function_name
    std::string_view name;      // without_return_type of the readable form
  };
  // A return type cannot be found by cutting at the first space. "void harness::check_equal<...>"
  // loses "void ", but the spaces in "operator bool", "operator< <int>" and "(anonymous
  // namespace)" belong to the name, and the "decltype (...)" type holds spaces and brackets of its
  // own. The test prefix counts only where it begins a part of the name, has something after it
  // and is followed by the body's function: "my_service_test_a" and the template argument
  // "service_test_time" stay as they are.
  const Case cases[] = {
      {"service::raise_fatal(" SPELLED_OUT_STRING ", service::SourceLocation)",
       "service::raise_fatal(std::string, service::SourceLocation)",
       "service::raise_fatal(std::string, service::SourceLocation)"},
      {"harness::fail_truth_check(std::basic_string_view<char, std::char_traits<char> >, "
       "service::SourceLocation)",
       "harness::fail_truth_check(std::string_view, service::SourceLocation)",
       "harness::fail_truth_check(std::string_view, service::SourceLocation)"},
      {"void harness::check_equal<std::vector<" SPELLED_OUT_STRING
       ", std::allocator<" SPELLED_OUT_STRING "> >, int>(int const&)",
       "void harness::check_equal<std::vector<std::string, std::allocator<std::string> >, "
       "int>(int const&)",
       "harness::check_equal<std::vector<std::string, std::allocator<std::string> >, "
       "int>(int const&)"},
      {"std::__cxx11::list<int, std::allocator<int> >::clear()",
       "std::list<int, std::allocator<int> >::clear()",
       "std::list<int, std::allocator<int> >::clear()"},
      {"harness::RunResult harness::run_body<&(truth_check_fails())>()",
       "harness::RunResult harness::run_body<&(truth_check_fails())>()",
       "harness::run_body<&(truth_check_fails())>()"},
      // A test's body, named as the test; anything else keeps its name.
      {"service_test_remove::harness_test_body()", "remove()", "remove()"},
      {"suite::service_test_index::harness_test_body()::{lambda()#1}::operator()() const",
       "suite::index()::{lambda()#1}::operator()() const",
       "suite::index()::{lambda()#1}::operator()() const"},
      {"harness::BodyResult harness::run_body<service_test_time>()",
       "harness::BodyResult harness::run_body<service_test_time>()",
       "harness::run_body<service_test_time>()"},
      {"service_test_::harness_test_body()", "service_test_::harness_test_body()",
       "service_test_::harness_test_body()"},
      {"my_service_test_a::harness_test_body()", "my_service_test_a::harness_test_body()",
       "my_service_test_a::harness_test_body()"},
      {"void (anonymous namespace)::helper<int>(int)",
       "void (anonymous namespace)::helper<int>(int)", "(anonymous namespace)::helper<int>(int)"},
      {"harness::(anonymous namespace)::run_guarded(harness::TestDescriptor const&)",
       "harness::(anonymous namespace)::run_guarded(harness::TestDescriptor const&)",
       "harness::(anonymous namespace)::run_guarded(harness::TestDescriptor const&)"},
      {"truth_check_fails()::{lambda(int)#1}::operator()(int) const",
       "truth_check_fails()::{lambda(int)#1}::operator()(int) const",
       "truth_check_fails()::{lambda(int)#1}::operator()(int) const"},
      {"bool harness::operator< <int>(harness::Box<int> const&, harness::Box<int> const&)",
       "bool harness::operator< <int>(harness::Box<int> const&, harness::Box<int> const&)",
       "harness::operator< <int>(harness::Box<int> const&, harness::Box<int> const&)"},
      {"harness::Flag::operator bool() const", "harness::Flag::operator bool() const",
       "harness::Flag::operator bool() const"},
      {"decltype (({parm#1}.size)()) harness::size_of<int>(int const&)",
       "decltype (({parm#1}.size)()) harness::size_of<int>(int const&)",
       "harness::size_of<int>(int const&)"},
      {"start_thread", "start_thread", "start_thread"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const std::string readable = readable_function_name(std::string(c.demangled));
    CHECK_EQ(readable, c.readable);
    CHECK_EQ(without_return_type(readable), c.name);
  }
}

// Stacks run from the innermost frame outwards. Both styles drop the frames that took the
// backtrace; the short form also drops the raisers and checks at the top, and everything from the
// harness's call of the test body downwards.
SERVICE_TEST(short_form_shows_the_failed_code_and_full_form_every_frame) {
  struct Case {
    std::vector<std::string> stack;
    std::vector<std::string> short_form;
    std::vector<std::string> full;
  };
  // These names are spelled as readable_function_name leaves them: std::string is short already,
  // but return types are still there. The frames of check_equal and run_body thus begin with
  // "void" and "harness::RunResult", and must be recognised as the harness's all the same.
  const std::string capture =
      "harness::internal::capture_backtrace(harness::internal::BacktraceStyle)";
  const std::string raise = "service::raise_fatal(std::string, service::SourceLocation)";
  const std::string check = "void harness::check_equal<int, int>(int const&, int const&)";
  const std::string run_body = "harness::RunResult harness::run_body<&(a_test())>()";
  const std::string runner = "harness::internal::run_on_this_thread()";
  const std::string thread = "std::thread::_State_impl<std::thread::_Invoker<> >::_M_run()";
  // The first stack has 13 frames. The full form loses the top two, which took the backtrace, and
  // keeps 11; the short form then loses raise and check above and the five frames from run_body
  // down, which leaves 4. The unnamed frame among those 4 stays, since a missing name is no reason
  // to cut within the failed code. In the last stack no harness frame marks a lower end, so the
  // short form runs to the bottom.
  const Case cases[] = {
      // A sanitizer's interceptor above the taking of the backtrace; an
      // unnamed helper and a callback through the standard library in the
      // failed code.
      {{"backtrace", capture, raise, check, "helper(int)", "",
        "std::function<void ()>::operator()() const", "a_test()", run_body, runner, thread, "",
        "start_thread"},
       {"helper(int)", "", "std::function<void ()>::operator()() const", "a_test()"},
       {raise, check, "helper(int)", "", "std::function<void ()>::operator()() const", "a_test()",
        run_body, runner, thread, "", "start_thread"}},
      // A fatal error of the store, raised outside the harness's checks,
      // its stack taken by the recorder the harness installed.
      {{capture, "harness::internal::capture_backtrace_of_raise()",
        "service::raise_add_overflow(service::SourceLocation)", raise, "next_version(long)",
        "a_test()", run_body},
       {"next_version(long)", "a_test()"},
       {"service::raise_add_overflow(service::SourceLocation)", raise, "next_version(long)",
        "a_test()", run_body}},
      // Nothing but the harness below the raisers: the whole stack, not none.
      {{capture, raise, "harness::fail_truth_check()", run_body, "start_thread"},
       {raise, "harness::fail_truth_check()", run_body, "start_thread"},
       {raise, "harness::fail_truth_check()", run_body, "start_thread"}},
      // Raised outside any harness: everything below the raisers.
      {{capture, raise, "main", "__libc_start_main"},
       {"main", "__libc_start_main"},
       {raise, "main", "__libc_start_main"}},
  };
  for (const Case& c : cases) {
    // One stack serves all three styles, so the expected lists differ through the style alone.
    const std::vector<StackFrame> stack = stack_of(c.stack);
    CHECK_EQ(functions_of(shown_frames(stack, BacktraceStyle::short_form)), c.short_form);
    CHECK_EQ(functions_of(shown_frames(stack, BacktraceStyle::full)), c.full);
    CHECK(shown_frames(stack, BacktraceStyle::off).empty());
  }
}

// A frame's place is its source line if that is known, else its object and offset. The last frame
// gets no place at all: it has a name and lies in the main executable. The second lies there too
// but has no name, so its offset is the one thing that identifies it.
SERVICE_TEST(backtrace_text_gives_each_frame_its_place) {
  const std::vector<StackFrame> frames = {
      {.function = "a_test()",
       .file = "crates/x/tests.cpp",
       .line = 12,
       .object = "tests",
       .offset = 0x1234,
       .in_main_executable = true},
      {.function = "", .object = "tests", .offset = 0x99, .in_main_executable = true},
      {.function = "start_thread", .object = "/lib/libc.so.6", .offset = 0x891f4},
      {.function = "a_helper()", .object = "tests", .offset = 0x10, .in_main_executable = true},
  };
  // Offsets are expected in lower-case hexadecimal without padding, lines in decimal, and frames
  // numbered from 0. The text handed in as third argument ends the trace as a note.
  CHECK_EQ(backtrace_text(frames, BacktraceStyle::full, "resolver missing"),
           "stack backtrace:\n"
           "   0: a_test()\n"
           "      at crates/x/tests.cpp:12\n"
           "   1: <unknown>\n"
           "      in tests +0x99\n"
           "   2: start_thread\n"
           "      in /lib/libc.so.6 +0x891f4\n"
           "   3: a_helper()\n"
           "note: resolver missing\n");
  // The short form ends with a hint of its own on how to see the remaining frames; the full form
  // above has no such line. The span only views the first element of frames, which outlives the
  // call.
  CHECK_EQ(backtrace_text(std::span(frames).first(1), BacktraceStyle::short_form, ""),
           "stack backtrace:\n"
           "   0: a_test()\n"
           "      at crates/x/tests.cpp:12\n"
           "note: SERVICE_BACKTRACE=full also shows the frames that raised the failure and those "
           "below the test\n");
}

namespace {

// Flattens one address's chain into a single text, so that a mismatch is readable and two outcomes
// stay apart: an entry whose parts are all unknown gives "[ @ :0]", while a chain without points
// gives no text at all.
std::string chain_text(const std::vector<SourcePoint>& chain) {
  std::string text;
  for (const SourcePoint& point : chain) {
    text += "[" + point.function + " @ " + point.file + ":" + std::to_string(point.line) + "]";
  }
  return text;
}

}  // namespace

// The result holds one chain for each requested offset, in the order of the request, whatever the
// output says. Entries are matched by the address line that opens them rather than by counting:
// the stray 0x99 stands third in the output, yet 0x30 still gets its own entry.
SERVICE_TEST(addr2line_output_is_read_address_by_address) {
  const std::uintptr_t offsets[] = {0x10, 0x20, 0x30, 0x40, 0x50};
  const std::string_view output =
      "0x0000000000000010\n"
      "outer()\n"
      "crates/a.cpp:12\n"
      // Code inlined into outer(), innermost first.
      "0x0000000000000020\n"
      "inner()\n"
      "crates/service/tests/harness/../harness/b.hpp:3 (discriminator 2)\n"
      "outer()\n"
      "crates/a.cpp:20\n"
      // An address the request did not hold says nothing of the others.
      "0x0000000000000099\n"
      "stray()\n"
      "crates/stray.cpp:1\n"
      "0x0000000000000030\n"
      "??\n"
      "??:0\n"
      "0x0000000000000040\n"
      "no_line()\n"
      "./nptl/pthread_create.c:?\n"
      // Output that ends in the middle of an entry.
      "0x0000000000000050\n"
      "cut_off()\n";
  const auto points = parse_addr2line_output(output, offsets);
  // Comparing whole lists checks the number of chains as well as their contents, so a missing or
  // surplus chain fails too.
  std::vector<std::string> actual;
  for (const auto& chain : points) actual.push_back(chain_text(chain));
  CHECK_EQ(actual,
           (std::vector<std::string>{
               "[outer() @ crates/a.cpp:12]",
               "[inner() @ crates/service/tests/harness/b.hpp:3][outer() @ crates/a.cpp:20]",
               "[ @ :0]",
               "[no_line() @ nptl/pthread_create.c:0]",
               "",
           }));
}

// The null pointer stands for an unset variable, as std::getenv reports one. Matching is exact:
// only lower-case "full" gives the full style, while "FULL" counts like "yes" and gives the short
// form. The values are passed in directly, so the test need not change the process's environment.
SERVICE_TEST(backtrace_variable_values_choose_the_style) {
  struct Case {
    const char* value;
    BacktraceStyle style;
  };
  const Case cases[] = {
      {nullptr, BacktraceStyle::off},      {"", BacktraceStyle::off},
      {"0", BacktraceStyle::off},          {"1", BacktraceStyle::short_form},
      {"yes", BacktraceStyle::short_form}, {"FULL", BacktraceStyle::short_form},
      {"full", BacktraceStyle::full},
  };
  for (const Case& c : cases) {
    CHECK(backtrace_style_of(c.value) == c.style);
  }
}

// Takes a real backtrace instead of a made-up stack. Frame 0 must be the test itself, under the
// name it has in the source, which shows that the capturing frames were cut and the name of the
// test's body was rewritten.
SERVICE_TEST(capturing_a_backtrace_leaves_no_child_process) {
  const std::string trace = capture_backtrace(BacktraceStyle::short_form);
  CHECK(trace.starts_with(
      "stack backtrace:\n   0: capturing_a_backtrace_leaves_no_child_process()\n"));
  // addr2line has been waited for: no child is left, not even a finished one.
  errno = 0;
  // With -1 this asks about any child of the process, so one started elsewhere and not yet waited
  // for would fail the test too. A child still running would give 0 and a finished one its process
  // id; WNOHANG keeps the call from blocking on the former.
  CHECK_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // A result of -1 alone could mean another error; ECHILD says that there are no children. Nothing
  // that changes errno may come between the call and this line.
  CHECK_EQ(errno, ECHILD);
}

// Only the tests listed here are handed to test_main, so a new SERVICE_TEST needs an entry as
// well. Entries stand in order of name, not of definition.
constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(addr2line_output_is_read_address_by_address, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(backtrace_text_gives_each_frame_its_place, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(backtrace_variable_values_choose_the_style, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(capturing_a_backtrace_leaves_no_child_process, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(function_names_read_as_source_code_writes_them, harness::TestKind::unit),
    SERVICE_TEST_ENTRY(short_form_shows_the_failed_code_and_full_form_every_frame,
                       harness::TestKind::unit),
};
// An entry out of order stops the build. The registry is a template argument here, which is why it
// has to be a constant with static storage.
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
