/*
 * Checks how one text relates to another and words the reports of sequences that differ.
 * text_relation both decides and reports, returning nothing for a pass and the report for a
 * failure. sequence_difference and sequence_lengths only word a mismatch that their caller has
 * already found.
 */
#include "service/harness/text_checks.hpp"

#include "checks/report_lines.hpp"

namespace harness::detail {
namespace {

// The verb goes into the assertion line; the part names the second operand both there and as the
// label of its value.
struct RelationWords {
  std::string_view verb;
  std::string_view part;
};

RelationWords words_of(TextRelation relation) {
  switch (relation) {
    case TextRelation::contains: return {"contains", "part"};
    case TextRelation::starts_with: return {"starts with", "prefix"};
    case TextRelation::ends_with: return {"ends with", "suffix"};
  }
  return {"?", "?"};
}

// An empty part satisfies all three relations, whatever the text.
bool related(TextRelation relation, std::string_view text, std::string_view part) {
  switch (relation) {
    case TextRelation::contains: return text.find(part) != std::string_view::npos;
    case TextRelation::starts_with: return text.starts_with(part);
    case TextRelation::ends_with: return text.ends_with(part);
  }
  return false;
}

// "left" and 2 give left[2].
std::string indexed(std::string_view side, std::size_t index) {
  std::string label(side);
  label += '[';
  label += std::to_string(index);
  label += ']';
  return label;
}

}  // namespace

CheckOutcome text_relation(TextRelation relation, std::optional<std::string_view> text,
                           std::optional<std::string_view> part) {
  // A null on either side fails the check, even when both are null. The null tests come first
  // because the optionals are dereferenced after them.
  if (text && part && related(relation, *text, *part)) return std::nullopt;
  const RelationWords words = words_of(relation);
  std::string report = "assertion `text ";
  report += words.verb;
  report += ' ';
  report += words.part;
  report += "` failed\n";
  // The list holds views into temporary strings, which live until the end of this statement;
  // keeping the list in a variable for later use would leave the views dangling.
  report +=
      internal::labelled_lines({{"text", text_or_null(text)}, {words.part, text_or_null(part)}});
  return report;
}

std::string sequence_difference(std::size_t index, std::string_view left, std::string_view right) {
  std::string report = "assertion `left == right` failed: the sequences differ at index ";
  report += std::to_string(index);
  report += '\n';
  report +=
      internal::labelled_lines({{indexed("left", index), left}, {indexed("right", index), right}});
  return report;
}

// Lengths 2 and 3 give "left ends at index 2, where right goes on", then both lengths and the line
// right[2] with first_extra. The lengths must differ, since equal ones would be worded as if right
// had ended first.
std::string sequence_lengths(std::size_t left_length, std::size_t right_length,
                             std::string_view first_extra) {
  const bool left_shorter = left_length < right_length;
  // The shorter length is also the index of the first element that only the longer sequence has.
  const std::size_t shorter = left_shorter ? left_length : right_length;
  std::string report = "assertion `left == right` failed: ";
  report += left_shorter ? "left" : "right";
  report += " ends at index ";
  report += std::to_string(shorter);
  report += ", where ";
  report += left_shorter ? "right" : "left";
  report += " goes on\n";
  const std::string left_text = std::to_string(left_length);
  const std::string right_text = std::to_string(right_length);
  report +=
      internal::labelled_lines({{"left length", left_text},
                                {"right length", right_text},
                                {indexed(left_shorter ? "right" : "left", shorter), first_extra}});
  return report;
}

}  // namespace harness::detail
