// The registry: keys under three roots with default, string and 32-bit values, names found
// whatever their case. HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT live in the machine store
// (written by installation, read by everyone), HKEY_CURRENT_USER in the user's own store.
//
//   platform::registry::Registry reg(RootKey::LocalMachine);
//   if (reg.OpenKey("\\SOFTWARE\\Ostrel\\COM Samplers\\Ostrel64", true)) reg.WriteString("CLSID", id);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/store.h"

namespace platform::registry {

enum class RootKey { ClassesRoot, LocalMachine, CurrentUser };

// Where HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE live. Auto (the default): a key the user's
// store holds is read and written there (a user's own registration), any other in the machine
// store. User: the user's store only (registration by a user who is not root). Machine: the
// machine store only. Process-wide; the registration tool sets it.
enum class MachineScope { Auto, Machine, User };
void SetMachineScope(MachineScope scope);
MachineScope GetMachineScope();

const char* RootKeyName(RootKey root);  // "HKEY_CLASSES_ROOT", ...

class Registry {
 public:
  explicit Registry(RootKey root = RootKey::CurrentUser) : root_(root) {}

  RootKey rootKey() const { return root_; }
  void SetRootKey(RootKey root);  // closes the current key

  // A path that begins with '\' is taken from the root, any other from the current key (or
  // the root when none is open). False when the key is missing and create is false.
  bool OpenKey(std::string_view path, bool create);
  bool OpenKeyReadOnly(std::string_view path);
  void CloseKey();
  bool HasCurrentKey() const { return current_.has_value(); }
  std::string CurrentPath() const;  // from the root, without a leading '\'; "" when none is open

  bool KeyExists(std::string_view path) const;
  bool DeleteKey(std::string_view path);  // with every subkey; false when missing
  std::vector<std::string> GetKeyNames() const;  // subkeys of the current key
  std::vector<std::string> GetValueNames() const;

  // Values of the current key; the empty name is the key's default value. Reads throw
  // ERegistryException when the key or the value is missing or of the other kind.
  bool ValueExists(std::string_view name) const;
  std::string ReadString(std::string_view name) const;
  std::int32_t ReadInteger(std::string_view name) const;
  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  bool DeleteValue(std::string_view name);

 private:
  std::string FullPath(std::string_view path) const;  // root name + '\' + key path
  std::string CurrentFull() const;
  StoreFile File() const;  // the store that holds the current key
  StoreFile FileFor(const std::string& full) const;
  const RegValue& Lookup(std::string_view name, StoreData& holder) const;
  void RequireWritable() const;
  void WriteValue(RegValue value);

  RootKey root_;
  std::optional<std::string> current_;  // path from the root
  bool readOnly_ = false;
};

}  // namespace platform::registry
