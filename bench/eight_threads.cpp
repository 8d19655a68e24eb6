// The naive floor of a whole run of eight tests: a program that starts eight
// threads, each naming itself as a test's thread is named, and joins them,
// with nothing else to do. What a run of the eight-test executable costs over
// this is what the harness adds to a thread per test.
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

int main() {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i] {
      const std::string name = "test_" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  return 0;
}
