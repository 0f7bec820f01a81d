// A file's whole contents: read at once with a size limit, and replaced at once. The new
// bytes go to a temporary file beside the file, which is flushed to disk and renamed over it,
// so a reader sees the old contents or the new ones and a crash or a full disk never leaves a
// torn or empty file.
//
//   auto in = platform::files::read_contents(path, 1 << 20);  // in.ok(), in.bytes, in.missing()
//   auto r = platform::files::replace_contents(path, bytes);
//   if (!r.ok()) report(r.error);  // cannot write "/data/w.rps": writing failed: No space left on device
//
// Folders that other users may write to (a shared data folder) are safe to write in: a link
// planted there is never followed, the temporary file is never opened through one, and what
// a caller grants the file it grants through the open temporary file, before the rename.
#pragma once

#include <cstddef>
#include <functional>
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
// exclusively and never through a link), gives it the old file's mode, owner and access
// list, flushes it, renames it over `path` and flushes the folder. A symbolic link at `path`
// is followed (the file it points to is replaced and the link stays) only when the writing
// user or root owns it and no other user may write to the folder that holds it; any other
// link is refused with an error that names it, since another user could have planted it.
// A file that does not exist yet is created with `new_file_mode`: less the umask, or exactly
// that mode with `NewFileMode::Exact` (for files every user must read whatever the writer's
// umask). On any failure the temporary file is removed and the old file is untouched. A
// missing folder is an error; callers create folders. `path` is a native path (see
// platform/paths for the instrument's spellings).
//
// The writer holds a lock on its temporary file until the rename; a save first removes the
// temporary files of the same target whose lock it can take (left by a writer that died),
// never one that another writer still holds.
enum class NewFileMode { LessUmask, Exact };

// Work on the open temporary file (`fd`, borrowed), done once it holds the new bytes and
// the old file's attributes, before it is flushed and renamed: what it changes lands on the
// file that was written and on nothing else. It returns "" to go on, or the reason the save
// stops (the temporary file is then removed and the old file stays).
using PrepareTemporary = std::function<std::string(int fd)>;

struct ReplaceOptions {
  unsigned new_file_mode = 0666;
  NewFileMode rule = NewFileMode::LessUmask;
  PrepareTemporary prepare;
};

Result replace_contents(const std::string& path, std::span<const std::byte> bytes, const ReplaceOptions& options);
Result replace_contents(const std::string& path, std::string_view bytes, const ReplaceOptions& options);
Result replace_contents(const std::string& path, std::span<const std::byte> bytes,
                        unsigned new_file_mode = 0666, NewFileMode rule = NewFileMode::LessUmask);
Result replace_contents(const std::string& path, std::string_view bytes,
                        unsigned new_file_mode = 0666, NewFileMode rule = NewFileMode::LessUmask);

}  // namespace platform::files
