// The report gate: whether the run's report may still be written. A stop
// signal's handler closes it for good before it writes why the run stopped,
// so that nothing is reported after that line: no test the stop killed, no
// summary. Every write of a report (ConsoleOutput) passes the gate.
//
// Closing waits for a write in progress on another thread to finish, for a
// second at most; a write that the handler interrupted on its own thread is
// never finished, since the handler then ends the process.
//
// Threading: writes on any thread; close_report_gate() in a signal handler:
// it uses atomics, thread-local flags and nanosleep only.
#pragma once

namespace harness::internal {

// One write of a report, from its start to its end.
class ReportWrite {
 public:
  ReportWrite();
  ~ReportWrite();
  ReportWrite(const ReportWrite&) = delete;
  ReportWrite& operator=(const ReportWrite&) = delete;

  // False once the gate is closed: write nothing.
  [[nodiscard]] bool permitted() const { return permitted_; }

 private:
  bool permitted_;
};

// Closes the gate for the rest of the process's life.
void close_report_gate();

}  // namespace harness::internal
