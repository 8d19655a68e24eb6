// diagnostic_text(value): how a value reads in a failure report.
//
//   texts       in double quotes, with ", \ and control characters escaped
//               ("a\"b", "line\n", "\x1b")
//   characters  in single quotes, escaped the same way
//   bool        true / false
//   integers    in signed or unsigned decimal
//   optionals   absent, or present(<value>): the two never read alike
//   ranges      [<element>, <element>]
//   other types through a `to_string(const T&)` found by argument-dependent
//               lookup, else through `operator<<`; a type with neither does
//               not compile.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace harness {

// `text` quoted and escaped as described above.
std::string quoted_text(std::string_view text);
std::string quoted_char(char c);

template <class T>
std::string diagnostic_text(const T& value);

namespace detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
concept TextLike = std::convertible_to<const T&, std::string_view>;

template <class T>
concept HasToString = requires(const T& v) {
  { to_string(v) } -> std::convertible_to<std::string>;
};

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
  os << v;
};

template <class T>
std::string integer_text(T value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace detail

template <class T>
std::string diagnostic_text(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return quoted_char(value);
  } else if constexpr (std::is_integral_v<T>) {
    return detail::integer_text(value);
  } else if constexpr (detail::TextLike<T>) {
    return quoted_text(std::string_view(value));
  } else if constexpr (detail::is_optional<T>) {
    return value.has_value() ? "present(" + diagnostic_text(*value) + ")" : "absent";
  } else if constexpr (detail::HasToString<T>) {
    return to_string(value);
  } else if constexpr (std::ranges::input_range<const T>) {
    std::string out = "[";
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      out += diagnostic_text(element);
    }
    return out + "]";
  } else {
    static_assert(detail::Streamable<T>,
                  "diagnostic_text: give the type a to_string(const T&) beside it");
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

}  // namespace harness
