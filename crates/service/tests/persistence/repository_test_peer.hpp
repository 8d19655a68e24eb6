// RepositoryTestPeer: puts a repository into states that no sequence of
// writes reaches, for tests of the paths such states lead to. It is a friend
// of Repository declared there and defined only here, so the repository's
// public interface stays as it is.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/repository.hpp"

namespace service::db {

class RepositoryTestPeer {
 public:
  // REQUIRES: an item is stored under `item_id`.
  static void set_item_version(Repository& repo, std::string_view item_id, std::int64_t version) {
    repo.items.find(item_id)->second.version = version;
  }
};

}  // namespace service::db
