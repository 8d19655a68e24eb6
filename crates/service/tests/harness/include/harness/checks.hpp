// The checks a test states its expectations with. A check that holds does
// nothing. Each comes in two forms: CHECK_... ends the test at once when it
// fails, with a service::FatalError that carries the failure text and the
// check's source location; EXPECT_... records the failure, reported where
// it happened, and lets the test go on, which then fails (check_failure.hpp
// says how, on any thread the test started too). A message may follow
// either form, evaluated only when the check fails and added to its text on
// a line of its own:
//
//   CHECK_EQ(parsed.size(), 3) << "row " << row;
//
// Every macro is also named with SERVICE_ before it (SERVICE_CHECK_EQ,
// SERVICE_EXPECT_EQ, SERVICE_CONTEXT, ...); defining
// SERVICE_TEST_NO_SHORT_NAMES before including this leaves the short names
// undefined, for a file that has a CHECK of another library's.
//
//   CHECK(condition)
//     fails with "assertion failed: " + the condition as written.
//   CHECK_EQ(actual, expected)
//     fails with the three-line equality report
//       assertion `left == right` failed
//         left: <actual>
//        right: <expected>
//     where both values are in their diagnostic text form. Integers of
//     different types compare by value (no sign surprises); anything else
//     as its operator== does, so char pointers compare as pointers (and
//     print as addresses).
//   CHECK_NE, CHECK_LT, CHECK_LE, CHECK_GT, CHECK_GE(actual, expected)
//     the same with `!=`, `<`, `<=`, `>`, `>=`, each applied as written (so
//     CHECK_LE fails on a NaN), and the same report naming the operator:
//       assertion `left < right` failed
//   CHECK_TEXT_EQ(actual, expected), CHECK_TEXT_NE(actual, expected)
//     compare two texts by their characters, each anything that views as
//     text: a std::string or std::string_view (or what converts to one), a
//     char array within its extent (up to its first NUL), a C string through
//     a char pointer. A null char pointer (or nullptr) is a value of its
//     own, equal only to another, and reads as nullptr; the texts read
//     quoted. Fails with the report CHECK_EQ (CHECK_NE) gives.
//   CHECK_TEXT_CONTAINS(text, part), CHECK_TEXT_STARTS_WITH(text, prefix),
//   CHECK_TEXT_ENDS_WITH(text, suffix)
//     the same texts; fails with both quoted (text_checks.hpp):
//       assertion `text contains part` failed
//        text: "disk full"
//        part: "quota"
//   CHECK_SEQUENCE_EQ(actual, expected)
//     two sequences (anything with begin and end, an array, a braced list
//     as the expected side) whose elements compare equal as CHECK_EQ's
//     values do; fails with the first index where they differ and both
//     elements there, or both lengths when one is the start of the other.
//   CHECK_NEAR(actual, expected, tolerance),
//   CHECK_NEAR_RELATIVE(actual, expected, tolerance)
//     two numbers within a tolerance, absolute or relative to the larger
//     magnitude; a NaN is near nothing (tolerance_checks.hpp).
//   CHECK_PRESENT(optional) / CHECK_PRESENT(optional, "text")
//     yields the optional's value; when it is absent, fails with the given
//     text, or with kAbsentValueText when none is given. It takes no
//     message. EXPECT_PRESENT checks the same and yields nothing.
//   CHECK_THROWS_AS(expression, Type)
//     evaluates the expression and holds when it throws a Type (or a type
//     derived from it); otherwise fails with
//       assertion `expression throws Type` failed
//        expression: <the expression as written>
//            thrown: nothing | <the type thrown>[: <its what(), quoted>]
//   CHECK_THROWS_WITH(expression, text[, Type])
//     holds when the expression throws a standard exception (or a Type)
//     whose what() contains `text`.
//   CHECK_NOTHROW(expression)
//     holds when the expression throws nothing; fails with what it threw.
//     For the three (exception_checks.hpp), an expression with a comma
//     outside parentheses (a braced list) goes in parentheses.
//   CHECK_EXITS(statement, status[, text]), CHECK_DIES(statement, signal[, text])
//     the statement, run in a child process, ends it with exit status
//     `status`, or by signal `signal`, writing `text` to standard error
//     when one is given (death_checks.hpp).
//
//   SKIP(reason), SKIP() << reason
//     on the test's own thread, ends the test as ignored, with its reason
//     ("ignored, reason" in the report), unless it failed already.
//   CONTEXT(values...)
//     for the rest of its scope, every failure on its thread shows
//     "context: " and the values, joined as a message is streamed.
//
// The macros only capture the source text and the location; everything else
// is ordinary code in the headers included below.
#pragma once

