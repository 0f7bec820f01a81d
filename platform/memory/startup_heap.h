// Room on the main heap for what a program allocates while it starts, asked of the kernel in
// large pages where it gives them on request. A window's first frame allocates megabytes
// (its picture of the window, its widgets, its fonts), and the kernel otherwise fills each
// 4 KiB page on first touch, one fault at a time; on a virtual machine those faults are a
// good part of the time to the first frame.
//
//   platform::memory::StartupHeap heap(24u << 20);  // first thing in the program's start
//   ... build and show the window ...
//   heap.End();                                     // once the first frame is painted
//
// At most 30 MiB: the allocator keeps no larger block on the heap (a larger request makes no
// room). The room is only address space until touched. With a room, every thread of the
// program allocates from the main heap for good (one arena): the allocator would otherwise
// give each new thread a heap of its own, filled in small pages, while small blocks stay in
// each thread's own cache either way. End() (or the destructor) sets the
// thresholds the allocator's own adaptive ones reach in a program that has freed a window's
// picture (blocks up to 4 MiB from the heap, at most 8 MiB kept free at its top), so the
// room not in use returns to the system at the next release at the top of the heap.
#pragma once

#include <cstddef>

namespace platform::memory {

class StartupHeap {
 public:
  explicit StartupHeap(std::size_t bytes);
  ~StartupHeap() { End(); }
  StartupHeap(const StartupHeap&) = delete;
  StartupHeap& operator=(const StartupHeap&) = delete;

  // The room was made on the heap (false where the allocator could not grow it there).
  bool Reserved() const { return reserved_; }
  // The kernel was asked for large pages over it (false where it has none at all).
  bool LargePages() const { return largePages_; }

  // The start is over: the thresholds for the rest of the program. Once; later calls do
  // nothing.
  void End();

 private:
  void* head_ = nullptr;  // the room below its first large page, held until End()
  bool reserved_ = false;
  bool largePages_ = false;
  bool ended_ = false;
};

}  // namespace platform::memory
