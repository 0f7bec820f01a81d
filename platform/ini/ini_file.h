// An ini file on disk: read whole, edited as an IniDocument, written back whole through a
// temporary file and a rename, so a crash or a full disk never leaves half a file.
//
//   platform::ini::IniFile ini(folder + "\\Ostrel64.ini");
//   if (auto st = ini.load(); st.ok()) { ini.document().set("Help", "Path", p); st = ini.save(); }
//
// The one-shot functions at the end read or write one value the way the Windows profile
// functions do: each call opens the file, and a write goes to disk at once.
#pragma once

#include "platform/files/whole_file.h"
#include "platform/ini/ini_document.h"

#include <string>
#include <string_view>

namespace platform::ini {

class IniFile {
 public:
  // Nothing is read yet. The path may use "\" and any case (see platform/paths).
  explicit IniFile(std::string path);

  // Reads the file. A missing file is no error: the document is empty and exists()
  // false. Any other failure names the file and what failed, and leaves the document
  // empty.
  Status load();

  // Writes the document: a temporary file beside the target, flushed to disk, given the
  // old file's permissions, owner and access list, then renamed over it. On failure the
  // old file is untouched and the error names the file and what failed. A missing folder
  // is an error; the caller creates folders.
  Status save() const;
  // The same, with work done on the open temporary file before the rename (see
  // platform/files/whole_file.h).
  Status save(const files::PrepareTemporary& prepare) const;

  const std::string& path() const { return path_; }
  bool exists() const { return exists_; }
  IniDocument& document() { return document_; }
  const IniDocument& document() const { return document_; }

 private:
  std::string path_;
  IniDocument document_;
  bool exists_ = false;
};

// Files larger than this are refused as not being settings files.
inline constexpr std::size_t kMaxIniFileSize = 16 * 1024 * 1024;

// The value, or `default_value` when the file, the section or the key is missing or the
// file cannot be read.
std::string read_string(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view default_value);

// Sets one value and writes the file, creating it (not its folder) when missing.
Status write_string(std::string_view path, std::string_view section, std::string_view key,
                    std::string_view value);

// Remove one key / one section and write the file; a missing file, section or key is
// no error and writes nothing.
Status delete_key(std::string_view path, std::string_view section, std::string_view key);
Status delete_section(std::string_view path, std::string_view section);

}  // namespace platform::ini
