// Dictionary data kept in a form's stored data: a reader that finds one property of one
// child component in stored form data and skips stored values, and the readers of the
// dictionary properties in their two generations (value lists "Languages", "Translations",
// "Locales"; binary "LanguageData", "TranslationData", "LocaleData").
//
//   auto bytes = FindPropertyData(form, "TLxBinaryDictionary", "BinDic", "LanguageData");
//   TLxDctContent c = LxReadEmbeddedContent(form, "TMainBaseForm", "BinDic", old);
//
// Stored form data: the signature "TPF0", the root component, its properties and children.
// A component: an optional prefix byte (0xF0 | flags; flag 2 adds an integer value), the
// class name and the name as short strings (length byte, bytes), its properties (short
// string name, value) up to an empty name, its children up to a zero byte. Values start with
// their type code (TLxValueType). Every read is checked against the data's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel64/i18n/LxDctFil.h"
#include "platform/bytes/byte_reader.h"

namespace ostrel64 {

class EResNotFound : public ELxLang {
 public:
  using ELxLang::ELxLang;
};

enum TLxValueType : std::uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
};

inline constexpr std::string_view kFormSignature = "TPF0";

// Sequential reader of stored form values.
class TLxReader {
 public:
  explicit TLxReader(std::span<const std::byte> data, std::size_t pos = 0) : r_(data, pos) {}

  std::size_t Position() const { return r_.offset(); }
  TLxValueType ReadValue();
  TLxValueType NextValue() const;
  bool EndOfList();  // true (and consumed) at a zero byte
  void ReadListBegin();
  void ReadListEnd();
  int ReadInteger();
  bool ReadBoolean();
  // 8-bit strings are decoded with `codePage`, wide strings from UTF-16.
  std::string ReadString(std::uint32_t codePage = 1252);
  std::string ReadShortString();  // names: length byte and bytes, as they are
  std::vector<std::byte> ReadBinary();

  void SkipValue();
  void SkipProperty();
  void SkipComponentHeader();
  void SkipComponentBody();  // properties and children
  void SkipComponent();
  void SkipBytes(std::size_t n);

 private:
  template <class T>
  T Number();
  std::string_view Chars(std::size_t n);
  std::uint8_t Byte();
  std::uint32_t U32();
  platform::bytes::ByteReader r_;
};

// The value of `property` of the child of the root whose class name and name are the
// given ones (exact case). A binary property gives its bytes; `binary` false gives the
// encoded value (type code first). Throws EResNotFound "Could not find the property".
std::vector<std::byte> FindPropertyData(std::span<const std::byte> form, std::string_view className,
                                        std::string_view componentName,
                                        std::string_view property, bool binary = true);

// Languages, locales and the translation section's header of a dictionary stored in form
// data, under whichever generation is present (`oldResources` tells which).
TLxDctContent LxReadEmbeddedContent(std::span<const std::byte> form,
                                    std::string_view ownerClassName,
                                    std::string_view componentName, bool& oldResources);
std::shared_ptr<const TLxTranslationTable> LxLoadEmbeddedTranslations(
    std::span<const std::byte> form, std::string_view ownerClassName,
    std::string_view componentName, const TLxDctContent& content, bool oldResources, int column,
    int fallback);

}  // namespace ostrel64
