/*
 * Keeps include and exclude rules over class and property names, answers target questions with
 * them, and reads and writes them as a tagged binary list. Add counts exclude rules so the
 * exclusion test can return early, and Clear resets that count. Both readers parse every entry
 * before merging in only those Find does not already hold. WriteData stores only what an ancestor
 * lacks.
 */
#include "ostrel64/i18n/LxTargets.h"

#include <algorithm>

#include "ostrel64/i18n/LxDcRead.h"
#include "platform/codepage/casefold.h"

namespace ostrel64 {

namespace {

bool Matches(const TLxTargetProperty& e, std::string_view cls, std::string_view prop) {
  // An entry with neither name set matches nothing.
  if (e.TargetClassName.empty() && e.TargetPropertyName.empty()) return false;
  // Property rules match ignoring case, and an empty class name stands for any class. Class-only
  // rules match every property of exactly that class, compared with case.
  const bool anyClassOrSame =
      e.TargetClassName.empty() || platform::codepage::iequals(e.TargetClassName, cls);
  if (anyClassOrSame && !e.TargetPropertyName.empty() &&
      platform::codepage::iequals(e.TargetPropertyName, prop))
    return true;
  return e.TargetClassName == cls && e.TargetPropertyName.empty();
}

// An empty name is stored as "*" and read back as empty.
std::string FromStored(std::string s) { return s == "*" ? std::string() : s; }
std::string ToStored(const std::string& s) { return s.empty() ? "*" : s; }

void PutInt(std::vector<std::byte>& out, int v) {
  out.push_back(std::byte{vaInt32});
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

void PutString(std::vector<std::byte>& out, const std::string& s) {
  // Under 256 bytes: the short tag and one length byte. Otherwise the long tag and a four-byte
  // length, lowest byte first, so 300 bytes write 2C 01 00 00.
  if (s.size() < 256) {
    out.push_back(std::byte{vaString});
    out.push_back(static_cast<std::byte>(s.size()));
  } else {
    out.push_back(std::byte{vaLString});
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((s.size() >> (8 * i)) & 0xFF));
  }
  for (const char c : s) out.push_back(static_cast<std::byte>(c));
}

}  // namespace

void TLxTargetProperties::Add(TLxTargetProperty entry) {
  if (entry.TargetType == lxttExclude) ++excludeCount_;
  items_.push_back(std::move(entry));
}

int TLxTargetProperties::Find(const TLxTargetProperty& entry) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].IsEqual(entry)) return static_cast<int>(i);
  return -1;
}

void TLxTargetProperties::Clear() {
  items_.clear();
  excludeCount_ = 0;
}

bool TLxTargetProperties::IsEqual(const TLxTargetProperties& other) const {
  if (Count() != other.Count()) return false;
  return std::all_of(items_.begin(), items_.end(),
                     [&](const TLxTargetProperty& e) { return other.Find(e) >= 0; });
}

bool TLxTargetProperties::IsPropertyExcluded(std::string_view cls, std::string_view prop) const {
  if (excludeCount_ == 0) return false;
  return std::any_of(items_.begin(), items_.end(), [&](const TLxTargetProperty& e) {
    return e.TargetType == lxttExclude && Matches(e, cls, prop);
  });
}

bool TLxTargetProperties::IsPropertyInTargets(std::string_view cls, std::string_view prop) const {
  if (IsPropertyExcluded(cls, prop)) return false;
  return std::any_of(items_.begin(), items_.end(), [&](const TLxTargetProperty& e) {
    return e.TargetType == lxttInclude && Matches(e, cls, prop);
  });
}

bool TLxTargetProperties::IsObjectInTargets(std::string_view cls) const {
  bool included = false;
  for (const auto& e : items_) {
    // Only class-only rules for exactly this class count. One exclude gives false wherever it
    // stands, and without an include the result is false.
    if (!e.TargetPropertyName.empty() || e.TargetClassName != cls) continue;
    if (e.TargetType == lxttExclude) return false;
    included = true;
  }
  return included;
}

void TLxTargetProperties::ReadData(std::span<const std::byte> value) {
  TLxReader r(value);
  r.ReadListBegin();
  const int version = r.ReadInteger();
  if (version > 1)
    throw ELxLang("Unknown target properties data version: " + std::to_string(version));
  r.ReadInteger();  // count: the entries say
  // Entries go into a local list first, so a throw on a bad type leaves the collection unchanged.
  std::vector<TLxTargetProperty> read;
  while (!r.EndOfList()) {
    r.ReadListBegin();
    TLxTargetProperty e;
    e.TargetClassName = FromStored(r.ReadString());
    e.TargetPropertyName = FromStored(r.ReadString());
    const int type = r.ReadInteger();
    if (type != lxttInclude && type != lxttExclude)
      throw ELxLang("Unknown target type " + std::to_string(type));
    e.TargetType = static_cast<TLxTargetType>(type);
    r.ReadListEnd();
    read.push_back(std::move(e));
  }
  // Merges rather than replaces: entries already present are kept and not doubled.
  for (auto& e : read)
    if (Find(e) < 0) Add(std::move(e));
}

void TLxTargetProperties::ReadLegacyData(std::span<const std::byte> value) {
  TLxReader r(value);
  r.ReadListBegin();
  std::vector<TLxTargetProperty> read;
  // Legacy entries are bare name pairs with no type or inner list; TargetType keeps the value
  // TLxTargetProperty gives it by default.
  while (!r.EndOfList()) {
    TLxTargetProperty e;
    e.TargetClassName = FromStored(r.ReadString());
    e.TargetPropertyName = FromStored(r.ReadString());
    read.push_back(std::move(e));
  }
  for (auto& e : read)
    if (Find(e) < 0) Add(std::move(e));
}

std::vector<std::byte> TLxTargetProperties::WriteData(const TLxTargetProperties* ancestor) const {
  // Output is empty both when there are no entries and when the collection equals the ancestor.
  if (items_.empty() || (ancestor && IsEqual(*ancestor))) return {};
  std::vector<const TLxTargetProperty*> entries;
  // Only entries the ancestor lacks are written, and the count written is theirs.
  for (const auto& e : items_)
    if (!ancestor || ancestor->Find(e) < 0) entries.push_back(&e);
  std::vector<std::byte> out;
  // This is the layout ReadData parses: version 1, then the count, then a list per entry of class,
  // property and type, each list closed by vaNull.
  out.push_back(std::byte{vaList});
  PutInt(out, 1);
  PutInt(out, static_cast<int>(entries.size()));
  for (const auto* e : entries) {
    out.push_back(std::byte{vaList});
    PutString(out, ToStored(e->TargetClassName));
    PutString(out, ToStored(e->TargetPropertyName));
    PutInt(out, e->TargetType);
    out.push_back(std::byte{vaNull});
  }
  out.push_back(std::byte{vaNull});
  return out;
}

TLxTargetProperties TLxTargetProperties::ServerDefaults() {
  TLxTargetProperties t;
  t.Add({"", "Hint", lxttInclude});
  t.Add({"", "Caption", lxttInclude});
  return t;
}

}  // namespace ostrel64
