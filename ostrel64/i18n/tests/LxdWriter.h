// Test-only writer of dictionary files, written from the file layout alone and sharing no
// code with the reader, so fixtures check the reader rather than mirror it.
//
//   lxdw::File f;  f.languages = {lxdw::Native(), lxdw::Lang(7, 1, 1252, "German", "Deutsch")};
//   std::vector<std::byte> bytes = lxdw::Write(f);
//
// Texts of UTF-16 files are given as UTF-8 and converted here; texts of 8-bit files are
// given as the bytes to store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lxdw {

// One language block. Later fields are written only when File::version is high enough: ISO codes
// and countries from version 2, charset and extra bytes from version 3.
struct Language {
  int primary = 0;
  std::string iso;  // 2 characters or empty (stored as two zero characters)
  int defaultSub = 0;
  std::string isoCountry;
  std::string subs;
  std::string countries;
  int charset = 0;
  int codePage = 1252;
  int options = 0;
  std::string english, native, font;
  int fontSize = 0;
  std::vector<std::uint8_t> extra;  // version 3: bytes a later writer appended to the block
};

// columns holds one text per non-native language. Write stores an empty string for each missing
// column, so a shorter vector is allowed.
struct Translation {
  std::string native, form, component;
  std::vector<std::string> columns;  // language columns 1 ... count - 1
};

// The defaults describe a complete German locale, so a test sets only the fields it checks.
struct Locale {
  int primary = 7, sub = 1;
  std::string iso = "de", isoCountry = "DE";
  int charset = 0, codePage = 1252, flag = 0;
  std::string englishLanguage = "German", englishCountry = "Germany", nativeLanguage = "Deutsch",
              nativeCountry = "Deutschland", win16Language = "DEU", win16Country = "DEU";
  int measurement = 0;
  std::string currency = "EUR";
  int currencyFormat = 3, negCurrFormat = 8, currencyDecimals = 2;
  std::string thousand = ".", decimal = ",", date = ".";
  std::string shortDate = "dd.MM.yyyy", longDate = "dddd, d. MMMM yyyy";
  std::string time = ":";
  std::string am, pm;
  int leadingZeros = 1, timeFormat = 1, markPosition = 0, calendar = 1, optionalCalendar = 0,
      firstDay = 0, firstWeek = 2;
  std::vector<std::string> shortMonths = std::vector<std::string>(12, "Mon"),
                           longMonths = std::vector<std::string>(12, "Month"),
                           shortDays = std::vector<std::string>(7, "D"),
                           longDays = std::vector<std::string>(7, "Day");
};

struct File {
  int version = 3;
  bool bigEndian = false;
  int charset = 0;  // 0 UTF-16, 1 8-bit code pages, 2 UTF-8
  // Selects the optional key fields of each translation: 1 writes form and component, 2 only
  // component, 3 only form, and 0 neither.
  int context = 0;
  std::vector<Language> languages;
  std::vector<Translation> translations;
  std::vector<Locale> locales;
};

inline Language Native() {
  Language l;
  l.english = "Native";
  l.native = "Native";
  return l;
}

// Without an explicit list, a positive sub becomes the whole list, so sub 1 lists "1"; sub 0
// leaves the list empty.
inline Language Lang(int primary, int sub, int codePage, std::string english, std::string native,
                     std::string subs = {}) {
  Language l;
  l.primary = primary;
  l.defaultSub = sub;
  l.codePage = codePage;
  l.english = std::move(english);
  l.native = std::move(native);
  l.subs = subs.empty() && sub > 0 ? std::to_string(sub) : std::move(subs);
  return l;
}

// Collects the output bytes; every multi-byte value goes through this class, so the file's byte
// order is applied in one place.
class Out {
 public:
  explicit Out(const File& f) : f_(f) {}
  std::vector<std::uint8_t> bytes;

