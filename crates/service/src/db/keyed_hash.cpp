#include "service/db/keyed_hash.hpp"

#include <array>
#include <atomic>
#include <random>

namespace service::db {
namespace {

// Drawn from the operating system once per process: a random_device draw is
// far too slow to repeat for every repository.
HashKey process_secret() {
  static const HashKey secret = [] {
    std::random_device device;
    const auto draw64 = [&device] {
      return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()};
    };
    const std::uint64_t k0 = draw64();
    return HashKey{k0, draw64()};
  }();
  return secret;
}

// Half of a derived key: the secret-keyed hash of (serial, half). Distinct
// serials give unrelated keys, and without the secret none can be predicted.
std::uint64_t derive_half(std::uint64_t serial, unsigned char half) {
  std::array<char, 9> message{};
  for (std::size_t i = 0; i < 8; ++i) message[i] = static_cast<char>(serial >> (8 * i));
  message[8] = static_cast<char>(half);
  return sip_hash_2_4(process_secret(), std::string_view(message.data(), message.size()));
}

}  // namespace

HashKey fresh_hash_key() {
  static std::atomic<std::uint64_t> next_serial{0};
  const std::uint64_t serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t k0 = derive_half(serial, 0);
  return HashKey{k0, derive_half(serial, 1)};
}

}  // namespace service::db
