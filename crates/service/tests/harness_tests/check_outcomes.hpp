// Tests of the checks run a check on its own and read how it ended: the
// FatalError a failed check raises, and a table of checks, each with the
// failure text it must end with (or none when it must hold).
#pragma once

#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/fatal/fatal_error.hpp"
#include "service/harness/checks.hpp"

namespace check_outcomes {

// Runs `check` and returns the FatalError it raised, or absent.
template <class Check>
std::optional<service::FatalError> failure_of(Check check) {
  try {
    check();
  } catch (const service::FatalError& error) {
    return error;
  }
  return std::nullopt;
}

// The report of a failed comparison as a reader sees it: the operator
// (`==`, `<`, ...) and both sides' texts.
inline std::string comparison_failure(std::string_view op, std::string_view left,
                                      std::string_view right) {
  return "assertion `left " + std::string(op) + " right` failed\n  left: " + std::string(left) +
         "\n right: " + std::string(right);
}

// A check run on its own, and the failure text it ends with.
struct CheckCase {
  void (*check)();
  std::optional<std::string> failure;  // absent: the check holds
};

// Each case's check ends as it says; the case's index is printed first, so
// that a failure names the row.
inline void expect_outcomes(std::span<const CheckCase> cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::cout << "case " << i << '\n';
    const auto failure = failure_of(cases[i].check);
    CHECK_EQ(failure.has_value(), cases[i].failure.has_value());
    if (failure) CHECK_EQ(failure->message(), *cases[i].failure);
  }
}

}  // namespace check_outcomes
