// diagnostic_text(value): how a value reads in a failure report.
//
//   texts       in double quotes, with ", \ and control characters escaped
//               ("a\"b", "line\n", "\x1b")
//   characters  in single quotes, escaped the same way
//   bool        true / false
//   integers    in signed or unsigned decimal
//   floating    as std::ostream writes them by default ("1.5", "0.3")
//   optionals   absent, or present(<value>): the two never read alike
//   ranges      [<element>, <element>]
//   other types through a `to_string(const T&)` found by argument-dependent
//               lookup, else through `operator<<`; a type with neither does
//               not compile.
//
// The forms are made out of line, so that a test file including this pays
// for declarations and the few templates below, not for the streams.
#pragma once

#include <iosfwd>
#include <optional>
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

std::string integer_text(long long value);
std::string integer_text(unsigned long long value);
std::string floating_text(long double value);
// What `write` puts on a stream for `value`.
std::string streamed_text(const void* value, void (*write)(std::ostream&, const void*));

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept HasToString = requires(const T& v) {
  requires std::is_convertible_v<decltype(to_string(v)), std::string>;
};

template <class T>
concept Iterable = requires(const T& v) {
  v.begin() != v.end();
};

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
  os << v;
};

}  // namespace detail

template <class T>
std::string diagnostic_text(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return quoted_char(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return detail::integer_text(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return detail::integer_text(static_cast<unsigned long long>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return detail::floating_text(value);
  } else if constexpr (detail::TextLike<T>) {
    return quoted_text(std::string_view(value));
  } else if constexpr (detail::is_optional<T>) {
    return value.has_value() ? "present(" + diagnostic_text(*value) + ")" : "absent";
  } else if constexpr (detail::HasToString<T>) {
    return to_string(value);
  } else if constexpr (detail::Iterable<T>) {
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
    return detail::streamed_text(
        &value, [](std::ostream& out, const void* v) { out << *static_cast<const T*>(v); });
  }
}

}  // namespace harness
