#include "db/keyed_hash.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <random>

namespace service::db {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() noexcept {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t word) noexcept {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  }
};

// Reads `count` (at most 8) bytes as a little-endian word, whatever the
// host's byte order; compilers turn the full-word case into one load.
std::uint64_t load_little_endian(const char* bytes, std::size_t count) noexcept {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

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

std::uint64_t sip_hash_2_4(HashKey key, std::string_view data) noexcept {
  SipState state{key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d,
                 key.k0 ^ 0x6c7967656e657261, key.k1 ^ 0x7465646279746573};
  const std::size_t whole = data.size() - data.size() % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    state.absorb(load_little_endian(data.data() + offset, 8));
  }
  const std::uint64_t length_byte = std::uint64_t{data.size() & 0xff} << 56;
  state.absorb(length_byte | load_little_endian(data.data() + whole, data.size() - whole));
  state.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

HashKey fresh_hash_key() {
  static std::atomic<std::uint64_t> next_serial{0};
  const std::uint64_t serial = next_serial.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t k0 = derive_half(serial, 0);
  return HashKey{k0, derive_half(serial, 1)};
}

}  // namespace service::db
