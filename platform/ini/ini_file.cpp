/*
 * Joins IniDocument to a file path: load reads the resolved path whole and parses it, and save
 * serializes and replaces the file. Each one-shot function builds an IniFile, then loads, edits
 * and saves in that order.
 */
#include "platform/ini/ini_file.h"

#include "platform/files/whole_file.h"
#include "platform/paths/paths.h"

namespace platform::ini {

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

Status IniFile::load() {
  // The document and exists_ are reset first, so a failed load leaves an empty document rather
  // than the one before.
  document_ = IniDocument();
  exists_ = false;
  const auto in = files::read_contents(paths::resolve(path_), kMaxIniFileSize);
  // A missing file gives an empty error, so load reports success with exists() false.
  if (!in.ok()) return {in.missing() ? std::string() : in.error};
  document_ = IniDocument::parse(in.bytes);
  exists_ = true;
  return {};
}

Status IniFile::save() const { return save(files::PrepareTemporary()); }

Status IniFile::save(const files::PrepareTemporary& prepare) const {
  return {files::replace_contents(paths::resolve(path_), document_.serialize(), files::ReplaceOptions{.prepare = prepare})
              .error};
}

std::string read_string(std::string_view path, std::string_view section, std::string_view key,
                        std::string_view default_value) {
  IniFile ini{std::string(path)};
  if (!ini.load().ok()) return std::string(default_value);
  return ini.document().get(section, key, default_value);
}

Status write_string(std::string_view path, std::string_view section, std::string_view key,
                    std::string_view value) {
  IniFile ini{std::string(path)};
  // A missing file loads as an empty document, so the set and save below create it.
  if (auto st = ini.load(); !st.ok()) return st;
  if (auto st = ini.document().set(section, key, value); !st.ok()) {
    st.error = "cannot write to ini file \"" + ini.path() + "\": " + st.error;
    return st;
  }
  return ini.save();
}

Status delete_key(std::string_view path, std::string_view section, std::string_view key) {
  IniFile ini{std::string(path)};
  if (auto st = ini.load(); !st.ok()) return st;
  // Nothing removed means nothing written, so a delete never creates a missing file.
  if (!ini.document().remove_key(section, key)) return {};
  return ini.save();
}

Status delete_section(std::string_view path, std::string_view section) {
  IniFile ini{std::string(path)};
  if (auto st = ini.load(); !st.ok()) return st;
  if (!ini.document().remove_section(section)) return {};
  return ini.save();
}

}  // namespace platform::ini
