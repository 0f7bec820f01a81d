/*
 * Reads a TGrdFormList back value by value: Next steps past each item and fails at the end of the
 * data, Expect checks the item's kind, and every error names the item's index and what was
 * expected. EndOfList lets a caller loop over a list's items up to its end marker without
 * consuming that marker.
 */
#include "mixora/grid/core/GrdFormData.h"

#include "mixora/grid/core/GrdExcept.h"

namespace mixora::grid {
namespace {

// The cases follow the variant's order: integer, boolean, string, list mark.
const char* KindName(const TGrdFormValue& v) {
  switch (v.index()) {
    case 0: return "an integer";
    case 1: return "a boolean";
    case 2: return "a string";
    default: return std::get<TGrdFormMark>(v) == TGrdFormMark::ListBegin ? "a list start" : "a list end";
  }
}

}  // namespace

const TGrdFormValue& TGrdFormReader::Next(const char* expected) {
  if (pos_ >= list_.size())
    throw EGrdFormatError("form data item " + std::to_string(pos_) + ": expected " + expected +
                          ", found the end of the data");
  // The position moves on before the kind is checked, so callers pass pos_ - 1 as the index of the
  // item just taken, and a read that fails has still consumed it.
  return list_[pos_++];
}

template <typename T>
static const T& Expect(const TGrdFormValue& v, std::size_t pos, const char* expected) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  throw EGrdFormatError("form data item " + std::to_string(pos) + ": expected " + expected +
                        ", found " + KindName(v));
}

std::int64_t TGrdFormReader::ReadInteger() {
  return Expect<std::int64_t>(Next("an integer"), pos_ - 1, "an integer");
}

bool TGrdFormReader::ReadBool() { return Expect<bool>(Next("a boolean"), pos_ - 1, "a boolean"); }

std::string TGrdFormReader::ReadString() {
  return Expect<std::string>(Next("a string"), pos_ - 1, "a string");
}

void TGrdFormReader::ReadListBegin() {
  // Expect only proves the item is a mark, so a mark facing the wrong way needs its own error.
  if (Expect<TGrdFormMark>(Next("a list start"), pos_ - 1, "a list start") != TGrdFormMark::ListBegin)
    throw EGrdFormatError("form data item " + std::to_string(pos_ - 1) +
                          ": expected a list start, found a list end");
}

void TGrdFormReader::ReadListEnd() {
  if (Expect<TGrdFormMark>(Next("a list end"), pos_ - 1, "a list end") != TGrdFormMark::ListEnd)
    throw EGrdFormatError("form data item " + std::to_string(pos_ - 1) +
                          ": expected a list end, found a list start");
}

bool TGrdFormReader::EndOfList() const {
  if (pos_ >= list_.size()) return true;
  const auto* mark = std::get_if<TGrdFormMark>(&list_[pos_]);
  // A list start, or any other value, means more items remain in the current list.
  return mark != nullptr && *mark == TGrdFormMark::ListEnd;
}

}  // namespace mixora::grid
