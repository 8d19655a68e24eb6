/*
 * Turns the argument list into Options, or into the first error found. Parser works in three
 * steps: it sorts arguments into filters and recorded option occurrences, applies the occurrences
 * through the option table, and then checks rules across options. Spelling, repetition and missing
 * values are thus judged before any value is interpreted. The functions at the end derive the
 * report format, the selection criteria and the warnings from finished Options.
 */
#include "command_line/options.hpp"

#include <algorithm>
#include <set>

#include "command_line/option_table.hpp"
#include "reporters/report_formats.hpp"
#include "text/utf8.hpp"

namespace harness::internal {
namespace {

const OptionRow* find_long(std::string_view name) {
  // Rows without an alias have an empty hidden_alias, so an empty name, as in "--=x", would match
  // the first of them.
  if (name.empty()) return nullptr;
  for (const OptionRow& row : option_table()) {
    if (row.long_name == name || row.hidden_alias == name) return &row;
  }
  return nullptr;
}

const OptionRow* find_short(char name) {
  for (const OptionRow& row : option_table()) {
    if (row.short_name == name) return &row;
  }
  return nullptr;
}

// Points into the option table, which outlives the parser, and owns a copy of the value.
struct Occurrence {
  const OptionRow* row;
  std::string value;
};

// An option name or value as it may appear in a message: bytes that are not
// UTF-8 are spelled out, so that the message itself stays valid text.
std::string shown(std::string_view text) { return escape_invalid_utf8(text); }

// First splits the arguments into filters and occurrences of options, then
// applies the occurrences, so that every error of spelling is found before
// any of meaning.
class Parser {
 public:
  // Views the caller's arguments without copying them, so they must outlive the parser.
  explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  // Meant to be called once, as success moves the options out of the parser.
  ParseResult parse() {
    if (!arguments_.empty()) options_.program_path = std::string(arguments_[0]);
    for (const auto step :
         {&Parser::split_arguments, &Parser::apply_occurrences, &Parser::check_combinations}) {
      if (auto done = (this->*step)(); !done) return std::move(done).error();
    }
    return std::move(options_);
  }

 private:
  Result<void> split_arguments() {
    bool options_ended = false;
    // Argument 0 is the program path. The index is passed on by reference, so that an option
    // taking the next argument as its value makes this loop skip it.
    for (std::size_t i = 1; i < arguments_.size(); ++i) {
      const std::string_view argument = arguments_[i];
      // A lone "-" and an empty argument are filters. Because options_ended is tested first, a
      // second "--" is a filter too.
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        if (!is_valid_utf8(argument)) return not_utf8(argument);
        options_.filters.emplace_back(argument);
        continue;
      }
      if (argument == "--") {
        options_ended = true;
        continue;
      }
      auto done = argument[1] == '-' ? take_long(argument.substr(2), i) : take_short(argument, i);
      if (!done) return done;
    }
    return {};
  }

  Result<void> take_long(std::string_view body, std::size_t& index) {
    // Splits at the first '=', so --skip=a=b has the value "a=b". --skip= gives an empty value,
    // which is not the same as a missing one.
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const OptionRow* row = find_long(name);
    if (row == nullptr) return error("Unrecognized option: '" + shown(name) + "'");
    if (equals != std::string_view::npos) {
      if (row->takes == Takes::nothing) {
        return error("Option '" + shown(name) + "' does not take an argument");
      }
      return record(*row, name, body.substr(equals + 1));
    }
    return row->takes != Takes::nothing ? take_next_value(*row, name, index)
                                        : record(*row, name, {});
  }

  // Short options may be grouped ("-qh"); one that takes a value ends the
  // group, its value being the rest of the argument or the next argument.
  Result<void> take_short(std::string_view argument, std::size_t& index) {
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const OptionRow* row = find_short(argument[at]);
      if (row == nullptr) return error("Unrecognized option: '" + character_at(argument, at) + "'");
      // Messages use the long name where there is one: a second -q is reported as option 'quiet'
      // given more than once.
      const std::string name = option_name(*row);
      if (row->takes != Takes::nothing) {
        // The rest is taken literally: -Zunstable-options works, but -Z=unstable-options passes a
        // value that starts with '='.
        if (at + 1 < argument.size()) return record(*row, name, argument.substr(at + 1));
        return take_next_value(*row, name, index);
      }
      if (auto done = record(*row, name, {}); !done) return done;
    }
    return {};
  }

