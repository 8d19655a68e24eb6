// SipHash-c-d: a keyed pseudo-random function of a text, with a 128-bit key
// and a 64-bit result; c rounds per 8-byte word of the text, d to finish.
//
// Defined here, inline, because the repository's maps hash on every lookup:
// out of line, the call cost about as much as an unkeyed hash of a 36-byte
// identifier does.
//
// Threading: pure functions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace service::db {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;

  friend bool operator==(const HashKey&, const HashKey&) = default;
};

namespace sip_detail {

struct State {
  std::uint64_t v0, v1, v2, v3;

  explicit State(HashKey key) noexcept
      : v0(key.k0 ^ 0x736f6d6570736575), v1(key.k1 ^ 0x646f72616e646f6d),
        v2(key.k0 ^ 0x6c7967656e657261), v3(key.k1 ^ 0x7465646279746573) {}

  void round() noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  template <int Rounds>
  void absorb(std::uint64_t word) noexcept {
    v3 ^= word;
    for (int i = 0; i < Rounds; ++i) round();
    v0 ^= word;
  }
};

// Eight bytes as a little-endian word, whatever the host's byte order, in one
// load: a byte-by-byte loop is not merged into one at -O2, and cost more than
// the rounds did for identifier-sized texts. The swap is the compiler's
// builtin, as std::byteswap is C++23 and this header is read as C++20 too.
inline std::uint64_t load_word(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The last `size % 8` bytes of `data` as the low bytes of a little-endian
// word. Texts of 8 bytes or more take them from the one load that ends at the
// text's end; shorter ones are read byte by byte.
inline std::uint64_t load_tail(std::string_view data) noexcept {
  const std::size_t count = data.size() % 8;
  if (count == 0) return 0;
  if (data.size() >= 8) return load_word(data.data() + data.size() - 8) >> (64 - 8 * count);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
  }
  return word;
}

}  // namespace sip_detail

// SipHash-c-d of `data` under `key`, the key's 16 bytes being `k0` then `k1`
// in little-endian order.
template <int CompressionRounds, int FinalizationRounds>
std::uint64_t sip_hash(HashKey key, std::string_view data) noexcept {
  sip_detail::State state(key);
  const std::size_t whole = data.size() - data.size() % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    state.absorb<CompressionRounds>(sip_detail::load_word(data.data() + offset));
  }
  const std::uint64_t length_byte = std::uint64_t{data.size() & 0xff} << 56;
  state.absorb<CompressionRounds>(length_byte | sip_detail::load_tail(data));
  state.v2 ^= 0xff;
  for (int i = 0; i < FinalizationRounds; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

inline std::uint64_t sip_hash_2_4(HashKey key, std::string_view data) noexcept {
  return sip_hash<2, 4>(key, data);
}

inline std::uint64_t sip_hash_1_3(HashKey key, std::string_view data) noexcept {
  return sip_hash<1, 3>(key, data);
}

}  // namespace service::db
