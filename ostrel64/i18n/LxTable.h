// The translations of a dictionary's active language: one immutable table with a hash index
// by native text and one by full key (text, form context, component context), so a lookup is
// one hash and one comparison, and a table can be shared with other threads as it is.
//
//   auto table = TLxTranslationTable::Build(std::move(entries), lxccFlat);
//   if (const TLxTranslation* t = table->Find("Close")) use(t->Current);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel64 {

enum TLxContextCode { lxccFlat = 0, lxccFull = 1, lxccComponent = 2, lxccForm = 3 };
constexpr bool HasFormContext(TLxContextCode c) { return c == lxccFull || c == lxccForm; }
constexpr bool HasComponentContext(TLxContextCode c) {
  return c == lxccFull || c == lxccComponent;
}

inline constexpr char CONTEXT_SEPARATOR_C = 127;

enum TLxTranslationMatch { lxtmNormal = 0, lxtmSuper = 1, lxtmNone = 2 };

// The key of a context entry: text, the character 127, form context, component context.
std::string ComposeKey(std::string_view text, std::string_view form, std::string_view component);

// One translation: the native text with its contexts and the text to show.
struct TLxTranslation {
  bool Exists = false;
  TLxTranslationMatch Match = lxtmNone;
  std::string Str;        // native text
  std::string Form;       // form context
  std::string Component;  // component context
  std::string Current;    // translation
  std::string GetKey() const { return ComposeKey(Str, Form, Component); }
};

class TLxTranslationTable {
 public:
  // Entries stay in the given order; among entries of equal text or key the first is found.
  static std::shared_ptr<const TLxTranslationTable> Build(std::vector<TLxTranslation> entries,
                                                          TLxContextCode contextKind);

  TLxContextCode ContextKind() const { return kind_; }
  std::size_t Count() const { return entries_.size(); }
  const TLxTranslation& At(std::size_t i) const { return entries_[i]; }

  // An entry with this native text (whatever its contexts), or nullptr.
  const TLxTranslation* Find(std::string_view native) const;
  // The entry whose key equals the composed one; flat tables look up the text alone.
  const TLxTranslation* FindContext(std::string_view native, std::string_view form,
                                    std::string_view component) const;

 private:
  TLxTranslationTable(std::vector<TLxTranslation> entries, TLxContextCode kind);
  using Index = std::vector<std::uint32_t>;  // open addressing: entry + 1, 0 empty
  static std::size_t Hash(std::string_view native, std::string_view form,
                          std::string_view component, bool withContext);
  void Insert(Index& index, std::uint32_t entry, std::size_t hash);

  std::vector<TLxTranslation> entries_;
  Index byNative_;
  Index byKey_;  // context tables only
  std::size_t mask_ = 0;
  TLxContextCode kind_;
};

}  // namespace ostrel64
