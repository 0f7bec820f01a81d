/*
 * Checks TLxBinaryDictionary and the shared dictionary machinery: which language is chosen from
 * the user locale set with LxSetSystem, lookup by native text and context, the missing-translation
 * modes, code-page checks, format settings taken from locales, registry names and the default
 * dictionary, translators, resource-string hooks, shortcut texts and LxFormat. Each dictionary is
 * built in memory from lxdw writer bytes via Make() and is opened explicitly. The fixture requires
 * an empty dictionary registry at the start and resets the global system, format settings, default
 * index and hooks afterwards, because these are shared across tests.
 */
#include "ostrel64/i18n/LxDictio.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/LxResStr.h"
#include "ostrel64/i18n/tests/LxdWriter.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {
namespace {

// A dictionary held in memory: the file's bytes as a resource.
std::unique_ptr<TLxBinaryDictionary> Make(const lxdw::File& f) {
  // Nothing is opened here: the language is chosen when Open runs, from the system settings active
  // at that moment.
  auto d = std::make_unique<TLxBinaryDictionary>();
  d->SetStorage(lxsResource);
  d->SetResourceData(lxdw::Write(f));
  return d;
}

// Native, English (UK, US), German (Germany, Austria), Swiss German, French without
// sublanguages.
lxdw::File Languages() {
  // The columns after native give language indices 1 English, 2 German, 3 Swiss German and 4
  // French, which the expected ActiveLanguage and SuperLanguage values refer to.
  lxdw::File f;
  f.context = lxccFull;
  f.languages = {lxdw::Native(),
                 lxdw::Lang(LANG_ENGLISH, 2, 1252, "English", "English", "2,1"),
                 lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch", "1,3"),
                 lxdw::Lang(LANG_GERMAN, 2, 1252, "German", "Schweizerdeutsch", "2"),
                 lxdw::Lang(LANG_FRENCH, 0, 1252, "French", "Fran\u00e7ais", "")};
  // "Close" appears under two contexts with different texts; "Only English" has text in the
  // English column alone, so other columns need a fallback.
  f.translations = {
      {"Close", "TMainBaseForm", "btnClose", {"Close!", "Schlie\u00dfen", "Zuemache", "Fermer"}},
      {"Close", "TJogForm", "btnOk", {"", "Beenden", "", ""}},
      {"Rack", "", "", {"Rack!", "Gestell", "", ""}},
      {"Only English", "", "", {"English only", "", "", ""}},
  };
  return f;
}

// Languages() with more translations (German column).
lxdw::File LanguagesWithGerman(std::initializer_list<std::pair<const char*, const char*>> texts) {
  lxdw::File f = Languages();
  // Each added record is flat and fills only the German column, index 2.
  for (const auto& [native, german] : texts)
    f.translations.push_back({native, "", "", {"", german, "", ""}});
  return f;
}

class LxDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Name numbering ("Dictionary1", …) and the default dictionary both depend on the registry
    // starting out empty.
    ASSERT_EQ(Dictionaries().GetCount(), 0);
    SetUser(0x0407);
  }
  void TearDown() override {
    // The system, the format settings and the default index are global, so they are restored for
    // the next test.
    LxResetSystem();
    LxResetFormatSettings();
    SetDefaultDictionaryIndex(0);
    // Dictionaries destroyed while open leave the hook in place, as in the server.
    LxRemoveResourceHooks();
  }
  static void SetUser(LCID locale, int ansi = 65001) {
    TLxSystem s;
    s.userLocale = locale;
    // The system locale is fixed, so LANG_SYSTEM always resolves to the same language in these
    // tests; ansi 65001 lets every code page pass the checks.
    s.systemLocale = 0x0409;
    s.ansiCodePage = ansi;
    LxSetSystem(s);
  }
};

