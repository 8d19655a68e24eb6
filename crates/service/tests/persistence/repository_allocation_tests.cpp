// What the store allocates, counted by replacing the global allocation
// functions of this executable: each call is counted on the thread that made
// it, so the harness's own threads do not disturb a test's count.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "record_builders.hpp"
#include "service/db/repository.hpp"
#include "service/harness/checks.hpp"
#include "service/harness/test_case.hpp"
#include "service/harness/test_main.hpp"

namespace {

thread_local std::size_t allocations_on_this_thread = 0;

void* counted_allocation(std::size_t size, std::size_t alignment) {
  ++allocations_on_this_thread;
  const std::size_t bytes = size == 0 ? 1 : size;
  void* memory =
      alignment <= alignof(std::max_align_t)
          ? std::malloc(bytes)
          : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

// The other forms (arrays, nothrow) call these.
void* operator new(std::size_t size) { return counted_allocation(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

// A repository made for a test that may write nothing costs no allocation:
// its maps take memory on their first write. The write shows that the count
// sees the store's allocations.
SERVICE_TEST(a_new_repository_allocates_nothing_until_its_first_write) {
  service::db::Item item = persistence_tests::make_item("i", "p");  // short texts: no allocation
  const std::size_t at_start = allocations_on_this_thread;
  service::db::Repository repo;
  const std::size_t created = allocations_on_this_thread - at_start;
  (void)repo.upsert_item(std::move(item), 0);
  const std::size_t written = allocations_on_this_thread - at_start;
  CHECK_EQ(created, std::size_t{0});
  CHECK(written > created);
}

constexpr harness::TestDescriptor TEST_REGISTRY[] = {
    SERVICE_TEST_ENTRY(a_new_repository_allocates_nothing_until_its_first_write,
                       harness::TestKind::unit),
};
static_assert(harness::in_name_order<TEST_REGISTRY>);

int main(int argc, char** argv) { return harness::test_main(argc, argv, TEST_REGISTRY); }
