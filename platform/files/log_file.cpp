/*
 * Keeps one descriptor in UniqueFd: create reopens it with O_TRUNC, and each write is a single
 * unbuffered write(2) at the current offset.
 */
#include "platform/files/log_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::files {

bool LogFile::create(const std::string& path) {
  fd_.reset();
  fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return fd_.valid();
}

void LogFile::write(std::string_view bytes) {
  if (!fd_.valid()) return;
  [[maybe_unused]] const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
}

}  // namespace platform::files
