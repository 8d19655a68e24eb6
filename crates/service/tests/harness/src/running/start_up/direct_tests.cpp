/*
 * start_claimable() fills running_ until nothing can be claimed or a thread is refused; ended()
 * takes one entry out and reports its verdict. A refused test stays claimed in refused_, so only a
 * further start_claimable() tries it again.
 */
#include "running/start_up/direct_tests.hpp"

#include <algorithm>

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
  for (;;) {
    auto started =
        executor_.start_telling_end(*test.test, [this, &test] { scheduler_.tell_ended(test); });
    if (started) {
      patience_.started();
      running_.emplace_back(&test, std::move(started).value());
      return true;
    }
    // A running test may free a thread when it ends, so the caller keeps this one instead of
    // pausing.
    if (!running_.empty()) return false;
    if (patience_.pause()) continue;
    scheduler_.finish(
        test, Verdicts::not_started(*test.test, patience_.gave_up(started.error().message)));
    // True although nothing started: the test already has its verdict and must not be retried.
    return true;
  }
}

void DirectTests::ended(const SelectedTest& test) {
  const auto found = std::find_if(running_.begin(), running_.end(),
                                  [&](const auto& entry) { return entry.first == &test; });
  TestEnd end = found->second->wait();
  running_.erase(found);
  scheduler_.finish(test, verdicts_.decide(std::move(end)));
}

}  // namespace harness::internal