// active is the chosen column and super the column that fills its empty texts.
TEST_F(LxDictionaryTest, ChoosesTheLanguageOfTheUsersLocale) {
  const struct {
    LCID user;
    int active;
    int super;
    const char* close;
  } rows[] = {
      {0x0407, 2, 2, "Schlie\u00dfen"},  // German (Germany)
      {0x0C07, 2, 2, "Schlie\u00dfen"},  // Austria: listed by German
      {0x0807, 3, 2, "Zuemache"},        // Swiss German, falling back to German
      {0x1007, 2, 2, "Schlie\u00dfen"},  // Luxembourg: first German
      {0x040C, 4, 1, "Fermer"},          // French without sublanguages
      {0x080C, 4, 1, "Fermer"},          // Belgian French: same language
      {0x0409, 1, 1, "Close!"},          // US English: listed second by English
      {0x0411, 1, 1, "Close!"},          // Japanese: absent, the master language
  };
  // A new dictionary per row, because the language is chosen when it opens and the user locale
  // changes each time.
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.user));
    SetUser(r.user);
    auto d = Make(Languages());
    d->Open();
    ASSERT_TRUE(d->IsOpen());
    EXPECT_EQ(d->ActiveLanguage(), r.active);
    EXPECT_EQ(d->SuperLanguage(), r.super);
    std::string s;
    TLxDictionary::TranslateContext(d.get(), "Close", "TMainBaseForm", s, "btnClose");
    EXPECT_EQ(s, r.close);
    d->Close();
  }
}

// French (4) has no "Only English" or "Rack" text, so the super language English (1) supplies
// both.
TEST_F(LxDictionaryTest, FallbackColumnFillsEmptyTranslations) {
  SetUser(0x040C);
  auto d = Make(Languages());
  d->Open();
  std::string s;
  TLxDictionary::Translate(d.get(), "Only English", s);  // French empty: English, the master
  EXPECT_EQ(s, "English only");
  TLxDictionary::Translate(d.get(), "Rack", s);
  EXPECT_EQ(s, "Rack!");
}

TEST_F(LxDictionaryTest, TheNativeLanguageShowsNativeTexts) {
  lxdw::File f = Languages();
  // Only the native language is left, so each record's columns are cleared to match.
  f.languages.resize(1);
  for (auto& t : f.translations) t.columns.clear();
  auto only = Make(f);
  only->Open();
  EXPECT_EQ(only->ActiveLanguage(), 0);
  EXPECT_EQ(only->SuperLanguage(), 0);
  std::string s;
  TLxDictionary::Translate(only.get(), "Close", s);
  EXPECT_EQ(s, "Close");
  only.reset();

  // Choosing the native language of a translated dictionary does not show the master
  // language's texts.
  auto d = Make(Languages());
  // Set while closed, the index is only stored, and Open then uses it instead of the user locale.
  d->SetLanguage(0);
  d->Open();
  EXPECT_EQ(d->ActiveLanguage(), 0);
  EXPECT_EQ(d->SuperLanguage(), 0);
  // GetTranslationCount counts the file's records, while the loaded table stays empty when the
  // native language is active.
  EXPECT_EQ(d->GetTranslationCount(), 4);  // the file's records
  EXPECT_EQ(d->Translations().Count(), 0u);
  TLxDictionary::Translate(d.get(), "Only English", s);
  EXPECT_EQ(s, "Only English");
}

TEST_F(LxDictionaryTest, LooksUpByNativeTextAndByFullContext) {
  auto d = Make(Languages());
  d->Open();
  ASSERT_TRUE(d->ContextSensitive());
  const struct {
    const char* text;
    const char* form;
    const char* component;
    const char* result;
  } rows[] = {
      {"Close", "TMainBaseForm", "btnClose", "Schlie\u00dfen"},
      {"Close", "TJogForm", "btnOk", "Beenden"},
      {"Close", "TOther", "btnClose", nullptr},      // context unknown: the flat entry
      {"Rack", "TMainBaseForm", "lblRack", "Gestell"},  // only under empty contexts
      {"close", "TMainBaseForm", "btnClose", "close"},  // case matters
      {"Unknown", "", "", "Unknown"},
      {"", "TMainBaseForm", "btnClose", ""},
  };
  // Rows with a null result accept either contextual text, since an unknown context falls back to
  // a flat lookup.
  for (const auto& r : rows) {
    std::string s;
    TLxDictionary::TranslateContext(d.get(), r.text, r.form, s, r.component);
    if (r.result)
      EXPECT_EQ(s, r.result) << r.text << " " << r.form;
    else
      EXPECT_TRUE(s == "Schlie\u00dfen" || s == "Beenden") << s;
  }
  std::string s;
  // With no dictionary the native text is returned unchanged.
  TLxDictionary::Translate(nullptr, "Close", s);
  EXPECT_EQ(s, "Close");
}

