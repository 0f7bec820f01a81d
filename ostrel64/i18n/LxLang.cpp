/*
 * Maps LCID/LANGID locale identifiers to ICU locale data, code pages, character sets, euro status
 * and display names, and splits and decodes the comma lists and byte strings these records use.
 * Process-wide settings live in g_system, which is always read and written under g_systemMutex;
 * any field left unset falls back to the environment, the system clock or a default. The euro mode
 * is a separate atomic. TLxLanguage::Init and TLxLocale::Init fill only fields that are still
 * empty or zero, using LxLocaleName and GetSystemLocaleData; GetSystemLocaleData runs a fixed
 * sequence of Fill helpers over one ICU locale. Display names are built from English names: the
 * name is shortened, a script word is added and, if asked, each part goes through a dictionary.
 */
#include "ostrel64/i18n/LxLang.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include "ostrel64/i18n/LxDictio.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/utf8.h"

namespace ostrel64 {

namespace {

// ---- system settings -------------------------------------------------------------------

std::mutex g_systemMutex;
// Overrides installed by LxSetSystem. A locale or today field that is unset makes its query fall
// back to the environment or the clock; only the ANSI code page has no fallback.
TLxSystem g_system;

// Atomic so that LxEuroMode and LxSetEuroMode need no lock and do not touch g_systemMutex.
std::atomic<TLxEuro> g_euroMode{lxeNormal};

// For messages this returns the first non-empty value of LC_ALL, LC_MESSAGES and LANG, in that
// order; otherwise only LANG is consulted. An empty result becomes US English in
// LxLocaleFromPosixName.
std::string EnvLocaleName(bool messages) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* n : names) {
    if (!messages && std::string_view(n) != "LANG") continue;
    if (const char* v = std::getenv(n); v && *v) return v;
  }
  return {};
}

// ---- ICU helpers -----------------------------------------------------------------------

std::string ToUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Returns empty on an ICU error, on a zero length, or when ICU fell back to default data. An
// unknown locale therefore yields "", which GetSystemLocaleData treats as failure.
std::string DisplayLanguage(const char* locale, const char* in) {
  UErrorCode err = U_ZERO_ERROR;
  UChar buf[128];
  const int32_t n = uloc_getDisplayLanguage(locale, in, buf, 128, &err);
  if (U_FAILURE(err) || n <= 0 || err == U_USING_DEFAULT_WARNING) return {};
  // ICU can report a needed length longer than the buffer; clamping keeps the copy inside buf.
  return ToUtf8(icu::UnicodeString(buf, std::min<int32_t>(n, 127)));
}

// Unlike DisplayLanguage this does not reject ICU's default-data warning, so a country can still
// come back when only fallback data exists.
std::string DisplayCountry(const char* locale, const char* in) {
  UErrorCode err = U_ZERO_ERROR;
  UChar buf[128];
  const int32_t n = uloc_getDisplayCountry(locale, in, buf, 128, &err);
  if (U_FAILURE(err) || n <= 0) return {};
  return ToUtf8(icu::UnicodeString(buf, std::min<int32_t>(n, 127)));
}

// Changes only ASCII letters. It is used on ICU's three-letter codes.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// An ICU date pattern in the letters of our format settings: y -> yy/yyyy, E -> ddd/dddd,
// G -> gg; M, d and quoted literals as they are.
std::string ConvertDatePattern(const std::string& p) {
  // Works on runs of equal letters. For example "dd.MM.y" becomes "dd.MM.yyyy", and "EEEE, d. MMMM
  // y" becomes "dddd, d. MMMM yyyy".
  std::string out;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    std::size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    // A quoted literal is copied from its opening quote through its closing quote. An unterminated
    // quote copies the rest of the pattern, and a doubled quote "''" is copied as two characters.
    if (c == '\'') {
      const auto end = p.find('\'', i + 1);
      const auto stop = end == std::string::npos ? p.size() : end + 1;
      out.append(p, i, stop - i);
      i = stop;
      continue;
    }
    switch (c) {
      // Every year run except one of exactly two letters becomes four digits, so "y" and "yyy"
      // both give "yyyy".
      case 'y': case 'u': case 'Y': out += n == 2 ? "yy" : "yyyy"; break;
      // Standalone months (L) become M, and runs longer than four are cut to four.
      case 'M': case 'L': out.append(std::min<std::size_t>(n, 4), 'M'); break;
      case 'd': out.append(std::min<std::size_t>(n, 2), 'd'); break;
      // Weekday runs shorter than four letters map to the abbreviated name "ddd".
      case 'E': case 'c': case 'e': out += n >= 4 ? "dddd" : "ddd"; break;
      case 'G': out += "gg"; break;
      // Letters with no mapping, such as hour or AM/PM letters, and all punctuation are copied
      // with their whole run.
      default: out.append(p, i, n);
    }
    i += n;
  }
  return out;
}

// Only ASCII letters count, so the first other character in a pattern is taken as its separator.
bool IsPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The UTF-8 character at `pos`.
std::string CharAt(const std::string& s, std::size_t pos) {
  // Takes the whole UTF-8 sequence that starts at pos, so a multibyte separator is not split.
  return s.substr(pos, platform::codepage::detail::decode_utf8(s, pos).length);
}

