// The consumer's own records, in a folder named as the store's: including
// the store's headers must not find this one, nor this include find theirs.
#pragma once

#include <string>

namespace consumer {

struct Shelf {
  std::string label;
};

}  // namespace consumer
