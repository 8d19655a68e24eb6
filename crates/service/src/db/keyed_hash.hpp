// A keyed string hash for the repository's maps.
//
// Each repository hashes its keys under a key of its own, so nobody who
// chooses identifiers can make them collide without knowing the key. The
// buckets records fall in differ between repositories too, which does not
// make the maps' enumeration order differ: with few records it mostly
// repeats (see repository.hpp).
//
// The maps hash with SipHash-1-3 under a 128-bit key: the reduced rounds
// keep lookups of identifier-sized texts near the cost of an unkeyed hash,
// and no attack is known that lets someone who only chooses keys and sees
// the store's timing find collisions in it. SipHash-2-4, with the full
// margin of a message authentication code, derives the keys themselves.
//
// Keys come from `fresh_hash_key()`, which draws operating-system randomness
// once per process and derives each further key from it by hashing a counter,
// so making a key costs two short hashes rather than a system call.
//
// Threading: every function here is safe to call from any thread; a KeyedHash
// is immutable after construction.
#pragma once

#include <cstddef>
#include <string_view>

#include "service/db/sip_hash.hpp"

namespace service::db {

// A key unlike any other this process has handed out or will hand out, and
// unpredictable from outside the process. Thread-safe.
HashKey fresh_hash_key();

// Hashes texts under one key. Transparent, so maps keyed by std::string can
// be searched with a std::string_view without building a string.
class KeyedHash {
 public:
  using is_transparent = void;

  explicit KeyedHash(HashKey key) noexcept : key_(key) {}

  // Deliberately not noexcept: the standard library then keeps each node's
  // hash beside it, so rehashing and failed comparisons do not re-hash keys.
  std::size_t operator()(std::string_view text) const { return sip_hash_1_3(key_, text); }

 private:
  // Lets tests see which key a repository drew. Defined only in test sources.
  friend class RepositoryTestPeer;

  HashKey key_;
};

}  // namespace service::db
