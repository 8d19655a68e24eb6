/*
 * Parses in two passes held by one Parser. The first walks the arguments from left to right, keeps
 * plain words as filters and stores each option as an Occurrence tied to its kOptions entry. The
 * second applies those occurrences to Options. The split lets an option depend on another that
 * stands later on the command line, as experimental options depend on -Z. The first error found
 * ends parsing, so a misspelled option anywhere is reported before a bad value.
 */
#include "harness/options.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "harness/utf8.hpp"
#include "harness/whole_number.hpp"

namespace harness {
namespace {

enum class Takes { nothing, value };
// An experimental option is refused unless -Z unstable-options stands somewhere on the command
// line.
enum class Stability { stable, experimental };

// One row of kOptions. The address of a row serves as the option's identity in Occurrence and in
// Parser's seen_, so rows are passed by pointer or reference and not copied.
struct OptionSpec {
  std::string_view long_name;  // also the name used in messages
  char short_name;             // '\0' when there is none
  Takes takes;
  Stability stability;
  // When false, a second use is an error, whichever spelling it has.
  bool repeatable;
};

// Every option, with the aliases that name the same option folded together.
constexpr std::array kOptions = {
    OptionSpec{"include-ignored", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"ignored", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"exclude-expected-failures", '\0', Takes::nothing, Stability::experimental, false},
    OptionSpec{"force-run-in-process", '\0', Takes::nothing, Stability::experimental, false},
    OptionSpec{"test", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"bench", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"list", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"fail-fast", '\0', Takes::nothing, Stability::experimental, false},
    OptionSpec{"help", 'h', Takes::nothing, Stability::stable, false},
    OptionSpec{"logfile", '\0', Takes::value, Stability::stable, false},
    OptionSpec{"no-capture", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"test-threads", '\0', Takes::value, Stability::stable, false},
    OptionSpec{"skip", '\0', Takes::value, Stability::stable, true},
    OptionSpec{"quiet", 'q', Takes::nothing, Stability::stable, false},
    OptionSpec{"exact", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"color", '\0', Takes::value, Stability::stable, false},
    OptionSpec{"format", '\0', Takes::value, Stability::stable, false},
    OptionSpec{"show-output", '\0', Takes::nothing, Stability::stable, false},
    OptionSpec{"Z", 'Z', Takes::value, Stability::stable, true},
    OptionSpec{"report-time", '\0', Takes::nothing, Stability::experimental, false},
    OptionSpec{"ensure-time", '\0', Takes::nothing, Stability::experimental, false},
    OptionSpec{"shuffle", '\0', Takes::nothing, Stability::experimental, false},
    OptionSpec{"shuffle-seed", '\0', Takes::value, Stability::experimental, false},
};

// `--nocapture` is an undocumented spelling of `--no-capture`.
const OptionSpec* find_long(std::string_view name) {
  // Mapping to the same row makes the two spellings one option: giving both is refused as a
  // repeat.
  if (name == "nocapture") name = "no-capture";
  for (const OptionSpec& spec : kOptions) {
    // The Z row has a long name just for messages and for apply_occurrences; skipping it here
    // keeps `--Z` unrecognized, so the option is reached through `-Z` alone.
    if (spec.long_name == name && spec.long_name != "Z") return &spec;
  }
  return nullptr;
}

const OptionSpec* find_short(char name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.short_name == name) return &spec;
  }
  return nullptr;
}

// One use of an option, in command line order. The value is empty for an option that takes none.
struct Occurrence {
  const OptionSpec* spec;
  std::string value;
};

// An option name or value as it may appear in a message: bytes that are not
// UTF-8 are spelled out, so that the message itself stays valid text.
std::string shown(std::string_view text) { return escape_invalid_utf8(text); }

// The unsigned number in `text`, or the reason it is not one.
std::variant<std::uint64_t, std::string> parse_count(std::string_view text) {
  // The text can be quoted in a message unescaped, because record has already refused option
  // values that are not UTF-8 for the options parsed here.
  const auto parsed = parse_whole_number(text);
  if (const auto* value = std::get_if<std::uint64_t>(&parsed)) return *value;
  switch (std::get<NumberError>(parsed)) {
    case NumberError::empty: return std::string("the value is empty");
    case NumberError::too_large: return "'" + std::string(text) + "' is too large";
    case NumberError::not_a_number: break;
  }
  return "'" + std::string(text) + "' is not a whole number";
}

class Parser {
 public:
  explicit Parser(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  // Good for one call: the result is moved out of options_. Splitting must come first, since it
  // fills the occurrences that the second step applies.
  ParseResult parse() {
    if (!arguments_.empty()) options_.program_path = std::string(arguments_[0]);
    if (auto error = split_arguments()) return *error;
    if (auto error = apply_occurrences()) return *error;
    return std::move(options_);
  }

 private:
  std::optional<CommandLineError> split_arguments() {
    bool options_ended = false;
    // Index 0 is the program path. With no arguments at all the loop does not run and the defaults
    // stand.
    for (std::size_t i = 1; i < arguments_.size(); ++i) {
      const std::string_view argument = arguments_[i];
      // The size test makes a lone "-" and an empty argument filters, not options. After "--" even
      // "--list" is a filter.
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        if (!is_valid_utf8(argument)) return not_utf8(argument);
        options_.filters.emplace_back(argument);
        continue;
      }
      if (argument == "--") {
        options_ended = true;
        continue;
      }
      // The index goes by reference: an option whose value is the next argument moves it forward,
      // and the loop then continues after that value.
      auto error = argument[1] == '-' ? take_long(argument.substr(2), i) : take_short(argument, i);
      if (error) return error;
    }
    return std::nullopt;
  }

