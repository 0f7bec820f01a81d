#include "platform/memory/startup_heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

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

TEST(StartupHeap, AllocationsBeginAtTheRoomsFirstLargePage) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no heap of its own";
  // Made twice, at two different heap ends: wherever the room begins, what the start
  // allocates next lies past its first 2 MiB boundary, not in the small pages below it.
  for (int round = 0; round < 2; ++round) {
    Block shift(std::malloc(std::size_t{700} << 10 << round));
    StartupHeap heap(8u << 20);
    ASSERT_TRUE(heap.Reserved());
    if (!heap.LargePages()) GTEST_SKIP() << "this kernel gives no large pages";
    // Larger than any block the program freed before, so it comes from the room.
    Block first(std::malloc(64u << 10));
    ASSERT_TRUE(first);
    const auto at = reinterpret_cast<std::uintptr_t>(first.get());
    EXPECT_LT(at % (std::uintptr_t{2} << 20), 4096u) << round;
    first.reset();
    heap.End();
  }
}

TEST(StartupHeap, OtherThreadsAllocateFromTheRoomToo) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no heap of its own";
  StartupHeap heap(8u << 20);
  ASSERT_TRUE(heap.Reserved());
  char* const end = HeapEnd();
  void* theirs = nullptr;
  std::thread([&] { theirs = std::malloc(64u << 10); }).join();
  const Block block(theirs);
  ASSERT_TRUE(block);
  // On the main heap, below its end, not in a heap of the thread's own elsewhere.
  EXPECT_LT(static_cast<char*>(theirs), end);
  EXPECT_GT(static_cast<char*>(theirs), end - (std::ptrdiff_t{40} << 20));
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
