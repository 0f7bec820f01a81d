// LogFile: a text file written piece by piece with one system call each and no buffer, so
// that it holds everything up to the last piece even when the process dies. Not locked:
// the caller keeps pieces of several threads apart.
//
//   platform::files::LogFile log;
//   if (log.create("/opt/mixora/Mixoradebug.txt")) log.write("Program started\r\n");
#pragma once

#include <string>
#include <string_view>

#include "platform/fd/unique_fd.h"

namespace platform::files {

class LogFile {
 public:
  // Closes the file held, then creates `path` empty (mode 0644 less the umask) or empties
  // the file there. False leaves the log closed.
  bool create(const std::string& path);
  void close() { fd_.reset(); }
  bool is_open() const { return fd_.valid(); }

  // One write of the bytes at the end of what was written; nothing when closed. A failed
  // or short write is not reported: a log must never stop the program.
  void write(std::string_view bytes);

 private:
  UniqueFd fd_;
};

}  // namespace platform::files
