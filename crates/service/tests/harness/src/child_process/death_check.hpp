// Death checks (service/harness/death_checks.hpp), both sides.
//
// The test's side (harness::detail::ends_process): a death check reached on
// a test's own thread starts this executable again as a test's child
// (child_record.hpp) for the test and the outcomes of the death checks it
// reached before (kept in its context), with posix_spawn (never a fork of a
// process whose other threads may hold any lock), its standard output on
// /dev/null and its standard error and record on pipes, waits for it, and
// judges how it ended.
// In a sanitized build the child's sanitizers leave the fatal signals to
// the statement and look for no leaks in a process that ends abruptly; a
// report of theirs fails the check whatever the end.
//
// The child's side (run_for_death_check): runs the test as a test's child
// does, on its main thread with a context bound, up to that death check,
// without running those before it, which come out as they did in the
// parent; there it sends the event `reached`, writes a line of the run's token alone to standard
// error, where the statement's own writes then start, turns core dumps off and runs the statement.
// Should the statement return or throw, it sends that and exits with kDeathStatementReturnedStatus
// at once: nothing after it runs.
//
// Threading: the child's target is set before its test runs and read-only
// after; the parent's side runs on the test's own thread.
#pragma once

#include <string_view>

#include "service/harness/descriptor.hpp"

namespace harness::internal {

// The child's exit status when the test's body ended without reaching its
// death check, and when the statement did not end the process.
inline constexpr int kDeathCheckNotReachedStatus = 83;
inline constexpr int kDeathStatementReturnedStatus = 84;

// In a child started for the death check of `test` that comes after those
// whose outcomes `earlier` gives ('h' held, 'f' failed): runs the test
// there (above), its events on `record_fd` with `token`. The earlier ones
// come out as they did in the parent, without running, so that the body
// takes the way it took there. Returns only when the body ended without
// reaching the check, with kDeathCheckNotReachedStatus. REQUIRES: called
// once, before any thread of the test starts; `token` is the token the
// parent gave.
int run_for_death_check(const TestDescriptor& test, int record_fd, std::string_view token,
                        std::string_view earlier);

}  // namespace harness::internal
