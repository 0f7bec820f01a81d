// A file's whole contents: read at once with a size limit, and replaced at once. The new
// bytes go to a temporary file beside the file, which is flushed to disk and renamed over it,
// so a reader sees the old contents or the new ones and a crash or a full disk never leaves a
// torn or empty file.
//
//   auto in = platform::files::read_contents(path, 1 << 20);  // in.ok(), in.bytes, in.missing()
//   auto r = platform::files::replace_contents(path, bytes);
//   if (!r.ok()) report(r.error);  // cannot write "/data/w.rps": writing failed: No space left on device
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform::files {

// Outcome of a replace: an empty `error` means success. Otherwise `error` names the file,
// the step that failed and the system's reason, and `system_error` is the errno value
// (0 when no system call failed, e.g. the target is not a regular file).
struct Result {
  std::string error;
  int system_error = 0;
  bool ok() const { return error.empty(); }
};

// Outcome of a read: the bytes on success. Otherwise `error` names the file and what was
// wrong, and `system_error` is the errno value (0 when no system call failed).
struct Contents {
  std::string bytes;
  std::string error;
  int system_error = 0;
  bool ok() const { return error.empty(); }
  // The file (or its folder) does not exist: callers that start from nothing tell it so.
  bool missing() const;
};

// Reads the whole file. Fails when it cannot be opened or read, is not a regular file (a
// folder is named as one) or holds more than `max_bytes`; `bytes` is then empty.
Contents read_contents(const std::string& path, std::size_t max_bytes);

// Writes `bytes` to a new file in the target's folder (a unique hidden name, created
// exclusively), gives it the old file's mode, owner and access list, flushes it, renames
// it over `path` and flushes the folder. A symbolic link at `path` is followed: the file
// it points to is replaced and the link stays. A file that does not exist yet is created
// with `new_file_mode`: less the umask, or exactly that mode with `NewFileMode::Exact` (for
// files every user must read whatever the writer's umask). On any failure the temporary
// file is removed and the old file is untouched. A missing folder is an error; callers
// create folders. `path` is a native path (see platform/paths for the instrument's spellings).
enum class NewFileMode { LessUmask, Exact };
Result replace_contents(const std::string& path, std::span<const std::byte> bytes,
                        unsigned new_file_mode = 0666, NewFileMode rule = NewFileMode::LessUmask);
Result replace_contents(const std::string& path, std::string_view bytes,
                        unsigned new_file_mode = 0666, NewFileMode rule = NewFileMode::LessUmask);

}  // namespace platform::files
