// diagnostic_text(value): how a value reads in a failure report. Nothing is
// read past what the value holds.
//
//   texts       in double quotes, with ", \ and control characters escaped
//               ("a\"b", "line\n", "\x1b"): what converts to std::string_view
//               (std::string, std::string_view), and a char array (a string
//               literal, a buffer) up to its first NUL, or whole without one
//   characters  in single quotes, escaped the same way
//   bool        true / false
//   integers    in signed or unsigned decimal
//   floating    the shortest text that reads back to the same value in the
//               value's own type ("0.30000000000000004" for the double
//               0.1 + 0.2, "0.3" for the float 0.1f + 0.2f, "1e+100"), and
//               inf, -inf, nan, -nan (a NaN whose sign bit is set), -0
//   pointers    as an address in hexadecimal ("0x7ffd5e8c1a40"), a null one
//               and nullptr itself as nullptr; char pointers too, whose text
//               is not read (CHECK_TEXT_EQ, checks.hpp, compares texts)
//   optionals   absent, or present(<value>): the two never read alike
//   ranges      [<element>, <element>], and arrays other than of char
//   other types through a `to_string(const T&)` found by argument-dependent
//               lookup, else through `operator<<`; a type with neither does
//               not compile.
//
// The forms are made out of line, so that a test file including this pays
// for declarations and the few templates below, not for the streams.
#pragma once

#include <cstddef>
#include <cstdint>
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
std::string floating_text(float value);
std::string floating_text(double value);
std::string floating_text(long double value);
// "0x" and `address` in hexadecimal; nullptr for 0.
std::string pointer_text(std::uintptr_t address);

// The text a char array of `extent` characters holds: up to its first NUL,
// or all of it.
constexpr std::string_view text_within(const char* chars, std::size_t extent) {
  const std::string_view all(chars, extent);
  return all.substr(0, all.find('\0'));
}

// A one-dimensional array of char (rank 0 for anything but an array).
template <class T>
inline constexpr bool is_char_array =
    std::rank_v<T> == 1 && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;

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
concept Iterable = std::is_array_v<T> || requires(const T& v) {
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
    // Widened without a cast, which would be a useless one for long long.
    const long long widened = value;
    return detail::integer_text(widened);
  } else if constexpr (std::is_integral_v<T>) {
    const unsigned long long widened = value;
    return detail::integer_text(widened);
  } else if constexpr (std::is_floating_point_v<T>) {
    return detail::floating_text(value);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return "nullptr";
  } else if constexpr (std::is_pointer_v<T>) {
    return detail::pointer_text(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (detail::is_char_array<T>) {
    return quoted_text(detail::text_within(value, std::extent_v<T>));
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