struct CharsetRow {
  std::uint8_t charset;
  std::uint32_t codePage;
  int readingOrder;
};
// Each used row maps a charset to a code page; readingOrder is 1 only for 1255 and 1256. Unused
// slots are all zero. LxCodePageToCharset skips them explicitly. LxGetCharsetInfo never matches
// them, because LxLangIdToCodePage never returns 0. Row 0 is the fallback row.
constexpr CharsetRow kCharsetRows[32] = {
    {0, 1252, 0},   {238, 1250, 0}, {204, 1251, 0}, {161, 1253, 0}, {162, 1254, 0},
    {177, 1255, 1}, {178, 1256, 1}, {186, 1257, 0}, {}, {}, {}, {}, {}, {}, {}, {},
    {222, 874, 0},  {128, 932, 0},  {134, 936, 0},  {129, 949, 0},  {136, 950, 0},
    {130, 1361, 0}, {163, 1258, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {},
};

// Returns the text before the first stop character, or the whole name if there is none.
std::string FirstWord(std::string_view name, char stop) {
  const auto p = name.find(stop);
  return std::string(p == std::string_view::npos ? name : name.substr(0, p));
}

// Keeps only the first word for Norwegian, Spanish, Serbian, Azeri and Uzbek. For Chinese and
// Korean it keeps the text before "(" without trailing spaces, so "Chinese (Taiwan)" becomes
// "Chinese".
std::string ShortenLanguageName(std::string_view name, int primary) {
  switch (primary) {
    case LANG_NORWEGIAN: case LANG_SPANISH: case LANG_SERBIAN: case LANG_AZERI: case LANG_UZBEK:
      return FirstWord(name, ' ');
    case LANG_CHINESE: case LANG_KOREAN: {
      auto s = FirstWord(name, '(');
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    }
    default: return std::string(name);
  }
}

// Derives the script from the code page. A code page that does not fit the language gives "", and
// the callers then add nothing.
std::string ScriptWord(int primary, std::uint32_t codePage) {
  switch (primary) {
    case LANG_CHINESE:
      return codePage == 950 ? "Traditional" : codePage == 936 ? "Simplified" : "";
    case LANG_KOREAN: return codePage == 1361 ? "Johab" : "";
    case LANG_SERBIAN: return codePage == 1250 ? "Latin" : codePage == 1251 ? "Cyrillic" : "";
    case LANG_AZERI: case LANG_UZBEK:
      return codePage == 1254 ? "Latin" : codePage == 1251 ? "Cyrillic" : "";
    default: return "";
  }
}

// Uses the default dictionary when none is given. A dictionary that is not open is passed to
// Translate as nullptr. Empty text, or translate == false, returns the input unchanged.
std::string MaybeTranslate(const std::string& text, TLxDictionary* dictionary, bool translate) {
  if (!translate || text.empty()) return text;
  TLxDictionary* d = dictionary ? dictionary : GetDefaultDictionary();
  std::string result;
  TLxDictionary::Translate(d && d->IsOpen() ? d : nullptr, text, result);
  return result;
}

}  // namespace

// ---- system ------------------------------------------------------------------------------

void LxSetSystem(TLxSystem system) {
  std::lock_guard lock(g_systemMutex);
  g_system = std::move(system);
}

// A default-constructed TLxSystem makes every locale and date query fall back to the environment
// or the clock again.
void LxResetSystem() { LxSetSystem({}); }

// The lock is scoped so that the environment and ICU lookup below runs without holding
// g_systemMutex.
LCID LxUserDefaultLocale() {
  {
    std::lock_guard lock(g_systemMutex);
    if (g_system.userLocale) return *g_system.userLocale;
  }
  return LxLocaleFromPosixName(EnvLocaleName(true));
}

LCID LxSystemDefaultLocale() {
  {
    std::lock_guard lock(g_systemMutex);
    if (g_system.systemLocale) return *g_system.systemLocale;
  }
  return LxLocaleFromPosixName(EnvLocaleName(false));
}

// There is no fallback here: this returns whatever the installed settings hold, including the
// default after LxResetSystem.
int LxAnsiCodePage() {
  std::lock_guard lock(g_systemMutex);
  return g_system.ansiCodePage;
}