  void U8(int v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void U16(int v) {
    const auto hi = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    if (f_.bigEndian) {
      bytes.push_back(hi), bytes.push_back(lo);
    } else {
      bytes.push_back(lo), bytes.push_back(hi);
    }
  }
  // Overwrites a 32-bit slot already present. Byte i of v lands at at + i, or at at + 3 - i for
  // big-endian, so 0x11223344 becomes 44 33 22 11 or 11 22 33 44.
  void Put32At(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<std::size_t>(f_.bigEndian ? 3 - i : i)] =
          static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
  }
  // Patches a 16-bit slot in place; used for header counts and for block lengths known only after
  // their content.
  void Put16At(std::size_t at, int v) {
    const auto hi = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    bytes[at] = f_.bigEndian ? hi : lo;
    bytes[at + 1] = f_.bigEndian ? lo : hi;
  }
  // The characters of `s`: UTF-16 code units from UTF-8, or the bytes themselves.
  std::vector<int> Units(const std::string& s) const {
    std::vector<int> u;
    if (f_.charset != 0) {
      for (const char c : s) u.push_back(static_cast<unsigned char>(c));
      return u;
    }
    // Code points above 0xFFFF become a surrogate pair. For U+1F600, subtracting 0x10000 leaves
    // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. A sequence cut short at
    // the end of s uses only the bytes present.
    for (std::size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      int cp = b, n = 1;
      if (b >= 0xF0) cp = b & 0x07, n = 4;
      else if (b >= 0xE0) cp = b & 0x0F, n = 3;
      else if (b >= 0xC0) cp = b & 0x1F, n = 2;
      for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
      i += static_cast<std::size_t>(n);
      if (cp >= 0x10000) {
        u.push_back(0xD800 + ((cp - 0x10000) >> 10));
        u.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        u.push_back(cp);
      }
    }
    return u;
  }
  void Chars(const std::vector<int>& units) {
    for (const int c : units) f_.charset == 0 ? U16(c) : U8(c);
  }
  // The length prefix counts characters, not bytes: a two-byte UTF-8 letter is one unit in a
  // UTF-16 file.
  void Str(const std::string& s) {
    const auto u = Units(s);
    U16(static_cast<int>(u.size()));
    Chars(u);
  }
  // Always writes exactly two characters, cutting extra ones and padding with 0, so an empty code
  // becomes two zero characters.
  void Code2(const std::string& s) {
    auto u = Units(s);
    u.resize(2, 0);
    Chars(u);
  }
  // From version 3 each block starts with a 16-bit length. EndBlock fills it with the byte count
  // from the start of that field, including its own two bytes and any extra bytes, so a reader can
  // skip data it does not know.
  std::size_t BeginBlock() {
    const std::size_t at = bytes.size();
    if (f_.version >= 3) U16(0);
    return at;
  }
  void EndBlock(std::size_t at) {
    if (f_.version >= 3) Put16At(at, static_cast<int>(bytes.size() - at));
  }

 private:
  const File& f_;
};

