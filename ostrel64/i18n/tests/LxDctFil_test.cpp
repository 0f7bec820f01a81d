/*
 * Checks how dictionary files are read back. Sample() and Russia() describe a file for the test
 * writer lxdw, and lxdw::Write turns it into bytes. Those bytes go to TLxDctFile for header fields
 * and single records, or through Load() to LxReadDctContent and then LxLoadDctTranslations. Text()
 * looks a word up in the resulting table in the way that table's context kind requires. The tests
 * cover each format version and byte order, UTF-16, UTF-8 and code-page text, oversized and
 * undersized record blocks, and the exact errors that malformed files raise.
 */
#include "ostrel64/i18n/LxDctFil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ostrel64/i18n/tests/LxdWriter.h"

namespace ostrel64 {
namespace {

// Native, German, Russian; one translation per context kind's needs.
lxdw::File Sample(int version, bool bigEndian, int context) {
  // Each translation gives its native text, form, component and then one column per non-native
  // language in the order of f.languages, so the first column is German and the second Russian.
  // "Rack" leaves German empty so the fallback column has to supply it, "Probe" has German only,
  // and "Unused" has no text at all so the loader drops it.
  lxdw::File f;
  f.version = version;
  f.bigEndian = bigEndian;
  f.context = context;
  // German carries the sublanguage list "1,3", ISO codes, countries and a font so that every
  // optional language field has a value to compare; ISOCountries is expected back only from
  // version 2 on.
  auto de = lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch", "1,3");
  de.iso = "de";
  de.isoCountry = "DE";
  de.countries = "DE,AT";
  de.font = "Arial";
  de.fontSize = 9;
  auto ru = lxdw::Lang(LANG_RUSSIAN, 1, 1251, "Russian", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
  // Index 0 is the native column, so Load(bytes, 1, …) selects German and Load(bytes, 2, …)
  // selects Russian.
  f.languages = {lxdw::Native(), de, ru};
  f.translations = {
      {"Close", "TMainBaseForm", "btnClose", {"Schlie\u00dfen", "\u0417\u0430\u043a\u0440\u044b\u0442\u044c"}},
      {"Rack", "TMainBaseForm", "lblRack", {"", "\u0428\u0442\u0430\u0442\u0438\u0432"}},
      {"Probe", "TJog", "", {"Sonde", ""}},
      {"Unused", "", "", {"", ""}},
  };
  return f;
}

// A Russian locale of the dictionary's own, with national texts.
lxdw::Locale Russia() {
  // Starts from the writer's default locale and overrides only what is listed; fields left alone,
  // such as the decimal separator, keep the default value that the test later expects to read back
  // as ",".
  lxdw::Locale l;
  l.primary = LANG_RUSSIAN;
  l.sub = 1;
  l.iso = "ru";
  l.isoCountry = "RU";
  l.charset = 204;
  l.codePage = 1251;
  l.flag = 1;
  l.englishLanguage = "Russian";
  l.englishCountry = "Russia";
  l.nativeLanguage = "\u0440\u0443\u0441\u0441\u043a\u0438\u0439";
  l.nativeCountry = "\u0420\u043e\u0441\u0441\u0438\u044f";
  l.win16Language = "RUS";
  l.win16Country = "RUS";
  l.currency = "\u0440.";
  l.currencyFormat = 1;
  l.negCurrFormat = 5;
  l.thousand = " ";
  l.shortDate = "dd.MM.yyyy";
  // Only the last month and day names are replaced; ExpectRussianTexts reads them back as indices
  // 11 and 6.
  l.longMonths.back() = "\u0434\u0435\u043a\u0430\u0431\u0440\u044f";
  l.longDays.back() = "\u0432\u043e\u0441\u043a\u0440\u0435\u0441\u0435\u043d\u044c\u0435";
  l.firstDay = 0;
  l.firstWeek = 1;
  return l;
}

// The national texts of Russia(), whatever encoding the file stored them in.
void ExpectRussianTexts(const TLxLocale& l) {
  // Compares only the fields whose bytes depend on the file's character set, so the UTF-16,
  // code-page and small-block tests can all share it.
  EXPECT_EQ(l.EnglishCountryName, "Russia");
  EXPECT_EQ(l.NativeLanguageName, "\u0440\u0443\u0441\u0441\u043a\u0438\u0439");
  EXPECT_EQ(l.NativeCountryName, "\u0420\u043e\u0441\u0441\u0438\u044f");
  EXPECT_EQ(l.CurrencyString, "\u0440.");
  EXPECT_EQ(l.LongMonthNames[11], "\u0434\u0435\u043a\u0430\u0431\u0440\u044f");
  EXPECT_EQ(l.LongDayNames[6],
            "\u0432\u043e\u0441\u043a\u0440\u0435\u0441\u0435\u043d\u044c\u0435");
}

struct Loaded {
  // Parsed languages and locales, kept beside the translation table built from the same bytes.
  TLxDctContent content;
  std::shared_ptr<const TLxTranslationTable> table;
};

Loaded Load(const std::vector<std::byte>& bytes, int column, int fallback) {
  Loaded l;
  // The content is read first because LxLoadDctTranslations takes it as an argument together with
  // the bytes.
  l.content = LxReadDctContent(bytes);
  // column picks the language whose text becomes Current, and fallback picks the column that fills
  // empty texts; a fallback of 0 points at the native column, which holds no text, so empty texts
  // stay empty.
  l.table = LxLoadDctTranslations(bytes, l.content, column, fallback);
  return l;
}

std::string Text(const TLxTranslationTable& t, const char* native, const char* form = "",
                 const char* component = "") {
  // A flat table is searched by native text alone, and a context table by native text, form and
  // component; a key part that the file does not store must be passed as "".
  const TLxTranslation* e = t.ContextKind() == lxccFlat ? t.Find(native)
                                                        : t.FindContext(native, form, component);
  return e ? e->Current : "<none>";
}

TEST(LxDctFile, EveryVersionAndByteOrderOfAUtf16FileReadsTheSame) {
  const struct {
    int version;
    bool bigEndian;
    int context;
  } rows[] = {
      {3, false, lxccFull}, {3, true, lxccFull},  {2, false, lxccFull},
      {2, true, lxccForm},  {1, false, lxccFlat}, {1, true, lxccComponent},
      {9, false, lxccFull},  // a later version is read as version 3
  };
  // Every row writes the same sample and differs only in header fields, so all the later
  // expectations must hold unchanged.
  for (const auto& r : rows) {
    SCOPED_TRACE("version " + std::to_string(r.version) + (r.bigEndian ? " BE" : " LE") +
                 " context " + std::to_string(r.context));
    lxdw::File sample = Sample(r.version, r.bigEndian, r.context);
    // Two locale records, the writer's default and Russia(), so the locale section is read in
    // every version and byte order.
    sample.locales = {lxdw::Locale{}, Russia()};
    const auto bytes = lxdw::Write(sample);
    TLxDctFile file(bytes);
    // Version 9 is expected to read as 3: min(9, 3).
    EXPECT_EQ(file.GetVersion(), std::min(r.version, 3));
    EXPECT_EQ(file.GetByteOrder(), r.bigEndian ? lxboBigEndian : lxboLittleEndian);
    EXPECT_EQ(file.GetCharacterSet(), lxcsUnicode);  // version 1: offset 5 is ignored
    EXPECT_EQ(file.GetContextCode(), r.context);

    // German text with the Russian column as fallback.
    const Loaded de = Load(bytes, 1, 2);
    ASSERT_EQ(de.content.languages.size(), 3u);
    const TLxLanguage& german = de.content.languages[1];
    EXPECT_EQ(german.Primary, LANG_GERMAN);
    EXPECT_EQ(german.DefaultSub, 1);
    EXPECT_EQ(german.GetAllSubs(), "1,3");
    EXPECT_EQ(german.CodePage, 1252u);
    EXPECT_EQ(german.EnglishName, "German");
    EXPECT_EQ(german.NativeName, "Deutsch");
    EXPECT_EQ(german.FontName, "Arial");
    EXPECT_EQ(german.FontSize, 9);
    EXPECT_EQ(german.ISOLanguage, "de");  // from the file, or from the system for version 1
    // ISOCountries only exist from version 2, so a version 1 file reads an empty list even though
    // the writer was given "DE,AT".
    if (r.version >= 2) {
      EXPECT_EQ(german.ISOCountries, (std::vector<std::string>{"DE", "AT"}));
    } else {
      EXPECT_TRUE(german.ISOCountries.empty());
    }
    EXPECT_EQ(de.content.languages[0].EnglishName, "Native");
    EXPECT_EQ(de.content.languages[2].NativeName, "\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
    EXPECT_EQ(de.content.languages[2].Charset, 204);

    // The context code decides which key parts are stored: lxccForm keeps only the form, so
    // "Close" is found with ("TMainBaseForm", ""), and lxccFlat keeps neither part.
    const bool form = r.context == lxccFull || r.context == lxccForm;
    const bool comp = r.context == lxccFull || r.context == lxccComponent;
    const char* closeForm = form ? "TMainBaseForm" : "";
    const char* closeComp = comp ? "btnClose" : "";
    EXPECT_EQ(Text(*de.table, "Close", closeForm, closeComp), "Schlie\u00dfen");
    EXPECT_EQ(Text(*de.table, "Probe", form ? "TJog" : ""), "Sonde");
    // German is empty: Russian, the fallback column, fills in.
    const TLxTranslation* rack = de.table->Find("Rack");
    ASSERT_NE(rack, nullptr);
    // lxtmSuper marks a text that was taken from the fallback column rather than the chosen one.
    EXPECT_EQ(rack->Match, lxtmSuper);
    EXPECT_EQ(rack->Current, "\u0428\u0442\u0430\u0442\u0438\u0432");
    EXPECT_EQ(de.table->Find("Unused"), nullptr);  // no text in either column: dropped
    // Three entries: Close, Rack and Probe; Unused is gone.
    EXPECT_EQ(de.table->Count(), 3u);

    // Russian with the native column as fallback: Probe has no Russian text and nothing to fall
    // back on, so it is absent.
    const Loaded ru = Load(bytes, 2, 0);
    EXPECT_EQ(Text(*ru.table, "Close", closeForm, closeComp),
              "\u0417\u0430\u043a\u0440\u044b\u0442\u044c");
    EXPECT_EQ(ru.table->Find("Probe"), nullptr);

    // The locale records: fields of later versions only where the version has them.
    ASSERT_EQ(de.content.locales.size(), 2u);
    const TLxLocale& germany = de.content.locales[0];
    // The writer's default locale reads back as locale 0x0407, with the conventions checked here.
    EXPECT_EQ(germany.GetLocale(), 0x0407u);
    EXPECT_EQ(germany.DecimalSeparator, ",");
    EXPECT_EQ(germany.NativeCountryName, "Deutschland");
    EXPECT_EQ(germany.CurrencyFormat, lxcf1_S);
    EXPECT_EQ(germany.FirstWeekOfYear, lxfwFirst4);
    const TLxLocale& russia = de.content.locales[1];
    EXPECT_EQ(russia.GetLocale(), 0x0419u);
    EXPECT_EQ(russia.ISOLanguage, "ru");  // from the file, or from the system for version 1
    EXPECT_EQ(russia.CodePage, 1251u);
    EXPECT_EQ(russia.Charset, 204);
    EXPECT_EQ(russia.Flag, 1);
    ExpectRussianTexts(russia);
    EXPECT_EQ(russia.Win16CountryName, "RUS");
    EXPECT_EQ(russia.CurrencyFormat, lxcf1S);
    EXPECT_EQ(russia.NegCurrFormat, 5);
    EXPECT_EQ(russia.ThousandSeparator, " ");
    EXPECT_EQ(russia.DecimalSeparator, ",");
    EXPECT_EQ(russia.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(russia.FirstWeekOfYear, lxfwFirstFull);
    // TLxDctFile::GetLocale reads one locale record by its index straight from the file,
    // separately from LxReadDctContent.
    EXPECT_EQ(file.GetLocale(1).Win16LanguageName, "RUS");
  }
}

TEST(LxDctFile, EightBitTextIsDecodedWithEachColumnsOwnCodePage) {
  lxdw::File f;
  f.version = 2;
  // Charset byte 1 makes the file a code-page file (lxcsCodePage, as checked below); every text
  // then stays as raw 8-bit bytes.
  f.charset = 1;
  // Each language's native name is stored in that language's own code page and comes back as
  // UTF-8.
  f.languages = {lxdw::Native(), lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch"),
                 lxdw::Lang(LANG_RUSSIAN, 1, 1251, "Russian", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9")};
  lxdw::Locale russia = Russia();
  russia.nativeLanguage = "\xF0\xF3\xF1\xF1\xEA\xE8\xE9";
  russia.nativeCountry = "\xD0\xEE\xF1\xF1\xE8\xFF";
  russia.currency = "\xF0.";
  russia.longMonths.back() = "\xE4\xE5\xEA\xE0\xE1\xF0\xFF";
  russia.longDays.back() = "\xE2\xEE\xF1\xEA\xF0\xE5\xF1\xE5\xED\xFC\xE5";
  // The default locale with sub 3, whose national text uses the locale's code page, not the
  // Russian one.
  lxdw::Locale germany;
  germany.nativeCountry = "\xD6sterreich";
  germany.sub = 3;
  f.locales = {germany, russia};
  f.translations = {
      {"Change", "", "", {"\xC4nderung", "\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC"}},
      {"Stop", "", "", {"", "\xD1\xF2\xEE\xEF"}},
      {"Caf\xE9", "", "", {"Kaffee", ""}},
  };
  const auto bytes = lxdw::Write(f);
  EXPECT_EQ(TLxDctFile(bytes).GetCharacterSet(), lxcsCodePage);

  const Loaded de = Load(bytes, 1, 2);
  EXPECT_EQ(de.content.languages[2].NativeName, "\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
  EXPECT_EQ(Text(*de.table, "Change"), "\u00c4nderung");
  // The fallback column is Russian text: decoded as Windows-1251, not as German's 1252.
  EXPECT_EQ(Text(*de.table, "Stop"), "\u0421\u0442\u043e\u043f");
  // The native keys are converted from the native code page, so a lookup uses the UTF-8 form of
  // the key.
  EXPECT_EQ(Text(*de.table, "Caf\u00e9"), "Kaffee");  // keys in the native code page

  // The Russian column with German as fallback.
  const Loaded ru = Load(bytes, 2, 1);
  EXPECT_EQ(Text(*ru.table, "Change"), "\u0418\u0437\u043c\u0435\u043d\u0438\u0442\u044c");
  EXPECT_EQ(Text(*ru.table, "Caf\u00e9"), "Kaffee");

  // A locale's national texts are in the locale's own code page.
  ASSERT_EQ(ru.content.locales.size(), 2u);
  EXPECT_EQ(ru.content.locales[0].NativeCountryName, "\u00d6sterreich");
  ExpectRussianTexts(ru.content.locales[1]);
}

TEST(LxDctFile, Utf8FileAndVersion3BlocksWithTrailingFields) {
  lxdw::File f;
  // Charset byte 2 selects UTF-8 text.
  f.charset = 2;
  auto de = lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch");
  de.extra = {1, 2, 3, 4, 5};  // appended by a later writer: skipped
  auto fr = lxdw::Lang(LANG_FRENCH, 1, 1252, "French", "Fran\u00e7ais");
  f.languages = {lxdw::Native(), de, fr};
  f.translations = {{"Size", "", "", {"Gr\u00f6\u00dfe", "Taille"}},
                    {"Bad", "", "", {"ok\xC3", ""}}};
  // One default locale record, read after language blocks that include the extra trailing bytes.
  f.locales = {lxdw::Locale{}};
  const auto bytes = lxdw::Write(f);

  const Loaded fr1 = Load(bytes, 2, 0);
  EXPECT_EQ(fr1.content.languages[2].NativeName, "Fran\u00e7ais");
  EXPECT_EQ(Text(*fr1.table, "Size"), "Taille");
  const Loaded de1 = Load(bytes, 1, 0);
  EXPECT_EQ(Text(*de1.table, "Size"), "Gr\u00f6\u00dfe");
  EXPECT_EQ(Text(*de1.table, "Bad"), "ok\uFFFD");  // a cut sequence decodes to U+FFFD

  ASSERT_EQ(de1.content.locales.size(), 1u);
  const TLxLocale& l = de1.content.locales[0];
  // These values are the writer's defaults, and they are read back intact even though an earlier
  // block carried unknown trailing fields.
  EXPECT_EQ(l.Primary, LANG_GERMAN);
  EXPECT_EQ(l.Sub, 1);
  EXPECT_EQ(l.ISOLanguage, "de");
  EXPECT_EQ(l.DecimalSeparator, ",");
  EXPECT_EQ(l.ThousandSeparator, ".");
  EXPECT_EQ(l.ShortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(l.CurrencyFormat, lxcf1_S);
  EXPECT_EQ(l.NegCurrFormat, 8);
  EXPECT_EQ(l.FirstWeekOfYear, lxfwFirst4);
  EXPECT_EQ(l.LongDayNames[6], "Day");
  EXPECT_EQ(l.Win16LanguageName, "DEU");
}

TEST(LxDctFile, RecordsByIndexAndWholeRecords) {
  const auto bytes = lxdw::Write(Sample(3, false, lxccFull));
  // Reading single records by index works without LxReadDctContent.
  TLxDctFile file(bytes);
  EXPECT_EQ(file.GetLanguage(2).Primary, LANG_RUSSIAN);
  // The native language record has Primary 0.
  EXPECT_EQ(file.GetLanguage(0).Primary, 0);
  // An index past the last record throws ELxDctError; Sample has no locales, so even locale 0
  // throws.
  EXPECT_THROW(file.GetLanguage(3), ELxDctError);
  EXPECT_THROW(file.GetLocale(0), ELxDctError);
  // GoTranslationSection moves reading to the first translation record; each later Get call
  // consumes one record, so the order of calls matters.
  file.GoTranslationSection();
  std::string form, component;
  std::vector<std::string> lines;
  // Returns the record's form and component, and its lines: the native text plus one line per
  // non-native column, 3 here.
  file.GetTranslations(form, component, lines);
  EXPECT_EQ(form, "TMainBaseForm");
  EXPECT_EQ(component, "btnClose");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Close");
  TLxTranslation t;
  // This reads the record after "Close", which is "Rack"; asking for column 0 (native) yields no
  // text and lxtmNone, while Str still carries the native text.
  EXPECT_EQ(file.GetTranslation(t, 0, 0, 0, 0), lxtmNone);  // the native column has no text
  EXPECT_EQ(t.Str, "Rack");
}

std::vector<std::byte> Patched(std::vector<std::byte> b, std::size_t at,
                               std::initializer_list<int> values) {
  // Takes a copy and overwrites consecutive bytes from at; vector::at throws std::out_of_range if
  // a patch runs past the end, so every offset must lie inside the copy.
  for (const int v : values) b.at(at++) = static_cast<std::byte>(v);
  return b;
}

TEST(LxDctFile, MalformedFilesGiveCleanErrors) {
  const auto good = lxdw::Write(Sample(3, false, lxccFull));
  // A code-page file whose Russian column names code page 9999, which the reader cannot convert.
  lxdw::File eight = Sample(2, false, lxccFlat);
  eight.charset = 1;
  eight.languages[2].codePage = 9999;
  lxdw::File manyLanguages = Sample(2, false, lxccFlat);
  lxdw::File withLocales = Sample(3, false, lxccFull);
  // Three locale records follow the translations, so patched translation counts and block sizes
  // run into a real neighbouring section instead of into the end of the file.
  withLocales.locales = {lxdw::Locale{}, lxdw::Locale{}, lxdw::Locale{}};
  const auto localesAfter = lxdw::Write(withLocales);

  const struct {
    const char* name;
    std::vector<std::byte> bytes;
    const char* error;
  } rows[] = {
      {"empty", {}, "shorter than the 42-byte header"},
      {"short header", std::vector<std::byte>(good.begin(), good.begin() + 20), "42-byte header"},
      {"wrong magic", Patched(good, 0, {'L', 'X', 'E'}), "not a valid LXD stream"},
      {"version 0", Patched(good, 3, {0}), "unknown format version 0"},
      {"context code", Patched(good, 6, {9}), "unknown context code 9"},
      {"language offset outside", Patched(good, 14, {0xFF, 0xFF, 0, 0}), "outside the file"},
      {"translation offset outside", Patched(good, 20, {0, 0, 0, 1}), "outside the file"},
      {"translation count beyond the file", Patched(good, 18, {0xFF, 0xFF}), "cannot fit"},
      {"language count beyond the file", Patched(good, 12, {0xFF, 0x0F}), "cannot fit"},
      {"translation offset zero", Patched(good, 20, {0, 0, 0, 0}), "Invalid translation offset"},
      {"block past the end", Patched(good, 42, {0xFF, 0xFF}), "runs past the end"},
      {"unknown code page", lxdw::Write(eight), "code page 9999"},
      {"odd-length UTF-16", std::vector<std::byte>(good.begin(), good.end() - 1),
       "unexpected end"},
      {"cut in the last string", std::vector<std::byte>(good.begin(), good.end() - 6),
       "unexpected end"},
      // One translation more than the section holds: the next would be read from the
      // locale records that follow.
      {"translation count beyond its section", Patched(localesAfter, 18, {5, 0}),
       "translation section runs into the next section"},
      {"language offset inside the header", Patched(good, 14, {10, 0, 0, 0}),
       "inside the header"},
      {"two sections at one offset", Patched(good, 20, {42, 0, 0, 0}),
       "both start at offset 42"},
      {"block into the next section", Patched(localesAfter, 42, {0xF0, 0}),
       "runs into the next section"},
  };
  // Each row must raise ELxLang whose message contains the row's text; loading without a throw
  // records "no error".
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      const Loaded l = Load(r.bytes, 1, 2);
      ADD_FAILURE() << "no error";
    } catch (const ELxLang& e) {
      EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos) << e.what();
    }
  }

  // A file that declares more languages than it holds reads translation bytes as
  // languages: refused, whatever it stumbles on first.
  auto bytes = lxdw::Write(manyLanguages);
  // The language count at offset 12 becomes 5 while only 3 languages are stored.
  bytes = Patched(bytes, 12, {5, 0});
  EXPECT_THROW(Load(bytes, 1, 2), ELxLang);
}

// In version 3 a block smaller than its record's fields leaves nothing to skip: the record
// ends with its fields, and the file reads as if every block were exact.
TEST(LxDctFile, Version3BlocksSmallerThanTheirFieldsLoad) {
  for (const bool bigEndian : {false, true}) {
    lxdw::File f = Sample(3, bigEndian, lxccFull);
    // One record keeps a block longer than its fields, so skipping trailing bytes is exercised in
    // the same file where other blocks shrink.
    f.languages[1].extra = {9, 9};  // this block is longer than its fields
    f.locales = {Russia(), lxdw::Locale{}};
    const auto exact = lxdw::Write(f);
    // The unpatched file, loaded the same way, is the reference for every patched copy.
    const Loaded want = Load(exact, 2, 1);
    std::size_t localeAt = 0;  // the 32-bit locale offset of the header
    // Builds the 32-bit offset in the file's byte order: byte i is shifted by 8·i for
    // little-endian and 8·(3−i) for big-endian, so big-endian bytes 00 00 01 2C give 300.
    for (int i = 0; i < 4; ++i)
      localeAt |= std::to_integer<std::size_t>(exact[26 + static_cast<std::size_t>(i)])
                  << 8 * (bigEndian ? 3 - i : i);
    // Every size tried is smaller than the fields of the record it is written into, down to 0.
    for (const int size : {0, 1, 2, 6}) {
      SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + ", block size " +
                   std::to_string(size));
      auto bytes = exact;
      // Language 0 and the first locale get the small block; the other records keep theirs.
      for (const std::size_t at : {std::size_t{42}, localeAt})
        bytes = bigEndian ? Patched(bytes, at, {0, size}) : Patched(bytes, at, {size, 0});
      const Loaded got = Load(bytes, 2, 1);
      ASSERT_EQ(got.content.languages.size(), 3u);
      // Each patched copy must load exactly like the exact file.
      EXPECT_EQ(got.content.languages[2].NativeName, want.content.languages[2].NativeName);
      EXPECT_EQ(got.content.languages[1].FontName, "Arial");
      ASSERT_EQ(got.content.locales.size(), 2u);
      ExpectRussianTexts(got.content.locales[0]);
      EXPECT_EQ(got.content.locales[1].LongDayNames[6], "Day");
      EXPECT_EQ(Text(*got.table, "Rack", "TMainBaseForm", "lblRack"),
                Text(*want.table, "Rack", "TMainBaseForm", "lblRack"));
    }
  }
}

// Errors in the locale section count its own records from 0, whatever precedes it.
TEST(LxDctFile, LocaleErrorsNumberTheLocaleRecordsFromZero) {
  lxdw::File f = Sample(3, false, lxccFull);
  f.locales = {lxdw::Locale{}, lxdw::Locale{}};
  // Currency format 7 in the second locale record; the message must call it record 1 even though
  // languages and translations come before it.
  f.locales[1].currencyFormat = 7;
  try {
    Load(lxdw::Write(f), 1, 2);
    ADD_FAILURE() << "no error";
  } catch (const ELxLang& e) {
    EXPECT_NE(std::string(e.what()).find("locale record 1: currency format 7 is out of range"), std::string::npos)
        << e.what();
  }
}

// The message of loading `bytes`, or "no error".
std::string LoadError(const std::vector<std::byte>& bytes) {
  // Only ELxLang is caught; any other exception escapes and fails the calling test.
  try {
    const Loaded l = Load(bytes, 1, 2);
    return "no error";
  } catch (const ELxLang& e) {
    return e.what();
  }
}

// A read that does not fit names the limit it ran into and the offset where it started, in
// either byte order.
TEST(LxDctFile, ShortReadsNameTheLimitAndTheOffset) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    // Both byte orders produce the same layout, so the offsets in the expected messages are
    // identical for little-endian and big-endian files.
    const auto good = lxdw::Write(Sample(3, bigEndian, lxccFull));
    lxdw::File withLocales = Sample(3, bigEndian, lxccFull);
    withLocales.locales = {lxdw::Locale{}};
    const auto localesAfter = lxdw::Write(withLocales);
    // Writes a 16-bit value in the file's byte order at the given offset.
    const auto word = [&](const std::vector<std::byte>& b, std::size_t at, int v) {
      return bigEndian ? Patched(b, at, {0, v}) : Patched(b, at, {v, 0});
    };
    const struct {
      const char* name;
      std::vector<std::byte> bytes;
      const char* error;
    } rows[] = {
        {"cut in the last string", std::vector<std::byte>(good.begin(), good.end() - 6),
         "dictionary file: unexpected end of the file (at offset 456)"},
        {"odd-length UTF-16", std::vector<std::byte>(good.begin(), good.end() - 1),
         "dictionary file: unexpected end of the file (at offset 460)"},
        {"translation count beyond its section", word(localesAfter, 18, 5),
         "dictionary file: the translation section runs into the next section at offset 462 "
         "(at offset 462)"},
    };
    // The whole message must match, including the offset suffix.
    for (const auto& r : rows) EXPECT_EQ(LoadError(r.bytes), r.error) << r.name;
  }
}

TEST(LxDctFile, CutSurrogatesAndMultiByteCharactersDecodeAsReplacement) {
  lxdw::File f = Sample(3, false, lxccFlat);
  // One UTF-16 unit that starts a surrogate pair without its second half must decode to U+FFFD.
  f.translations = {{"Smile", "", "", {"\xED\xA0\xBD", ""}}};  // lone high surrogate
  // (UTF-8 of U+D83D written by the test writer as one UTF-16 unit)
  const Loaded l = Load(lxdw::Write(f), 1, 0);
  EXPECT_EQ(Text(*l.table, "Smile"), "\uFFFD");

  lxdw::File jp;
  // A code-page file with a Japanese column in code page 932, where characters can take two bytes.
  jp.charset = 1;
  jp.languages = {lxdw::Native(), lxdw::Lang(LANG_JAPANESE, 1, 932, "Japanese", "\x93\xfa\x96\x7b\x8c\xea")};
  // One column, because jp has only one non-native language; the text ends in a lead byte with no
  // trail byte.
  jp.translations = {{"Japan", "", "", {"\x93\xfa\x96\x7b\x93"}}};  // last character cut
  const Loaded j = Load(lxdw::Write(jp), 1, 0);
  EXPECT_EQ(j.content.languages[1].NativeName, "\u65e5\u672c\u8a9e");
  EXPECT_EQ(Text(*j.table, "Japan"), "\u65e5\u672c\uFFFD");
}

}  // namespace
}  // namespace ostrel64
