#include "harness/checks.hpp"

#include "fatal/fatal_error.hpp"

namespace harness {

std::string equality_report(std::string_view left, std::string_view right) {
  std::string report = "assertion `left == right` failed\n  left: ";
  report += left;
  report += "\n right: ";
  report += right;
  return report;
}

void fail_truth_check(std::string_view condition, service::SourceLocation where) {
  std::string text = "assertion failed: ";
  text += condition;
  service::raise_fatal(std::move(text), where);
}

void fail_equality_check(const std::string& left, const std::string& right,
                         service::SourceLocation where) {
  service::raise_fatal(equality_report(left, right), where);
}

void fail_presence_check(std::string_view text, service::SourceLocation where) {
  service::raise_fatal(std::string(text), where);
}

}  // namespace harness