std::chrono::sys_days LxToday() {
  {
    std::lock_guard lock(g_systemMutex);
    // The today callback runs while g_systemMutex is held. It must not call any function here that
    // takes that mutex, since std::mutex is not recursive.
    if (g_system.today) return g_system.today();
  }
  // system_clock counts UTC, so the day is the UTC date.
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

// Drops the codeset and modifier, so "de_DE.UTF-8@euro" is looked up as "de_DE". Empty names, "C",
// "POSIX" and names ICU cannot map to an LCID all give US English.
LCID LxLocaleFromPosixName(std::string_view name) {
  constexpr LCID kUsEnglish = 0x0409;
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return kUsEnglish;
  const LCID id = uloc_getLCID(std::string(name).c_str());
  return id == 0 ? kUsEnglish : id;
}

// The inverse of LxLocaleFromPosixName. An id of 0, or an id ICU does not know, gives "".
std::string LxLocaleName(LCID id) {
  if (id == 0) return {};
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = uloc_getLocaleForLCID(id, buf, sizeof buf, &err);
  if (U_FAILURE(err) || n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(std::min<int32_t>(n, sizeof buf - 1)));
}

// ---- TLxLanguage -------------------------------------------------------------------------

TLxLanguage TLxLanguage::CreateValue(int primary, std::uint8_t options, int fontSize,
                                     std::string fontName, std::string nativeName,
                                     std::string englishName, std::string_view allSubs,
                                     std::uint32_t codePage, int defaultSub) {
  // Only the given fields are set; ISO codes, Charset and ActiveSub stay at their defaults for
  // Init to fill.
  TLxLanguage l;
  l.Primary = primary;
  // Only the two lowest option bits are kept.
  l.Options = options & 3;
  l.FontSize = fontSize;
  l.FontName = std::move(fontName);
  l.NativeName = std::move(nativeName);
  l.EnglishName = std::move(englishName);
  // The sub list is parsed from text, so non-positive, unparsable and duplicate entries are
  // dropped.
  l.SetAllSubs(allSubs);
  l.CodePage = codePage;
  l.DefaultSub = defaultSub;
  return l;
}

// Fills only missing values, so anything set before Init, such as names from CreateValue, wins. A
// primary of 0 is turned into the "Native" pseudo-language with no subs and only the pure-ASCII
// option.
void TLxLanguage::Init() {
  if (Primary < 0) Primary = 0;
  if (Primary == 0) {
    DefaultSub = 0;
    Subs.clear();
    Options = 1 << lxloPureASCII;
    EnglishName = NativeName = "Native";
  } else {
    // DefaultSub must be set before GetLocale below, which uses it when Subs is empty.
    if (DefaultSub < 1) DefaultSub = Subs.empty() ? 1 : Subs.front();
    const std::string name = LxLocaleName(GetLocale());
    if (!name.empty()) {
      char buf[ULOC_FULLNAME_CAPACITY];
      UErrorCode err = U_ZERO_ERROR;
      if (ISOLanguage.empty() && uloc_getLanguage(name.c_str(), buf, sizeof buf, &err) > 0 &&
          U_SUCCESS(err))
        ISOLanguage = buf;
      err = U_ZERO_ERROR;
      // A country is looked up only when subs exist; a language without subs stays
      // country-neutral.
      if (ISODefaultCountry.empty() && !Subs.empty() &&
          uloc_getCountry(name.c_str(), buf, sizeof buf, &err) > 0 && U_SUCCESS(err))
        ISODefaultCountry = buf;
      // CodePage is not derived until further down, so a script word such as "Traditional" is
      // appended only if the code page was set before Init.
      if (EnglishName.empty())
        EnglishName = ComposeLanguageName(DisplayLanguage(name.c_str(), "en"), Primary, nullptr,
                                          false, CodePage);
      if (NativeName.empty()) {
        NativeName = DisplayLanguage(name.c_str(), name.c_str());
        const std::string country = DisplayCountry(name.c_str(), name.c_str());
        // With subs this gives "Language (Country)" in the locale's own language; without subs it
        // gives the bare language name.
        if (!Subs.empty() && !country.empty()) NativeName += " (" + country + ")";
      }
    }
    if (CodePage == 0) CodePage = LxLangIdToCodePage(GetLocale());
    // A last resort, in case no code page was derived.
    if (CodePage == 0) CodePage = 1252;
  }
  // For the native pseudo-language DefaultSub is 0, so ActiveSub becomes 0 as well.
  if (ActiveSub == 0) ActiveSub = DefaultSub;
  // A code page that is not in kCharsetRows yields charset 1.
  if (Charset == 0) Charset = LxCodePageToCharset(CodePage);
}

// Equal primaries alone are not enough: Serbian with 1250 and Serbian with 1251 differ. Two native
// languages are always equal.
bool TLxLanguage::PrimaryEquals(const TLxLanguage& other) const {
  if (Primary != other.Primary) return false;
  return (Primary == 0 && other.Primary == 0) || CodePage == other.CodePage;
}

void TLxLanguage::SetCodePage(std::uint32_t codePage) {
  CodePage = codePage;
  Charset = LxCodePageToCharset(codePage);
}

// Depends only on the primary language; subs are ignored.
TLxCharacterSetType TLxLanguage::GetCharsetType() const {
  return LxGetCharacterSetType(LxMakeLangId(Primary, 0));
}

// For example, Subs {1, 3} gives "1,3".
std::string TLxLanguage::GetAllSubs() const {
  std::string out;
  for (const int s : Subs) {
    if (!out.empty()) out += ',';
    out += std::to_string(s);
  }
  return out;
}

// For example, "1, x,3,1,0" gives {1, 3}: " x" parses as 0, the second 1 is a duplicate, and 0 is
// not positive.
void TLxLanguage::SetAllSubs(std::string_view text) {
  Subs.clear();
  TLxStringParser p(std::string(text), ',');
  while (!p.Eol()) {
    const int s = p.GetInteger();
    if (s > 0) AddSub(s);
  }
}

// Empty tokens are dropped and order is kept, so "DE,,AT" gives {"DE", "AT"}.
void TLxLanguage::SetISOAllCountries(std::string_view text) {
  ISOCountries.clear();
  TLxStringParser p(std::string(text), ',');
  while (!p.Eol()) {
    auto s = p.GetString();
    if (!s.empty()) ISOCountries.push_back(std::move(s));
  }
}

// Returns 0 with no subs. Otherwise it returns DefaultSub if that sub is listed, and the first
// listed sub if not.
int TLxLanguage::GetSub() const {
  if (Subs.empty()) return 0;
  if (std::find(Subs.begin(), Subs.end(), DefaultSub) != Subs.end()) return DefaultSub;
  return Subs.front();
}

// The native language ignores this. A sub of 0 clears the sub and country lists but leaves
// DefaultSub unchanged. Any other sub becomes the default and is appended if it is new.
void TLxLanguage::SetSub(int sub) {
  if (Primary == 0) return;
  if (sub == 0) {
    Subs.clear();
    ISOCountries.clear();
    return;
  }
  DefaultSub = sub;
  AddSub(sub);
}

void TLxLanguage::AddSub(int sub) {
  if (std::find(Subs.begin(), Subs.end(), sub) == Subs.end()) Subs.push_back(sub);
}

// Negative subs, and subs not in a non-empty list, fall back to DefaultSub. With an empty list any
// non-negative value, including 0, is kept.
void TLxLanguage::SetActiveSub(int sub) {
  const bool listed = std::find(Subs.begin(), Subs.end(), sub) != Subs.end();
  ActiveSub = (sub < 0 || (!Subs.empty() && !listed)) ? DefaultSub : sub;
}

// For sub 0, Chinese and Serbian take their sub from the code page: Chinese with 950 gives sub 1,
// and Serbian with 1251 gives sub 3. Other languages keep sub 0.
LANGID TLxLanguage::LangIdWithSub(int sub) const {
  if (Primary == 0) return 0;
  if (sub == 0) {
    if (Primary == LANG_CHINESE) sub = CodePage == 936 ? 2 : CodePage == 950 ? 1 : 0;
    if (Primary == LANG_SERBIAN) sub = CodePage == 1250 ? 1 : CodePage == 1251 ? 3 : 0;
  }
  return LxMakeLangId(Primary, sub);
}

// When subs are listed the first one is used, even if DefaultSub differs from it.
LANGID TLxLanguage::GetLocale() const {
  return LangIdWithSub(Subs.empty() ? DefaultSub : Subs.front());
}
LANGID TLxLanguage::GetDefaultLocale() const { return LangIdWithSub(DefaultSub); }
LANGID TLxLanguage::GetActiveLocale() const { return LangIdWithSub(ActiveSub); }

std::string TLxLanguage::GetDisplayName(TLxDisplayName kind, TLxDictionary* dictionary) const {
  switch (kind) {
    case lxdnNative: return NativeName;
    case lxdnTranslated:
      // The translated name is recomposed from EnglishName on every call.
      return ComposeLanguageName(EnglishName, Primary, dictionary, true, CodePage);
    case lxdnEnglish: break;
  }
  return EnglishName;
}

// ---- TLxLocale ---------------------------------------------------------------------------

void TLxLocale::Init() {
  // Asks ICU about the record's own id and copies only names and ISO codes into fields that are
  // still empty. Number, date and calendar data in `system` are not taken over.
  // GetSystemLocaleData sets CodePage before it can fail, so the code page is available on both
  // paths.
  TLxLocale system;
  if (!GetSystemLocaleData(GetLocale(), system)) {
    if (CodePage == 0) CodePage = system.CodePage;
  } else {
    auto fill = [](std::string& field, const std::string& from) {
      if (field.empty()) field = from;
    };
    fill(ISOLanguage, system.ISOLanguage);
    fill(ISOCountry, system.ISOCountry);
    fill(EnglishLanguageName, system.EnglishLanguageName);
    fill(EnglishCountryName, system.EnglishCountryName);
    fill(NativeLanguageName, system.NativeLanguageName);
    fill(NativeCountryName, system.NativeCountryName);
    fill(Win16LanguageName, system.Win16LanguageName);
    fill(Win16CountryName, system.Win16CountryName);
    if (CodePage == 0) CodePage = system.CodePage;
  }
  if (Charset == 0) Charset = LxCodePageToCharset(CodePage);
}

// SortId goes into the LCID beside the LANGID built from Primary and Sub.
LCID TLxLocale::GetLocale() const { return LxMakeLcId(LxMakeLangId(Primary, Sub), SortId); }

// Non-members get lxeNone; members get the phase for LxToday, which the system settings can
// override.
TLxEMU TLxLocale::GetEMU() const { return IsEMUMember(GetLocale()) ? GetEMUPhase() : lxeNone; }

// The ignore mode always keeps the local symbol. Otherwise the euro sign appears in the later euro
// phases, and in the local-and-euro phase only in business mode.
std::string TLxLocale::GetEMUCurrencyString() const {
  const TLxEuro mode = LxEuroMode();
  if (mode == lxeIgnore) return CurrencyString;
  const TLxEMU emu = GetEMU();
  if (emu == lxeEuroAndLocal || emu == lxeEuro || (emu == lxeLocalAndEuro && mode == lxeBusiness))
    return std::string(kEuroSign);
  return CurrencyString;
}

std::string TLxLocale::GetDisplayName(TLxDisplayName kind, TLxDictionary* dictionary) const {
  switch (kind) {
    case lxdnNative:
      // The native name is joined directly from the stored names, with no shortening, script word
      // or translation.
      return NativeCountryName.empty() ? NativeLanguageName
                                       : NativeLanguageName + " (" + NativeCountryName + ")";
    case lxdnTranslated:
      return ComposeLocaleName(EnglishLanguageName, EnglishCountryName, dictionary, true,
                               CodePage, Sub, Primary);
    case lxdnEnglish: break;
  }
  return ComposeLocaleName(EnglishLanguageName, EnglishCountryName, dictionary, false, CodePage,
                           Sub, Primary);
}

// ---- code pages and character sets -------------------------------------------------------

std::uint32_t LxLangIdToCodePage(LANGID langId) {
  const int p = GetPrimaryFromLocale(langId);
  const int s = GetSubFromLocale(langId);
  switch (p) {
    case LANG_CHINESE: return (s == 1 || s == 3 || s == 5) ? 950 : 936;
    case LANG_ARABIC: case LANG_FARSI: return 1256;
    case LANG_BULGARIAN: case LANG_RUSSIAN: case LANG_UKRAINIAN: case LANG_BELARUSIAN:
      return 1251;
    case LANG_CZECH: case LANG_HUNGARIAN: case LANG_POLISH: case LANG_ROMANIAN: case LANG_SLOVAK:
    case LANG_ALBANIAN: case LANG_SLOVENIAN:
      return 1250;
    case LANG_GREEK: return 1253;
    case LANG_HEBREW: return 1255;
    case LANG_JAPANESE: return 932;
    case LANG_KOREAN: return 949;
    case LANG_SERBIAN: return (s == 1 || s == 2) ? 1250 : 1251;
    case LANG_THAI: return 874;
    case LANG_TURKISH: return 1254;
    case LANG_ESTONIAN: case LANG_LATVIAN: case LANG_LITHUANIAN: return 1257;
    case LANG_VIETNAMESE: return 1258;
    case LANG_AZERI: case LANG_UZBEK: return s == 2 ? 1251 : 1254;
    default: return 1252;
  }
}

TLxCharsetInfo LxGetCharsetInfo(LANGID langId) {
  // The font signature of a locale is not available here: the row is the one of the
  // locale's code page, which is what the signature's first bit selects.
  const std::uint32_t cp = LxLangIdToCodePage(langId);
  // Returns the first row whose code page matches.
  for (const auto& r : kCharsetRows)
    if (r.codePage == cp) return {r.charset, r.codePage, r.readingOrder};
  return {kCharsetRows[0].charset, kCharsetRows[0].codePage, kCharsetRows[0].readingOrder};
}

std::uint8_t LxLangIdToCharset(LANGID langId) { return LxGetCharsetInfo(langId).charset; }

// Code page 0 and code pages not in the table give 1; the zero check keeps the empty rows from
// matching.
std::uint8_t LxCodePageToCharset(std::uint32_t codePage) {
  for (const auto& r : kCharsetRows)
    if (r.codePage != 0 && r.codePage == codePage) return r.charset;
  return 1;
}

TLxCharacterSetType LxGetCharacterSetType(LANGID langId) {
  switch (GetPrimaryFromLocale(langId)) {
    case LANG_CHINESE: case LANG_JAPANESE: case LANG_KOREAN: return lxcsMultiByte;
    case LANG_ARABIC: case LANG_HEBREW: case LANG_FARSI: return lxcsBiDirectional;
    default: return lxcsSingleByte;
  }
}

// Only the low 16 bits, the LANGID, are used; the sort id is ignored.
bool LxIsLocaleBidirectional(LCID locale) {
  return LxGetCharacterSetType(static_cast<LANGID>(locale & 0xFFFF)) == lxcsBiDirectional;
}

// ---- support tests -----------------------------------------------------------------------

bool LxIsCodePageSupportedBySystem(std::uint32_t codePage) {
  // Code page 0 always counts as supported. Results are cached per code page under a
  // function-local mutex, so the platform is asked once per code page per process.
  if (codePage == 0) return true;
  static std::mutex m;
  static std::map<std::uint32_t, bool> cache;
  std::lock_guard lock(m);
  const auto it = cache.find(codePage);
  if (it != cache.end()) return it->second;
  const bool ok = platform::codepage::is_supported(static_cast<int>(codePage));
  cache.emplace(codePage, ok);
  return ok;
}

bool LxIsCodePageSupportedByCurrentCodePage(std::uint32_t codePage) {
  if (codePage == 0) return true;
  const int ansi = LxAnsiCodePage();
  // Under UTF-8 (65001) any code page the system supports is accepted; otherwise only the ANSI
  // code page itself is accepted.
  if (ansi == 65001) return LxIsCodePageSupportedBySystem(codePage);
  return static_cast<int>(codePage) == ansi;
}

namespace {
bool AlwaysSupportedPrimary(int primary) {
  // The native pseudo-language, English and Indonesian pass regardless of their code page.
  return primary == 0 || primary == LANG_ENGLISH || primary == LANG_INDONESIAN;
}
}  // namespace

bool IsLanguageSupportedBySystem(const TLxLanguage& l) {
  return AlwaysSupportedPrimary(l.Primary) || l.HasOption(lxloPureASCII) ||
         LxIsCodePageSupportedBySystem(l.CodePage);
}

bool IsLanguageSupportedByCodePage(const TLxLanguage& l) {
  return AlwaysSupportedPrimary(l.Primary) || l.HasOption(lxloPureASCII) ||
         LxIsCodePageSupportedByCurrentCodePage(l.CodePage);
}

bool IsLocaleSupportedByCodePage(const TLxLocale& l) {
  // Unlike the language tests, a locale has no pure-ASCII option to exempt it.
  return AlwaysSupportedPrimary(l.Primary) || LxIsCodePageSupportedByCurrentCodePage(l.CodePage);
}

// ---- euro ----------------------------------------------------------------------------------

bool IsEMUMember(LCID locale) {
  // Spanish and Finnish are members for every sub; the other listed languages only for the given
  // subs.
  const int p = GetPrimaryFromLocale(locale);
  const int s = GetSubFromLocale(locale);
  switch (p) {
    case LANG_GERMAN: return s == 1 || s == 3 || s == 4;
    case LANG_ENGLISH: return s == 6;
    case LANG_SPANISH: case LANG_FINNISH: return true;
    case LANG_ITALIAN: return s == 1;
    case LANG_FRENCH: return s == 1 || s == 2 || s == 5;
    case LANG_DUTCH: return s == 1 || s == 2;
    case LANG_PORTUGUESE: return s == 2;
    case LANG_SWEDISH: return s == 2;
    default: return false;
  }
}

TLxEMU GetEMUPhase(std::chrono::sys_days day) {
  using namespace std::chrono;
  // The boundaries are checked in ascending order, so the first one the day falls before decides
  // the phase.
  if (day < sys_days(1999y / January / 1)) return lxeLocal;
  if (day < sys_days(2002y / January / 1)) return lxeLocalAndEuro;
  if (day < sys_days(2002y / July / 1)) return lxeEuroAndLocal;
  return lxeEuro;
}

TLxEMU GetEMUPhase() { return GetEMUPhase(LxToday()); }

// The mode is process-wide and read by every GetEMUCurrencyString call.
void LxSetEuroMode(TLxEuro mode) { g_euroMode.store(mode); }
TLxEuro LxEuroMode() { return g_euroMode.load(); }

// ---- system locale data --------------------------------------------------------------------

namespace {

// Identity and names: the language and country codes and their names in English and in
// the locale's own language.
void FillNames(LCID id, const std::string& name, const std::string& english, const icu::Locale& loc,
               TLxLocale& r) {
  r.Primary = GetPrimaryFromLocale(id);
  r.Sub = GetSubFromLocale(id);
  // Bits 16 to 19 of the LCID hold the sort id.
  r.SortId = static_cast<int>((id >> 16) & 0xF);
  r.ISOLanguage = loc.getLanguage();
  r.ISOCountry = loc.getCountry();
  // Relies on GetSystemLocaleData having set r.CodePage before this call.
  r.Charset = LxCodePageToCharset(r.CodePage);
  r.EnglishLanguageName = english;
  r.EnglishCountryName = DisplayCountry(name.c_str(), "en");
  r.NativeLanguageName = DisplayLanguage(name.c_str(), name.c_str());
  r.NativeCountryName = DisplayCountry(name.c_str(), name.c_str());
  // The three-letter ISO codes, in upper case.
  r.Win16LanguageName = Upper(loc.getISO3Language());
  r.Win16CountryName = Upper(loc.getISO3Country());
}

void FillMeasurement(const std::string& name, TLxLocale& r) {
  UErrorCode err = U_ZERO_ERROR;
  const UMeasurementSystem ms = ulocdata_getMeasurementSystem(name.c_str(), &err);
  // A US measurement system gives 1; any other system, or an ICU error, gives 0.
  r.MeasurementSystem = U_SUCCESS(err) && ms == UMS_US ? 1 : 0;
}

// The decimal and thousand separators and the currency symbol.
void FillNumbers(const icu::Locale& loc, TLxLocale& r) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols sym(loc, err);
  // On an ICU failure the separators and the currency symbol keep their previous values.
  if (U_SUCCESS(err)) {
    r.DecimalSeparator = ToUtf8(sym.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    r.ThousandSeparator =
        ToUtf8(sym.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    r.CurrencyString = ToUtf8(sym.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
  }
}

// The currency's decimals and where its symbol stands, read from the currency pattern.
void FillCurrency(const icu::Locale& loc, TLxLocale& r) {
  UErrorCode err = U_ZERO_ERROR;
  // The decimals are set before the pattern checks, so they are kept even when the pattern cannot
  // be read.
  std::unique_ptr<icu::NumberFormat> cf(icu::NumberFormat::createCurrencyInstance(loc, err));
  if (!U_SUCCESS(err) || !cf) return;
  r.CurrencyDecimals = cf->getMaximumFractionDigits();
  auto* df = dynamic_cast<icu::DecimalFormat*>(cf.get());
  if (!df) return;
  icu::UnicodeString pat;
  df->toPattern(pat);
  const int32_t semi = pat.indexOf(u';');
  // Only the positive subpattern, before any ';', is examined.
  const icu::UnicodeString pos = semi < 0 ? pat : pat.tempSubString(0, semi);
  const int32_t sign = pos.indexOf(u'\u00a4');
  const int32_t firstDigit = std::min(pos.indexOf(u'#') < 0 ? INT32_MAX : pos.indexOf(u'#'),
                                      pos.indexOf(u'0') < 0 ? INT32_MAX : pos.indexOf(u'0'));
  // Without a currency sign or a digit, CurrencyFormat and NegCurrFormat are left unchanged.
  if (sign < 0 || firstDigit == INT32_MAX) return;
  const bool before = sign < firstDigit;
  const int32_t lastDigit = std::max(pos.lastIndexOf(u'#'), pos.lastIndexOf(u'0'));
  const icu::UnicodeString gap = before ? pos.tempSubString(sign + 1, firstDigit - sign - 1)
                                        : pos.tempSubString(lastDigit + 1, sign - lastDigit - 1);
  // For example "#,##0.00 ¤": the last digit is at 7 and the sign at 9, so the gap is " " and the
  // format is lxcf1_S. For "¤#,##0.00" the gap is empty and the format is lxcfS1.
  const bool spaced = gap.length() > 0;
  r.CurrencyFormat = before ? (spaced ? lxcfS_1 : lxcfS1) : (spaced ? lxcf1_S : lxcf1S);
  constexpr int kNeg[] = {1, 5, 9, 8};  // -$1, -1$, -$ 1, -1 $
  // Indexing needs the four format values to lie in 0 to 3, in the order shown in the comment.
  r.NegCurrFormat = kNeg[r.CurrencyFormat];
}

// The pattern of a date or time format; the format is taken over.
std::string PatternOf(icu::DateFormat* f) {
  // A null format, or one that is not a SimpleDateFormat, gives an empty pattern.
  std::unique_ptr<icu::DateFormat> owned(f);
  icu::UnicodeString p;
  if (auto* s = dynamic_cast<icu::SimpleDateFormat*>(owned.get())) s->toPattern(p);
  return ToUtf8(p);
}

// The short and long date formats and the date separator.
void FillDates(const icu::Locale& loc, TLxLocale& r) {
  const std::string shortDate = PatternOf(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc));
  r.ShortDateFormat = ConvertDatePattern(shortDate);
  r.LongDateFormat =
      ConvertDatePattern(PatternOf(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, loc)));
  // The separator is the first non-letter before any quote, so "dd.MM.y" gives ".". A pattern made
  // only of letters leaves DateSeparator unchanged.
  for (std::size_t i = 0; i < shortDate.size(); ++i) {
    if (shortDate[i] == '\'') break;
    if (!IsPatternLetter(shortDate[i])) {
      r.DateSeparator = CharAt(shortDate, i);
      break;
    }
  }
}

// The clock (12 or 24 hours), its leading zeros, the place of the AM/PM mark and the
// time separator.
void FillTimes(const icu::Locale& loc, TLxLocale& r) {
  const std::string time =
      PatternOf(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, loc));
  // For example "HH:mm:ss" gives leading zeros, a 24-hour clock, a suffix mark and ":". "h:mm:ss
  // a" gives no leading zeros and a 12-hour clock.
  const auto hour = time.find_first_of("hHkK");
  if (hour == std::string::npos) return;
  // Leading zeros are set when the hour letter is doubled, as in "HH" or "hh".
  r.TimeLeadingZeros = hour + 1 < time.size() && time[hour + 1] == time[hour];
  r.TimeFormat = (time[hour] == 'H' || time[hour] == 'k') ? lxtf24 : lxtf12;
  const auto mark = time.find('a');
  r.TimeMarkPosition = mark != std::string::npos && mark < hour ? lxtmPrefix : lxtmSuffix;
  // The search starts at the hour letter and skips spaces, so the separator after the hour is
  // found.
  for (std::size_t i = hour; i < time.size(); ++i) {
    if (!IsPatternLetter(time[i]) && time[i] != ' ') {
      r.TimeSeparator = CharAt(time, i);
      break;
    }
  }
}

// The AM/PM strings and the names of the months and days.
void FillDayAndMonthNames(const icu::Locale& loc, TLxLocale& r) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::DateFormatSymbols ds(loc, err);
  if (!U_SUCCESS(err)) return;
  int32_t n = 0;
  const icu::UnicodeString* v = ds.getAmPmStrings(n);
  if (n >= 2) {
    r.TimeAMString = ToUtf8(v[0]);
    r.TimePMString = ToUtf8(v[1]);
  }
  v = ds.getShortMonths(n);
  // At most 12 months are copied; a thirteenth month from ICU is ignored.
  for (int32_t i = 0; i < std::min(n, 12); ++i) r.ShortMonthNames[i] = ToUtf8(v[i]);
  v = ds.getMonths(n);
  for (int32_t i = 0; i < std::min(n, 12); ++i) r.LongMonthNames[i] = ToUtf8(v[i]);
  // ICU lists Sunday at index 1; ours start with Monday.
  v = ds.getShortWeekdays(n);
  for (int32_t i = 0; i < 7 && i + 2 <= n; ++i)
    r.ShortDayNames[i] = ToUtf8(v[i == 6 ? 1 : i + 2]);
  v = ds.getWeekdays(n);
  for (int32_t i = 0; i < 7 && i + 2 <= n; ++i)
    r.LongDayNames[i] = ToUtf8(v[i == 6 ? 1 : i + 2]);
}

