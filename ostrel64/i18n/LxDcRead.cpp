/*
 * Reads dictionary data stored inside form data. TLxReader walks the tagged value stream, where
 * each value is a type byte followed by its payload, and throws ELxLang with an offset on a short
 * or unexpected value. FindIn checks the form signature, opens the root, moves to the child
 * component with the wanted class and name, and returns one property's payload.
 * LxReadEmbeddedContent reads languages, locales and the translation header either from the binary
 * properties or, when LanguageData is absent, from the older list-valued ones.
 * LxLoadEmbeddedTranslations decodes the translation records of either generation into a table for
 * one language column plus a fallback column.
 */
#include "ostrel64/i18n/LxDcRead.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ostrel64 {

namespace {

constexpr std::string_view kDictionaryClass = "TLxBinaryDictionary";

// Truncated never returns; the offset it reports is the caller's choice, either the current
// position or the data size where a value is cut short.
[[noreturn]] void Truncated(std::size_t at) {
  throw ELxLang("stored form data: unexpected end of the data (at offset " + std::to_string(at) +
                ")");
}

}  // namespace

// ---- TLxReader -------------------------------------------------------------------------------

template <class T>
T TLxReader::Number() {
  // read gives an empty optional when fewer than sizeof(T) bytes remain; the current offset is
  // then reported.
  const auto v = r_.read<T>();
  if (!v) Truncated(r_.offset());
  return *v;
}

std::uint8_t TLxReader::Byte() { return Number<std::uint8_t>(); }
std::uint32_t TLxReader::U32() { return Number<std::uint32_t>(); }

std::string_view TLxReader::Chars(std::size_t n) {
  const auto run = r_.chars(n);
  if (!run) Truncated(r_.offset());
  return *run;
}

TLxValueType TLxReader::ReadValue() { return static_cast<TLxValueType>(Byte()); }

// Peeks without advancing, so callers can choose how to read the value; at the end of the data it
// throws instead of returning a value.
TLxValueType TLxReader::NextValue() const {
  const auto v = r_.peek<std::uint8_t>();
  if (!v) Truncated(r_.offset());
  return static_cast<TLxValueType>(*v);
}

// A vaNull byte ends a list and is consumed only in that case; any other value is left for the
// caller.
bool TLxReader::EndOfList() {
  if (NextValue() != vaNull) return false;
  SkipBytes(1);
  return true;
}

void TLxReader::ReadListBegin() {
  // The offset is taken before the read, so the error points at the type byte.
  const std::size_t at = r_.offset();
  if (ReadValue() != vaList)
    throw ELxLang("stored form data: a list was expected (at offset " + std::to_string(at) + ")");
}

void TLxReader::ReadListEnd() {
  const std::size_t at = r_.offset();
  if (ReadValue() != vaNull)
    throw ELxLang("stored form data: the end of a list was expected (at offset " +
                  std::to_string(at) + ")");
}

int TLxReader::ReadInteger() {
  const std::size_t at = r_.offset();
  switch (ReadValue()) {
    // The one-byte payload is taken as signed, so 0xFF gives -1.
    case vaInt8: return static_cast<std::int8_t>(Byte());
    case vaInt16: {
      // A cut value is reported where the data ends, as when it was read a byte at a time.
      const auto v = r_.read<std::int16_t>();
      if (!v) Truncated(r_.size());
      return *v;
    }
    // The four bytes are taken as signed, so 0xFFFFFFFF gives -1.
    case vaInt32: return static_cast<std::int32_t>(U32());
    default:
      throw ELxLang("stored form data: an integer was expected (at offset " + std::to_string(at) +
                    ")");
  }
}

bool TLxReader::ReadBoolean() {
  const std::size_t at = r_.offset();
  const auto t = ReadValue();
  if (t != vaTrue && t != vaFalse)
    throw ELxLang("stored form data: a Boolean was expected (at offset " + std::to_string(at) +
                  ")");
  return t == vaTrue;
}

