// The code of libraries the process has loaded, mapped into its page tables ahead of use. A
// program runs its libraries' code page by page, and the kernel maps each 64 KiB the first
// time it runs, one page fault each; on a virtual machine those faults are a good part of a
// window's first second. Asked per library, the kernel maps all of it at a fraction of that
// cost (a loaded library's pages are in the page cache already). Meant for a thread of its
// own while the program starts:
//
//   std::jthread ahead([] { platform::memory::MapCodeAhead(kLibraries); });
//
// A name matches the start of a mapped file's name ("libQt6Gui" matches "libQt6Gui.so.6");
// libraries are mapped in the order named, then the program's own code. Nothing changes but
// the page tables: the code stays shared with every other process that maps it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform::memory {

// Returns the bytes of code mapped: 0 where nothing matched or the kernel cannot (before
// Linux 5.14).
std::size_t MapCodeAhead(std::span<const std::string_view> libraries);

}  // namespace platform::memory
