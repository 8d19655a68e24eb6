// From code addresses to stack frames a person can read.
//
// `locate_frames` finds, in this process, the executable or shared library
// holding each address and the name its dynamic symbol table gives it.
// `resolve_frames` then reads function, file and line from the object's
// debug information by running addr2line (binutils), when it is on the PATH:
// the product links nothing to read debug information itself. Without
// addr2line, or for code without debug information, frames keep the names
// `locate_frames` gave them.
//
// The child process inherits no descriptor but its standard input, output
// and error (the null device, a pipe, the null device), is waited for before
// `resolve_frames` returns, and is killed if it has not finished within a few
// seconds.
//
// Threading: safe to call from any thread, also while other threads start
// processes of their own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stack_frames.hpp"

namespace harness::internal {

// One frame per address, with object, offset and dynamic-symbol name.
// Addresses should point into the call instruction, not after it.
std::vector<StackFrame> locate_frames(std::span<void* const> code_addresses);

// Resolves the frames for which `wanted` holds, object by object; a frame
// addr2line finds becomes one frame per function inlined at that point,
// innermost first. Returns a note for the reader when addr2line could not be
// run, otherwise an empty text.
std::string resolve_frames(std::vector<StackFrame>& frames, bool (*wanted)(const StackFrame&));

// What addr2line said of one address: function and source position, one
// entry per inlined function, innermost first.
struct SourcePoint {
  std::string function;  // empty for "??"
  std::string file;      // without "." and ".." steps; empty for "??"
  unsigned line = 0;     // 0 when unknown
};

// Reads the output of `addr2line -a -f -C -i` for `offsets`: each address
// line, then a function line and a "FILE:LINE" line per inlined function.
// The result has one entry per offset; an offset the output does not cover
// gets an empty list.
std::vector<std::vector<SourcePoint>> parse_addr2line_output(
    std::string_view output, std::span<const std::uintptr_t> offsets);

}  // namespace harness::internal