// The first day of the week, the first week of the year and the calendar types.
void FillCalendar(const icu::Locale& loc, TLxLocale& r) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(loc, err));
  if (U_SUCCESS(err) && cal) {
    const int first = cal->getFirstDayOfWeek(err);  // 1 Sunday ... 7 Saturday
    // ICU counts from 1 (Sunday) to 7 (Saturday); (first + 5) % 7 makes Monday 0 and Sunday 6.
    if (U_SUCCESS(err)) r.FirstDayOfWeek = (first + 5) % 7;
    const int minimal = cal->getMinimalDaysInFirstWeek();
    // Minimal days of 7 mean a full first week, 4 to 6 mean the first four-day week, and fewer
    // mean any partial week.
    r.FirstWeekOfYear = minimal >= 7 ? lxfwFirstFull : minimal >= 4 ? lxfwFirst4 : lxfwFirstPart;
  }
  // These two are set even when ICU gives no calendar.
  r.CalendarType = 1;
  r.OptionalCalendarType = 0;
}

}  // namespace

// CodePage is set first, so callers get it even when this returns false. It fails when ICU has no
// name for the id or no English language name. Each Fill helper leaves its fields unchanged when
// its own ICU call fails, so those fields keep whatever the record held before.
bool GetSystemLocaleData(LCID id, TLxLocale& locale) {
  const LANGID langId = static_cast<LANGID>(id & 0xFFFF);
  locale.CodePage = LxLangIdToCodePage(langId);
  const std::string name = LxLocaleName(id);
  if (name.empty()) return false;
  const std::string english = DisplayLanguage(name.c_str(), "en");
  if (english.empty()) return false;

  const icu::Locale loc(name.c_str());
  // FillNames must run after CodePage is set, since it derives Charset from it.
  FillNames(id, name, english, loc, locale);
  FillMeasurement(name, locale);
  FillNumbers(loc, locale);
  FillCurrency(loc, locale);
  FillDates(loc, locale);
  FillTimes(loc, locale);
  FillDayAndMonthNames(loc, locale);
  FillCalendar(loc, locale);
  return true;
}