TEST_F(LxDictionaryTest, MissingTranslationModes) {
  auto d = Make(Languages());
  d->Open();
  const struct {
    TLxMissingTranslation mode;
    const char* unknown;
    const char* empty;  // "Only English" has an empty German column and no fallback
  } rows[] = {
      {lxmtUseNative, "Unknown", "Only English"},
      {lxmtUseNull, "", ""},
      {lxmtTagNative, "@Unknown@", "@Only English@"},
  };
  for (const auto& r : rows) {
    d->SetMissingTranslation(r.mode);
    std::string s;
    TLxDictionary::Translate(d.get(), "Unknown", s);
    EXPECT_EQ(s, r.unknown);
    // A word that has a translation is unaffected by the mode.
    TLxDictionary::Translate(d.get(), "Rack", s);
    EXPECT_EQ(s, "Gestell");
  }
  // In raise mode a missing word throws ELxLang with exactly this message.
  d->SetMissingTranslation(lxmtRaiseException);
  std::string s;
  try {
    TLxDictionary::Translate(d.get(), "Unknown", s);
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "Dictionary does not contain a translation for the word \"Unknown\"");
  }
  // Called directly with an empty translation: native mode returns the native text, and raise mode
  // throws with a message worded differently from Translate's.
  EXPECT_EQ(LxCheckTranslation(lxmtUseNative, "x", "", true), "x");
  EXPECT_THROW(LxCheckTranslation(lxmtRaiseException, "x", "", true), ELxLang);
  try {
    LxCheckTranslation(lxmtRaiseException, "Word", "", true);
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "Translation for the word \"Word\" is missing");
  }
}

TEST_F(LxDictionaryTest, LanguageIndexIsCheckedWhileOpen) {
  auto d = Make(Languages());
  d->SetLanguage(99);  // closed: only stored
  EXPECT_EQ(d->Language(), 99);
  d->SetLanguage(LANG_USER);
  d->Open();
  try {
    // Five languages (0–4), so 5 is rejected once the dictionary is open.
    d->SetLanguage(5);
    ADD_FAILURE();
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "Language index 5 is out of range");
  }
  EXPECT_THROW(d->SetLanguage(-3), ERangeError);
  // Each of the three SetLanguage calls that follow fires OnLanguageChange once.
  int changes = 0;
  d->OnLanguageChange = [&] { ++changes; };
  d->SetLanguage(4);
  EXPECT_EQ(d->ActiveLanguage(), 4);
  EXPECT_EQ(d->LocaleData().Primary, LANG_FRENCH);  // the locale follows the language
  d->SetLanguage(LANG_SYSTEM);                       // system locale: US English
  EXPECT_EQ(d->ActiveLanguage(), 1);
  d->SetLanguage(LANG_USER);
  // LANG_USER resolves through the fixture's user locale, giving German (2).
  EXPECT_EQ(d->ActiveLanguage(), 2);
  EXPECT_EQ(changes, 3);
  // GetLanguage applies the same range check as SetLanguage.
  EXPECT_THROW(d->GetLanguage(5), ERangeError);
  EXPECT_EQ(d->GetLanguage(3).NativeName, "Schweizerdeutsch");
}

TEST_F(LxDictionaryTest, OpenDoesNothingWhenDisabledOrAlreadyOpen) {
  auto d = Make(Languages());
  int changes = 0;
  d->OnLanguageChange = [&] { ++changes; };
  // While disabled, Open leaves the dictionary closed; the second Open while already open fires no
  // further change.
  d->SetEnabled(false);
  d->Open();
  EXPECT_FALSE(d->IsOpen());
  d->SetEnabled(true);
  d->Open();
  d->Open();
  EXPECT_TRUE(d->IsOpen());
  EXPECT_EQ(changes, 1);
}

