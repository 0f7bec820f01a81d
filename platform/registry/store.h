// The file behind one registry store: a tree of keys with string and 32-bit values, read
// whole, changed under an exclusive lock and replaced by rename, so a reader never sees half a
// change and two writers never lose each other's.
//
//   auto data = platform::registry::StoreFile(StorePath(Store::Machine)).Read();
//   StoreFile(path).Modify([](StoreData& d) { d.Key("HKEY_LOCAL_MACHINE\\SOFTWARE", true); return true; });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// Any failure of the registry: a missing value, a damaged store, a file that cannot be written.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Store { Machine, User };

// Where a store lives. Machine: /var/lib/ostrel/registry/machine.reg; user:
// $XDG_CONFIG_HOME (or ~/.config)/ostrel/registry/user.reg. When OSTREL_REGISTRY_DIR is set,
// both lie in that folder (machine.reg, user.reg): tests and staged installs use it.
std::filesystem::path StorePath(Store store);

struct RegValue {
  enum class Kind : std::uint8_t { String, Integer };
  std::string name;  // as written; empty for the key's default value
  Kind kind = Kind::String;
  std::string text;
  std::int32_t number = 0;
};

struct RegKey {
  std::string path;  // full path as first written, segments joined by '\'
  std::vector<RegValue> values;

  RegValue* Find(std::string_view name);
  const RegValue* Find(std::string_view name) const;
};

// ASCII case folding used for every key and value name.
std::string FoldCase(std::string_view s);
// "A\\B\\" -> "A\\B"; throws on an empty segment or a control character.
std::string NormalizePath(std::string_view path);

class StoreData {
 public:
  // The key at the full path; nullptr when it is missing and create is false. Creating a key
  // creates its parents.
  RegKey* Key(std::string_view path, bool create);
  const RegKey* Key(std::string_view path) const;
  bool DeleteKey(std::string_view path);  // removes the subtree; false when it was missing
  std::vector<std::string> SubkeyNames(std::string_view path) const;  // direct children, as written

  std::string Serialize() const;
  // Throws ERegistryException naming the source, the line and what was wrong.
  static StoreData Parse(std::span<const char> bytes, const std::string& source);

 private:
  std::map<std::string, RegKey> keys_;  // by folded path
};

class StoreFile {
 public:
  explicit StoreFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The whole store; empty when the file does not exist yet.
  StoreData Read() const;
  // Reads the store under the writers' lock, lets change edit it, and when change returns true
  // writes it to a temporary file and renames that over the store. A damaged store throws
  // before anything is written.
  void Modify(const std::function<bool(StoreData&)>& change) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::registry
