#include "platform/memory/startup_heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform::memory {
namespace {

// The allocator's defaults for the two thresholds changed here, and the most it lets the
// first be (see mallopt(3)).
constexpr int kDefaultThreshold = 128 * 1024;
constexpr std::size_t kMostThreshold = std::size_t{32} << 20;
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

}  // namespace

StartupHeap::StartupHeap(std::size_t bytes) {
  if (bytes == 0 || bytes + kLargePage > kMostThreshold) {
    ended_ = true;
    return;
  }
  // A block this large would otherwise get a mapping of its own, returned to the system when
  // freed; on the heap, and with no trimming of the heap's top, its pages stay for the
  // allocations that follow.
  const int limit = static_cast<int>(kMostThreshold);
  if (mallopt(M_MMAP_THRESHOLD, limit) != 1 || mallopt(M_TRIM_THRESHOLD, limit) != 1) {
    End();
    return;
  }
  void* block = std::malloc(bytes);
  if (!block) {
    End();
    return;
  }
  reserved_ = true;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = (start + bytes) & ~(kLargePage - 1);
  if (to > from) largePages_ = madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
  std::free(block);
}

void StartupHeap::End() {
  if (ended_) return;
  ended_ = true;
  mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
  mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
}

}  // namespace platform::memory