std::string TLxReader::ReadString(std::uint32_t codePage) {
  const std::size_t at = r_.offset();
  const auto t = ReadValue();
  std::size_t n = 0;
  // vaString and vaIdent carry a one-byte length, so at most 255 bytes; vaLString carries a
  // four-byte length.
  if (t == vaString || t == vaIdent) {
    n = Byte();
  } else if (t == vaLString) {
    n = U32();
  } else if (t == vaWString) {
    n = U32();
    // The stored count is checked against the bytes left before the string is allocated; with 10
    // bytes left, at most 5 UTF-16 units are accepted.
    if (n > r_.remaining() / 2) Truncated(r_.offset());
    std::u16string wide(n, u'\0');
    for (auto& unit : wide) unit = Number<char16_t>();
    return LxUtf16ToUtf8(wide);
  } else {
    throw ELxLang("stored form data: a string was expected (at offset " + std::to_string(at) + ")");
  }
  // Narrow strings are decoded with codePage; wide strings ignore it, being UTF-16.
  return LxDecode(Chars(n), codePage);
}

// A short string has no type tag: one length byte, then that many bytes, kept as they are.
std::string TLxReader::ReadShortString() { return std::string(Chars(Byte())); }

// Expects the vaBinary tag to be consumed already; reads a four-byte length and copies that many
// bytes.
std::vector<std::byte> TLxReader::ReadBinary() {
  const auto bytes = Chars(U32());
  const auto* p = reinterpret_cast<const std::byte*>(bytes.data());
  return {p, p + bytes.size()};
}

// Chars checks the range, so skipping past the end throws instead of moving beyond the data.
void TLxReader::SkipBytes(std::size_t n) { Chars(n); }

// Advances past one complete value, recursing into lists and collections; an unknown tag throws
// with its number and offset.
void TLxReader::SkipValue() {
  const std::size_t at = r_.offset();
  const auto t = ReadValue();
  switch (t) {
    case vaNull: case vaFalse: case vaTrue: case vaNil: return;
    case vaList:
      while (!EndOfList()) SkipValue();
      return;
    case vaInt8: SkipBytes(1); return;
    case vaInt16: SkipBytes(2); return;
    // Payload sizes are fixed by the tag: 4 bytes for vaSingle, 10 for vaExtended, 8 for
    // vaCurrency, vaDate and vaInt64.
    case vaInt32: case vaSingle: SkipBytes(4); return;
    case vaExtended: SkipBytes(10); return;
    case vaString: case vaIdent: SkipBytes(Byte()); return;
    case vaBinary: case vaLString: SkipBytes(U32()); return;
    // A set is a run of short strings ended by a vaNull byte, which Byte consumes.
    case vaSet:
      while (NextValue() != vaNull) ReadShortString();
      Byte();
      return;
    // Each collection item may start with an integer index, followed by a list of properties
    // ending in vaNull; the collection itself ends in vaNull.
    case vaCollection:
      while (!EndOfList()) {
        const auto n = NextValue();
        if (n == vaInt8 || n == vaInt16 || n == vaInt32) SkipValue();
        ReadListBegin();
        while (!EndOfList()) SkipProperty();
      }
      return;
    case vaCurrency: case vaDate: case vaInt64: SkipBytes(8); return;
    case vaWString: {
      const std::size_t n = U32();
      // The same check as in ReadString, so that 2 * n never exceeds the bytes left.
      if (n > r_.remaining() / 2) Truncated(r_.offset());
      SkipBytes(2 * n);
      return;
    }
  }
  throw ELxLang("Unknown property value: " + std::to_string(static_cast<int>(t)) +
                " (at offset " + std::to_string(at) + ")");
}

// A property is a short-string name followed by one value.
void TLxReader::SkipProperty() {
  ReadShortString();
  SkipValue();
}

// A header may begin with a byte whose high four bits are all set; it is skipped, and when its bit
// of value 2 is set one more value follows and is skipped too. The class name and the component
// name come next, as two short strings.
void TLxReader::SkipComponentHeader() {
  const std::uint8_t b = static_cast<std::uint8_t>(NextValue());
  if ((b & 0xF0) == 0xF0) {
    SkipBytes(1);
    if (b & 2) SkipValue();
  }
  ReadShortString();
  ReadShortString();
}

// A component body is its properties up to a vaNull, then its child components up to a second
// vaNull.
void TLxReader::SkipComponentBody() {
  while (!EndOfList()) SkipProperty();
  while (!EndOfList()) SkipComponent();
}

void TLxReader::SkipComponent() {
  SkipComponentHeader();
  SkipComponentBody();
}

// ---- finding a property ----------------------------------------------------------------------

