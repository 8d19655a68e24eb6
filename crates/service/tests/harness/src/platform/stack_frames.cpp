#include "platform/stack_frames.hpp"

#include <cstdio>

namespace harness::internal {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

bool is_identifier_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_operator_symbol(char c) {
  return std::string_view("+-*/%^&|~!=<>,").find(c) != std::string_view::npos;
}

std::string_view name_of(const StackFrame& frame) { return without_return_type(frame.function); }

// Frames of taking the backtrace: capture_backtrace and what calls it for a
// raise, whose names begin the same.
bool takes_the_backtrace(const StackFrame& frame) {
  return name_of(frame).starts_with("harness::internal::capture_backtrace");
}

// Frames of raising a failure: the raisers, and the harness's checks and
// whatever else of the harness stands between them and the failed code.
bool raises_the_failure(const StackFrame& frame) {
  const std::string_view name = name_of(frame);
  return name.starts_with("service::raise_") || name.starts_with("harness::");
}

bool in_harness(const StackFrame& frame) { return name_of(frame).starts_with("harness::"); }

// "at FILE:LINE", or where the code lies when that is unknown and the name
// alone does not find it; empty when there is nothing to add.
std::string location_text(const StackFrame& frame) {
  if (!frame.file.empty()) {
    return "at " + (frame.line > 0 ? frame.file + ':' + std::to_string(frame.line) : frame.file);
  }
  if (!frame.in_main_executable || frame.function.empty()) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%#jx", static_cast<std::uintmax_t>(frame.offset));
    return "in " + frame.object + " +" + offset;
  }
  return {};
}

// "service_test_NAME::harness_test_body" (SERVICE_TEST's struct and body,
// test_case.hpp) as "NAME" wherever it stands, so that a test's frame is
// named as the test is.
void name_test_bodies(std::string& function) {
  constexpr std::string_view kStruct = "service_test_";
  constexpr std::string_view kBody = "::harness_test_body";
  for (std::size_t at = function.find(kBody); at != std::string::npos;
       at = function.find(kBody, at)) {
    std::size_t start = at;
    while (start > 0 && is_identifier_character(function[start - 1])) --start;
    const std::string_view struct_name = std::string_view(function).substr(start, at - start);
    if (struct_name.starts_with(kStruct) && struct_name.size() > kStruct.size()) {
      function.erase(at, kBody.size());
      function.erase(start, kStruct.size());
      at -= kStruct.size();
    } else {
      at += kBody.size();
    }
  }
}

}  // namespace

std::string readable_function_name(std::string function) {
  replace_all(function, "std::__cxx11::", "std::");
  replace_all(function, "std::basic_string<char, std::char_traits<char>, std::allocator<char> >",
              "std::string");
  replace_all(function, "std::basic_string_view<char, std::char_traits<char> >",
              "std::string_view");
  name_test_bodies(function);
  return function;
}

std::string_view without_return_type(std::string_view function) {
  constexpr std::string_view kAnonymous = "(anonymous namespace)";
  constexpr std::string_view kOperator = "operator";
  std::size_t start = 0;
  int depth = 0;
  // An operator's name may hold spaces of its own ("operator bool",
  // "operator< <int>").
  bool in_operator_name = false;
  for (std::size_t i = 0; i < function.size(); ++i) {
    const std::string_view rest = function.substr(i);
    if (rest.starts_with(kAnonymous)) {
      i += kAnonymous.size() - 1;
      continue;
    }
    if (depth == 0 && rest.starts_with(kOperator) &&
        (i == 0 || !is_identifier_character(function[i - 1])) &&
        (rest.size() == kOperator.size() || !is_identifier_character(rest[kOperator.size()]))) {
      // The operator's own symbol ("()", "<<", "->") is not a bracket, and
      // what follows up to the parameter list is still its name.
      i += kOperator.size();
      in_operator_name = true;
      if (function.substr(i).starts_with("()") || function.substr(i).starts_with("[]")) {
        i += 1;
      } else {
        while (i < function.size() && is_operator_symbol(function[i])) ++i;
        --i;
      }
      continue;
    }
    switch (function[i]) {
      case '(':
        // The first parenthesis outside brackets opens the parameter list,
        // unless it belongs to a decltype in the return type.
        if (depth == 0 && !function.substr(0, i).ends_with("decltype ") &&
            !function.substr(0, i).ends_with("decltype")) {
          return function.substr(start);
        }
        ++depth;
        break;
      case '<':
      case '[':
      case '{': ++depth; break;
      case '>':
      case ')':
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ' ':
        if (depth == 0 && !in_operator_name) start = i + 1;
        break;
      default: break;
    }
  }
  return function.substr(start);
}

std::vector<StackFrame> shown_frames(std::span<const StackFrame> frames, BacktraceStyle style) {
  if (style == BacktraceStyle::off) return {};
  std::size_t begin = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (takes_the_backtrace(frames[i])) {
      // The capture and the recorder that called it (capture_backtrace_of_raise).
      while (i + 1 < frames.size() && takes_the_backtrace(frames[i + 1])) ++i;
      begin = i + 1;
      break;
    }
  }
  std::size_t end = frames.size();
  if (style == BacktraceStyle::short_form) {
    std::size_t first_own = begin;
    bool through_harness = false;
    while (first_own < frames.size() && raises_the_failure(frames[first_own])) {
      through_harness = through_harness || in_harness(frames[first_own]);
      ++first_own;
    }
    std::size_t below = first_own;
    while (below < frames.size() && !in_harness(frames[below])) ++below;
    // A failure raised through the harness runs on the harness's runner, so
    // finding none below means the raising frames took the runner's too:
    // nothing of the failed code is left to tell apart, and the whole stack
    // is shown rather than a part that misleads.
    const bool found_failed_code = below > first_own && (!through_harness || below < frames.size());
    if (found_failed_code) {
      begin = first_own;
      end = below;
    }
  }
  return {frames.begin() + static_cast<std::ptrdiff_t>(begin),
          frames.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::string backtrace_text(std::span<const StackFrame> frames, BacktraceStyle style,
                           std::string_view resolver_note) {
  std::string text = "stack backtrace:\n";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%4zu: ", i);
    text += number;
    text += frames[i].function.empty() ? "<unknown>" : frames[i].function;
    text += '\n';
    if (const std::string where = location_text(frames[i]); !where.empty()) {
      text += "      " + where + '\n';
    }
  }
  if (style == BacktraceStyle::short_form) {
    text +=
        "note: SERVICE_BACKTRACE=full also shows the frames that raised the failure and "
        "those below the test\n";
  }
  if (!resolver_note.empty()) {
    text += "note: ";
    text += resolver_note;
    text += '\n';
  }
  return text;
}

}  // namespace harness::internal
