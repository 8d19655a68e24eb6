/*
 * Words the reports of checks on what an expression throws. handled_exception describes the
 * exception in flight, and the three report functions take such a description, put the assertion
 * line first and add the aligned expression and thrown lines below it.
 */
#include "service/harness/exception_checks.hpp"

#include <cxxabi.h>

#include <typeinfo>

#include "checks/report_lines.hpp"
#include "outcome/test_skip.hpp"
#include "platform/backtrace.hpp"
#include "service/fatal/fatal_error.hpp"
#include "service/harness/diagnostic_text.hpp"

namespace harness::detail {
namespace {

// The report's two lines after the assertion.
std::string expression_and_thrown(std::string_view expression, std::string_view thrown) {
  // The longer label, expression, gets one leading space and thrown gets five, so their colons
  // line up.
  return internal::labelled_lines({{"expression", expression}, {"thrown", thrown}});
}

}  // namespace

// Call it only from a catch handler: the exception is rethrown to learn its class, and a bare
// throw with nothing in flight ends the process. Fatal errors, skipped tests and forced unwinds
// leave this function as exceptions instead of coming back as text.
std::string handled_exception() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  std::string thrown = type != nullptr ? internal::demangle(type->name()) : "an unknown exception";
  try {
    throw;
  } catch (const service::FatalError&) {
    throw;
  } catch (const internal::TestSkipped&) {
    // A skip is an outcome of the test, not an exception to describe, so it travels on.
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;  // a cancelled thread unwinds on, or the process ends
  } catch (const std::exception& error) {
    thrown += ": ";
    thrown += quoted_text(error.what());
  } catch (...) {
  }
  return thrown;
}

std::string throws_report(std::string_view expression, std::string_view type,
                          std::string_view thrown) {
  std::string report = "assertion `expression throws ";
  report += type;
  report += "` failed\n";
  return report + expression_and_thrown(expression, thrown);
}

std::string throws_with_report(std::string_view expression, std::string_view type,
                               std::string_view text, std::string_view thrown) {
  std::string report = "assertion `expression throws ";
  report += type;
  report += " whose what() contains ";
  // The text sought is quoted and escaped, so a newline or a trailing space in it shows in the
  // assertion line.
  report += quoted_text(text);
  report += "` failed\n";
  return report + expression_and_thrown(expression, thrown);
}

std::string throws_nothing_report(std::string_view expression, std::string_view thrown) {
  return "assertion `expression throws nothing` failed\n" +
         expression_and_thrown(expression, thrown);
}

}  // namespace harness::detail
