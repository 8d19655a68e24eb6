#include "running/direct_tests.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace harness::internal {

DirectTests::~DirectTests() {
  for (auto& [test, running] : running_) running->wait();
}

void DirectTests::start_claimable() {
  if (refused_ != nullptr) {
    if (!start(*refused_)) return;
    refused_ = nullptr;
  }
  while (const SelectedTest* test = scheduler_.claim(false)) {
    if (!start(*test)) {
      refused_ = test;
      return;
    }
  }
}

bool DirectTests::start(const SelectedTest& test) {
  // A thread that was just joined can still count against the process
  // limit for a moment, until the system has let go of it: hence the short
  // waits once no other test is left to end.
  constexpr int kPatientRetries = 5;
  auto pause = std::chrono::milliseconds(1);
  for (int retries_alone = 0;;) {
    auto started =
        executor_.start_telling_end(*test.test, [this, &test] { scheduler_.tell_ended(test); });
    if (auto* running = std::get_if<std::unique_ptr<RunningTest>>(&started)) {
      running_.emplace_back(&test, std::move(*running));
      return true;
    }
    if (!running_.empty()) return false;
    if (retries_alone++ == kPatientRetries) {
      scheduler_.finish(test, Verdicts::not_started(
                                  *test.test, std::move(std::get<StartFailure>(started).reason)));
      return true;
    }
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
}

void DirectTests::ended(const SelectedTest& test) {
  // Matched by address, so `test` must be the very object that was started and not yet ended.
  const auto found = std::find_if(running_.begin(), running_.end(),
                                  [&](const auto& entry) { return entry.first == &test; });
  TestEnd end = found->second->wait();
  running_.erase(found);
  scheduler_.finish(test, verdicts_.decide(std::move(end)));
}

}  // namespace harness::internal