TEST_F(LxDictionaryTest, CodePageChecks) {
  lxdw::File f;
  // Russian uses 1251 and Greek 1253; a program code page of 1252 supports neither.
  f.languages = {lxdw::Native(), lxdw::Lang(LANG_RUSSIAN, 1, 1251, "Russian", "R"),
                 lxdw::Lang(LANG_GREEK, 1, 1253, "Greek", "G")};
  SetUser(0x0411, 1252);
  auto d = Make(f);
  try {
    d->Open();
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    // The message is compared as the code emits it.
    EXPECT_STREQ(e.what(), "System does not support any language of the dicitonary!");
  }
  EXPECT_FALSE(d->IsOpen());

  SetUser(0x0419, 1252);  // the user's language is there but not in the program's code page
  try {
    d->Open();
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "Russian is not supported by the code page");
  }
  EXPECT_FALSE(d->IsOpen());

  // The default ansi code page 65001 is used.
  SetUser(0x0419);  // a Unicode program supports both
  d->Open();
  EXPECT_EQ(d->ActiveLanguage(), 1);
  d->Close();
  // With lxclNone the code-page check is skipped, so the same setting that failed above now opens
  // with column 1.
  d->SetCheckLevel(lxclNone);
  SetUser(0x0411, 1252);
  d->Open();
  EXPECT_EQ(d->ActiveLanguage(), 1);
}

TEST_F(LxDictionaryTest, LocaleConventionsReachTheFormatSettings) {
  lxdw::File f = Languages();
  // Hebrew becomes language index 5.
  f.languages.push_back(lxdw::Lang(LANG_HEBREW, 1, 1255, "Hebrew", "\u05e2\u05d1\u05e8\u05d9\u05ea"));
  auto d = Make(f);
  int localeChanges = 0;
  // Counts 2 below: one for Open and one for SetLanguage(5).
  d->OnLocaleChange = [&] { ++localeChanges; };
  d->Open();
  // The values come from the German user locale chosen at Open.
  TLxFormatSettings fs = LxFormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, ",");
  EXPECT_EQ(fs.ThousandSeparator, ".");
  EXPECT_EQ(fs.ThreadLocale, 0x0407u);
  EXPECT_EQ(fs.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(fs.LongDayNames[0], "Sonntag");
  EXPECT_EQ(fs.LongDayNames[1], "Montag");
  EXPECT_NE(fs.ShortDateFormat.find("yyyy"), std::string::npos);  // four-digit years
  EXPECT_FALSE(fs.RightToLeft);

  d->SetLanguage(5);
  fs = LxFormatSettings();
  // RightToLeft follows the active language's locale.
  EXPECT_TRUE(fs.RightToLeft);
  EXPECT_EQ(fs.ThreadLocale, 0x040Du);
  EXPECT_EQ(localeChanges, 2);

  d->SetLanguage(1);  // English (UK): the user's German locale is not English
  fs = LxFormatSettings();
  EXPECT_FALSE(fs.RightToLeft);
  EXPECT_EQ(fs.DecimalSeparator, ".");
}

TEST_F(LxDictionaryTest, DictionaryLocalesComeBeforeTheSystemsAndAreListed) {
  lxdw::File f = Languages();
  lxdw::Locale own;
  own.sub = 9;  // a German locale the system does not know
  own.decimal = "'";
  lxdw::Locale germany;
  germany.thousand = "_";  // the dictionary's conventions win over the system's
  f.locales = {own, germany};
  auto d = Make(f);
  // The locale ids are available before Open; the dictionary's own German locale (sub 9) is added,
  // and the one matching the system's 0x0407 is listed once only.
  const auto ids = d->GetLocaleIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x2407u), ids.end());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0407u), 1);
  // GetLocaleDataById returns the dictionary's record for its own locale.
  EXPECT_EQ(d->GetLocaleDataById(0x2407).DecimalSeparator, "'");
  d->Open();
  EXPECT_EQ(d->LocaleData().ThousandSeparator, "_");
  EXPECT_EQ(LxFormatSettings().ThousandSeparator, "_");
  // With lxbiLanguageToLocale, SetLocale also picks the matching language, so French locale 0x040C
  // selects column 4.
  d->SetBinding(lxbiLanguageToLocale);
  d->SetLocale(0x040C);  // the language follows the locale
  EXPECT_EQ(d->ActiveLanguage(), 4);
  EXPECT_EQ(LxFormatSettings().DecimalSeparator, ",");
}

