// report_approval: runs a command and compares what it printed, normalised,
// with an approved text kept in the repository.
//
//   report_approval --approved FILE [--expect-status N] [--sort-finishing-order]
//                   [--env NAME=VALUE]... [--expect-contains TEXT]...
//                   [--stdout FILE] -- COMMAND ARGS...
//
// The recorded text is standard output, standard error and the exit status,
// each under a heading. What must vary between runs is normalised: run and
// test times (also in JSON and JUnit reports, --report-time lines and the
// failure text of a test over its time limit), JUnit
// timestamps and host names, the program path of a help text's usage line,
// thread numbers, and with --sort-finishing-order the order in
// which parallel tests finished (per-test lines and failure blocks are put
// in name order). Variables that change a report (colour, capture, worker
// threads, backtraces, time limits, and what a build system sets: shards,
// a filter, files to write) are cleared before --env applies.
//
// --stdout sends the command's standard output to FILE (for example
// /dev/full) instead of recording it.
//
// With SERVICE_APPROVE=1 the approved file is written instead of compared.
// --expect-contains checks that the normalised text contains TEXT; it may be
// used without --approved. A mismatch shows the normalised text on standard
// error (where CTest's SKIP_REGULAR_EXPRESSION can find the reason a run
// could not do its part). Exit status 0 when everything matches, 1 when not,
// 2 for a usage error.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "process/spawn_plan.hpp"

namespace {

struct Request {
  std::optional<std::string> approved;
  std::optional<int> expect_status;
  bool sort_finishing_order = false;
  std::vector<std::string> env;
  std::vector<std::string> expect_contains;
  std::optional<std::string> stdout_file;
  std::vector<std::string> command;
};

std::optional<Request> parse(int argc, char** argv) {
  Request request;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--") {
      request.command.assign(argv + i + 1, argv + argc);
      break;
    }
    std::optional<std::string> v = value();
    if (!v) return std::nullopt;
    if (arg == "--approved") request.approved = *v;
    else if (arg == "--expect-status") request.expect_status = std::stoi(*v);
    else if (arg == "--env") request.env.push_back(*v);
    else if (arg == "--expect-contains") request.expect_contains.push_back(*v);
    else if (arg == "--stdout") request.stdout_file = *v;
    else if (arg == "--sort-finishing-order") {
      request.sort_finishing_order = true;
      --i;
    } else {
      return std::nullopt;
    }
  }
  if (request.command.empty()) return std::nullopt;
  return request;
}

// Variables that would change a report, left out of the command's
// environment before --env applies.
constexpr const char* kCleared[] = {"NO_COLOR",
                                    "SERVICE_TEST_THREADS",
                                    "SERVICE_TEST_NOCAPTURE",
                                    "SERVICE_TEST_ISOLATE",
                                    "SERVICE_BACKTRACE",
                                    "SERVICE_TEST_TIME_UNIT",
                                    "SERVICE_TEST_TIME_INTEGRATION",
                                    "SERVICE_TEST_TIME_DOCTEST",
                                    "SERVICE_TEST_TIME_UNSPECIFIED",
                                    "TEST_TOTAL_SHARDS",
                                    "TEST_SHARD_INDEX",
                                    "TEST_SHARD_STATUS_FILE",
                                    "TESTBRIDGE_TEST_ONLY",
                                    "XML_OUTPUT_FILE",
                                    "TEST_PREMATURE_EXIT_FILE",
                                    "TEST_WARNINGS_OUTPUT_FILE"};

struct Captured {
  std::string out;
  std::string err;
  int status = -1;
};

std::optional<Captured> run(const Request& request) {
  service::SpawnPlan plan(request.command.front(), request.command);
  plan.null_device({STDIN_FILENO});
  if (request.stdout_file) {
    plan.output_file(STDOUT_FILENO, *request.stdout_file);
  } else {
    plan.output_pipe({STDOUT_FILENO});
  }
  plan.output_pipe({STDERR_FILENO});
  for (const char* name : kCleared) plan.without_environment_variable(name);
  for (const std::string& assignment : request.env) {
    const std::size_t equals = assignment.find('=');
    plan.environment_variable(assignment.substr(0, equals),
                              equals == std::string::npos ? "" : assignment.substr(equals + 1));
  }
  auto spawned = plan.spawn();
  if (const auto* failure = std::get_if<service::SpawnFailure>(&spawned)) {
    std::cerr << "report_approval: cannot run " << request.command.front() << ": "
              << std::strerror(failure->error) << '\n';
    return std::nullopt;
  }
  auto& command = std::get<service::Process>(spawned);
  service::ProcessOutput output = command.read_until_end(std::nullopt);
  if (output.end != service::ReadEnd::child_ended) return std::nullopt;
  Captured captured;
  if (!request.stdout_file) captured.out = std::move(output.texts.front());
  captured.err = std::move(output.texts.back());
  const service::ProcessEnd end = command.wait();
  captured.status = end.exited() ? end.exit_code() : 128 + end.signal();
  return captured;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, bool trailing_newline) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || trailing_newline) text += '\n';
  }
  return text;
}

bool is_result_line(const std::string& line) {
  static const std::regex kResult(R"(^test \S+ \.\.\. .*$)");
  return std::regex_match(line, kResult);
}

bool is_block_header(const std::string& line) {
  return line.rfind("---- ", 0) == 0 && line.size() > 12 &&
         line.compare(line.size() - 12, 12, " stdout ----") == 0;
}

