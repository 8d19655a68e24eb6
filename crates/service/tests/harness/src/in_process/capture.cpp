#include "in_process/capture.hpp"

#include <atomic>
#include <iostream>
#include <streambuf>

namespace harness::internal {
namespace {

thread_local std::string* current_buffer = nullptr;

// A stream buffer with no put area of its own, so that every write reaches
// xsputn/overflow: the only state it keeps is fixed before test threads start,
// which makes it safe to share between threads.
class RoutingBuffer final : public std::streambuf {
 public:
  explicit RoutingBuffer(std::streambuf* original) : original_(original) {}
  [[nodiscard]] std::streambuf* original() const { return original_; }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (std::string* buffer = current_buffer) {
      buffer->append(text, static_cast<std::size_t>(count));
      return count;
    }
    return original_->sputn(text, count);
  }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (std::string* buffer = current_buffer) {
      buffer->push_back(traits_type::to_char_type(c));
      return c;
    }
    return original_->sputc(traits_type::to_char_type(c));
  }

  int sync() override { return current_buffer != nullptr ? 0 : original_->pubsync(); }

 private:
  std::streambuf* original_;
};

}  // namespace

struct CaptureRouter::Routes {
  RoutingBuffer out{std::cout.rdbuf()};
  RoutingBuffer err{std::cerr.rdbuf()};
  RoutingBuffer log{std::clog.rdbuf()};
};

namespace {
// Whether a router is installed. A run started from inside a test (the
// harness's own tests do that) finds the streams routed already, and since
// routing is by thread it can share the router of the run around it.
std::atomic<bool> router_installed{false};
}  // namespace

CaptureRouter::CaptureRouter() {
  if (router_installed.exchange(true)) return;
  routes_ = std::make_unique<Routes>();
  std::cout.flush();
  std::cout.rdbuf(&routes_->out);
  std::cerr.rdbuf(&routes_->err);
  std::clog.rdbuf(&routes_->log);
}

CaptureRouter::~CaptureRouter() {
  if (!routes_) return;
  std::cout.rdbuf(routes_->out.original());
  std::cerr.rdbuf(routes_->err.original());
  std::clog.rdbuf(routes_->log.original());
  router_installed.store(false);
}

struct StreamStateRestorer::Saved {
  std::ios out{nullptr};
  std::ios err{nullptr};
  std::ios log{nullptr};
};

StreamStateRestorer::StreamStateRestorer() : saved_(std::make_unique<Saved>()) {
  saved_->out.copyfmt(std::cout);
  saved_->err.copyfmt(std::cerr);
  saved_->log.copyfmt(std::clog);
}

StreamStateRestorer::~StreamStateRestorer() {
  const auto restore = [](std::ostream& stream, const std::ios& saved) {
    stream.clear();
    stream.copyfmt(saved);
  };
  restore(std::cout, saved_->out);
  restore(std::cerr, saved_->err);
  restore(std::clog, saved_->log);
}

ScopedCapture::ScopedCapture(std::string& buffer) : previous_(current_buffer) {
  current_buffer = &buffer;
}

ScopedCapture::~ScopedCapture() { current_buffer = previous_; }

}  // namespace harness::internal