TEST_F(LxDictionaryTest, FormatSettingsFromALocale) {
  TLxLocale l;
  l.Primary = LANG_ENGLISH;
  l.Sub = 1;
  l.ShortDateFormat = "M/d/yy";
  l.LongDateFormat = "MMMM d";
  l.TimeFormat = lxtf12;
  l.TimeMarkPosition = lxtmPrefix;
  l.TimeSeparator = "";
  l.ShortDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Passing true widens a two-digit year to four digits ("M/d/yy" becomes "M/d/yyyy"); with false
  // it is kept, as checked at the end.
  TLxFormatSettings f = LxFormatSettingsFromLocale(l, true);
  EXPECT_EQ(f.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(f.LongDateFormat, "MMMM d");
  // A 12-hour format with a prefix mark puts "AMPM" before the time; an empty time separator
  // becomes ":".
  EXPECT_EQ(f.ShortTimeFormat, "AMPM h:mm");
  EXPECT_EQ(f.LongTimeFormat, "AMPM h:mm:ss");
  EXPECT_EQ(f.TimeSeparator, ":");
  // The locale lists short day names from Monday, while the format settings start on Sunday.
  EXPECT_EQ(f.ShortDayNames[0], "Sun");
  EXPECT_EQ(f.ShortDayNames[6], "Sat");
  l.TimeMarkPosition = lxtmSuffix;
  EXPECT_EQ(LxFormatSettingsFromLocale(l, false).ShortDateFormat, "M/d/yy");
  EXPECT_EQ(LxFormatSettingsFromLocale(l, false).ShortTimeFormat, "h:mm AMPM");
}

TEST_F(LxDictionaryTest, DisplayNamesTranslateThroughAnOpenDictionary) {
  auto d = Make(LanguagesWithGerman(
      {{"Chinese", "Chinesisch"}, {"Traditional", "Langzeichen"}, {"Taiwan", "Taiwan (de)"}}));
  // Tag mode is set so that any untranslated name would show @ marks.
  d->SetMissingTranslation(lxmtTagNative);
  const TLxLanguage zh = TLxLanguage::CreateValue(LANG_CHINESE, 0, 0, "", "\u4e2d\u6587",
                                                  "Chinese (Taiwan)", "1", 950, 1);
  // Closed: nothing to translate with, and no missing-translation marks either.
  EXPECT_EQ(ComposeLanguageName("Chinese (Taiwan)", LANG_CHINESE, d.get(), true, 950),
            "Chinese, Traditional");
  // Opened with the user's German locale, so the German column translates.
  d->Open();  // German
  const struct {
    TLxDictionary* dictionary;  // nullptr: the default dictionary
    bool translate;
    const char* language;
    const char* locale;
  } rows[] = {
      {d.get(), true, "Chinesisch, Langzeichen", "Chinesisch, Langzeichen (Taiwan (de))"},
      {nullptr, true, "Chinesisch, Langzeichen", "Chinesisch, Langzeichen (Taiwan (de))"},
      {d.get(), false, "Chinese, Traditional", "Chinese, Traditional (Taiwan)"},
  };
  // The nullptr row relies on d being the default dictionary, as the only one registered.
  for (const auto& r : rows) {
    EXPECT_EQ(ComposeLanguageName("Chinese (Taiwan)", LANG_CHINESE, r.dictionary, r.translate, 950),
              r.language);
    EXPECT_EQ(ComposeLocaleName("Chinese", "Taiwan", r.dictionary, r.translate, 950, 1,
                                LANG_CHINESE),
              r.locale);
  }
  // GetDisplayName with lxdnTranslated also goes through the open default dictionary.
  EXPECT_EQ(zh.GetDisplayName(lxdnTranslated), "Chinesisch, Langzeichen");
  EXPECT_EQ(zh.GetDisplayName(lxdnEnglish), "Chinese (Taiwan)");
  EXPECT_EQ(zh.GetDisplayName(lxdnNative), "\u4e2d\u6587");
  d->Close();
}

TEST_F(LxDictionaryTest, RegistryNamesAndDefaultDictionary) {
  EXPECT_EQ(GetDefaultDictionary(), nullptr);
  EXPECT_FALSE(IsDefaultDictionaryOpen());
  auto a = Make(Languages());
  auto b = Make(Languages());
  // Unnamed dictionaries are numbered in order of creation.
  EXPECT_EQ(a->DictionaryName(), "Dictionary1");
  EXPECT_EQ(b->DictionaryName(), "Dictionary2");
  b->SetDictionaryName("Dictionary3");
  auto c = Make(Languages());  // "Dictionary3" is taken: the next free number
  EXPECT_EQ(c->DictionaryName(), "Dictionary4");
  a->SetDictionaryName("MainDictionary");
  EXPECT_EQ(Dictionaries().FindDictionary("MainDictionary"), a.get());
  // Registry lookup by name is case-sensitive.
  EXPECT_EQ(Dictionaries().FindDictionary("maindictionary"), nullptr);
  // With index 0 the default is the first registered dictionary, a.
  EXPECT_EQ(GetDefaultDictionary(), a.get());
  EXPECT_FALSE(IsDefaultDictionaryOpen());
  a->Open();
  EXPECT_TRUE(IsDefaultDictionaryOpen());
  // Three dictionaries exist, so index 3 is out of range and GetDefaultDictionary throws; the
  // message is compared as the code emits it.
  SetDefaultDictionaryIndex(3);
  try {
    GetDefaultDictionary();
    ADD_FAILURE();
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "DefaultDictionaryIndex is out or range: 3");
  }
  EXPECT_FALSE(IsDefaultDictionaryOpen());
  SetDefaultDictionaryIndex(0);
  a->Close();
}

