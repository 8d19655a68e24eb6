// The evaluation of the death checks (checks.hpp): a statement that must end
// its process, exiting with a given status or dying of a given signal, and,
// when a text is given, writing that text to standard error.
//
// The statement never runs in the test's process, which may run other tests
// on other threads: the check starts this same executable again as a child
// of the test's thread (a posix_spawn, never a fork of this process), which
// runs the test's body from its start up to this check, skipping the death
// checks before it, runs the statement there, and tells how it ended. Its
// standard output goes nowhere; its standard error is read from where the
// statement starts. Whatever the body does before the check, it does again
// in the child; the child holds no core dump.
//
// It fails when the statement ends its process otherwise (another status,
// another signal, an exit where a signal was looked for), does not end it
// (returns, or throws, which is named), writes no such text, or when a
// sanitizer reports an error in the child, whatever the end (its exit
// status is not the statement's), and when the child could not be started
// or took another way through the body and did not reach the check. A
// death check runs on its test's own thread only, and not inside another's
// statement. The report names the statement as written, how its process
// ended, and what it wrote to standard error, quoted, when a text was
// looked for or it wrote any.
#pragma once

#include <string_view>
#include <type_traits>

#include "service/harness/check_failure.hpp"

namespace harness {

namespace detail {

// How a death check's statement must end its process.
struct ProcessEnding {
  enum class Kind { exit, signal };
  Kind kind = Kind::exit;
  int value = 0;          // the exit status, or the signal's number
  std::string_view text;  // what its standard error must contain; empty: anything
};

constexpr ProcessEnding exiting(int status, std::string_view text = {}) {
  return {ProcessEnding::Kind::exit, status, text};
}
constexpr ProcessEnding dying(int signal, std::string_view text = {}) {
  return {ProcessEnding::Kind::signal, signal, text};
}

// Runs the check: `run(statement)` runs the statement, in the child only.
CheckOutcome ends_process(void (*run)(void*), void* statement, std::string_view statement_text,
                          const ProcessEnding& ending);

template <class Statement>
CheckOutcome death_check(Statement&& statement, std::string_view statement_text,
                         const ProcessEnding& ending) {
  using Held = std::remove_reference_t<Statement>;
  return ends_process([](void* held) { (*static_cast<Held*>(held))(); }, &statement, statement_text,
                      ending);
}

}  // namespace detail

}  // namespace harness
