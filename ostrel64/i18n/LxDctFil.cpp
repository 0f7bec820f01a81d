/*
 * Parses dictionary files from a borrowed byte span. The constructor reads and checks the header
 * and the room each section has; callers then enter a section with a Go…Section call and read its
 * records in order with GetCurrentLanguage, GetCurrentLocale, GetTranslation or SkipTranslation.
 * Every read goes through a ByteReader cut off at the current section's end, so a record that
 * overruns fails with a message naming the section it ran into instead of reading the next one.
 * Version 3 records sit in size-prefixed blocks that BeginBlock and EndBlock open and close.
 * LxReadDctContent reads the languages first, so language 0's code page decodes keys and contexts;
 * LxLoadDctTranslations reopens the data to build a table for one column.
 */
#include "ostrel64/i18n/LxDctFil.h"

#include "platform/codepage/utf8.h"

namespace ostrel64 {

TLxDctFile::TLxDctFile(std::span<const std::byte> data) : data_(data) {
  // The size check comes first so that the fixed header offsets indexed below always exist.
  if (data_.size() < kLxdHeaderSize)
    Fail("the file is " + std::to_string(data_.size()) + " bytes, shorter than the " +
             std::to_string(kLxdHeaderSize) + "-byte header",
         0);
  if (data_[0] != std::byte{'L'} || data_[1] != std::byte{'X'} || data_[2] != std::byte{'D'})
    Fail("The stream is not a valid LXD stream", 0);
  // Version 0 is refused and any version above 3 is read as 3, so a byte of 5 gives version 3.
  const int version = static_cast<int>(data_[3]);
  if (version == 0) Fail("unknown format version 0", 3);
  header_.version = version > 3 ? 3 : version;
  // Byte 4 being zero means big-endian; any other value means little-endian.
  header_.byteOrder = data_[4] == std::byte{0} ? lxboBigEndian : lxboLittleEndian;
  // Version 1 keeps the character set byte at offset 7, later versions at offset 5.
  header_.characterSet = static_cast<std::uint8_t>(data_[header_.version == 1 ? 7 : 5]);
  const int context = static_cast<int>(data_[6]);
  if (context > 3) Fail("unknown context code " + std::to_string(context), 6);
  header_.contextCode = static_cast<TLxContextCode>(context);
  // Counts and offsets of the sections, from offset 12 on; the header is all there.
  sectionEnd_ = data_.size();
  // The header fields are word/dword pairs at offsets 12, 18, 24 and 30, matching fieldAt below;
  // fieldAt + 2 is the offset field and fieldAt itself the count.
  Bound(12);
  header_.languageCount = ReadWord();
  header_.languageOffset = ReadDWord();
  header_.translationCount = ReadWord();
  header_.translationOffset = ReadDWord();
  header_.localeCount = ReadWord();
  header_.localeOffset = ReadDWord();
  if (header_.version > 1) {
    header_.infoCount = ReadWord();
    header_.infoOffset = ReadDWord();
  }

  // Each section must have room for its declared records at their smallest.
  const std::size_t w = header_.characterSet == lxcsUnicode ? 2 : 1;
  const int v = header_.version;
  // The smallest language record, with every string empty: words Primary, DefaultSub and CodePage,
  // the AllSubs length word, the options byte, three name length words and the font size byte make
  // 16. Version 2 adds four ISO characters and a length word, and version 3 adds the block size
  // and character set words, so a version 3 UTF-16 record is 16 + 10 + 4 = 30.
  const std::size_t language = 16 + (v >= 2 ? 4 * w + 2 : 0) + (v >= 3 ? 4 : 0);
  // A translation record holds at least one length word each for the key, each context and columns
  // 1 to languageCount-1; with a flat context and 3 languages that is 2 + 4 = 6.
  const std::size_t translation = 2 + (UseFormContext() ? 2 : 0) +
                                  (UseComponentContext() ? 2 : 0) +
                                  2 * (header_.languageCount > 0 ? header_.languageCount - 1u : 0u);
  const std::size_t locale = 116 + 4 * w + (v >= 2 ? 4 * w : 0) + (v >= 3 ? 4 : 0);
  struct Section {
    const char* name;
    std::size_t count;
    std::uint32_t offset;
    std::size_t minSize;
    std::size_t fieldAt;
  };
  const Section sections[] = {
      {"language", header_.languageCount, header_.languageOffset, language, 12},
      {"translation", header_.translationCount, header_.translationOffset, translation, 18},
      {"locale", header_.localeCount, header_.localeOffset, locale, 24},
  };
  for (const auto& s : sections) {
    // Sections without records are not checked, whatever their offset.
    if (s.count == 0) continue;
    if (s.offset > data_.size())
      Fail(std::string(s.name) + " offset " + std::to_string(s.offset) +
               " is outside the file of " + std::to_string(data_.size()) + " bytes",
           s.fieldAt + 2);
    // A zero offset with records passes here; Seek throws when that section is entered.
    if (s.offset == 0) continue;  // refused when the section is read
    if (s.offset < kLxdHeaderSize)
      Fail(std::string(s.name) + " offset " + std::to_string(s.offset) + " is inside the header",
           s.fieldAt + 2);
    // Two sections that both have records and share a start would read the same bytes.
    for (const auto& other : sections)
      if (&other != &s && other.count != 0 && other.offset == s.offset)
        Fail(std::string(s.name) + " and " + other.name + " sections both start at offset " +
                 std::to_string(s.offset),
             s.fieldAt + 2);
    const std::size_t end = SectionEnd(s.offset);
    // Example: 3 version 3 UTF-16 languages need 90 bytes; if the next section starts 80 bytes
    // later, this fails at the count field.
    if (s.count * s.minSize > end - s.offset)
      Fail(std::to_string(s.count) + " " + s.name + " records cannot fit in the " +
               std::to_string(end - s.offset) + " bytes after offset " +
               std::to_string(s.offset),
           s.fieldAt);
  }
  // After the checks the reader sits just past the header, still bounded only by the file's end.
  Bound(kLxdHeaderSize);
}

// The end is the nearest start of another section with records beyond `offset`. With languages at
// 42, locales at 120 and translations at 200, the language section ends at 120. The info section
// is not counted.
std::size_t TLxDctFile::SectionEnd(std::uint32_t offset) const {
  // A section ends where the next one begins, or with the file.
  std::size_t end = data_.size();
  const std::pair<std::uint16_t, std::uint32_t> sections[] = {
      {header_.languageCount, header_.languageOffset},
      {header_.translationCount, header_.translationOffset},
      {header_.localeCount, header_.localeOffset},
  };
  for (const auto& [count, start] : sections)
    if (count != 0 && start > offset && start < end) end = start;
  return end;
}

TLxFileCharacterSet TLxDctFile::GetCharacterSet() const {
  switch (header_.characterSet) {
    case 0: return lxcsUnicode;
    case 2: return lxcsUTF8;
    default: return lxcsCodePage;
  }
}

void TLxDctFile::Fail(const std::string& what, std::size_t at) const {
  throw ELxDctError("dictionary file: " + what + " (at offset " + std::to_string(at) + ")");
}

// The reader is cut off at sectionEnd_, so when `n` bytes would still fit in the file, the limit
// that was hit must be the section's end.
void TLxDctFile::ShortRead(std::size_t n) const {
  const std::size_t pos = r_.offset();
  if (n > data_.size() - pos) Fail("unexpected end of the file", pos);
  Fail("the " + std::string(section_) + " section runs into the next section at offset " +
           std::to_string(sectionEnd_),
       pos);
}

void TLxDctFile::Bound(std::size_t offset) {
  // Rebuilding the reader over data_.first(sectionEnd_) is what keeps each read inside the current
  // section.
  r_ = platform::bytes::ByteReader(data_.first(sectionEnd_), offset);
}

void TLxDctFile::Seek(std::uint32_t offset, const char* section) {
  // A zero offset is refused here, which is why the constructor lets it through.
  if (offset == 0) throw ELxDctError(std::string("Invalid ") + section + " offset");
  if (offset > data_.size())
    Fail(std::string(section) + " offset " + std::to_string(offset) + " is outside the file", 0);
  inBlock_ = false;
  // Numbering restarts so that messages name records within the section; leaving a block open from
  // another section is also cancelled.
  recordIndex_ = 0;  // the records of each section are numbered from 0
  section_ = section;
  sectionEnd_ = SectionEnd(offset);
  Bound(offset);
}

void TLxDctFile::GoLanguageSection() { Seek(header_.languageOffset, "language"); }
void TLxDctFile::GoTranslationSection() { Seek(header_.translationOffset, "translation"); }
void TLxDctFile::GoLocaleSection() {
  // Unlike the other sections, an empty locale section is refused by its count.
  if (header_.localeCount == 0) throw ELxDctError("No custom locales");
  Seek(header_.localeOffset, "locale");
}

std::endian TLxDctFile::Order() const {
  return header_.byteOrder == lxboBigEndian ? std::endian::big : std::endian::little;
}

template <class T>
T TLxDctFile::ReadNumber() {
  const auto v = r_.read<T>(Order());
  // ShortRead never returns, so *v is only reached when the read succeeded.
  if (!v) ShortRead(sizeof(T));
  return *v;
}

std::uint8_t TLxDctFile::ReadByte() { return ReadNumber<std::uint8_t>(); }
std::uint16_t TLxDctFile::ReadWord() { return ReadNumber<std::uint16_t>(); }
std::uint32_t TLxDctFile::ReadDWord() { return ReadNumber<std::uint32_t>(); }

std::span<const std::byte> TLxDctFile::ReadBytes(std::size_t n) {
  const auto run = r_.bytes(n);
  if (!run) ShortRead(n);
  return *run;
}

std::string TLxDctFile::ReadChars(std::size_t n, std::uint32_t codePage) {
  const auto cs = GetCharacterSet();
  // `n` counts characters, so 3 characters take 6 bytes in a UTF-16 file and 3 bytes otherwise.
  const auto run = ReadBytes(cs == lxcsUnicode ? 2 * n : n);
  if (cs == lxcsUnicode) {
    const std::endian order = Order();
    platform::bytes::ByteReader units(run);
    return platform::codepage::utf16_units_to_utf8(n, [&](std::size_t i) {
      (void)units.seek(2 * i);  // within the run: it holds n units
      return *units.peek<char16_t>(order);
    });
  }
  const std::string_view text(reinterpret_cast<const char*>(run.data()), n);
  // UTF-8 files ignore `codePage`; in 8-bit files a code page of 0 means the native code page.
  if (cs == lxcsUTF8) return LxDecode(text, 65001);
  return LxDecode(text, codePage == 0 ? nativeCodePage_ : codePage);
}

std::string TLxDctFile::ReadString(std::uint32_t codePage) {
  const std::uint16_t n = ReadWord();
  return ReadChars(n, codePage);
}

void TLxDctFile::SkipString() {
  const std::size_t n = ReadWord();
  SkipBytes(GetCharacterSet() == lxcsUnicode ? 2 * n : n);
}

void TLxDctFile::SkipBytes(std::size_t n) { ReadBytes(n); }

// Versions below 3 have no blocks, and then EndBlock does nothing because inBlock_ stays false.
void TLxDctFile::BeginBlock() {
  if (header_.version < 3) return;
  blockStart_ = r_.offset();
  const std::uint16_t size = ReadWord();
  const auto refuse = [&](const std::string& why) {
    Fail(std::string(section_) + " record " + std::to_string(recordIndex_) + " with a block of " +
             std::to_string(size) + " bytes " + why,
         blockStart_);
  };
  if (size > data_.size() - blockStart_) refuse("runs past the end of the file");
  if (size > sectionEnd_ - blockStart_) refuse("runs into the next section at offset " + std::to_string(sectionEnd_));
  // The size counts from the size word itself: a block whose size word is at 100 with size 40 ends
  // at 140.
  blockEnd_ = blockStart_ + size;
  inBlock_ = true;
}

// What is left of the block holds fields of later writers: skipped. A block smaller than
// the fields (even one below its own two bytes) leaves nothing to skip; the record ends
// with its fields.
void TLxDctFile::EndBlock() {
  if (!inBlock_) return;
  inBlock_ = false;
  // Only forward jumps happen, and Bound keeps the section limit.
  if (r_.offset() < blockEnd_) Bound(blockEnd_);
}

namespace {

std::string IsoCode(std::string code) {
  // A code whose first character is NUL is read as absent.
  if (!code.empty() && code.front() == '\0') return {};
  return code;
}

}  // namespace

TLxLanguage TLxDctFile::GetCurrentLanguage() {
  TLxLanguage l;
  BeginBlock();
  l.Primary = ReadWord();
  if (header_.version >= 2) l.ISOLanguage = IsoCode(ReadChars(2, 0));
  // With no primary language, any ISO code read is dropped.
  if (l.Primary == 0) l.ISOLanguage.clear();
  l.DefaultSub = ReadWord();
  if (header_.version >= 2) l.ISODefaultCountry = IsoCode(ReadChars(2, 0));
  if (l.DefaultSub == 0) l.ISODefaultCountry.clear();
  l.SetAllSubs(ReadString(0));
  if (header_.version >= 2) l.SetISOAllCountries(ReadString(0));
  if (header_.version >= 3) ReadWord();  // character set: the code page decides it
  const std::size_t codePageAt = r_.offset();
  l.SetCodePage(ReadWord());
  // Only 8-bit files need their code pages decodable; a code page of 0 passes.
  if (GetCharacterSet() == lxcsCodePage && l.CodePage != 0 &&
      !LxIsCodePageSupportedBySystem(l.CodePage))
    Fail("language record " + std::to_string(recordIndex_) + " has code page " +
             std::to_string(l.CodePage) + ", which is not supported",
         codePageAt);
  // Only the two low option bits are kept.
  l.Options = ReadByte() & 3;
  l.EnglishName = ReadString(0);
  // The native name is decoded with the language's own code page, the other names with the native
  // code page.
  l.NativeName = ReadString(l.CodePage);
  l.FontName = ReadString(0);
  l.FontSize = ReadByte();
  EndBlock();
  // The index advances only after a full record, so a failure names the record being read.
  ++recordIndex_;
  return l;
}

TLxLocale TLxDctFile::GetCurrentLocale() {
  TLxLocale l;
  BeginBlock();
  l.Primary = ReadWord();
  if (header_.version >= 2) l.ISOLanguage = IsoCode(ReadChars(2, 0));
  l.Sub = ReadWord();
  if (header_.version >= 2) l.ISOCountry = IsoCode(ReadChars(2, 0));
  // The character set word is narrowed to its low byte.
  if (header_.version >= 3) l.Charset = static_cast<std::uint8_t>(ReadWord());
  const std::size_t codePageAt = r_.offset();
  l.CodePage = ReadWord();
  if (GetCharacterSet() == lxcsCodePage && l.CodePage != 0 &&
      !LxIsCodePageSupportedBySystem(l.CodePage))
    Fail("locale record " + std::to_string(recordIndex_) + " has code page " +
             std::to_string(l.CodePage) + ", which is not supported",
         codePageAt);
  const std::uint32_t cp = l.CodePage;
  l.Flag = ReadByte();
  l.EnglishLanguageName = ReadString(0);
  l.EnglishCountryName = ReadString(0);
  l.NativeLanguageName = ReadString(cp);
  l.NativeCountryName = ReadString(cp);
  l.Win16LanguageName = ReadString(0);
  l.Win16CountryName = ReadString(0);
  l.MeasurementSystem = ReadByte();
  l.CurrencyString = ReadString(cp);
  // Reads one byte and fails at its offset when it exceeds `max`; a currency format byte of 4
  // fails against 3.
  auto ranged = [&](const char* field, int max) {
    const std::size_t at = r_.offset();
    const int v = ReadByte();
    if (v > max)
      Fail("locale record " + std::to_string(recordIndex_) + ": " + field + " " +
               std::to_string(v) + " is out of range",
           at);
    return v;
  };
  l.CurrencyFormat = static_cast<TLxCurrencyFormat>(ranged("currency format", 3));
  l.NegCurrFormat = ranged("negative currency format", 15);
  l.CurrencyDecimals = ReadByte();
  l.ThousandSeparator = ReadChars(1, cp);
  l.DecimalSeparator = ReadChars(1, cp);
  l.DateSeparator = ReadChars(1, cp);
  l.ShortDateFormat = ReadString(cp);
  l.LongDateFormat = ReadString(cp);
  l.TimeSeparator = ReadChars(1, cp);
  l.TimeAMString = ReadString(cp);
  l.TimePMString = ReadString(cp);
  l.TimeLeadingZeros = ReadBoolean();
  l.TimeFormat = static_cast<TLxTimeFormat>(ranged("time format", 1));
  l.TimeMarkPosition = static_cast<TLxTimeMarkPosition>(ranged("time mark position", 1));
  l.CalendarType = ranged("calendar type", 8);
  l.OptionalCalendarType = ranged("optional calendar type", 8);
  l.FirstDayOfWeek = ranged("first day of the week", 6);
  l.FirstWeekOfYear = static_cast<TLxFirstWeekOfYear>(ranged("first week of the year", 2));
  // Each month and day name is a separate length-prefixed string in the record's code page.
  for (auto& s : l.ShortMonthNames) s = ReadString(cp);
  for (auto& s : l.LongMonthNames) s = ReadString(cp);
  for (auto& s : l.ShortDayNames) s = ReadString(cp);
  for (auto& s : l.LongDayNames) s = ReadString(cp);
  EndBlock();
  ++recordIndex_;
  return l;
}

TLxLanguage TLxDctFile::GetLanguage(int index) {
  if (index < 0 || index >= header_.languageCount)
    throw ELxDctError("language index " + std::to_string(index) + " is not in the file");
  GoLanguageSection();
  TLxLanguage l;
  // Records vary in length, so reaching `index` means reading every record before it: index 2
  // reads three.
  for (int i = 0; i <= index; ++i) l = GetCurrentLanguage();
  return l;
}

TLxLocale TLxDctFile::GetLocale(int index) {
  if (index < 0 || index >= header_.localeCount)
    throw ELxDctError("locale index " + std::to_string(index) + " is not in the file");
  GoLocaleSection();
  TLxLocale l;
  for (int i = 0; i <= index; ++i) l = GetCurrentLocale();
  return l;
}

TLxTranslationMatch TLxDctFile::GetTranslation(TLxTranslation& t, int column,
                                               std::uint32_t codePage, int fallback,
                                               std::uint32_t fallbackCodePage) {
  t.Str = ReadString(0);
  t.Form = UseFormContext() ? ReadString(0) : std::string();
  t.Component = UseComponentContext() ? ReadString(0) : std::string();
  std::string active, super;
  // Column 0 is the key itself, so language columns start at 1. Other columns are skipped
  // undecoded, and when `column` equals `fallback` the text is decoded once and reused.
  for (int c = 1; c < header_.languageCount; ++c) {
    if (c == column) {
      active = ReadString(codePage);
      if (c == fallback) super = active;
    } else if (c == fallback) {
      super = ReadString(fallbackCodePage);
    } else {
      SkipString();
    }
  }
  // Non-empty text in `column` wins, else non-empty fallback text gives lxtmSuper, else lxtmNone
  // with Current empty.
  if (!active.empty()) {
    t.Match = lxtmNormal;
    t.Current = std::move(active);
  } else if (!super.empty()) {
    t.Match = lxtmSuper;
    t.Current = std::move(super);
  } else {
    t.Match = lxtmNone;
    t.Current.clear();
  }
  t.Exists = t.Match != lxtmNone;
  return t.Match;
}

void TLxDctFile::SkipTranslation() {
  SkipString();
  if (UseFormContext()) SkipString();
  if (UseComponentContext()) SkipString();
  // Follows the same layout as GetTranslation, so the two can be mixed within a section.
  for (int c = 1; c < header_.languageCount; ++c) SkipString();
}

void TLxDctFile::GetTranslations(std::string& form, std::string& component,
                                 std::vector<std::string>& lines) {
  lines.clear();
  lines.push_back(ReadString(0));
  form = UseFormContext() ? ReadString(0) : std::string();
  component = UseComponentContext() ? ReadString(0) : std::string();
  // Every column here is decoded with the native code page, with lines[0] holding the key.
  for (int c = 1; c < header_.languageCount; ++c) lines.push_back(ReadString(0));
}

TLxDctContent LxReadDctContent(std::span<const std::byte> data) {
  TLxDctFile f(data);
  TLxDctContent c;
  c.header = f.Header();
  if (c.header.languageCount > 0) {
    f.GoLanguageSection();
    for (int i = 0; i < c.header.languageCount; ++i) {
      c.languages.push_back(f.GetCurrentLanguage());
      // Language 0 is read while the native code page is still 1252; setting it right after makes
      // the later language records decode their 8-bit text with language 0's code page.
      if (i == 0) f.SetNativeCodePage(c.languages.front().CodePage);
    }
    // Init runs only after every record has been read.
    for (auto& l : c.languages) l.Init();
  }
  if (c.header.localeCount > 0) {
    f.GoLocaleSection();
    for (int i = 0; i < c.header.localeCount; ++i) {
      c.locales.push_back(f.GetCurrentLocale());
      c.locales.back().Init();
    }
  }
  if (c.header.translationCount > 0) {
    f.GoTranslationSection();
    // The translations are walked only to check that every record fits its section; nothing is
    // kept.
    for (int i = 0; i < c.header.translationCount; ++i) f.SkipTranslation();
  }
  return c;
}

std::shared_ptr<const TLxTranslationTable> LxLoadDctTranslations(std::span<const std::byte> data,
                                                                 const TLxDctContent& content,
                                                                 int column, int fallback) {
  std::vector<TLxTranslation> entries;
  const int languages = static_cast<int>(content.languages.size());
  // Column 0 and out-of-range columns give 0, which ReadString takes as the native code page.
  const auto codePage = [&](int c) {
    return c > 0 && c < languages ? content.languages[static_cast<std::size_t>(c)].CodePage : 0u;
  };
  // With both `column` and `fallback` at 0 nothing is read and the table is empty; only records
  // with a match are kept.
  if (content.header.translationCount > 0 && (column > 0 || fallback > 0)) {
    TLxDctFile f(data);
    // The new reader starts at 1252, so the native code page is set again before any key is
    // decoded.
    if (languages > 0) f.SetNativeCodePage(content.languages.front().CodePage);
    f.GoTranslationSection();
    entries.reserve(content.header.translationCount);
    for (int i = 0; i < content.header.translationCount; ++i) {
      TLxTranslation t;
      if (f.GetTranslation(t, column, codePage(column), fallback, codePage(fallback)) != lxtmNone)
        entries.push_back(std::move(t));
    }
  }
  return TLxTranslationTable::Build(std::move(entries), content.header.contextCode);
}

}  // namespace ostrel64