#include <utility>

#include "service/fatal/source_location.hpp"
#include "service/harness/check_failure.hpp"
#include "service/harness/death_checks.hpp"
#include "service/harness/diagnostic_text.hpp"
#include "service/harness/exception_checks.hpp"
#include "service/harness/text_checks.hpp"
#include "service/harness/tolerance_checks.hpp"
#include "service/harness/value_checks.hpp"

// Each check once, with the form (end_test or go_on) as its first
// argument; the source text it shows is taken by the named macros below,
// before it is expanded.
#define SERVICE_HARNESS_TRUTH(form, text, ...) \
  SERVICE_HARNESS_CHECK(form, ::harness::detail::truth(!(__VA_ARGS__), text))
#define SERVICE_HARNESS_COMPARISON(form, comparison, actual, ...)                             \
  SERVICE_HARNESS_CHECK(form, ::harness::detail::compared<::harness::Comparison::comparison>( \
                                  (actual), (__VA_ARGS__)))
#define SERVICE_HARNESS_TEXTS(form, comparison, actual, ...)                               \
  SERVICE_HARNESS_CHECK(                                                                   \
      form, ::harness::detail::texts_compared<::harness::Comparison::comparison>((actual), \
                                                                                 (__VA_ARGS__)))
#define SERVICE_HARNESS_TEXT_RELATION(form, relation, text, ...)                                  \
  SERVICE_HARNESS_CHECK(form, ::harness::detail::texts_related(::harness::TextRelation::relation, \
                                                               (text), (__VA_ARGS__)))
#define SERVICE_HARNESS_SEQUENCES(form, actual, ...) \
  SERVICE_HARNESS_CHECK(form, ::harness::detail::sequences_compared((actual), __VA_ARGS__))
#define SERVICE_HARNESS_NEAR(form, kind, actual, expected, tolerance)                       \
  SERVICE_HARNESS_CHECK(form, ::harness::detail::near(::harness::Tolerance::kind, (actual), \
                                                      (expected), (tolerance)))
#define SERVICE_HARNESS_PRESENT(form, optional, ...) \
  SERVICE_HARNESS_CHECK(                             \
      form, ::harness::detail::presence((optional).has_value() __VA_OPT__(, ) __VA_ARGS__))
#define SERVICE_HARNESS_EVALUATE(expression) \
  [&] { return ((expression), ::harness::detail::Discarded{}); }
#define SERVICE_HARNESS_THROWS_AS(form, expression, expression_text, type_text, ...)        \
  SERVICE_HARNESS_CHECK(                                                                    \
      form, ::harness::detail::throws_as<__VA_ARGS__>(SERVICE_HARNESS_EVALUATE(expression), \
                                                      expression_text, type_text))
#define SERVICE_HARNESS_THROWS_WITH(form, expression, expression_text, text, type_text, ...) \
  SERVICE_HARNESS_CHECK(                                                                     \
      form, ::harness::detail::throws_with<::harness::detail::ExceptionOr<__VA_ARGS__>>(     \
                SERVICE_HARNESS_EVALUATE(expression), expression_text, type_text, (text)))
#define SERVICE_HARNESS_NOTHROW(form, expression, expression_text) \
  SERVICE_HARNESS_CHECK(form, ::harness::detail::throws_nothing(   \
                                  SERVICE_HARNESS_EVALUATE(expression), expression_text))
#define SERVICE_HARNESS_ENDS(form, statement, statement_text, ending) \
  SERVICE_HARNESS_CHECK(                                              \
      form, ::harness::detail::death_check([&] { statement; }, statement_text, ending))

// The checks that end the test.
#define SERVICE_CHECK(...) SERVICE_HARNESS_TRUTH(end_test, #__VA_ARGS__, __VA_ARGS__)
// The expected side may be a braced list with commas of its own.
#define SERVICE_CHECK_EQ(actual, ...) \
  SERVICE_HARNESS_COMPARISON(end_test, equal, actual, __VA_ARGS__)
#define SERVICE_CHECK_NE(actual, ...) \
  SERVICE_HARNESS_COMPARISON(end_test, not_equal, actual, __VA_ARGS__)
