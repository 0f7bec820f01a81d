/*
 * Implements Registry on top of StoreFile. Each operation turns its path into a full key path (the
 * root name plus the key path, checked by NormalizePath), chooses the store file that holds it,
 * and then reads the whole store or edits it through Modify. The open key is kept in current_ as
 * the path from the root, spelled as the store holds it; readOnly_ blocks writes after
 * OpenKeyReadOnly. The machine scope is a process-wide atomic consulted on every store choice, so
 * SetMachineScope affects the later calls of every Registry. Nothing is cached: every read loads
 * the store file again.
 */
#include "platform/registry/registry.h"

#include <atomic>

namespace platform::registry {

namespace {
// Atomic, so a scope set in one thread is seen by the others without a lock; Auto until
// SetMachineScope is called.
std::atomic<MachineScope> gMachineScope{MachineScope::Auto};
}  // namespace

void SetMachineScope(MachineScope scope) { gMachineScope = scope; }
MachineScope GetMachineScope() { return gMachineScope.load(); }

const char* RootKeyName(RootKey root) {
  switch (root) {
    case RootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::CurrentUser: return "HKEY_CURRENT_USER";
  }
  // Reached only for a value outside the three enumerators, which a switch over an enum class
  // cannot rule out.
  return "";
}

// Closing first keeps current_ from naming a key that belongs to the old root.
void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

// Example: with root LocalMachine and current_ "SOFTWARE\\Ostrel", "Sub\\" becomes "Sub" after
// trimming, and the result is "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\Sub". An empty path with no
// key open yields the bare root name.
std::string Registry::FullPath(std::string_view path) const {
  std::string rel;
  if (!path.empty() && path.front() == '\\') {
    rel = std::string(path);
  } else if (current_) {
    rel = *current_ + "\\" + std::string(path);
  } else {
    rel = std::string(path);
  }
  std::string full = RootKeyName(root_);
  while (!rel.empty() && rel.front() == '\\') rel.erase(0, 1);
  while (!rel.empty() && rel.back() == '\\') rel.pop_back();
  // An empty relative part leaves the bare root name; doubled separators inside it are left for
  // NormalizePath to reject.
  if (!rel.empty()) full += "\\" + rel;
  return NormalizePath(full);
}

std::string Registry::CurrentFull() const {
  if (!current_) throw ERegistryException("no registry key is open");
  // The leading '\' makes FullPath take current_ as starting from the root instead of appending it
  // to itself.
  return FullPath("\\" + *current_);
}

// With no key open, the store is chosen for the bare root name.
StoreFile Registry::File() const { return FileFor(current_ ? CurrentFull() : FullPath("")); }

// CurrentUser always uses the user's store, whatever the scope. Under Auto a bare root name has no
// '\' and so always goes to the machine store, as does any key the user's store lacks, including
// one about to be created.
StoreFile Registry::FileFor(const std::string& full) const {
  if (root_ == RootKey::CurrentUser) return StoreFile(StorePath(Store::User));
  switch (gMachineScope.load()) {
    case MachineScope::User: return StoreFile(StorePath(Store::User));
    case MachineScope::Machine: return StoreFile(StorePath(Store::Machine));
    case MachineScope::Auto: break;
  }
  // The user's store is read first: a key of the user's own registration hides the machine's.
  StoreFile user(StorePath(Store::User));
  if (full.find('\\') != std::string::npos && user.Read().Key(full)) return user;
  return StoreFile(StorePath(Store::Machine));
}

// With create set, Modify writes only when the key was new (the lambda returns !existed), so
// opening an existing key this way leaves the store untouched. spelled comes from the store, so
// opening "\\software\\x" held as "SOFTWARE\\X" makes CurrentPath "SOFTWARE\\X".
bool Registry::OpenKey(std::string_view path, bool create) {
  const std::string full = FullPath(path);
  const StoreFile file = FileFor(full);
  bool found = false;
  std::string spelled;
  if (create) {
    file.Modify([&](StoreData& d) {
      const bool existed = d.Key(full) != nullptr;
      spelled = d.Key(full, true)->path;
      found = true;
      return !existed;
    });
  } else {
    const StoreData d = file.Read();
    if (const RegKey* k = d.Key(full)) {
      spelled = k->path;
      found = true;
    }
  }
  if (!found) return false;
  // The stored path begins with the root name; what follows its first '\' is the path from the
  // root. A bare root name leaves current_ set but empty.
  const size_t cut = std::string_view(spelled).find('\\');
  current_ = cut == std::string::npos ? std::string() : spelled.substr(cut + 1);
  // Every OpenKey clears the flag; OpenKeyReadOnly sets it again afterwards.
  readOnly_ = false;
  return true;
}

bool Registry::OpenKeyReadOnly(std::string_view path) {
  if (!OpenKey(path, false)) return false;
  readOnly_ = true;
  return true;
}

void Registry::CloseKey() {
  current_.reset();
  readOnly_ = false;
}

std::string Registry::CurrentPath() const { return current_.value_or(std::string()); }

bool Registry::KeyExists(std::string_view path) const {
  const std::string full = FullPath(path);
  return FileFor(full).Read().Key(full) != nullptr;
}

bool Registry::DeleteKey(std::string_view path) {
  const std::string full = FullPath(path);
  // A full path without '\' is a bare root name.
  if (full.find('\\') == std::string::npos) throw ERegistryException("a root key cannot be deleted");
  bool deleted = false;
  // The lambda returns whether a key was erased, so deleting a missing key writes nothing.
  FileFor(full).Modify([&](StoreData& d) { return deleted = d.DeleteKey(full); });
  return deleted;
}

std::vector<std::string> Registry::GetKeyNames() const {
  if (!current_) return {};
  return File().Read().SubkeyNames(CurrentFull());
}

std::vector<std::string> Registry::GetValueNames() const {
  std::vector<std::string> names;
  if (!current_) return names;
  const StoreData d = File().Read();
  if (const RegKey* k = d.Key(CurrentFull()))
    for (const auto& v : k->values) names.push_back(v.name);
  return names;
}

// The returned reference points into holder, which the caller owns, so the reference stays valid
// for as long as the caller keeps holder. Throws through CurrentFull when no key is open.
const RegValue& Registry::Lookup(std::string_view name, StoreData& holder) const {
  const std::string full = CurrentFull();
  holder = File().Read();
  const RegKey* k = holder.Key(full);
  if (!k) throw ERegistryException("registry key " + full + " does not exist");
  const RegValue* v = k->Find(name);
  if (!v)
    throw ERegistryException("registry value \"" + std::string(name.empty() ? "(Default)" : name) +
                             "\" of " + full + " does not exist");
  return *v;
}

bool Registry::ValueExists(std::string_view name) const {
  if (!current_) return false;
  const StoreData d = File().Read();
  const RegKey* k = d.Key(CurrentFull());
  return k && k->Find(name);
}

std::string Registry::ReadString(std::string_view name) const {
  StoreData holder;
  const RegValue& v = Lookup(name, holder);
  if (v.kind != RegValue::Kind::String)
    throw ERegistryException("registry value \"" + std::string(name) + "\" is not a text");
  return v.text;
}

std::int32_t Registry::ReadInteger(std::string_view name) const {
  StoreData holder;
  const RegValue& v = Lookup(name, holder);
  if (v.kind != RegValue::Kind::Integer)
    throw ERegistryException("registry value \"" + std::string(name) + "\" is not an integer");
  return v.number;
}

void Registry::RequireWritable() const {
  if (!current_) throw ERegistryException("no registry key is open");
  if (readOnly_) throw ERegistryException("registry key " + CurrentFull() + " is open read-only");
}

// Values are found case-insensitively, so writing "clsid" over "CLSID" replaces the value and
// keeps the name "CLSID". Key(full, true) makes the key again if it is missing from the store. The
// lambda always returns true, so each write replaces the store.
void Registry::WriteValue(RegValue value) {
  RequireWritable();
  const std::string full = CurrentFull();
  File().Modify([&](StoreData& d) {
    RegKey* k = d.Key(full, true);
    if (RegValue* v = k->Find(value.name)) {
      value.name = v->name;  // keeps the spelling it was first written with
      *v = value;
    } else {
      k->values.push_back(value);
    }
    return true;
  });
}

void Registry::WriteString(std::string_view name, std::string_view value) {
  WriteValue(RegValue{std::string(name), RegValue::Kind::String, std::string(value), 0});
}

void Registry::WriteInteger(std::string_view name, std::int32_t value) {
  WriteValue(RegValue{std::string(name), RegValue::Kind::Integer, {}, value});
}

bool Registry::DeleteValue(std::string_view name) {
  RequireWritable();
  const std::string full = CurrentFull();
  bool deleted = false;
  // Returns false when the key is gone or no value matched, so the store is rewritten only when a
  // value was removed.
  File().Modify([&](StoreData& d) {
    RegKey* k = d.Key(full, false);
    if (!k) return false;
    const std::string folded = FoldCase(name);
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (FoldCase(it->name) == folded) {
        k->values.erase(it);
        deleted = true;
        return true;
      }
    }
    return false;
  });
  return deleted;
}

}  // namespace platform::registry
