/*
 * Builds immutable lookup tables over a dictionary's translations, with two open-addressing
 * indices: one hashed on native text, and one on text plus form and component for context tables
 * only. The constructor sizes both indices once. It inserts each entry only when no earlier entry
 * already answers that lookup, so Find and FindContext return the first of equal entries.
 */
#include "ostrel64/i18n/LxTable.h"

#include <functional>

namespace ostrel64 {

std::string ComposeKey(std::string_view text, std::string_view form, std::string_view component) {
  std::string key;
  key.reserve(text.size() + 1 + form.size() + component.size());
  key.append(text);
  key += CONTEXT_SEPARATOR_C;
  key.append(form);
  key.append(component);
  return key;
}

std::shared_ptr<const TLxTranslationTable> TLxTranslationTable::Build(
    std::vector<TLxTranslation> entries, TLxContextCode contextKind) {
  // The constructor is private, so Build wraps a plain new instead of using std::make_shared.
  return std::shared_ptr<const TLxTranslationTable>(
      new TLxTranslationTable(std::move(entries), contextKind));
}

TLxTranslationTable::TLxTranslationTable(std::vector<TLxTranslation> entries, TLxContextCode kind)
    : entries_(std::move(entries)), kind_(kind) {
  // Picks the smallest power of two that is at least 16 and at least twice the entry count: 20
  // entries give 64, mask 63. At most half the slots fill, so probes always reach an empty slot.
  std::size_t size = 16;
  while (size < 2 * entries_.size()) size *= 2;
  mask_ = size - 1;
  byNative_.assign(size, 0);
  if (kind_ != lxccFlat) byKey_.assign(size, 0);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const auto& e = entries_[i];
    if (!Find(e.Str)) Insert(byNative_, i, Hash(e.Str, {}, {}, false));
    if (kind_ != lxccFlat && !FindContext(e.Str, e.Form, e.Component))
      Insert(byKey_, i, Hash(e.Str, e.Form, e.Component, true));
  }
}

std::size_t TLxTranslationTable::Hash(std::string_view native, std::string_view form,
                                      std::string_view component, bool withContext) {
  std::size_t h = std::hash<std::string_view>{}(native);
  if (withContext) {
    h ^= std::hash<std::string_view>{}(form) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::string_view>{}(component) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

void TLxTranslationTable::Insert(Index& index, std::uint32_t entry, std::size_t hash) {
  std::size_t slot = hash & mask_;
  while (index[slot] != 0) slot = (slot + 1) & mask_;
  // Stored as entry + 1 so that 0 can mark an empty slot.
  index[slot] = entry + 1;
}

const TLxTranslation* TLxTranslationTable::Find(std::string_view native) const {
  // Linear probing from the hash slot; an empty slot ends the chain without a match.
  for (std::size_t slot = Hash(native, {}, {}, false) & mask_;; slot = (slot + 1) & mask_) {
    const std::uint32_t e = byNative_[slot];
    if (e == 0) return nullptr;
    const TLxTranslation& t = entries_[e - 1];
    if (t.Str == native) return &t;
  }
}

const TLxTranslation* TLxTranslationTable::FindContext(std::string_view native,
                                                       std::string_view form,
                                                       std::string_view component) const {
  // Flat tables have no key index, so this branch must come before byKey_ is read.
  if (kind_ == lxccFlat) return Find(native);
  for (std::size_t slot = Hash(native, form, component, true) & mask_;;
       slot = (slot + 1) & mask_) {
    const std::uint32_t e = byKey_[slot];
    if (e == 0) return nullptr;
    const TLxTranslation& t = entries_[e - 1];
    if (t.Str == native && t.Form == form && t.Component == component) return &t;
  }
}

}  // namespace ostrel64