namespace {

struct Header {
  std::string className, name;
};

// Handles the leading byte as SkipComponentHeader does, but keeps the class and component names.
Header ReadHeader(TLxReader& r) {
  const auto b = static_cast<std::uint8_t>(r.NextValue());
  if ((b & 0xF0) == 0xF0) {
    r.SkipBytes(1);
    if (b & 2) r.SkipValue();
  }
  Header h;
  h.className = r.ReadShortString();
  h.name = r.ReadShortString();
  return h;
}

// Returns the offset where the root's child components begin, after the signature, the root header
// and the root's properties. An empty ownerClassName accepts a root of any class.
std::size_t OpenRoot(std::span<const std::byte> form, std::string_view ownerClassName) {
  if (form.size() < kFormSignature.size() ||
      std::memcmp(form.data(), kFormSignature.data(), kFormSignature.size()) != 0)
    throw ELxLang("stored form data: no form signature at offset 0");
  TLxReader r(form, kFormSignature.size());
  const Header root = ReadHeader(r);
  if (!ownerClassName.empty() && root.className != ownerClassName)
    throw EResNotFound("Could not find the property");
  while (!r.EndOfList()) r.SkipProperty();
  return r.Position();
}

}  // namespace

namespace {

// Only direct children of the root are searched: each child that does not match is skipped whole,
// its own children included. On a match, that component's properties are scanned for the name.
std::vector<std::byte> FindIn(std::span<const std::byte> form, std::string_view owner,
                              std::string_view className, std::string_view componentName,
                              std::string_view property, bool binary) {
  TLxReader r(form, OpenRoot(form, owner));
  while (true) {
    // The root's child list has ended without a matching component.
    if (r.EndOfList()) throw EResNotFound("Could not find the property");
    const Header h = ReadHeader(r);
    if (h.className == className && h.name == componentName) break;
    r.SkipComponentBody();
  }
  while (!r.EndOfList()) {
    // Other properties are skipped by value; the loop stops at the vaNull that ends the property
    // list.
    if (r.ReadShortString() != property) {
      r.SkipValue();
      continue;
    }
    if (binary) {
      // Binary mode returns the payload without its tag and length; otherwise the returned bytes
      // are the whole encoded value, tag included, from start to the position after SkipValue.
      if (r.ReadValue() != vaBinary) throw ELxLang("Invalid property type!");
      return r.ReadBinary();
    }
    const std::size_t start = r.Position();
    r.SkipValue();
    return {form.begin() + static_cast<std::ptrdiff_t>(start),
            form.begin() + static_cast<std::ptrdiff_t>(r.Position())};
  }
  throw EResNotFound("Could not find the property");
}

}  // namespace

std::vector<std::byte> FindPropertyData(std::span<const std::byte> form, std::string_view className,
                                        std::string_view componentName,
                                        std::string_view property, bool binary) {
  // This entry point checks no owner class.
  return FindIn(form, {}, className, componentName, property, binary);
}

// ---- the dictionary properties ---------------------------------------------------------------

namespace {

// Fields of a stored record, read from either generation.
class Source {
 public:
  virtual ~Source() = default;
  // ReadLocale and ReadTranslation read fields through this interface, so one field order serves
  // both generations: ListSource reads tagged values and BinarySource reads fixed-width fields.
  virtual int Int() = 0;
  virtual bool Bool() = 0;
  virtual std::string Str(std::uint32_t codePage) = 0;
  virtual std::string Chr(std::uint32_t codePage) = 0;
};

class ListSource : public Source {
 public:
  explicit ListSource(TLxReader& r) : r_(r) {}
  int Int() override { return r_.ReadInteger(); }
  bool Bool() override { return r_.ReadBoolean(); }
  std::string Str(std::uint32_t cp) override { return r_.ReadString(cp); }
  // In the list generation a character field is stored as a full string.
  std::string Chr(std::uint32_t cp) override { return r_.ReadString(cp); }

 private:
  TLxReader& r_;
};

// The binary generation: little-endian, strings as a 16-bit length and 8-bit characters.
class BinarySource : public Source {
 public:
  explicit BinarySource(std::span<const std::byte> d) : r_(d) {}
  std::uint8_t U8() { return Number<std::uint8_t>(); }
  std::uint16_t U16() { return Number<std::uint16_t>(); }
  std::uint32_t U32() { return Number<std::uint32_t>(); }
  // A binary integer is an unsigned 16-bit field, so it ranges over 0 to 65535.
  int Int() override { return U16(); }
  bool Bool() override { return U8() != 0; }
  std::string Str(std::uint32_t cp) override { return Bytes(U16(), cp); }
  std::string Chr(std::uint32_t cp) override { return Bytes(1, cp); }

