// RepositoryTestPeer: puts a repository into states that no sequence of
// writes reaches, for tests of the paths such states lead to, and shows the
// hash key it drew. It is a friend of Repository and KeyedHash declared there
// and defined only here, so their public interfaces stay as they are.
#pragma once

#include <cstdint>
#include <string_view>

#include "service/db/repository.hpp"

namespace service::db {

class RepositoryTestPeer {
 public:
  // REQUIRES: an item is stored under `item_id`.
  static void set_item_version(Repository& repo, std::string_view item_id, std::int64_t version) {
    repo.items.find(item_id)->second.version = version;
  }

  // The key the repository's maps hash under (all four share it).
  static HashKey hash_key(const Repository& repo) { return repo.items.hash_function().key_; }
};

}  // namespace service::db