#define SERVICE_CHECK_LT(actual, ...) \
  SERVICE_HARNESS_COMPARISON(end_test, less, actual, __VA_ARGS__)
#define SERVICE_CHECK_LE(actual, ...) \
  SERVICE_HARNESS_COMPARISON(end_test, less_equal, actual, __VA_ARGS__)
#define SERVICE_CHECK_GT(actual, ...) \
  SERVICE_HARNESS_COMPARISON(end_test, greater, actual, __VA_ARGS__)
#define SERVICE_CHECK_GE(actual, ...) \
  SERVICE_HARNESS_COMPARISON(end_test, greater_equal, actual, __VA_ARGS__)
#define SERVICE_CHECK_TEXT_EQ(actual, ...) \
  SERVICE_HARNESS_TEXTS(end_test, equal, actual, __VA_ARGS__)
#define SERVICE_CHECK_TEXT_NE(actual, ...) \
  SERVICE_HARNESS_TEXTS(end_test, not_equal, actual, __VA_ARGS__)
#define SERVICE_CHECK_TEXT_CONTAINS(text, ...) \
  SERVICE_HARNESS_TEXT_RELATION(end_test, contains, text, __VA_ARGS__)
#define SERVICE_CHECK_TEXT_STARTS_WITH(text, ...) \
  SERVICE_HARNESS_TEXT_RELATION(end_test, starts_with, text, __VA_ARGS__)
#define SERVICE_CHECK_TEXT_ENDS_WITH(text, ...) \
  SERVICE_HARNESS_TEXT_RELATION(end_test, ends_with, text, __VA_ARGS__)
#define SERVICE_CHECK_SEQUENCE_EQ(actual, ...) \
  SERVICE_HARNESS_SEQUENCES(end_test, actual, __VA_ARGS__)
#define SERVICE_CHECK_NEAR(actual, expected, tolerance) \
  SERVICE_HARNESS_NEAR(end_test, absolute, actual, expected, tolerance)
#define SERVICE_CHECK_NEAR_RELATIVE(actual, expected, tolerance) \
  SERVICE_HARNESS_NEAR(end_test, relative, actual, expected, tolerance)