std::vector<LCID> GetSystemLocaleIds() {
  std::vector<LCID> ids;
  const int32_t n = uloc_countAvailable();
  for (int32_t i = 0; i < n; ++i) {
    const LCID id = uloc_getLCID(uloc_getAvailable(i));
    // Several ICU locales can map to one LCID. Only the first is kept, in ICU's order, and
    // unmapped locales (0) are skipped.
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// ---- display names -------------------------------------------------------------------------

std::string ComposeLanguageName(std::string_view name, int primary, TLxDictionary* dictionary,
                                bool translate, std::uint32_t codePage) {
  // The name and the script word are translated separately. For example "Chinese (Taiwan)" with
  // code page 950, untranslated, gives "Chinese, Traditional".
  std::string result = MaybeTranslate(ShortenLanguageName(name, primary), dictionary, translate);
  const std::string variant = MaybeTranslate(ScriptWord(primary, codePage), dictionary, translate);
  if (!variant.empty()) result += ", " + variant;
  return result;
}

std::string ComposeLocaleName(std::string_view languageName, std::string_view countryName,
                              TLxDictionary* dictionary, bool translate, std::uint32_t codePage,
                              int sub, int primary) {
  std::string country(countryName);
  // Norwegian subs 1 and 2 and Korean sub 2 replace the country with a fixed variant word.
  if (primary == LANG_NORWEGIAN) country = sub == 1 ? "Bokmal" : sub == 2 ? "Nynorsk" : country;
  if (primary == LANG_KOREAN && sub == 2) country = "Johab";
  std::string result =
      MaybeTranslate(ShortenLanguageName(languageName, primary), dictionary, translate);
  // Serbian sub 1 gets no script word, and neither does a code page of 0.
  if (codePage != 0 && !(primary == LANG_SERBIAN && sub == 1)) {
    std::string script = ScriptWord(primary, codePage);
    if (primary == LANG_KOREAN && codePage != 1361) script.clear();
    script = MaybeTranslate(script, dictionary, translate);
    if (!script.empty()) result += ", " + script;
  }
  // The country is added only for a non-zero sub, so language-neutral locales get no country part.
  if (sub != 0 && !country.empty())
    result += " (" + MaybeTranslate(country, dictionary, translate) + ")";
  return result;
}

// ---- string parser -------------------------------------------------------------------------

TLxStringParser::TLxStringParser(std::string value, char separator)
    : value_(std::move(value)), separator_(separator) {}

std::string TLxStringParser::GetString() {
  // Returns the text up to the next separator and moves past it. The last token runs to the end of
  // the value.
  const auto stop = value_.find(separator_, pos_);
  const auto end = stop == std::string::npos ? value_.size() : stop;
  std::string token = value_.substr(pos_, end - pos_);
  pos_ = stop == std::string::npos ? value_.size() : stop + 1;
  // Escapes are decoded only when DecodeStr is set and the token contains '#'.
  if (DecodeStr && token.find('#') != std::string::npos) token = Decode(token);
  return token;
}

// Only spaces are trimmed, and the whole trimmed token must parse. " 7 " gives 7, while "12a", an
// empty token and values that overflow int all give 0.
int TLxStringParser::GetInteger() {
  std::string token = GetString();
  const auto b = token.find_first_not_of(' ');
  const auto e = token.find_last_not_of(' ');
  if (b == std::string::npos) return 0;
  int v = 0;
  const auto [p, ec] = std::from_chars(token.data() + b, token.data() + e + 1, v);
  return ec == std::errc{} && p == token.data() + e + 1 ? v : 0;
}

// "#C", "#L" and "#T" become CR, LF and tab, and "##" becomes "#". An unknown pair such as "#x" is
// kept as it is, and so is a '#' at the end.
std::string TLxStringParser::Decode(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '#' || i + 1 == token.size()) {
      out += token[i];
      continue;
    }
    const char n = token[++i];
    switch (n) {
      case '#': out += '#'; break;
      case 'C': out += '\r'; break;
      case 'L': out += '\n'; break;
      case 'T': out += '\t'; break;
      default: out += '#'; out += n;
    }
  }
  return out;
}

// ---- text decoding -------------------------------------------------------------------------

std::string LxUtf16ToUtf8(std::u16string_view wide) {
  return platform::codepage::utf16_to_utf8(wide);
}

// Pure-ASCII input is returned unchanged. Code page 0, 1252 and code pages the system does not
// support are decoded as 1252. A failed conversion also falls back to 1252, so some text is always
// returned.
std::string LxDecode(std::string_view bytes, std::uint32_t codePage) {
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(bytes);
  if (codePage == 0 || codePage == 1252 || !LxIsCodePageSupportedBySystem(codePage))
    return platform::codepage::cp1252_to_utf8(bytes);
  auto r = platform::codepage::to_utf8(static_cast<int>(codePage), bytes);
  return r.ok() ? std::move(r.text) : platform::codepage::cp1252_to_utf8(bytes);
}

}  // namespace ostrel64
