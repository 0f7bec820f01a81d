#include "platform/memory/startup_heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

using platform::memory::StartupHeap;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

struct Freed {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<void, Freed>;

char* HeapEnd() { return static_cast<char*>(sbrk(0)); }

TEST(StartupHeap, RoomStaysOnTheHeapUntilItEnds) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no heap of its own";
  char* const before = HeapEnd();
  StartupHeap heap(16u << 20);
  ASSERT_TRUE(heap.Reserved());
  // Freed at once, yet kept: the heap's end moved by the whole room.
  char* const reserved = HeapEnd();
  EXPECT_GE(reserved - before, std::ptrdiff_t{16} << 20);
  // The size of a window's picture comes from the room, and the heap does not grow for it.
  Block picture(std::malloc(4u << 20));
  ASSERT_TRUE(picture);
  EXPECT_LT(static_cast<char*>(picture.get()), reserved);
  EXPECT_EQ(HeapEnd(), reserved);
  // Ended, the room not in use goes back at the next release.
  heap.End();
  heap.End();  // once only
  picture.reset();
  EXPECT_LT(HeapEnd(), reserved - (std::ptrdiff_t{8} << 20));
  // From then on a picture of a window still comes from the heap (freed, its pages are used
  // again); only a larger block is mapped apart.
  Block window(std::malloc(3u << 20));
  ASSERT_TRUE(window);
  EXPECT_LT(static_cast<char*>(window.get()), HeapEnd());
  Block large(std::malloc(6u << 20));
  ASSERT_TRUE(large);
  EXPECT_GT(static_cast<char*>(large.get()), HeapEnd());
}

TEST(StartupHeap, NoRoomOrTooMuchChangesNothing) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no heap of its own";
  // Nothing asked, or more than the allocator lets one heap block be.
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1} << 30}) {
    char* const before = HeapEnd();
    StartupHeap heap(bytes);
    EXPECT_FALSE(heap.Reserved()) << bytes;
    EXPECT_FALSE(heap.LargePages()) << bytes;
    EXPECT_LT(HeapEnd() - before, std::ptrdiff_t{1} << 20) << bytes;
  }
}

}  // namespace