// The type may have commas of its own (a template's arguments).
#define SERVICE_CHECK_THROWS_AS(expression, ...) \
  SERVICE_HARNESS_THROWS_AS(end_test, expression, #expression, #__VA_ARGS__, __VA_ARGS__)
#define SERVICE_CHECK_THROWS_WITH(expression, text, ...)               \
  SERVICE_HARNESS_THROWS_WITH(end_test, expression, #expression, text, \
                              #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)
#define SERVICE_CHECK_NOTHROW(expression) SERVICE_HARNESS_NOTHROW(end_test, expression, #expression)
#define SERVICE_CHECK_EXITS(statement, ...) \
  SERVICE_HARNESS_ENDS(end_test, statement, #statement, ::harness::detail::exiting(__VA_ARGS__))
#define SERVICE_CHECK_DIES(statement, ...) \
  SERVICE_HARNESS_ENDS(end_test, statement, #statement, ::harness::detail::dying(__VA_ARGS__))
#define SERVICE_CHECK_PRESENT(optional, ...) \
  ::harness::take_present((optional),        \
                          ::service::SourceLocation::current() __VA_OPT__(, ) __VA_ARGS__)

// The checks that let the test go on.
#define SERVICE_EXPECT(...) SERVICE_HARNESS_TRUTH(go_on, #__VA_ARGS__, __VA_ARGS__)
#define SERVICE_EXPECT_EQ(actual, ...) SERVICE_HARNESS_COMPARISON(go_on, equal, actual, __VA_ARGS__)
#define SERVICE_EXPECT_NE(actual, ...) \
  SERVICE_HARNESS_COMPARISON(go_on, not_equal, actual, __VA_ARGS__)
#define SERVICE_EXPECT_LT(actual, ...) SERVICE_HARNESS_COMPARISON(go_on, less, actual, __VA_ARGS__)
#define SERVICE_EXPECT_LE(actual, ...) \
  SERVICE_HARNESS_COMPARISON(go_on, less_equal, actual, __VA_ARGS__)
#define SERVICE_EXPECT_GT(actual, ...) \
  SERVICE_HARNESS_COMPARISON(go_on, greater, actual, __VA_ARGS__)
#define SERVICE_EXPECT_GE(actual, ...) \
  SERVICE_HARNESS_COMPARISON(go_on, greater_equal, actual, __VA_ARGS__)
#define SERVICE_EXPECT_TEXT_EQ(actual, ...) SERVICE_HARNESS_TEXTS(go_on, equal, actual, __VA_ARGS__)
#define SERVICE_EXPECT_TEXT_NE(actual, ...) \
  SERVICE_HARNESS_TEXTS(go_on, not_equal, actual, __VA_ARGS__)
#define SERVICE_EXPECT_TEXT_CONTAINS(text, ...) \
  SERVICE_HARNESS_TEXT_RELATION(go_on, contains, text, __VA_ARGS__)
#define SERVICE_EXPECT_TEXT_STARTS_WITH(text, ...) \
  SERVICE_HARNESS_TEXT_RELATION(go_on, starts_with, text, __VA_ARGS__)
#define SERVICE_EXPECT_TEXT_ENDS_WITH(text, ...) \
  SERVICE_HARNESS_TEXT_RELATION(go_on, ends_with, text, __VA_ARGS__)
#define SERVICE_EXPECT_SEQUENCE_EQ(actual, ...) \
  SERVICE_HARNESS_SEQUENCES(go_on, actual, __VA_ARGS__)
#define SERVICE_EXPECT_NEAR(actual, expected, tolerance) \
  SERVICE_HARNESS_NEAR(go_on, absolute, actual, expected, tolerance)
#define SERVICE_EXPECT_NEAR_RELATIVE(actual, expected, tolerance) \
  SERVICE_HARNESS_NEAR(go_on, relative, actual, expected, tolerance)
#define SERVICE_EXPECT_THROWS_AS(expression, ...) \
  SERVICE_HARNESS_THROWS_AS(go_on, expression, #expression, #__VA_ARGS__, __VA_ARGS__)
#define SERVICE_EXPECT_THROWS_WITH(expression, text, ...)           \
  SERVICE_HARNESS_THROWS_WITH(go_on, expression, #expression, text, \
                              #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)
#define SERVICE_EXPECT_NOTHROW(expression) SERVICE_HARNESS_NOTHROW(go_on, expression, #expression)
#define SERVICE_EXPECT_EXITS(statement, ...) \
  SERVICE_HARNESS_ENDS(go_on, statement, #statement, ::harness::detail::exiting(__VA_ARGS__))
#define SERVICE_EXPECT_DIES(statement, ...) \
  SERVICE_HARNESS_ENDS(go_on, statement, #statement, ::harness::detail::dying(__VA_ARGS__))
#define SERVICE_EXPECT_PRESENT(optional, ...) SERVICE_HARNESS_PRESENT(go_on, optional, __VA_ARGS__)

#define SERVICE_SKIP(...)                                         \
  ::harness::detail::Skip{::service::SourceLocation::current()} = \
      ::harness::detail::CheckMessage() __VA_OPT__(<< (__VA_ARGS__))
#define SERVICE_CONTEXT(...)                     \
  const ::harness::Context SERVICE_HARNESS_JOIN( \
      harness_context_, __COUNTER__)(::harness::detail::joined(__VA_ARGS__))

#ifndef SERVICE_TEST_NO_SHORT_NAMES
// The short names stringize their own arguments, before anything in them
// is expanded: `CHECK(errno == 0)` reads as written.
#define CHECK(...) SERVICE_HARNESS_TRUTH(end_test, #__VA_ARGS__, __VA_ARGS__)
#define CHECK_EQ(...) SERVICE_CHECK_EQ(__VA_ARGS__)
#define CHECK_NE(...) SERVICE_CHECK_NE(__VA_ARGS__)
#define CHECK_LT(...) SERVICE_CHECK_LT(__VA_ARGS__)
#define CHECK_LE(...) SERVICE_CHECK_LE(__VA_ARGS__)
#define CHECK_GT(...) SERVICE_CHECK_GT(__VA_ARGS__)
#define CHECK_GE(...) SERVICE_CHECK_GE(__VA_ARGS__)
#define CHECK_TEXT_EQ(...) SERVICE_CHECK_TEXT_EQ(__VA_ARGS__)
#define CHECK_TEXT_NE(...) SERVICE_CHECK_TEXT_NE(__VA_ARGS__)
#define CHECK_TEXT_CONTAINS(...) SERVICE_CHECK_TEXT_CONTAINS(__VA_ARGS__)
#define CHECK_TEXT_STARTS_WITH(...) SERVICE_CHECK_TEXT_STARTS_WITH(__VA_ARGS__)
#define CHECK_TEXT_ENDS_WITH(...) SERVICE_CHECK_TEXT_ENDS_WITH(__VA_ARGS__)
#define CHECK_SEQUENCE_EQ(...) SERVICE_CHECK_SEQUENCE_EQ(__VA_ARGS__)
#define CHECK_NEAR(...) SERVICE_CHECK_NEAR(__VA_ARGS__)
#define CHECK_NEAR_RELATIVE(...) SERVICE_CHECK_NEAR_RELATIVE(__VA_ARGS__)
#define CHECK_THROWS_AS(expression, ...) \
  SERVICE_HARNESS_THROWS_AS(end_test, expression, #expression, #__VA_ARGS__, __VA_ARGS__)
#define CHECK_THROWS_WITH(expression, text, ...)                       \
  SERVICE_HARNESS_THROWS_WITH(end_test, expression, #expression, text, \
                              #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)
#define CHECK_NOTHROW(expression) SERVICE_HARNESS_NOTHROW(end_test, expression, #expression)
#define CHECK_EXITS(statement, ...) \
  SERVICE_HARNESS_ENDS(end_test, statement, #statement, ::harness::detail::exiting(__VA_ARGS__))
#define CHECK_DIES(statement, ...) \
  SERVICE_HARNESS_ENDS(end_test, statement, #statement, ::harness::detail::dying(__VA_ARGS__))
#define CHECK_PRESENT(...) SERVICE_CHECK_PRESENT(__VA_ARGS__)

#define EXPECT(...) SERVICE_HARNESS_TRUTH(go_on, #__VA_ARGS__, __VA_ARGS__)
#define EXPECT_EQ(...) SERVICE_EXPECT_EQ(__VA_ARGS__)
#define EXPECT_NE(...) SERVICE_EXPECT_NE(__VA_ARGS__)
#define EXPECT_LT(...) SERVICE_EXPECT_LT(__VA_ARGS__)
#define EXPECT_LE(...) SERVICE_EXPECT_LE(__VA_ARGS__)
#define EXPECT_GT(...) SERVICE_EXPECT_GT(__VA_ARGS__)
#define EXPECT_GE(...) SERVICE_EXPECT_GE(__VA_ARGS__)
#define EXPECT_TEXT_EQ(...) SERVICE_EXPECT_TEXT_EQ(__VA_ARGS__)
#define EXPECT_TEXT_NE(...) SERVICE_EXPECT_TEXT_NE(__VA_ARGS__)
#define EXPECT_TEXT_CONTAINS(...) SERVICE_EXPECT_TEXT_CONTAINS(__VA_ARGS__)
#define EXPECT_TEXT_STARTS_WITH(...) SERVICE_EXPECT_TEXT_STARTS_WITH(__VA_ARGS__)
#define EXPECT_TEXT_ENDS_WITH(...) SERVICE_EXPECT_TEXT_ENDS_WITH(__VA_ARGS__)
#define EXPECT_SEQUENCE_EQ(...) SERVICE_EXPECT_SEQUENCE_EQ(__VA_ARGS__)
#define EXPECT_NEAR(...) SERVICE_EXPECT_NEAR(__VA_ARGS__)
#define EXPECT_NEAR_RELATIVE(...) SERVICE_EXPECT_NEAR_RELATIVE(__VA_ARGS__)
#define EXPECT_THROWS_AS(expression, ...) \
  SERVICE_HARNESS_THROWS_AS(go_on, expression, #expression, #__VA_ARGS__, __VA_ARGS__)
#define EXPECT_THROWS_WITH(expression, text, ...)                   \
  SERVICE_HARNESS_THROWS_WITH(go_on, expression, #expression, text, \
                              #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)
#define EXPECT_NOTHROW(expression) SERVICE_HARNESS_NOTHROW(go_on, expression, #expression)
#define EXPECT_EXITS(statement, ...) \
  SERVICE_HARNESS_ENDS(go_on, statement, #statement, ::harness::detail::exiting(__VA_ARGS__))
#define EXPECT_DIES(statement, ...) \
  SERVICE_HARNESS_ENDS(go_on, statement, #statement, ::harness::detail::dying(__VA_ARGS__))
#define EXPECT_PRESENT(...) SERVICE_EXPECT_PRESENT(__VA_ARGS__)

#define SKIP(...) SERVICE_SKIP(__VA_ARGS__)
#define CONTEXT(...) SERVICE_CONTEXT(__VA_ARGS__)
#endif
