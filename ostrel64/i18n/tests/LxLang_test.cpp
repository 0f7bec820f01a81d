/*
 * Exercises the locale and language layer one area per test: id arithmetic, code page and charset
 * tables, euro phases, the escape parser, language and sublanguage records, support checks,
 * display names, system locale data, environment locale names and text decoding. Several tests
 * install a fake TLxSystem (clock, ANSI code page or user locale) with LxSetSystem, or switch the
 * euro mode. Both are process-wide state, so the fixture restores them after each test. Tests must
 * therefore use this fixture and not depend on state left behind by another test.
 */
#include "ostrel64/i18n/LxLang.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel64 {
namespace {

using namespace std::chrono;

class LxLangTest : public ::testing::Test {
 protected:
  // Runs after every test, including a failed one, so a fake clock, code page or euro mode set by
  // one test cannot leak into the next.
  void TearDown() override {
    LxResetSystem();
    LxSetEuroMode(lxeNormal);
  }
};

// Ids pack the sub above bit 10 and the sort id above bit 16. Chinese with sub 2 gives 2 << 10 |
// 0x04 = 0x0804, and sort 2 makes 0x20000 | 0x0804 = 0x00020804. The neutral row shows that
// neutral with sub 1 equals LOCALE_USER_DEFAULT. The getters must recover primary and sub from
// each LCID.
TEST_F(LxLangTest, LanguageAndLocaleIdArithmetic) {
  const struct {
    int primary, sub, sort;
    LANGID langId;
    LCID lcid;
  } rows[] = {
      {LANG_GERMAN, 1, 0, 0x0407, 0x00000407},
      {LANG_ENGLISH, 2, 0, 0x0809, 0x00000809},
      {LANG_CHINESE, 2, 2, 0x0804, 0x00020804},
      {LANG_NEUTRAL, 1, 0, 0x0400, LOCALE_USER_DEFAULT},
      {LANG_SERBIAN, 3, 0, 0x0C1A, 0x00000C1A},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(LxMakeLangId(r.primary, r.sub), r.langId);
    EXPECT_EQ(LxMakeLcId(r.langId, r.sort), r.lcid);
    EXPECT_EQ(GetPrimaryFromLocale(r.lcid), r.primary);
    EXPECT_EQ(GetSubFromLocale(r.lcid), r.sub);
  }
}

// For some primaries the sub decides the result. Chinese subs 1 and 3 share 950 while sub 2 takes
// 936, and Serbian sub 1 takes 1250 while sub 3 takes 1251. Hebrew, Arabic and Farsi are the only
// bidirectional rows, and Japanese, Chinese and Korean the only multi-byte ones.
TEST_F(LxLangTest, CodePageAndCharacterSetPerLanguage) {
  const struct {
    int primary, sub;
    std::uint32_t codePage;
    std::uint8_t charset;
    TLxCharacterSetType type;
  } rows[] = {
      {LANG_GERMAN, 1, 1252, 0, lxcsSingleByte},
      {LANG_RUSSIAN, 1, 1251, 204, lxcsSingleByte},
      {LANG_POLISH, 1, 1250, 238, lxcsSingleByte},
      {LANG_GREEK, 1, 1253, 161, lxcsSingleByte},
      {LANG_TURKISH, 1, 1254, 162, lxcsSingleByte},
      {LANG_HEBREW, 1, 1255, 177, lxcsBiDirectional},
      {LANG_ARABIC, 1, 1256, 178, lxcsBiDirectional},
      {LANG_FARSI, 1, 1256, 178, lxcsBiDirectional},
      {LANG_LITHUANIAN, 1, 1257, 186, lxcsSingleByte},
      {LANG_THAI, 1, 874, 222, lxcsSingleByte},
      {LANG_JAPANESE, 1, 932, 128, lxcsMultiByte},
      {LANG_CHINESE, 2, 936, 134, lxcsMultiByte},
      {LANG_CHINESE, 1, 950, 136, lxcsMultiByte},
      {LANG_CHINESE, 3, 950, 136, lxcsMultiByte},
      {LANG_KOREAN, 1, 949, 129, lxcsMultiByte},
      {LANG_VIETNAMESE, 1, 1258, 163, lxcsSingleByte},
      {LANG_SERBIAN, 1, 1250, 238, lxcsSingleByte},
      {LANG_SERBIAN, 3, 1251, 204, lxcsSingleByte},
      {LANG_AZERI, 1, 1254, 162, lxcsSingleByte},
      {LANG_UZBEK, 2, 1251, 204, lxcsSingleByte},
  };
  for (const auto& r : rows) {
    const LANGID id = LxMakeLangId(r.primary, r.sub);
    EXPECT_EQ(LxLangIdToCodePage(id), r.codePage) << r.primary << "/" << r.sub;
    EXPECT_EQ(LxLangIdToCharset(id), r.charset) << r.primary << "/" << r.sub;
    EXPECT_EQ(LxGetCharacterSetType(id), r.type) << r.primary;
  }
  EXPECT_EQ(LxCodePageToCharset(1251), 204);
  EXPECT_EQ(LxCodePageToCharset(437), 1);  // in no row: the default set
  // Code page 0 falls to the same default as a page listed in no row.
  EXPECT_EQ(LxCodePageToCharset(0), 1);
  // 0x040D is the locale whose English language name is Hebrew in the locale data test below, so
  // it reads right-to-left, while German 0x0407 does not.
  EXPECT_TRUE(LxIsLocaleBidirectional(0x040D));
  EXPECT_FALSE(LxIsLocaleBidirectional(0x0407));
}

// Each phase starts on the first day listed for it, and the previous phase holds through the day
// before: local only through 1998, local and euro from 1999, euro first from 2002, and euro only
// from July 2002.
TEST_F(LxLangTest, EuroPhasesAroundTheirDates) {
  const struct {
    sys_days day;
    TLxEMU phase;
  } rows[] = {
      {sys_days(1998y / December / 31), lxeLocal},
      {sys_days(1999y / January / 1), lxeLocalAndEuro},
      {sys_days(2001y / December / 31), lxeLocalAndEuro},
      {sys_days(2002y / January / 1), lxeEuroAndLocal},
      {sys_days(2002y / June / 30), lxeEuroAndLocal},
      {sys_days(2002y / July / 1), lxeEuro},
  };
  for (const auto& r : rows) EXPECT_EQ(GetEMUPhase(r.day), r.phase) << r.day.time_since_epoch().count();

  const struct {
    LCID locale;
    bool member;
  } members[] = {{0x0407, true}, {0x0807, false}, {0x0C07, true}, {0x1809, true},
                 {0x0409, false}, {0x040C, true}, {0x100C, false}, {0x0816, true},
                 {0x0416, false}, {0x081D, true}, {0x041D, false}, {0x0C0A, true}};
  // Membership goes by the full locale, not by the primary alone: primary 0x07 is a member with
  // subs 1 and 3 but not with sub 2, and 0x040C is a member while 0x100C is not.
  for (const auto& m : members) EXPECT_EQ(IsEMUMember(m.locale), m.member) << std::hex << m.locale;
}

// Only the German string can change, because 0x0407 is an EMU member and the Swiss sub 2 is not.
// In normal mode the local symbol stays until 2002 although the dual phase began in 1999. Business
// mode shows the euro during that dual phase. Ignore mode keeps the local symbol even in 2010.
TEST_F(LxLangTest, EuroAwareCurrencyStringFollowsClockAndMode) {
  TLxLocale germany;
  germany.Primary = LANG_GERMAN;
  germany.Sub = 1;
  germany.CurrencyString = "DM";
  TLxLocale swiss = germany;
  swiss.Sub = 2;
  swiss.CurrencyString = "Fr.";
  const struct {
    sys_days day;
    TLxEuro mode;
    const char* germany;
  } rows[] = {
      {sys_days(1998y / June / 1), lxeNormal, "DM"},
      {sys_days(2000y / June / 1), lxeNormal, "DM"},
      {sys_days(2000y / June / 1), lxeBusiness, "\u20ac"},
      {sys_days(2002y / March / 1), lxeNormal, "\u20ac"},
      {sys_days(2010y / March / 1), lxeNormal, "\u20ac"},
      {sys_days(2010y / March / 1), lxeIgnore, "DM"},
  };
  for (const auto& r : rows) {
    // Each row installs a new system whose clock returns that row's day, then sets the mode;
    // GetEMUCurrencyString reads both when it runs.
    TLxSystem s;
    s.today = [d = r.day] { return d; };
    LxSetSystem(s);
    LxSetEuroMode(r.mode);
    EXPECT_EQ(germany.GetEMUCurrencyString(), r.germany) << r.day.time_since_epoch().count() << " mode " << r.mode;
    EXPECT_EQ(swiss.GetEMUCurrencyString(), "Fr.");
  }
}

// The parser splits at the separator and turns #T, #C and #L into tab, carriage return and line
// feed, but only when DecodeStr is set. Eol becomes true only after the last field has been read.
TEST_F(LxLangTest, ParserSplitsAndDecodesEscapes) {
  TLxStringParser p("a#Tb,c", ',');
  p.DecodeStr = true;
  EXPECT_EQ(p.GetString(), "a\tb");
  EXPECT_FALSE(p.Eol());
  EXPECT_EQ(p.GetString(), "c");
  EXPECT_TRUE(p.Eol());

  const struct {
    const char* in;
    const char* out;
  } rows[] = {
      {"##", "#"}, {"one#Ctwo", "one\rtwo"}, {"#L", "\n"}, {"#T#T", "\t\t"},
      {"#X", "#X"}, {"end#", "end#"}, {"###C", "#\r"}, {"no escapes", "no escapes"},
  };
  // Decode consumes escapes in pairs from the left, so ###C yields # from the first two signs and
  // a carriage return from #C. An unknown escape such as #X and a lone # at the end are kept as
  // written.
  for (const auto& r : rows) EXPECT_EQ(TLxStringParser::Decode(r.in), r.out) << r.in;

  TLxStringParser raw("a#Tb", ',');
  EXPECT_EQ(raw.GetString(), "a#Tb");  // decoding is off by default

  // Leading spaces are skipped, and non-numeric text or an empty field reads as 0, so the five
  // fields give 1, 2, 0, 0 and 40.
  TLxStringParser ints("1, 2,x,,40", ',');
  std::vector<int> got;
  while (!ints.Eol()) got.push_back(ints.GetInteger());
  EXPECT_EQ(got, (std::vector<int>{1, 2, 0, 0, 40}));
}

// Primary 0 is the native column. Init names it Native, drops the subs it was given and sets pure
// ASCII. Its locale is therefore 0, and it counts as supported even when the system ANSI page 1252
// differs from its own 1251.
TEST_F(LxLangTest, NeutralLanguageIsNativeAndAlwaysSupported) {
  TLxLanguage l;
  l.Primary = 0;
  l.SetAllSubs("1,2");
  l.CodePage = 1251;
  l.Init();
  EXPECT_EQ(l.EnglishName, "Native");
  EXPECT_EQ(l.NativeName, "Native");
  EXPECT_EQ(l.GetSubCount(), 0);
  EXPECT_TRUE(l.HasOption(lxloPureASCII));
  EXPECT_EQ(l.GetLocale(), 0);
  TLxSystem s;
  s.ansiCodePage = 1252;
  LxSetSystem(s);
  EXPECT_TRUE(IsLanguageSupportedBySystem(l));
  EXPECT_TRUE(IsLanguageSupportedByCodePage(l));
}

TEST_F(LxLangTest, LanguageInitTakesMissingDataFromTheSystem) {
  // CreateValue leaves the code page, names and default sub at zero or empty. Init fills them from
  // the system locale data of the first listed sub, 1, which here gives the German (Germany)
  // values.
  TLxLanguage de = TLxLanguage::CreateValue(LANG_GERMAN, 0, 0, "", "", "", "1,3", 0, 0);
  de.Init();
  EXPECT_EQ(de.DefaultSub, 1);
  EXPECT_EQ(de.ActiveSub, 1);
  EXPECT_EQ(de.CodePage, 1252u);
  EXPECT_EQ(de.EnglishName, "German");
  EXPECT_EQ(de.NativeName, "Deutsch (Deutschland)");
  EXPECT_EQ(de.ISOLanguage, "de");
  EXPECT_EQ(de.ISODefaultCountry, "DE");
  EXPECT_EQ(de.GetAllSubs(), "1,3");

  TLxLanguage zh;
  zh.Primary = LANG_CHINESE;
  zh.CodePage = 950;
  // Without a sub, GetLocale picks the Chinese sub from the code page: 950 maps to sub 1 and 936
  // to sub 2.
  EXPECT_EQ(zh.GetLocale(), LxMakeLangId(LANG_CHINESE, 1));
  zh.CodePage = 936;
  EXPECT_EQ(zh.GetLocale(), LxMakeLangId(LANG_CHINESE, 2));

  TLxLanguage ru;
  ru.Primary = LANG_RUSSIAN;
  // A bare primary with no subs still gets default sub 1, code page 1251 and charset 204 from
  // Init.
  ru.Init();
  EXPECT_EQ(ru.CodePage, 1251u);
  EXPECT_EQ(ru.Charset, 204);
  EXPECT_EQ(ru.DefaultSub, 1);
}

TEST_F(LxLangTest, SublanguageRules) {
  TLxLanguage l;
  l.Primary = LANG_ENGLISH;
  // SetAllSubs drops negative and zero entries. GetSub returns the default when it is listed,
  // otherwise the first listed sub. SetActiveSub falls back to the default for an unlisted sub.
  // SetSub sets the default and appends it to the list, and SetSub(0) clears both the sub list and
  // the country codes.
  l.SetAllSubs("2,-1,0,1");
  EXPECT_EQ(l.GetAllSubs(), "2,1");
  EXPECT_EQ(l.GetSub(), 2);  // default 0 is not listed: the first listed one
  l.DefaultSub = 1;
  EXPECT_EQ(l.GetSub(), 1);
  l.SetActiveSub(5);  // not listed: the default
  EXPECT_EQ(l.ActiveSub, 1);
  l.SetActiveSub(2);
  EXPECT_EQ(l.ActiveSub, 2);
  l.SetSub(3);
  EXPECT_EQ(l.DefaultSub, 3);
  EXPECT_EQ(l.GetAllSubs(), "2,1,3");
  l.SetISOAllCountries("GB,US");
  l.SetSub(0);
  EXPECT_EQ(l.GetSubCount(), 0);
  EXPECT_TRUE(l.ISOCountries.empty());

  TLxLanguage a, b;
  a.Primary = b.Primary = LANG_SERBIAN;
  a.CodePage = 1250;
  b.CodePage = 1251;
  // PrimaryEquals compares code pages too, so two Serbian records with 1250 and 1251 are not
  // equal.
  EXPECT_FALSE(a.PrimaryEquals(b));
  b.CodePage = 1250;
  EXPECT_TRUE(a.PrimaryEquals(b));
}

TEST_F(LxLangTest, SupportTestsFollowTheProgramCodePage) {
  TLxLanguage ru = TLxLanguage::CreateValue(LANG_RUSSIAN, 0, 0, "", "", "Russian", "1", 1251, 1);
  TLxLanguage en = TLxLanguage::CreateValue(LANG_ENGLISH, 0, 0, "", "", "English", "1", 1252, 1);
  TLxLanguage odd = TLxLanguage::CreateValue(LANG_GERMAN, 0, 0, "", "", "German", "1", 9999, 1);
  // A Unicode program supports every code page the system converts.
  EXPECT_TRUE(IsLanguageSupportedByCodePage(ru));
  // The system does not convert code page 9999, so this language fails both checks. The pure ASCII
  // option then makes the system check pass regardless of code page.
  EXPECT_FALSE(IsLanguageSupportedBySystem(odd));
  EXPECT_FALSE(IsLanguageSupportedByCodePage(odd));
  odd.SetOptionsAsInt(2);  // pure ASCII
  EXPECT_TRUE(IsLanguageSupportedBySystem(odd));

  // With the ANSI page set to 1252, only languages of that page pass the code page check, while
  // the system check still accepts Russian. Code page 0 counts as supported by the system.
  TLxSystem s;
  s.ansiCodePage = 1252;
  LxSetSystem(s);
  EXPECT_FALSE(IsLanguageSupportedByCodePage(ru));
  EXPECT_TRUE(IsLanguageSupportedBySystem(ru));
  EXPECT_TRUE(IsLanguageSupportedByCodePage(en));
  EXPECT_TRUE(LxIsCodePageSupportedBySystem(0));
}

// ComposeLanguageName rewrites a parenthesised qualifier into a comma form. With 950, "Chinese
// (Taiwan)" becomes "Chinese, Traditional". "Bokmal" and "Modern" are dropped, and a name with
// nothing to rewrite comes back unchanged.
TEST_F(LxLangTest, DisplayNames) {
  const struct {
    const char* name;
    int primary;
    std::uint32_t codePage;
    const char* result;
  } languages[] = {
      {"Chinese (Taiwan)", LANG_CHINESE, 950, "Chinese, Traditional"},
      {"Chinese (PRC)", LANG_CHINESE, 936, "Chinese, Simplified"},
      {"Korean (Johab)", LANG_KOREAN, 1361, "Korean, Johab"},
      {"Serbian (Latin)", LANG_SERBIAN, 1250, "Serbian, Latin"},
      {"Serbian (Cyrillic)", LANG_SERBIAN, 1251, "Serbian, Cyrillic"},
      {"Uzbek (Latin)", LANG_UZBEK, 1254, "Uzbek, Latin"},
      {"Norwegian Bokmal", LANG_NORWEGIAN, 1252, "Norwegian"},
      {"Spanish Modern", LANG_SPANISH, 1252, "Spanish"},
      {"German Standard", LANG_GERMAN, 1252, "German Standard"},
  };
  for (const auto& r : languages)
    EXPECT_EQ(ComposeLanguageName(r.name, r.primary, nullptr, false, r.codePage), r.result);

  const struct {
    const char* language;
    const char* country;
    std::uint32_t codePage;
    int sub, primary;
    const char* result;
  } locales[] = {
      {"Norwegian Bokmal", "Norway", 0, 1, LANG_NORWEGIAN, "Norwegian (Bokmal)"},
      {"Norwegian Nynorsk", "Norway", 0, 2, LANG_NORWEGIAN, "Norwegian (Nynorsk)"},
      {"Serbian", "Serbia", 1250, 1, LANG_SERBIAN, "Serbian (Serbia)"},
      {"Serbian", "Serbia", 1251, 3, LANG_SERBIAN, "Serbian, Cyrillic (Serbia)"},
      {"Chinese", "Taiwan", 950, 1, LANG_CHINESE, "Chinese, Traditional (Taiwan)"},
      {"German", "Germany", 1252, 1, LANG_GERMAN, "German (Germany)"},
      {"German", "Germany", 1252, 0, LANG_GERMAN, "German"},
  };
  // The country is added in parentheses, except that Norwegian shows its variant there. Serbian
  // gains ", Cyrillic" only with 1251, and sub 0 leaves just the language name.
  for (const auto& r : locales)
    EXPECT_EQ(ComposeLocaleName(r.language, r.country, nullptr, false, r.codePage, r.sub,
                                r.primary),
              r.result);
}

// Reads the system tables for German, US English and Hebrew. Month and day arrays are zero-based,
// with the week starting on Monday, so index 2 is March and index 6 is Sunday. 0x04FF matches no
// locale, so the lookup returns false.
TEST_F(LxLangTest, LocaleDataOfADecimalCommaAndARightToLeftLocale) {
  TLxLocale de;
  ASSERT_TRUE(GetSystemLocaleData(0x0407, de));
  EXPECT_EQ(de.DecimalSeparator, ",");
  EXPECT_EQ(de.ThousandSeparator, ".");
  EXPECT_EQ(de.DateSeparator, ".");
  EXPECT_EQ(de.CurrencyString, "\u20ac");
  EXPECT_EQ(de.CurrencyFormat, lxcf1_S);
  EXPECT_EQ(de.CurrencyDecimals, 2);
  EXPECT_EQ(de.TimeFormat, lxtf24);
  EXPECT_EQ(de.FirstDayOfWeek, 0);  // Monday
  EXPECT_EQ(de.FirstWeekOfYear, lxfwFirst4);
  EXPECT_EQ(de.EnglishLanguageName, "German");
  EXPECT_EQ(de.EnglishCountryName, "Germany");
  EXPECT_EQ(de.NativeCountryName, "Deutschland");
  EXPECT_EQ(de.LongMonthNames[2], "M\u00e4rz");
  EXPECT_EQ(de.LongDayNames[0], "Montag");
  EXPECT_EQ(de.LongDayNames[6], "Sonntag");
  EXPECT_EQ(de.CodePage, 1252u);
  EXPECT_NE(de.ShortDateFormat.find("MM"), std::string::npos);

  TLxLocale us;
  ASSERT_TRUE(GetSystemLocaleData(0x0409, us));
  EXPECT_EQ(us.DecimalSeparator, ".");
  EXPECT_EQ(us.TimeFormat, lxtf12);
  EXPECT_EQ(us.CurrencyFormat, lxcfS1);
  EXPECT_EQ(us.MeasurementSystem, 1);
  EXPECT_EQ(us.FirstDayOfWeek, 6);  // Sunday
  EXPECT_EQ(us.TimeAMString, "AM");

  TLxLocale he;
  ASSERT_TRUE(GetSystemLocaleData(0x040D, he));
  EXPECT_EQ(he.CodePage, 1255u);
  EXPECT_EQ(he.Charset, 177);
  EXPECT_EQ(he.EnglishLanguageName, "Hebrew");
  EXPECT_TRUE(LxIsLocaleBidirectional(he.GetLocale()));

  TLxLocale unknown;
  EXPECT_FALSE(GetSystemLocaleData(0x04FF, unknown));
}

TEST_F(LxLangTest, UserLocaleFromTheEnvironmentNames) {
  const struct {
    const char* name;
    LCID id;
  } rows[] = {
      {"de_DE.UTF-8", 0x0407}, {"de_AT@euro", 0x0C07}, {"fr_FR", 0x040C},
      {"he_IL.utf8", 0x040D},  {"C", 0x0409},          {"POSIX", 0x0409},
      {"", 0x0409},            {"C.UTF-8", 0x0409},    {"xx_YY", 0x0409},
  };
  // Only language and territory select the locale; a codeset after a dot or a modifier after an at
  // sign is ignored. C, POSIX, the empty name, C.UTF-8 and unknown pairs all fall back to 0x0409.
  for (const auto& r : rows) EXPECT_EQ(LxLocaleFromPosixName(r.name), r.id) << r.name;

  TLxSystem s;
  s.userLocale = 0x0419;
  LxSetSystem(s);
  // LxUserDefaultLocale returns the user locale set in TLxSystem, not one derived from an
  // environment name.
  EXPECT_EQ(LxUserDefaultLocale(), 0x0419u);
}

// Each broken unit becomes U+FFFD and decoding continues: a lone high surrogate at the end, a lone
// low surrogate before a letter, an incomplete UTF-8 sequence, and a 932 lead byte with no trail
// byte. The same byte 0xC4 decodes to a Latin letter in 1252 and to a Cyrillic one in 1251.
TEST_F(LxLangTest, TextDecoding) {
  EXPECT_EQ(LxUtf16ToUtf8(u"Gr\u00fc\u00dfe"), "Gr\u00fc\u00dfe");
  EXPECT_EQ(LxUtf16ToUtf8(std::u16string(u"\xD83D\xDE00")), "\U0001F600");
  EXPECT_EQ(LxUtf16ToUtf8(std::u16string(1, u'\xD83D')), "\uFFFD");  // cut pair
  EXPECT_EQ(LxUtf16ToUtf8(std::u16string(1, u'\xDC00') + u"a"), "\uFFFDa");
  EXPECT_EQ(LxDecode("\xC4nderung", 1252), "\u00c4nderung");
  EXPECT_EQ(LxDecode("\xC4\xE0", 1251), "\u0414\u0430");
  EXPECT_EQ(LxDecode("ok\xC3", 65001), "ok\uFFFD");
  EXPECT_EQ(LxDecode("\x82", 932), "\uFFFD");  // lead byte without its trail byte
}

}  // namespace
}  // namespace ostrel64
