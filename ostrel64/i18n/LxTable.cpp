#include "ostrel64/i18n/LxTable.h"

#include <algorithm>
#include <numeric>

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
  return std::shared_ptr<const TLxTranslationTable>(
      new TLxTranslationTable(std::move(entries), contextKind));
}

TLxTranslationTable::TLxTranslationTable(std::vector<TLxTranslation> entries, TLxContextCode kind)
    : kind_(kind) {
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) keys.push_back(kind == lxccFlat ? e.Str : e.GetKey());
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  entries_.reserve(entries.size());
  keys_.reserve(entries.size());
  for (const std::size_t i : order) {
    entries_.push_back(std::move(entries[i]));
    keys_.push_back(std::move(keys[i]));
  }
}

const TLxTranslation* TLxTranslationTable::Find(std::string_view native) const {
  if (kind_ == lxccFlat) {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), native,
                                     [](const std::string& k, std::string_view v) { return k < v; });
    if (it == keys_.end() || *it != native) return nullptr;
    return &entries_[static_cast<std::size_t>(it - keys_.begin())];
  }
  // Keys start with the native text and the separator: the first key at or after
  // "native\x7f" that still starts with it belongs to an entry of that text.
  std::string prefix(native);
  prefix += CONTEXT_SEPARATOR_C;
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), prefix);
  if (it == keys_.end() || it->compare(0, prefix.size(), prefix) != 0) return nullptr;
  return &entries_[static_cast<std::size_t>(it - keys_.begin())];
}

const TLxTranslation* TLxTranslationTable::FindContext(std::string_view native,
                                                       std::string_view form,
                                                       std::string_view component) const {
  if (kind_ == lxccFlat) return Find(native);
  const std::string key = ComposeKey(native, form, component);
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) return nullptr;
  return &entries_[static_cast<std::size_t>(it - keys_.begin())];
}

}  // namespace ostrel64
