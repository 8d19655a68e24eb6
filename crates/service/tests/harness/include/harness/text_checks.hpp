// The evaluations of the checks on texts and sequences (checks.hpp): a text
// that contains, starts or ends with another, and two sequences with equal
// elements. Each gives the CheckOutcome of check_failure.hpp, and says what
// differs: both texts quoted; the first index where the sequences differ
// with both elements there, or, when one is the start of the other, both
// lengths and the first element past the shorter.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "service/harness/check_failure.hpp"
#include "service/harness/diagnostic_text.hpp"
#include "service/harness/value_checks.hpp"

namespace harness {

enum class TextRelation { contains, starts_with, ends_with };

namespace detail {

// Whether `text` stands in `relation` to `part`; a null text (absent)
// stands in none, nor does anything to it.
CheckOutcome text_relation(TextRelation relation, std::optional<std::string_view> text,
                           std::optional<std::string_view> part);

template <class T, class P>
CheckOutcome texts_related(TextRelation relation, const T& text, const P& part) {
  return text_relation(relation, text_of(text), text_of(part));
}

// The reports of two sequences that differ at `index`, and of two of
// different lengths, the shorter the start of the longer, with the first
// element past it.
std::string sequence_difference(std::size_t index, std::string_view left, std::string_view right);
std::string sequence_lengths(std::size_t left_length, std::size_t right_length,
                             std::string_view first_extra);

template <class L, class R>
CheckOutcome sequences_compared(const L& left, const R& right) {
  auto l = std::begin(left);
  auto r = std::begin(right);
  const auto left_end = std::end(left);
  const auto right_end = std::end(right);
  std::size_t index = 0;
  for (; l != left_end && r != right_end; ++l, ++r, ++index) {
    if (!values_equal(*l, *r)) {
      return sequence_difference(index, diagnostic_text(*l), diagnostic_text(*r));
    }
  }
  if (l == left_end && r == right_end) return std::nullopt;
  const std::string first_extra = l != left_end ? diagnostic_text(*l) : diagnostic_text(*r);
  std::size_t left_length = index;
  std::size_t right_length = index;
  for (; l != left_end; ++l) ++left_length;
  for (; r != right_end; ++r) ++right_length;
  return sequence_lengths(left_length, right_length, first_extra);
}

// The expected side as a braced list: CHECK_SEQUENCE_EQ(values, {1, 2, 3}).
// A list of string literals holds their texts.
template <class L, class E>
CheckOutcome sequences_compared(const L& left, std::initializer_list<E> right) {
  if constexpr (std::is_same_v<E, const char*>) {
    const std::vector<std::string_view> texts(right.begin(), right.end());
    return sequences_compared(left, texts);
  } else {
    return sequences_compared<L, std::initializer_list<E>>(left, right);
  }
}

}  // namespace detail

}  // namespace harness
