#include "platform/symbolizer.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <variant>

#include "platform/backtrace.hpp"
#include "process/spawn_plan.hpp"

namespace harness::internal {
namespace {

using service::Process;
using service::ProcessOutput;
using service::ReadEnd;
using service::SpawnFailure;
using service::SpawnPlan;

// addr2line reads a large executable's line tables in tens of milliseconds;
// a child still running after this long is stuck and is killed.
constexpr std::chrono::seconds kResolverDeadline{10};

struct ResolverRun {
  std::string output;
  int spawn_error = 0;  // errno value when the child could not be started
};

std::string hex(std::uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%#jx", std::uintmax_t{value});
  return text;
}

// `addr2line -a -f -C -i -e OBJECT OFFSETS...`, its standard output read
// through a pipe; its complaints about objects without debug information
// are not ours, so its standard error is the null device, as is its input.
ResolverRun run_addr2line(const std::string& object, std::span<const std::uintptr_t> offsets) {
  std::vector<std::string> arguments = {"addr2line", "-a", "-f", "-C", "-i", "-e", object};
  for (const std::uintptr_t offset : offsets) arguments.push_back(hex(offset));
  SpawnPlan plan("addr2line", std::move(arguments));
  plan.search_path().null_device({STDIN_FILENO, STDERR_FILENO}).output_pipe({STDOUT_FILENO});
  auto spawned = plan.spawn();
  if (const SpawnFailure* failure = std::get_if<SpawnFailure>(&spawned)) {
    return {{}, failure->error};
  }
  Process& child = std::get<Process>(spawned);
  ProcessOutput output = child.read_until_end(std::chrono::steady_clock::now() + kResolverDeadline);
  child.wait();
  // Half an answer from a child that was stopped is no answer.
  if (output.end != ReadEnd::child_ended) return {};
  return {std::move(output.texts.front()), 0};
}

std::optional<std::uintptr_t> address_line(std::string_view line) {
  if (!line.starts_with("0x") || line.size() == 2) return std::nullopt;
  std::uintptr_t value = 0;
  const auto [end, error] = std::from_chars(line.data() + 2, line.data() + line.size(), value, 16);
  if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

// "FILE:LINE", perhaps followed by " (discriminator N)"; "??" for unknown.
SourcePoint source_point(std::string_view function, std::string_view location) {
  SourcePoint point;
  if (function != "??") point.function = std::string(function);
  if (const auto extra = location.find(" ("); extra != std::string_view::npos) {
    location = location.substr(0, extra);
  }
  std::string_view file = location;
  if (const auto colon = location.rfind(':'); colon != std::string_view::npos) {
    file = location.substr(0, colon);
    const std::string_view digits = location.substr(colon + 1);
    unsigned line = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
    if (error == std::errc() && end == digits.data() + digits.size()) point.line = line;
  }
  // Paths as the compiler saw them may climb in and out of folders
  // ("crates/service/tests/harness/../harness/checks.hpp").
  if (file != "??") point.file = std::filesystem::path(file).lexically_normal().string();
  return point;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// The path addr2line opens for a frame's object. The executable is read
// through this process's link to it, which stays right even when the file
// has been rebuilt or removed since the process started.
std::string resolver_path(const StackFrame& frame) {
  if (frame.in_main_executable) return "/proc/" + std::to_string(::getpid()) + "/exe";
  // Objects the kernel provides, such as the vDSO, have no file to read.
  return frame.object.find('/') != std::string::npos ? frame.object : std::string();
}

}  // namespace

std::vector<StackFrame> locate_frames(std::span<void* const> code_addresses) {
  std::vector<StackFrame> frames;
  frames.reserve(code_addresses.size());
  for (void* const address : code_addresses) {
    StackFrame frame;
    frame.offset = reinterpret_cast<std::uintptr_t>(address);
    Dl_info info{};
    link_map* object = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) != 0 &&
        object != nullptr) {
      // Offsets are taken from the load bias, which addr2line expects for
      // position-independent objects and which is 0 for the others.
      frame.offset -= object->l_addr;
      frame.in_main_executable = object->l_name == nullptr || object->l_name[0] == '\0';
      if (info.dli_fname != nullptr) frame.object = info.dli_fname;
      if (info.dli_sname != nullptr)
        frame.function = readable_function_name(demangle(info.dli_sname));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<std::vector<SourcePoint>> parse_addr2line_output(
    std::string_view output, std::span<const std::uintptr_t> offsets) {
  std::vector<std::vector<SourcePoint>> points(offsets.size());
  const std::vector<std::string_view> lines = lines_of(output);
  std::size_t next = 0;  // the first offset not yet seen in the output
  std::vector<SourcePoint>* current = nullptr;
  for (std::size_t i = 0; i < lines.size();) {
    if (const auto address = address_line(lines[i])) {
      current = nullptr;
      for (std::size_t k = next; k < offsets.size(); ++k) {
        if (offsets[k] == *address) {
          current = &points[k];
          next = k + 1;
          break;
        }
      }
      ++i;
      continue;
    }
    // A function line and its location line; a function line cut off at the
    // end of the output is dropped.
    if (i + 1 >= lines.size()) break;
    if (current != nullptr) current->push_back(source_point(lines[i], lines[i + 1]));
    i += 2;
  }
  return points;
}

std::string resolve_frames(std::vector<StackFrame>& frames, bool (*wanted)(const StackFrame&)) {
  std::vector<std::vector<SourcePoint>> points(frames.size());
  std::vector<bool> done(frames.size(), false);
  for (std::size_t first = 0; first < frames.size(); ++first) {
    if (done[first] || !wanted(frames[first])) continue;
    // Every wanted frame of the same object, in one run.
    const auto same_object = [&](const StackFrame& frame) {
      return frame.in_main_executable == frames[first].in_main_executable &&
             frame.object == frames[first].object;
    };
    std::vector<std::size_t> members;
    std::vector<std::uintptr_t> offsets;
    for (std::size_t i = first; i < frames.size(); ++i) {
      if (!done[i] && wanted(frames[i]) && same_object(frames[i])) {
        done[i] = true;
        members.push_back(i);
        offsets.push_back(frames[i].offset);
      }
    }
    const std::string path = resolver_path(frames[first]);
    if (path.empty()) continue;
    const ResolverRun run = run_addr2line(path, offsets);
    if (run.spawn_error != 0) {
      return std::string("addr2line (binutils) could not be run (") +
             std::strerror(run.spawn_error) + "), so frames show no file and line";
    }
    auto found = parse_addr2line_output(run.output, offsets);
    for (std::size_t k = 0; k < members.size(); ++k) points[members[k]] = std::move(found[k]);
  }

  std::vector<StackFrame> resolved;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::vector<SourcePoint>& chain = points[i];
    // Without debug information addr2line names the nearest exported symbol
    // before the address, which for a library's internal function is some
    // other function; the dynamic symbol table's answer is then the better one.
    bool from_debug_information = false;
    for (const SourcePoint& point : chain) from_debug_information |= !point.file.empty();
    if (!from_debug_information) {
      resolved.push_back(std::move(frames[i]));
      continue;
    }
    for (std::size_t j = 0; j < chain.size(); ++j) {
      StackFrame frame = frames[i];
      // The outermost entry is the function the code belongs to: where the
      // debug information has no name for it, the symbol table may.
      if (!chain[j].function.empty()) frame.function = readable_function_name(chain[j].function);
      else if (j + 1 < chain.size()) frame.function.clear();
      frame.file = chain[j].file;
      frame.line = chain[j].line;
      resolved.push_back(std::move(frame));
    }
  }
  frames = std::move(resolved);
  return {};
}

}  // namespace harness::internal
