// The evaluations of the checks on exceptions (checks.hpp): an expression
// that throws a given type, one whose exception's what() holds a text, and
// one that throws nothing. Each gives the CheckOutcome of check_failure.hpp,
// with the expression as written and what it threw instead: nothing, or the
// type and, for a standard exception, its what() quoted.
//
// A failed check or another fatal error inside the expression ends the test
// as itself (unless the type looked for is service::FatalError), as does a
// skip; a thread's cancellation unwinds on. They are never taken for the
// expression's exception.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "service/harness/check_failure.hpp"

namespace harness {

namespace detail {

// Holds a checked expression as `(expression, Discarded{})`, of whatever
// type, void included: the value is taken and dropped, so that no cast is
// needed (a void one draws -Wuseless-cast) and a [[nodiscard]] one draws no
// warning.
struct Discarded {};
template <class T>
constexpr Discarded operator,(T&&, Discarded) noexcept {
  return {};
}

// The exception type CHECK_THROWS_WITH looks for when it is given none.
template <class T = std::exception>
using ExceptionOr = T;

// The exception being handled, as a report shows it: its type, then ": "
// and its what() quoted for a standard exception. One that the checks never
// take for the expression's (above) is thrown on instead.
// REQUIRES: called inside a handler.
std::string handled_exception();

// The reports of the checks, `thrown` being "nothing" or handled_exception().
std::string throws_report(std::string_view expression, std::string_view type,
                          std::string_view thrown);
std::string throws_with_report(std::string_view expression, std::string_view type,
                               std::string_view text, std::string_view thrown);
std::string throws_nothing_report(std::string_view expression, std::string_view thrown);

template <class Exception, class Evaluate>
CheckOutcome throws_as(Evaluate evaluate, std::string_view expression, std::string_view type) {
  try {
    evaluate();
  } catch (const Exception&) {
    return std::nullopt;
  } catch (...) {
    return throws_report(expression, type, handled_exception());
  }
  return throws_report(expression, type, "nothing");
}

// `type` empty: any standard exception.
template <class Exception, class Evaluate>
CheckOutcome throws_with(Evaluate evaluate, std::string_view expression, std::string_view type,
                         std::string_view text) {
  const std::string_view named = type.empty() ? std::string_view("std::exception") : type;
  try {
    evaluate();
  } catch (const Exception& error) {
    if (std::string_view(error.what()).find(text) != std::string_view::npos) return std::nullopt;
    return throws_with_report(expression, named, text, handled_exception());
  } catch (...) {
    return throws_with_report(expression, named, text, handled_exception());
  }
  return throws_with_report(expression, named, text, "nothing");
}

template <class Evaluate>
CheckOutcome throws_nothing(Evaluate evaluate, std::string_view expression) {
  try {
    evaluate();
  } catch (...) {
    return throws_nothing_report(expression, handled_exception());
  }
  return std::nullopt;
}

}  // namespace detail

}  // namespace harness
