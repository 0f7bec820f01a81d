// Reader of dictionary files (".lxd"): a 42-byte header, language records, translation
// records and optional custom locale records, in UTF-16 or 8-bit text, either byte order,
// format versions 1 to 3. Reads from borrowed bytes and never past them: every count,
// offset, block size and string length is checked, and a malformed file throws
// ELxDctError naming what was wrong and at which offset.
//
//   TLxDctFile f(bytes);                     // reads and checks the header
//   TLxLanguage german = f.GetLanguage(1);   // completed by TLxLanguage::Init
//
// All text comes out as UTF-8: UTF-16 is converted, 8-bit text is decoded with the code
// page of its field (a language's for its native name and translations, the native
// language's for keys and contexts), UTF-8 files as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ostrel64/i18n/LxLang.h"
#include "ostrel64/i18n/LxTable.h"
#include "platform/bytes/byte_reader.h"

namespace ostrel64 {

class ELxDctError : public ELxLang {
 public:
  using ELxLang::ELxLang;
};

enum TLxByteOrder { lxboBigEndian = 0, lxboLittleEndian = 1 };
enum TLxFileCharacterSet { lxcsUnicode = 0, lxcsCodePage = 1, lxcsUTF8 = 2 };

inline constexpr std::size_t kLxdHeaderSize = 42;

struct TLxDctHeader {
  int version = 0;  // 1, 2 or 3 (higher versions are read as 3)
  TLxByteOrder byteOrder = lxboLittleEndian;
  std::uint8_t characterSet = 0;  // raw byte: 0 UTF-16, 2 UTF-8, other 8-bit in code pages
  TLxContextCode contextCode = lxccFlat;
  std::uint16_t languageCount = 0, translationCount = 0, localeCount = 0, infoCount = 0;
  std::uint32_t languageOffset = 0, translationOffset = 0, localeOffset = 0, infoOffset = 0;
};

class TLxDctFile {
 public:
  // Reads and checks the header; the bytes must outlive the reader.
  explicit TLxDctFile(std::span<const std::byte> data);

  const TLxDctHeader& Header() const { return header_; }
  int GetVersion() const { return header_.version; }
  TLxByteOrder GetByteOrder() const { return header_.byteOrder; }
  TLxFileCharacterSet GetCharacterSet() const;
  TLxContextCode GetContextCode() const { return header_.contextCode; }
  bool UseFormContext() const { return HasFormContext(header_.contextCode); }
  bool UseComponentContext() const { return HasComponentContext(header_.contextCode); }
  int GetLanguageCount() const { return header_.languageCount; }
  int GetTranslationCount() const { return header_.translationCount; }
  int GetLocaleCount() const { return header_.localeCount; }

  // Code page of keys and contexts in an 8-bit file (language 0's; 1252 until known).
  std::uint32_t NativeCodePage() const { return nativeCodePage_; }
  void SetNativeCodePage(std::uint32_t cp) { nativeCodePage_ = cp == 0 ? 1252 : cp; }

  void GoLanguageSection();
  void GoTranslationSection();
  void GoLocaleSection();
  std::size_t Position() const { return r_.offset(); }

  // The record at the current position (languages are not yet completed by Init).
  TLxLanguage GetCurrentLanguage();
  TLxLocale GetCurrentLocale();
  TLxLanguage GetLanguage(int index);
  TLxLocale GetLocale(int index);

  // Reads the translation record at the current position. Only `column` and `fallback`
  // are decoded, each with its own code page; column 0 has no text.
  TLxTranslationMatch GetTranslation(TLxTranslation& translation, int column,
                                     std::uint32_t codePage, int fallback,
                                     std::uint32_t fallbackCodePage);
  // Skips the translation record at the current position.
  void SkipTranslation();
  // One whole record as text: native text and every language column in `lines`.
  void GetTranslations(std::string& form, std::string& component,
                       std::vector<std::string>& lines);

 private:
  [[noreturn]] void Fail(const std::string& what, std::size_t at) const;
  // Says which limit a read of `n` bytes ran into: the file, the section or the record.
  [[noreturn]] void ShortRead(std::size_t n) const;
  // Reads from `offset` on, up to the end of the current section.
  void Bound(std::size_t offset);
  void Seek(std::uint32_t offset, const char* section);
  std::size_t SectionEnd(std::uint32_t offset) const;
  std::endian Order() const;
  template <class T>
  T ReadNumber();
  std::uint8_t ReadByte();
  bool ReadBoolean() { return ReadByte() != 0; }
  std::uint16_t ReadWord();
  std::uint32_t ReadDWord();
  std::span<const std::byte> ReadBytes(std::size_t n);
  std::string ReadChars(std::size_t n, std::uint32_t codePage);
  std::string ReadString(std::uint32_t codePage);
  void SkipString();
  void SkipBytes(std::size_t n);
  void BeginBlock();
  void EndBlock();

  std::span<const std::byte> data_;
  TLxDctHeader header_;
  platform::bytes::ByteReader r_{{}};
  // Reads stay inside the current section: it ends where the next one starts.
  const char* section_ = "header";
  std::size_t sectionEnd_ = 0;
  std::uint32_t nativeCodePage_ = 1252;
  bool inBlock_ = false;
  std::size_t blockEnd_ = 0;
  std::size_t blockStart_ = 0;
  int recordIndex_ = 0;  // for messages
};

// A whole dictionary file, checked: the header, every language (completed) and locale
// record, and the translation section walked to its end.
struct TLxDctContent {
  TLxDctHeader header;
  std::vector<TLxLanguage> languages;
  std::vector<TLxLocale> locales;
};
TLxDctContent LxReadDctContent(std::span<const std::byte> data);

// Every translation of `column` (falling back to `fallback`), as a sorted table.
std::shared_ptr<const TLxTranslationTable> LxLoadDctTranslations(
    std::span<const std::byte> data, const TLxDctContent& content, int column, int fallback);

}  // namespace ostrel64
