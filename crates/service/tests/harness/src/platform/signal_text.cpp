/*
 * Words signals and wait statuses for reports; how_process_ended relies on signal_description when
 * a signal ended the process.
 */
#include "platform/signal_text.hpp"

#include <sys/wait.h>

#include <cctype>
#include <cstring>

namespace harness::internal {

std::string signal_description(int signal) {
  std::string text = "signal " + std::to_string(signal);
  // The abbreviation comes without its prefix ("SEGV"), hence the "SIG" added below. Both lookups
  // return null for a number they do not know, which leaves the bare "signal 40".
  const char* abbreviation = ::sigabbrev_np(signal);
  const char* description = ::sigdescr_np(signal);
  if (abbreviation == nullptr || description == nullptr) return text;
  std::string lower(description);
  // The tables capitalise a sentence; reports use the words mid-sentence.
  if (!lower.empty())
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
  text += " (SIG";
  text += abbreviation;
  text += ": ";
  text += lower;
  text += ')';
  return text;
}

std::string how_process_ended(int status) {
  if (WIFSIGNALED(status)) return "was killed by " + signal_description(WTERMSIG(status));
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  // Reached for a status that is neither an exit nor a death by signal, such as that of a stopped
  // process.
  return "ended in a way the system did not tell";
}

}  // namespace harness::internal
