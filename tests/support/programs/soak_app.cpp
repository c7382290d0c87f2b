// The program, with its own entry routine, and every allocation counted: the number of blocks
// alive now is kept in the file named by ARRAYS_LIVE_ALLOCATIONS (8 bytes, shared), for a test
// to read from outside.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>


namespace {

std::atomic<long> local_count{0};
std::atomic<long>* live = &local_count;

// Maps the counter file before main, so that every allocation of the run is counted in it.
struct SharedCounter {
  SharedCounter() {
    const char* path = std::getenv("ARRAYS_LIVE_ALLOCATIONS");
    if (path == nullptr) return;
    const int file = open(path, O_RDWR | O_CREAT, 0600);
    if (file < 0 || ftruncate(file, sizeof(long)) != 0) std::abort();
    void* shared = mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (shared == MAP_FAILED) std::abort();
    auto* counter = static_cast<std::atomic<long>*>(shared);
    counter->store(local_count.load());
    live = counter;
  }
} shared_counter;

void* Take(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live->fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Give(void* block) {
  if (block == nullptr) return;
  live->fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Take(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