class TProbeTranslator : public TLxCustomTranslator {
 public:
  // Counts only language changes, ignoring the second flag.
  void LanguageChanged(bool language, bool) override { changes += language ? 1 : 0; }
  int changes = 0;
};

TEST_F(LxDictionaryTest, TranslatorsBindByNameAndAreToldOfChanges) {
  auto d = Make(Languages());
  d->SetDictionaryName("MainDictionary");
  TProbeTranslator t;
  // Binding by name is case-sensitive, so the lowercase name finds nothing.
  t.SetDictionaryName("maindictionary");
  EXPECT_EQ(t.Dictionary(), nullptr);
  t.SetDictionaryName("MainDictionary");
  EXPECT_EQ(t.Dictionary(), d.get());
  d->Open();
  t.Translate();
  d->AddTranslator(&t);
  // Adding the same translator twice keeps one entry.
  d->AddTranslator(&t);
  EXPECT_EQ(d->Translators().size(), 1u);
  EXPECT_TRUE(t.HasState(lxtsBound));
  d->SetLanguage(1);
  EXPECT_EQ(t.changes, 1);

  // Each item is an id, a text and a separator flag.
  std::vector<TLxMenuItem> menu = {
      {0xF060, "&Close\tAlt+F4", false}, {0, "", true}, {0xF120, "&Restore", false},
      {0x1234, "Own item", false}};
  lxdw::File f = Languages();
  // The "&Close" record is what the system menu's close item matches; its "\tAlt+F4" suffix is
  // kept behind the translated text.
  f.translations.push_back({"&Close", "", "", {"Sch&lie\u00dfen", "Sch&lie\u00dfen", "", ""}});
  d->Close();
  EXPECT_FALSE(t.HasState(lxtsBound));  // closing unbinds the translators
  EXPECT_EQ(t.Dictionary(), nullptr);
  d = Make(f);
  // SetDictionary rebinds the translator to the new dictionary directly, without a name.
  t.SetDictionary(d.get());
  d->Open();
  t.TranslateSystemMenu(menu);
  EXPECT_EQ(menu[0].text, "Sch&lie\u00dfen\tAlt+F4");
  EXPECT_EQ(menu[2].text, "&Restore");
  EXPECT_EQ(menu[3].text, "Own item");
  d->Close();
  d.reset();  // destroyed: the translator forgets it
  EXPECT_EQ(t.Dictionary(), nullptr);
}

TEST_F(LxDictionaryTest, ExceptionMessagesAreTranslatedAndEndInPunctuation) {
  auto d = Make(LanguagesWithGerman({{"Port busy", "Anschluss belegt"}}));
  // Closed: the text is not translated, but a final period is still added.
  EXPECT_EQ(TLxDictionary::ExceptionMessage(std::runtime_error("Port busy")), "Port busy.");
  d->Open();
  EXPECT_EQ(TLxDictionary::ExceptionMessage(std::runtime_error("Port busy")),
            "Anschluss belegt.");
  // A message that already ends in "." or "!" is left as it is.
  EXPECT_EQ(TLxDictionary::ExceptionMessage(std::runtime_error("Done.")), "Done.");
  EXPECT_EQ(TLxDictionary::ExceptionMessage(std::runtime_error("Stop!")), "Stop!");
  d->Close();
}