inline std::vector<std::byte> Write(const File& f) {
  Out o(f);
  // The header is a fixed 42 zero bytes. The sections follow it in the order languages,
  // translations, locales, and each section's offset is the size written so far.
  o.bytes.assign(42, 0);
  o.bytes[0] = 'L', o.bytes[1] = 'X', o.bytes[2] = 'D';
  o.bytes[3] = static_cast<std::uint8_t>(f.version);
  // 1 marks little-endian.
  o.bytes[4] = f.bigEndian ? 0 : 1;
  // Version 1 keeps the charset at byte 7 and places an unrelated value at byte 5, which the
  // reader must not take as the charset.
  o.bytes[f.version == 1 ? 7 : 5] = static_cast<std::uint8_t>(f.charset);
  if (f.version == 1) o.bytes[5] = 0x55;  // must be ignored
  o.bytes[6] = static_cast<std::uint8_t>(f.context);
  const int v = f.version;

  o.Put16At(12, static_cast<int>(f.languages.size()));
  // An empty section stores offset 0, not the current size.
  o.Put32At(14, f.languages.empty() ? 0 : static_cast<std::uint32_t>(o.bytes.size()));
  for (const auto& l : f.languages) {
    const auto b = o.BeginBlock();
    o.U16(l.primary);
    if (v >= 2) o.Code2(l.iso);
    o.U16(l.defaultSub);
    if (v >= 2) o.Code2(l.isoCountry);
    o.Str(l.subs);
    if (v >= 2) o.Str(l.countries);
    if (v >= 3) o.U16(l.charset);
    o.U16(l.codePage);
    o.U8(l.options);
    o.Str(l.english);
    o.Str(l.native);
    o.Str(l.font);
    o.U8(l.fontSize);
    if (v >= 3)
      for (const auto x : l.extra) o.U8(x);
    o.EndBlock(b);
  }

  o.Put16At(18, static_cast<int>(f.translations.size()));
  o.Put32At(20, f.translations.empty() ? 0 : static_cast<std::uint32_t>(o.bytes.size()));
  // Translation rows carry no length prefix even in version 3, so a reader must know the context
  // to find the next row.
  for (const auto& t : f.translations) {
    o.Str(t.native);
    if (f.context == 1 || f.context == 3) o.Str(t.form);
    if (f.context == 1 || f.context == 2) o.Str(t.component);
    // Column 0 is the native text, so languages.size() - 1 columns follow; they are empty when the
    // row has fewer.
    for (std::size_t c = 1; c < f.languages.size(); ++c)
      o.Str(c - 1 < t.columns.size() ? t.columns[c - 1] : std::string());
  }

  o.Put16At(24, static_cast<int>(f.locales.size()));
  o.Put32At(26, f.locales.empty() ? 0 : static_cast<std::uint32_t>(o.bytes.size()));
  for (const auto& l : f.locales) {
    const auto b = o.BeginBlock();
    o.U16(l.primary);
    if (v >= 2) o.Code2(l.iso);
    o.U16(l.sub);
    if (v >= 2) o.Code2(l.isoCountry);
    if (v >= 3) o.U16(l.charset);
    o.U16(l.codePage);
    o.U8(l.flag);
    for (const auto* s : {&l.englishLanguage, &l.englishCountry, &l.nativeLanguage,
                          &l.nativeCountry, &l.win16Language, &l.win16Country})
      o.Str(*s);
    o.U8(l.measurement);
    o.Str(l.currency);
    o.U8(l.currencyFormat);
    o.U8(l.negCurrFormat);
    o.U8(l.currencyDecimals);
    // Each separator is a single character: Code2 writes two units and the resize drops the
    // second. That leaves two bytes in UTF-16 and one otherwise.
    o.Code2(l.thousand.substr(0, 1)), o.bytes.resize(o.bytes.size() - (f.charset == 0 ? 2 : 1));
    o.Code2(l.decimal.substr(0, 1)), o.bytes.resize(o.bytes.size() - (f.charset == 0 ? 2 : 1));
    o.Code2(l.date.substr(0, 1)), o.bytes.resize(o.bytes.size() - (f.charset == 0 ? 2 : 1));
    o.Str(l.shortDate);
    o.Str(l.longDate);
    o.Code2(l.time.substr(0, 1)), o.bytes.resize(o.bytes.size() - (f.charset == 0 ? 2 : 1));
    o.Str(l.am);
    o.Str(l.pm);
    for (const int x : {l.leadingZeros, l.timeFormat, l.markPosition, l.calendar,
                        l.optionalCalendar, l.firstDay, l.firstWeek})
      o.U8(x);
    for (const auto* list : {&l.shortMonths, &l.longMonths, &l.shortDays, &l.longDays})
      for (const auto& s : *list) o.Str(s);
    o.EndBlock(b);
  }

  // Copies to std::byte, the element type that SetResourceData receives in the threaded test.
  std::vector<std::byte> out(o.bytes.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(o.bytes[i]);
  return out;
}

}  // namespace lxdw