  // The whole character that starts at `at`, not just its first byte.
  static std::string character_at(std::string_view argument, std::size_t at) {
    // A length of 0 falls back to one byte, which `shown` then spells out if it is not valid
    // UTF-8.
    const std::size_t length = utf8_sequence_length(argument.substr(at));
    return shown(argument.substr(at, length == 0 ? 1 : length));
  }

  Result<void> take_next_value(const OptionRow& row, std::string_view name, std::size_t& index) {
    if (index + 1 >= arguments_.size()) {
      return error("Argument to option '" + std::string(name) + "' missing");
    }
    // Takes the next argument whatever it looks like: in "--skip --list", "--list" is the text to
    // skip.
    return record(row, name, arguments_[++index]);
  }

  // `name` is the option as the user spelled it, for messages.
  Result<void> record(const OptionRow& row, std::string_view name, std::string_view value) {
    // Compares rows rather than spellings, so --nocapture after --no-capture counts as a
    // repetition.
    if (!row.repeatable && seen_.count(&row) != 0) {
      return error("Option '" + std::string(name) + "' given more than once");
    }
    if (row.takes == Takes::text && !is_valid_utf8(value)) return not_utf8(value);
    seen_.insert(&row);
    occurrences_.push_back({&row, std::string(value)});
    return {};
  }

  // Two passes let --fail-fast stand before -Z unstable-options. Within each pass, occurrences
  // keep their command-line order.
  Result<void> apply_occurrences() {
    for (const Occurrence& occurrence : occurrences_) {
      if (!occurrence.row->unlocks_experimental) continue;
      if (auto done = occurrence.row->apply(options_, occurrence.value); !done) return done;
    }
    for (const Occurrence& occurrence : occurrences_) {
      const OptionRow& row = *occurrence.row;
      if (row.unlocks_experimental) continue;
      if (row.stability == Stability::experimental && !options_.unstable_options) {
        return error("the option --" + option_name(row) +
                     " is experimental: add -Z unstable-options to use it");
      }
      if (auto done = row.apply(options_, occurrence.value); !done) return done;
    }
    return {};
  }

  // Rules that concern more than one option.
  Result<void> check_combinations() {
    // Asks what was given, not what Options holds, since both options write the same field and the
    // first would no longer be visible.
    if (seen("ignored") && seen("include-ignored")) {
      return error("the options --include-ignored and --ignored are mutually exclusive");
    }
    if (seen("isolate") && seen("force-run-in-process")) {
      return error("the options --isolate and --force-run-in-process are mutually exclusive");
    }
    // Runs after all options are applied, so --ensure-time brings in time reporting wherever it
    // stood.
    if (options_.ensure_time) options_.report_time = true;
    return {};
  }

  // Matches long names only; an alias passed here would not be found.
  [[nodiscard]] bool seen(std::string_view long_name) const {
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const OptionRow* row) { return row->long_name == long_name; });
  }

  static Error error(std::string message) { return {std::move(message)}; }

  static Error not_utf8(std::string_view argument) {
    return {"argument is not valid UTF-8: " + escape_invalid_utf8(argument)};
  }

  std::span<const std::string_view> arguments_;
  Options options_;
  std::set<const OptionRow*> seen_;
  std::vector<Occurrence> occurrences_;
};

}  // namespace

ParseResult parse_command_line(std::span<const std::string_view> arguments) {
  return Parser(arguments).parse();
}

// An explicit --format wins over --quiet. The report formats must keep one named "terse", because
// the lookup is dereferenced directly.
const ReportFormat& Options::report_format() const {
  if (format != nullptr) return *format;
  // --quiet is another name for the terse format.
  return quiet ? *find_report_format("terse") : default_report_format();
}

SelectionCriteria selection_criteria(const Options& options) {
  SelectionCriteria criteria;
  criteria.filters = options.filters;
  criteria.skip = options.skip;
  criteria.exact = options.exact;
  criteria.ignored = options.ignored;
  criteria.exclude_expected_failures = options.exclude_expected_failures;
  // --bench alone gives true; adding --test makes it false.
  criteria.benches_only = options.run_benches && !options.run_tests;
  return criteria;
}

std::vector<std::string> option_warnings(const Options& options) {
  std::vector<std::string> warnings;
  if (options.logfile) warnings.emplace_back("`--logfile` is deprecated");
  return warnings;
}

}  // namespace harness::internal
