#include "platform/memory/startup_heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform::memory {
namespace {

// The most the allocator lets a heap block be (see mallopt(3)), and the thresholds after the
// start: where its own adaptive thresholds stand once a program has freed a window-sized
// picture (set once, they no longer adapt). A block up to 4 MiB comes from the heap; free
// room beyond 8 MiB at the heap's top goes back to the system.
constexpr std::size_t kMostThreshold = std::size_t{32} << 20;
constexpr int kMmapThresholdAfter = 4 << 20;
constexpr int kTrimThresholdAfter = 8 << 20;
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kSmallPage = 4096;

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
  if (mallopt(M_MMAP_THRESHOLD, limit) != 1 || mallopt(M_TRIM_THRESHOLD, limit) != 1 ||
      mallopt(M_ARENA_MAX, 1) != 1) {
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
  // Large pages lie only from the first 2 MiB boundary on; the allocations that follow are
  // made from the room's low end up, so its head (up to 2 MiB, in small pages) is held until
  // the end and they begin at the boundary.
  if (largePages_ && from - start >= kSmallPage) head_ = std::malloc(from - start);
}

void StartupHeap::End() {
  if (ended_) return;
  ended_ = true;
  std::free(head_);
  head_ = nullptr;
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdAfter);
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdAfter);
}

}  // namespace platform::memory
