// Single steps on the file system: remove, rename (with or without replacing), create a
// folder, make a unique temporary file, ask whether a program may be run. Each says only
// whether it worked, for callers that report a step of their own or go on regardless.
//
//   if (!platform::files::rename_file(from, to)) report("cannot rename");
//   platform::files::remove_file(old_log);  // a file that is not there is removed already
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::files {

// What a file is and when it last changed: device, inode, size and modification time (ns
// since the epoch, read as stored, without any time-zone conversion). Two equal stamps of
// one path mean nothing was written or replaced in between, save within the file system's
// clock tick.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file or folder at `path` (links followed); nullopt when there is none.
std::optional<FileStamp> file_stamp(const std::string& path);

// True when `path` is gone: removed now, or not there in the first place.
bool remove_file(const std::string& path);

// Renames `from` to `to`, replacing a file already called `to`.
bool rename_file(const std::string& from, const std::string& to);

// Renames `from` to `to` in one step that fails when something is called `to` already.
// Some file systems cannot refuse to replace: the caller then decides what counts as taken
// and renames with rename_file().
enum class NoReplaceRename { renamed, failed, unsupported };
NoReplaceRename rename_no_replace(const std::string& from, const std::string& to);

// Creates the folder (mode 0777 less the umask); false when it exists or cannot be made.
bool create_folder(const std::string& path);

// True when the calling user may run the file at `path`.
bool is_executable(const std::string& path);

// Creates a new empty file with a unique name that starts with `prefix` in `folder`, only
// the user may read or write; its path, or "" when none could be created.
std::string create_temp_file(const std::string& folder, const std::string& prefix);

}  // namespace platform::files