 private:
  // A cut number is reported where the data ends, as when it was read a byte at a time.
  template <class T>
  T Number() {
    const auto v = r_.read<T>();
    // A cut number reports the data size; a cut string (Bytes below) reports the current offset.
    if (!v) Truncated(r_.size());
    return *v;
  }
  std::string Bytes(std::size_t n, std::uint32_t cp) {
    const auto text = r_.chars(n);
    if (!text) Truncated(r_.offset());
    return LxDecode(*text, cp);
  }
  platform::bytes::ByteReader r_;
};

// Accepts 0 to max inclusive: a currency format of 4 against max 3 throws.
int Ranged(int v, int max, const char* field) {
  if (v < 0 || v > max)
    throw ELxLang("stored dictionary data: " + std::string(field) + " " + std::to_string(v) +
                  " is out of range");
  return v;
}

// The fields are read in the stored order; withCharset is true for binary data and for list data
// of version 2 or later.
TLxLocale ReadLocale(Source& s, bool withCharset) {
  TLxLocale l;
  l.Primary = s.Int();
  l.Sub = s.Int();
  if (withCharset) l.Charset = static_cast<std::uint8_t>(s.Int());
  l.CodePage = static_cast<std::uint32_t>(s.Int());
  // Native names, currency, separators, formats and the month and day names are decoded with the
  // locale's own code page; English and Win16 names with code page 0.
  const std::uint32_t cp = l.CodePage;
  l.Flag = s.Bool();
  l.EnglishLanguageName = s.Str(0);
  l.EnglishCountryName = s.Str(0);
  l.NativeLanguageName = s.Str(cp);
  l.NativeCountryName = s.Str(cp);
  l.Win16LanguageName = s.Str(0);
  l.Win16CountryName = s.Str(0);
  l.MeasurementSystem = s.Int();
  l.CurrencyString = s.Str(cp);
  l.CurrencyFormat = static_cast<TLxCurrencyFormat>(Ranged(s.Int(), 3, "currency format"));
  l.NegCurrFormat = Ranged(s.Int(), 15, "negative currency format");
  l.CurrencyDecimals = s.Int();
  l.ThousandSeparator = s.Chr(cp);
  l.DecimalSeparator = s.Chr(cp);
  l.DateSeparator = s.Chr(cp);
  l.ShortDateFormat = s.Str(cp);
  l.LongDateFormat = s.Str(cp);
  l.TimeSeparator = s.Chr(cp);
  l.TimeAMString = s.Str(cp);
  l.TimePMString = s.Str(cp);
  l.TimeLeadingZeros = s.Bool();
  l.TimeFormat = static_cast<TLxTimeFormat>(Ranged(s.Int(), 1, "time format"));
  l.TimeMarkPosition = static_cast<TLxTimeMarkPosition>(Ranged(s.Int(), 1, "time mark position"));
  l.CalendarType = Ranged(s.Int(), 8, "calendar type");
  l.OptionalCalendarType = Ranged(s.Int(), 8, "optional calendar type");
  l.FirstDayOfWeek = Ranged(s.Int(), 6, "first day of the week");
  l.FirstWeekOfYear = static_cast<TLxFirstWeekOfYear>(Ranged(s.Int(), 2, "first week of the year"));
  for (auto& n : l.ShortMonthNames) n = s.Str(cp);
  for (auto& n : l.LongMonthNames) n = s.Str(cp);
  for (auto& n : l.ShortDayNames) n = s.Str(cp);
  for (auto& n : l.LongDayNames) n = s.Str(cp);
  return l;
}

// Only versions above max are refused; lower or negative ones pass.
void CheckVersion(int version, int max, const char* what) {
  if (version > max)
    throw ELxLang(std::string("Unknown ") + what + " data version: " + std::to_string(version));
}

// Only EResNotFound becomes nullopt; malformed data still throws.
std::optional<std::vector<std::byte>> TryFind(std::span<const std::byte> form,
                                              std::string_view owner, std::string_view component,
                                              std::string_view property, bool binary) {
  try {
    return FindIn(form, owner, kDictionaryClass, component, property, binary);
  } catch (const EResNotFound&) {
    return std::nullopt;
  }
}

// The records of one translation, decoded; returns lxtmNone for an untranslated one.
TLxTranslationMatch ReadTranslation(Source& s, TLxContextCode code, int languages, int column,
                                    std::uint32_t cp, int fallback, std::uint32_t fallbackCp,
                                    TLxTranslation& t) {
  // The source string is always decoded with code page 0; form and component follow it only when
  // the context code includes them.
  t.Str = TLxStringParser::Decode(s.Str(0));
  t.Form = HasFormContext(code) ? s.Str(0) : std::string();
  t.Component = HasComponentContext(code) ? s.Str(0) : std::string();
  std::string active, super;
  // Every language column from 1 to languages - 1 is read, to stay aligned with the next record,
  // but only the active and fallback columns are kept, each decoded with its own code page.
  for (int c = 1; c < languages; ++c) {
    std::string text = s.Str(c == column ? cp : c == fallback ? fallbackCp : 0);
    if (c == column) active = TLxStringParser::Decode(text);
    if (c == fallback) super = TLxStringParser::Decode(text);
  }
  // For example, an empty active text with a fallback of "Hallo" gives lxtmSuper and Current
  // "Hallo"; both empty give lxtmNone, and the caller drops the entry.
  t.Match = !active.empty() ? lxtmNormal : !super.empty() ? lxtmSuper : lxtmNone;
  t.Current = t.Match == lxtmNormal ? active : t.Match == lxtmSuper ? super : std::string();
  t.Exists = t.Match != lxtmNone;
  return t.Match;
}

}  // namespace