TEST_F(LxDictionaryTest, ServerTextsTranslateWhileTheDefaultDictionaryIsOpen) {
  lxdw::File f = Languages();
  // The component field carries the resource id; an entry is matched by its text and its id.
  f.translations.push_back({"COM", "", "65282", {"", "KOM", "", ""}});
  f.translations.push_back({"Unknown error", "", "99", {"", "Unbekannter Fehler", "", ""}});
  f.translations.push_back({"Ctrl+", "", "", {"", "Strg+", "", ""}});
  auto d = Make(f);
  // Before Open no hook is installed, so the built-in text is returned.
  EXPECT_EQ(LoadResString(65282), "COM");
  d->Open();
  EXPECT_TRUE(LxResourceHooksInstalled());
  EXPECT_EQ(LoadResString(65282), "KOM");                       // text and id
  // The entry's id is 99, yet resource 65200 still matches it by its text.
  EXPECT_EQ(LoadResString(65200), "Unbekannter Fehler");        // by text alone
  EXPECT_EQ(LoadResString(SErrNoError), "SF  No Error");        // no entry
  EXPECT_EQ(LoadResString(1), "");                              // no text
  // 0x4000 is the Ctrl modifier, whose name is translated through the "Ctrl+" entry.
  EXPECT_EQ(ShortCutToText(0x4000 | 'S'), "Strg+S");
  d->Close();
  EXPECT_FALSE(LxResourceHooksInstalled());
  EXPECT_EQ(LoadResString(65282), "COM");
  EXPECT_EQ(ShortCutToText(0x4000 | 'S'), "Ctrl+S");

  // Clearing the lxdoTranslateResourceStrings bit makes Open skip installing the hooks.
  auto options = d->Options();
  d->SetOptions(options & ~(1u << lxdoTranslateResourceStrings));
  d->Open();
  EXPECT_FALSE(LxResourceHooksInstalled());
  EXPECT_EQ(LoadResString(65282), "COM");
  d->Close();
}

TEST_F(LxDictionaryTest, ShortCutTexts) {
  const struct {
    std::uint16_t shortCut;
    const char* text;
  } rows[] = {
      {0x6000 | 116, "Shift+Ctrl+F5"}, {0x8000 | 'A', "Alt+A"}, {0xE000 | '1', "Shift+Ctrl+Alt+1"},
      {13, "Enter"},      {8, "BkSp"},        {9, "Tab"},      {27, "Esc"},
      {32, "Space"},      {33, "PgUp"},       {37, "Left"},    {40, "Down"},
      {45, "Ins"},        {46, "Del"},        {97, "1"},       {135, "F24"},
      {0x4000 | 0xBC, "Ctrl+,"}, {0x4000 | 0x6A, ""},        {0x2000, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(ShortCutToText(r.shortCut), r.text) << r.shortCut;
}

TEST_F(LxDictionaryTest, FormatTemplatesWithMoreOrFewerInserts) {
  // Every template gets the same two inserts, "3" and "12".
  const std::vector<std::string> two = {"3", "12"};
  const struct {
    const char* templ;
    const char* result;
  } rows[] = {
      {"Rack %s, tube %s", "Rack 3, tube 12"},
      {"Rack %s", "Rack 3"},                         // fewer directives: extra inserts left out
      {"Rack %s, tube %s of %d", "Rack 3, tube 12 of %d"},  // more: stays as written
      {"%1:s before %0:s", "12 before 3"},
      {"%5:s and %99999999999999999999:s", "%5:s and %99999999999999999999:s"},
      {"100%% done %", "100% done %"},
      {"%-4.2f", "3"},
      {"% s", "% s"},
  };
  for (const auto& r : rows) EXPECT_EQ(LxFormat(r.templ, two), r.result) << r.templ;
}

}  // namespace
}  // namespace ostrel64