  std::optional<CommandLineError> take_long(std::string_view body, std::size_t& index) {
    // Splits at the first '=', so a value may itself contain one: "skip=a=b" gives the name "skip"
    // and the value "a=b". Without '=', the name is the whole body.
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const OptionSpec* spec = find_long(name);
    if (spec == nullptr) return error("Unrecognized option: '" + shown(name) + "'");
    if (equals != std::string_view::npos) {
      // Even an empty value is refused here, as in "--list=".
      if (spec->takes == Takes::nothing) {
        return error("Option '" + shown(name) + "' does not take an argument");
      }
      return record(*spec, name, body.substr(equals + 1));
    }
    return spec->takes == Takes::value ? take_next_value(*spec, name, index)
                                       : record(*spec, name, {});
  }

  // Short options may be grouped ("-qh"); one that takes a value ends the
  // group, its value being the rest of the argument or the next argument.
  std::optional<CommandLineError> take_short(std::string_view argument, std::size_t& index) {
    // For "-qh" this records quiet, then help. For "-qZunstable-options" it records quiet, then Z
    // with the rest, "unstable-options", as its value, and leaves the loop.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const OptionSpec* spec = find_short(argument[at]);
      if (spec == nullptr) return error("Unrecognized option: '" + character_at(argument, at) + "'");
      // Messages about a short option show its long name, so a repeated "-h" is reported as
      // 'help'.
      const std::string_view name = spec->long_name;
      if (spec->takes == Takes::value) {
        if (at + 1 < argument.size()) return record(*spec, name, argument.substr(at + 1));
        return take_next_value(*spec, name, index);
      }
      if (auto failure = record(*spec, name, {})) return failure;
    }
    return std::nullopt;
  }

  // The whole character that starts at `at`, not just its first byte.
  static std::string character_at(std::string_view argument, std::size_t at) {
    // A length of 0 would give an empty text, so one byte is taken instead and shown spells it
    // out.
    const std::size_t length = utf8_sequence_length(argument.substr(at));
    return shown(argument.substr(at, length == 0 ? 1 : length));
  }

  // Takes the next argument as it stands, even when it starts with '-': "--skip --list" skips
  // names containing "--list" and lists nothing.
  std::optional<CommandLineError> take_next_value(const OptionSpec& spec, std::string_view name,
                                                  std::size_t& index) {
    if (index + 1 >= arguments_.size()) {
      return error("Argument to option '" + std::string(name) + "' missing");
    }
    // Advancing the caller's index keeps the value from being read a second time as a filter or an
    // option.
    return record(spec, name, arguments_[++index]);
  }

  // `name` is the option as the user spelled it, for messages.
  std::optional<CommandLineError> record(const OptionSpec& spec, std::string_view name,
                                         std::string_view value) {
    // Compares rows, not spellings, so "-q --quiet" counts as a repeat.
    if (!spec.repeatable && seen_.count(&spec) != 0) {
      return error("Option '" + std::string(name) + "' given more than once");
    }
    // A log file is a path, and Linux paths need not be UTF-8.
    if (spec.long_name != "logfile" && !is_valid_utf8(value)) return not_utf8(value);
    seen_.insert(&spec);
    occurrences_.push_back({&spec, std::string(value)});
    return std::nullopt;
  }

  // Settles -Z first, then applies the options in order, and last resolves the settings that
  // depend on more than one option.
  std::optional<CommandLineError> apply_occurrences() {
    bool quiet = false;
    bool format_given = false;
    // A pass of its own, so that "--shuffle -Z unstable-options" is accepted just like the reverse
    // order.
    for (const Occurrence& occurrence : occurrences_) {
      if (occurrence.spec->long_name == "Z") {
        if (occurrence.value != "unstable-options") {
          return error("argument for -Z must be unstable-options (was " + occurrence.value + ")");
        }
        options_.unstable_options = true;
      }
    }
    for (const Occurrence& occurrence : occurrences_) {
      const OptionSpec& spec = *occurrence.spec;
      if (spec.stability == Stability::experimental && !options_.unstable_options) {
        return error("the option --" + std::string(spec.long_name) +
                     " is experimental: add -Z unstable-options to use it");
      }
      if (auto failure = apply(spec.long_name, occurrence.value, quiet, format_given)) {
        return failure;
      }
    }
    // Decided after the loop so that order does not matter: an explicit --format wins over --quiet
    // on either side of it.
    if (quiet && !format_given) options_.format = OutputFormat::terse;
    // Checked through seen because options_.ignored holds just the later of the two and cannot
    // show that both were given.
    if (seen("ignored") && seen("include-ignored")) {
      return error("the options --include-ignored and --ignored are mutually exclusive");
    }
    if (options_.ensure_time) options_.report_time = true;
    return std::nullopt;
  }

  // Names are the long_name values of kOptions. Z matches no branch, having been handled before. A
  // row added to the table without a branch here would be accepted and have no effect.
  std::optional<CommandLineError> apply(std::string_view name, const std::string& value,
                                        bool& quiet, bool& format_given) {
    if (name == "include-ignored") options_.ignored = IgnoredTests::include;
    else if (name == "ignored") options_.ignored = IgnoredTests::only;
    else if (name == "exclude-expected-failures") options_.exclude_expected_failures = true;
    else if (name == "force-run-in-process") options_.force_run_in_process = true;
    else if (name == "test") options_.run_tests = true;
    else if (name == "bench") options_.run_benches = true;
    else if (name == "list") options_.list = true;
    else if (name == "fail-fast") options_.fail_fast = true;
    else if (name == "help") options_.help = true;
    else if (name == "logfile") options_.logfile = value;
    else if (name == "no-capture") options_.no_capture = true;
    else if (name == "skip") options_.skip.push_back(value);
    else if (name == "quiet") quiet = true;
    else if (name == "exact") options_.exact = true;
    else if (name == "show-output") options_.show_output = true;
    else if (name == "report-time") options_.report_time = true;
    else if (name == "ensure-time") options_.ensure_time = true;
    else if (name == "shuffle") options_.shuffle = true;
    else if (name == "test-threads") return apply_test_threads(value);
    else if (name == "shuffle-seed") return apply_shuffle_seed(value);
    else if (name == "color") return apply_color(value);
    else if (name == "format") {
      format_given = true;
      return apply_format(value);
    }
    return std::nullopt;
  }

  std::optional<CommandLineError> apply_test_threads(const std::string& value) {
    const auto count = parse_count(value);
    if (const auto* reason = std::get_if<std::string>(&count)) {
      return error("argument for --test-threads must be a number > 0 (error: " + *reason + ")");
    }
    const std::uint64_t threads = std::get<std::uint64_t>(count);
    // Zero parses as a number but would leave no worker to start a test.
    if (threads == 0) return error("argument for --test-threads must not be 0");
    options_.test_threads = static_cast<std::size_t>(threads);
    return std::nullopt;
  }

  std::optional<CommandLineError> apply_shuffle_seed(const std::string& value) {
    const auto seed = parse_count(value);
    if (const auto* reason = std::get_if<std::string>(&seed)) {
      return error("argument for --shuffle-seed must be a number (error: " + *reason + ")");
    }
    options_.shuffle_seed = std::get<std::uint64_t>(seed);
    // A seed alone turns shuffling on, so "--shuffle-seed 7" needs no --shuffle beside it.
    options_.shuffle = true;
    return std::nullopt;
  }

  std::optional<CommandLineError> apply_color(const std::string& value) {
    if (value == "auto") options_.color = ColorChoice::automatic;
    else if (value == "always") options_.color = ColorChoice::always;
    else if (value == "never") options_.color = ColorChoice::never;
    else return error("argument for --color must be auto, always, or never (was " + value + ")");
    return std::nullopt;
  }

  std::optional<CommandLineError> apply_format(const std::string& value) {
    if (value == "pretty") options_.format = OutputFormat::pretty;
    else if (value == "terse") options_.format = OutputFormat::terse;
    else if (value == "json" || value == "junit") {
      // The table can mark only a whole option as experimental, and --format is stable, so these
      // two values are checked here. The flag is final by now, wherever -Z stood.
      if (!options_.unstable_options) {
        return error("the " + value +
                     " format is experimental: add -Z unstable-options to use it");
      }
      options_.format = value == "json" ? OutputFormat::json : OutputFormat::junit;
    } else {
      return error("argument for --format must be pretty, terse, json or junit (was " + value +
                   ")");
    }
    return std::nullopt;
  }

  // Tells whether an option was given, by its table name; aliases and short forms count too.
  bool seen(std::string_view name) const {
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const OptionSpec* spec) { return spec->long_name == name; });
  }

  static CommandLineError error(std::string message) { return {std::move(message)}; }

  static CommandLineError not_utf8(std::string_view argument) {
    return {"argument is not valid UTF-8: " + escape_invalid_utf8(argument)};
  }

  // Borrowed: the argument text must stay alive while parsing. Options and occurrences hold
  // copies.
  std::span<const std::string_view> arguments_;
  Options options_;
  // Rows of kOptions already used, for the repeat check and for seen.
  std::set<const OptionSpec*> seen_;
  std::vector<Occurrence> occurrences_;
};

}  // namespace

// Uses a fresh Parser for each call, so no state carries over. The result owns its strings and may
// outlive the arguments.
ParseResult parse_command_line(std::span<const std::string_view> arguments) {
  return Parser(arguments).parse();
}

}  // namespace harness