TLxDctContent LxReadEmbeddedContent(std::span<const std::byte> form,
                                    std::string_view ownerClassName,
                                    std::string_view componentName, bool& oldResources) {
  TLxDctContent c;
  c.header.version = 3;
  // The binary LanguageData property wins; the list-valued Languages is tried only when it is
  // absent, and oldResources tells later loads which generation to read.
  if (auto data = TryFind(form, ownerClassName, componentName, "LanguageData", true)) {
    oldResources = false;
    BinarySource s(*data);
    CheckVersion(s.U16(), 1, "language");
    const int count = s.U16();
    for (int i = 0; i < count; ++i) {
      TLxLanguage l;
      l.Primary = s.U16();
      l.SetAllSubs(s.Str(0));
      l.DefaultSub = s.U16();
      // The stored character set is read only to keep the fields aligned.
      s.U16();  // character set: the code page decides it
      l.SetCodePage(s.U16());
      l.EnglishName = s.Str(0);
      l.NativeName = s.Str(l.CodePage);
      l.FontName = s.Str(0);
      l.FontSize = s.U16();
      // Only the two low option bits are kept.
      l.Options = s.U8() & 3;
      c.languages.push_back(std::move(l));
    }
    if (auto loc = TryFind(form, ownerClassName, componentName, "LocaleData", true)) {
      BinarySource ls(*loc);
      CheckVersion(ls.U16(), 1, "locale");
      const int n = ls.U16();
      for (int i = 0; i < n; ++i) c.locales.push_back(ReadLocale(ls, true));
    }
    if (auto tr = TryFind(form, ownerClassName, componentName, "TranslationData", true)) {
      BinarySource ts(*tr);
      CheckVersion(ts.U16(), 1, "translation");
      c.header.contextCode = static_cast<TLxContextCode>(Ranged(ts.U16(), 3, "context code"));
      // The 32-bit count is capped to fit the header, so 70000 becomes 65535;
      // LxLoadEmbeddedTranslations reads the records with the full count.
      c.header.translationCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(ts.U32(), 0xFFFF));
    }
  } else if (auto old = TryFind(form, ownerClassName, componentName, "Languages", false)) {
    oldResources = true;
    TLxReader r(*old);
    r.ReadListBegin();
    const int version = r.ReadInteger();
    CheckVersion(version, 2, "language");
    // The stored count is not used; records are read until the list ends.
    r.ReadInteger();  // count: the records say
    ListSource s(r);
    while (!r.EndOfList()) {
      r.ReadListBegin();
      TLxLanguage l;
      l.Primary = s.Int();
      l.SetAllSubs(s.Str(0));
      l.DefaultSub = s.Int();
      // Only version 2 records carry a character set, which is read and discarded.
      if (version >= 2) s.Int();  // character set
      l.SetCodePage(static_cast<std::uint32_t>(s.Int()));
      l.EnglishName = s.Str(0);
      l.NativeName = s.Str(l.CodePage);
      l.FontName = s.Str(0);
      l.FontSize = s.Int();
      const bool test = s.Bool();
      const bool ascii = s.Bool();
      // The two Booleans are packed into bits 0 and 1, the same layout the binary generation keeps
      // with U8() & 3.
      l.Options = static_cast<std::uint8_t>((test ? 1 : 0) | (ascii ? 2 : 0));
      r.ReadListEnd();
      c.languages.push_back(std::move(l));
    }
    if (auto loc = TryFind(form, ownerClassName, componentName, "Locales", false)) {
      TLxReader lr(*loc);
      lr.ReadListBegin();
      const int lv = lr.ReadInteger();
      CheckVersion(lv, 2, "locale");
      lr.ReadInteger();
      ListSource ls(lr);
      while (!lr.EndOfList()) {
        lr.ReadListBegin();
        c.locales.push_back(ReadLocale(ls, lv >= 2));
        lr.ReadListEnd();
      }
    }
    if (auto tr = TryFind(form, ownerClassName, componentName, "Translations", false)) {
      TLxReader tr2(*tr);
      tr2.ReadListBegin();
      const int tv = tr2.ReadInteger();
      CheckVersion(tv, 2, "translation");
      c.header.contextCode = static_cast<TLxContextCode>(
          tv >= 2 ? Ranged(tr2.ReadInteger(), 3, "context code") : 0);
      c.header.translationCount =
          static_cast<std::uint16_t>(std::clamp(tr2.ReadInteger(), 0, 0xFFFF));
    }
  } else {
    // Neither LanguageData nor Languages exists for this component.
    throw EResNotFound("Could not find the property");
  }
  c.header.languageCount = static_cast<std::uint16_t>(c.languages.size());
  c.header.localeCount = static_cast<std::uint16_t>(c.locales.size());
  for (auto& l : c.languages) l.Init();
  for (auto& l : c.locales) l.Init();
  // Walk the stored translations once, so data that is cut short is refused here and not
  // when a language is loaded.
  if (c.languages.size() > 1)
    LxLoadEmbeddedTranslations(form, ownerClassName, componentName, c, oldResources, 1, 0);
  return c;
}

