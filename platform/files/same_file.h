#pragma once
// Whether two stat results describe one file (same device and inode).
#include <sys/stat.h>

namespace platform::files::detail {

inline bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace platform::files::detail