// Sorts consecutive per-test result lines, and the captured-output blocks of
// each successes/failures section, into name order.
std::string sort_finishing_order(const std::string& text) {
  std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t end = i;
    while (end < lines.size() && is_result_line(lines[end])) ++end;
    if (end > i + 1)
      std::sort(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end));
    i = end == i ? i + 1 : end;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size();) {
    if (!is_block_header(lines[i])) {
      out.push_back(lines[i++]);
      continue;
    }
    // Blocks run up to the blank line before the section's closing heading.
    std::size_t region_end = i;
    while (region_end < lines.size() &&
           !(lines[region_end].empty() && region_end + 1 < lines.size() &&
             (lines[region_end + 1] == "failures:" || lines[region_end + 1] == "successes:"))) {
      ++region_end;
    }
    std::vector<std::vector<std::string>> blocks;
    for (std::size_t j = i; j < region_end; ++j) {
      if (is_block_header(lines[j])) blocks.emplace_back();
      blocks.back().push_back(lines[j]);
    }
    std::sort(blocks.begin(), blocks.end());
    for (const auto& block : blocks) out.insert(out.end(), block.begin(), block.end());
    i = region_end;
  }
  return join_lines(out, !text.empty() && text.back() == '\n');
}

std::string normalise(std::string text, bool sort_order) {
  static const std::regex kFinished(R"(finished in [0-9]+\.[0-9]{2}s)");
  static const std::regex kThread(R"(thread '([^']*)' \([0-9]+\))");
  text = std::regex_replace(text, kFinished, "finished in <TIME>");
  text = std::regex_replace(text, kThread, "thread '$1' (<N>)");
  // Times and run details of the JSON and JUnit reports and of --report-time,
  // and the program path that the help's usage line repeats.
  static const std::regex kJsonTime(R"("duration_seconds":[0-9]+\.[0-9]+)");
  static const std::regex kXmlRunDetail(R"( (time|timestamp|hostname)="[^"]*")");
  static const std::regex kTestTime(R"(<[0-9]+\.[0-9]{3}s>)");
  static const std::regex kTookTime(R"(the test took [0-9]+\.[0-9]{3}s)");
  static const std::regex kUsage(R"((^|\n)Usage: \S+ )");
  text = std::regex_replace(text, kJsonTime, "\"duration_seconds\":<TIME>");
  text = std::regex_replace(text, kXmlRunDetail, " $1=\"<$1>\"");
  text = std::regex_replace(text, kTestTime, "<TIME>");
  text = std::regex_replace(text, kTookTime, "the test took <TIME>");
  text = std::regex_replace(text, kUsage, "$1Usage: <PROGRAM> ");
  if (!sort_order) return text;
  // The hint follows whichever failure came first, which varies when tests
  // run side by side: count hints instead of placing them.
  static const std::regex kHint(R"(note: set SERVICE_BACKTRACE=1 [^\n]*\n)");
  const auto hints =
      std::distance(std::sregex_iterator(text.begin(), text.end(), kHint), std::sregex_iterator());
  text = std::regex_replace(text, kHint, "");
  return sort_finishing_order(text) + "==== backtrace hints: " + std::to_string(hints) + " ====\n";
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void show_difference(const std::string& expected, const std::string& actual) {
  const auto want = split_lines(expected);
  const auto got = split_lines(actual);
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  std::cerr << "first difference at line " << first + 1 << ":\n";
  for (std::size_t i = first; i < std::min(first + 8, std::max(want.size(), got.size())); ++i) {
    if (i < want.size()) std::cerr << "  approved: " << want[i] << '\n';
    if (i < got.size()) std::cerr << "  actual:   " << got[i] << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Request> request = parse(argc, argv);
  if (!request) {
    std::cerr << "usage: report_approval --approved FILE [--expect-status N] "
                 "[--sort-finishing-order] [--env NAME=VALUE]... [--expect-contains TEXT]... "
                 "[--stdout FILE] -- COMMAND ARGS...\n";
    return 2;
  }
  const std::optional<Captured> captured = run(*request);
  if (!captured) return 1;
  const std::string record = "==== stdout ====\n" +
                             normalise(captured->out, request->sort_finishing_order) +
                             "==== stderr ====\n" + normalise(captured->err, false) +
                             "==== exit status " + std::to_string(captured->status) + " ====\n";
  bool ok = true;
  if (request->expect_status && captured->status != *request->expect_status) {
    std::cerr << "exit status " << captured->status << ", expected " << *request->expect_status
              << '\n';
    ok = false;
  }
  bool contains_all = true;
  for (const std::string& text : request->expect_contains) {
    if (record.find(text) == std::string::npos) {
      std::cerr << "the output does not contain: " << text << '\n';
      contains_all = false;
    }
  }
  if (!contains_all) {
    std::cerr << "---- actual output ----\n" << record;
    ok = false;
  }
  if (request->approved) {
    const char* approve = std::getenv("SERVICE_APPROVE");
    if (approve != nullptr && std::string(approve) == "1") {
      std::ofstream(*request->approved, std::ios::binary) << record;
      std::cerr << "approved " << *request->approved << '\n';
    } else if (const auto expected = read_file(*request->approved); !expected) {
      std::cerr << "no approved text at " << *request->approved
                << " (run with SERVICE_APPROVE=1 to record it)\n";
      ok = false;
    } else if (*expected != record) {
      show_difference(*expected, record);
      std::cerr << "---- actual output ----\n" << record;
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