std::shared_ptr<const TLxTranslationTable> LxLoadEmbeddedTranslations(
    std::span<const std::byte> form, std::string_view ownerClassName,
    std::string_view componentName, const TLxDctContent& content, bool oldResources, int column,
    int fallback) {
  std::vector<TLxTranslation> entries;
  const int languages = static_cast<int>(content.languages.size());
  // Column 0, a negative column and a column past the last language all get code page 0.
  const auto codePage = [&](int c) {
    return c > 0 && c < languages ? content.languages[static_cast<std::size_t>(c)].CodePage : 0u;
  };
  const TLxContextCode code = content.header.contextCode;
  // With neither a column nor a fallback above 0, no records are read and the table is empty.
  if (column > 0 || fallback > 0) {
    auto add = [&](Source& s) {
      TLxTranslation t;
      if (ReadTranslation(s, code, languages, column, codePage(column), fallback,
                          codePage(fallback), t) != lxtmNone)
        entries.push_back(std::move(t));
    };
    if (!oldResources) {
      if (auto tr = TryFind(form, ownerClassName, componentName, "TranslationData", true)) {
        BinarySource s(*tr);
        // Skips the version and the context code, which LxReadEmbeddedContent has already checked.
        s.U16();
        s.U16();
        // The full 32-bit count is used here, unlike the capped header figure.
        const std::uint32_t count = s.U32();
        for (std::uint32_t i = 0; i < count; ++i) add(s);
      }
    } else if (auto tr = TryFind(form, ownerClassName, componentName, "Translations", false)) {
      TLxReader r(*tr);
      r.ReadListBegin();
      const int version = r.ReadInteger();
      // Version 2 lists carry the context code before the count; both are skipped.
      if (version >= 2) r.ReadInteger();
      r.ReadInteger();
      ListSource s(r);
      while (!r.EndOfList()) {
        r.ReadListBegin();
        add(s);
        r.ReadListEnd();
      }
    }
  }
  // Only entries with an active or fallback text reach Build, together with the context code.
  return TLxTranslationTable::Build(std::move(entries), code);
}

}  // namespace ostrel64
