// ConsoleOutput: where a report is written, with the first write error kept.
//
// Writes go through the C stdio stream standard output, the same path that
// tests running without capture write through, so the two keep their order.
// Each `write` is flushed at once: report pieces are whole lines, and a write
// error must be seen while the run can still stop.
//
// The error is sticky: after the first failure, further writes do nothing and
// `status()` holds the error that tells what went wrong. Once a stop signal has closed the report
// gate (report_gate.hpp), writes do nothing either. Only the main thread
// writes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "text/result.hpp"

namespace harness::internal {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view text) = 0;
};

class ConsoleOutput final : public OutputSink {
 public:
  explicit ConsoleOutput(std::FILE* stream = stdout) : stream_(stream) {}

  void write(std::string_view text) override;

  // A success until a write fails; then the error with the system's
  // description of that first failure.
  [[nodiscard]] const Result<void>& status() const { return status_; }

 private:
  std::FILE* stream_;
  Result<void> status_;
};

// An in-memory sink, for tests of the reporters and for log files that are
// written whole.
class StringOutput final : public OutputSink {
 public:
  void write(std::string_view text) override { text_ += text; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace harness::internal
