// Languages and locales of a dictionary and how they match the system: language and locale
// id arithmetic, code pages and character sets, support tests, the euro transition, display
// names, the dictionary texts' escape parser. System locale data comes from ICU; the user's
// locale from the environment (LC_ALL, LC_MESSAGES, LANG), overridable through TLxSystem.
//
//   TLxLanguage de;  de.Primary = LANG_GERMAN;  de.SetSub(SUBLANG_GERMAN);  de.Init();
//   TLxLocale l;  GetSystemLocaleData(LxMakeLcId(de.GetDefaultLocale(), 0), l);  // ',' decimals
//
// All text is UTF-8. Nothing here changes process-wide state of the C library or Qt.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage/utf8.h"

namespace ostrel64 {

class TLxDictionary;

// Failures of the localization library.
class ELxLang : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Index errors (language index, default dictionary index).
class ERangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

using LANGID = std::uint16_t;
using LCID = std::uint32_t;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Primary language ids used by the tables of this library.
enum : int {
  LANG_NEUTRAL = 0x00, LANG_ARABIC = 0x01, LANG_BULGARIAN = 0x02, LANG_CHINESE = 0x04,
  LANG_CZECH = 0x05, LANG_DANISH = 0x06, LANG_GERMAN = 0x07, LANG_GREEK = 0x08,
  LANG_ENGLISH = 0x09, LANG_SPANISH = 0x0a, LANG_FINNISH = 0x0b, LANG_FRENCH = 0x0c,
  LANG_HEBREW = 0x0d, LANG_HUNGARIAN = 0x0e, LANG_ITALIAN = 0x10, LANG_JAPANESE = 0x11,
  LANG_KOREAN = 0x12, LANG_DUTCH = 0x13, LANG_NORWEGIAN = 0x14, LANG_POLISH = 0x15,
  LANG_PORTUGUESE = 0x16, LANG_ROMANIAN = 0x18, LANG_RUSSIAN = 0x19, LANG_SERBIAN = 0x1a,
  LANG_SLOVAK = 0x1b, LANG_ALBANIAN = 0x1c, LANG_SWEDISH = 0x1d, LANG_THAI = 0x1e,
  LANG_TURKISH = 0x1f, LANG_INDONESIAN = 0x21, LANG_UKRAINIAN = 0x22, LANG_BELARUSIAN = 0x23,
  LANG_SLOVENIAN = 0x24, LANG_ESTONIAN = 0x25, LANG_LATVIAN = 0x26, LANG_LITHUANIAN = 0x27,
  LANG_FARSI = 0x29, LANG_VIETNAMESE = 0x2a, LANG_AZERI = 0x2c, LANG_UZBEK = 0x43,
};

constexpr LANGID LxMakeLangId(int primary, int sub) {
  return static_cast<LANGID>((sub << 10) | (primary & 0x3FF));
}
constexpr LCID LxMakeLcId(LANGID langId, int sort) {
  return (static_cast<LCID>(sort) << 16) | langId;
}
constexpr int GetPrimaryFromLocale(LCID id) { return static_cast<int>(id & 0x3FF); }
constexpr int GetSubFromLocale(LCID id) { return static_cast<int>((id >> 10) & 63); }

enum TLxLanguageOption : std::uint8_t { lxloTest = 0, lxloPureASCII = 1 };
enum TLxCharacterSetType { lxcsSingleByte = 0, lxcsMultiByte = 1, lxcsBiDirectional = 2 };
enum TLxDisplayName { lxdnEnglish = 0, lxdnNative = 1, lxdnTranslated = 2 };
enum TLxEMU { lxeNone = 0, lxeLocal = 1, lxeLocalAndEuro = 2, lxeEuroAndLocal = 3, lxeEuro = 4 };
enum TLxEuro { lxeNormal = 0, lxeBusiness = 1, lxeIgnore = 2 };
enum TLxCurrencyFormat { lxcfS1 = 0, lxcf1S = 1, lxcfS_1 = 2, lxcf1_S = 3 };
enum TLxTimeFormat { lxtf12 = 0, lxtf24 = 1 };
enum TLxTimeMarkPosition { lxtmSuffix = 0, lxtmPrefix = 1 };
enum TLxFirstWeekOfYear { lxfwFirstPart = 0, lxfwFirstFull = 1, lxfwFirst4 = 2 };

// What the library takes from the system. Tests replace it through LxSetSystem and put the
// environment's values back with LxResetSystem.
struct TLxSystem {
  std::optional<LCID> userLocale;    // unset: from LC_ALL, LC_MESSAGES, LANG
  std::optional<LCID> systemLocale;  // unset: from LANG
  // The program's code page for 8-bit text. 65001 (the default): the program is Unicode,
  // so every code page the system can convert counts as supported by it.
  int ansiCodePage = 65001;
  std::function<std::chrono::sys_days()> today;  // unset: the system clock
};
void LxSetSystem(TLxSystem system);
void LxResetSystem();
LCID LxUserDefaultLocale();
LCID LxSystemDefaultLocale();
int LxAnsiCodePage();
std::chrono::sys_days LxToday();

// The locale id of a POSIX locale name ("de_DE.UTF-8@euro" -> 0x0407). Empty, "C" and
// "POSIX" and names the locale data does not know give US English (0x0409).
LCID LxLocaleFromPosixName(std::string_view name);
// The locale name of a locale id ("de_DE"); "" when unknown.
std::string LxLocaleName(LCID id);

// One language of a dictionary.
class TLxLanguage {
 public:
  TLxLanguage() = default;
  static TLxLanguage CreateValue(int primary, std::uint8_t options, int fontSize,
                                 std::string fontName, std::string nativeName,
                                 std::string englishName, std::string_view allSubs,
                                 std::uint32_t codePage, int defaultSub);

  std::uint32_t CodePage = 0;
  int Primary = 0;
  std::string Variant;
  int ActiveSub = 0;
  int DefaultSub = 0;
  std::vector<int> Subs;
  std::string ISOLanguage;
  std::string ISODefaultCountry;
  std::vector<std::string> ISOCountries;
  std::string EnglishName;
  std::string NativeName;
  std::string FontName;
  int FontSize = 0;
  std::uint8_t Options = 0;  // bit lxloTest, bit lxloPureASCII
  std::uint8_t Charset = 0;

  // Fills what the file left empty from the system (names, ISO codes, code page, charset).
  void Init();
  bool PrimaryEquals(const TLxLanguage& other) const;
  void SetCodePage(std::uint32_t codePage);  // also fixes the character set
  int OptionsAsInt() const { return Options & 3; }
  void SetOptionsAsInt(int value) { Options = static_cast<std::uint8_t>(value & 3); }
  bool HasOption(TLxLanguageOption o) const { return (Options >> o) & 1; }
  TLxCharacterSetType GetCharsetType() const;

  std::string GetAllSubs() const;
  void SetAllSubs(std::string_view text);
  void SetISOAllCountries(std::string_view text);
  int GetSub() const;
  void SetSub(int sub);
  int GetSubCount() const { return static_cast<int>(Subs.size()); }
  void ClearSubs() { Subs.clear(); }
  void AddSub(int sub);
  int GetSubs(int i) const { return Subs.at(static_cast<std::size_t>(i)); }
  void SetActiveSub(int sub);
  void ClearISOCountries() { ISOCountries.clear(); }

  LANGID GetLocale() const;         // first listed sublanguage, else the default one
  LANGID GetDefaultLocale() const;  // default sublanguage
  LANGID GetActiveLocale() const;   // active sublanguage
  std::string GetDisplayName(TLxDisplayName kind, TLxDictionary* dictionary = nullptr) const;

 private:
  LANGID LangIdWithSub(int sub) const;
};

// One locale: number, currency, date and time conventions.
class TLxLocale {
 public:
  int Primary = 0;
  int Sub = 0;
  int SortId = 0;
  std::string ISOLanguage;
  std::string ISOCountry;
  std::uint32_t CodePage = 0;
  std::uint8_t Flag = 0;
  std::uint8_t Charset = 0;
  std::string EnglishLanguageName, EnglishCountryName, NativeLanguageName, NativeCountryName,
      Win16LanguageName, Win16CountryName, CurrencyString;
  TLxCurrencyFormat CurrencyFormat = lxcfS1;
  int NegCurrFormat = 0;  // 0 ... 15
  int CurrencyDecimals = 2;
  // Separators are single characters, each a UTF-8 sequence ("." or "\u00a0").
  std::string ThousandSeparator = ",", DecimalSeparator = ".", DateSeparator = "/";
  std::string ShortDateFormat, LongDateFormat;
  std::string TimeSeparator = ":";
  std::string TimeAMString, TimePMString;
  bool TimeLeadingZeros = false;
  TLxTimeFormat TimeFormat = lxtf12;
  TLxTimeMarkPosition TimeMarkPosition = lxtmSuffix;
  int MeasurementSystem = 0;
  int CalendarType = 1;
  int OptionalCalendarType = 0;
  TLxFirstWeekOfYear FirstWeekOfYear = lxfwFirstPart;
  int FirstDayOfWeek = 0;  // 0 Monday ... 6 Sunday
  std::array<std::string, 12> ShortMonthNames, LongMonthNames;
  std::array<std::string, 7> ShortDayNames, LongDayNames;  // Monday first

  // Fills names and code page that the dictionary left empty from the system's data.
  void Init();
  LCID GetLocale() const;
  TLxEMU GetEMU() const;
  // The currency string as the euro rules of today and the process-wide euro mode want it.
  std::string GetEMUCurrencyString() const;
  std::string GetDisplayName(TLxDisplayName kind, TLxDictionary* dictionary = nullptr) const;
};

// Code pages and character sets.
std::uint32_t LxLangIdToCodePage(LANGID langId);
struct TLxCharsetInfo {
  std::uint8_t charset;
  std::uint32_t codePage;
  int readingOrder;  // 0 left-to-right, 1 right-to-left
};
TLxCharsetInfo LxGetCharsetInfo(LANGID langId);
std::uint8_t LxLangIdToCharset(LANGID langId);
std::uint8_t LxCodePageToCharset(std::uint32_t codePage);  // 1 (default set) when unknown
TLxCharacterSetType LxGetCharacterSetType(LANGID langId);
bool LxIsLocaleBidirectional(LCID locale);

// Support tests.
bool LxIsCodePageSupportedBySystem(std::uint32_t codePage);
bool LxIsCodePageSupportedByCurrentCodePage(std::uint32_t codePage);
bool IsLanguageSupportedBySystem(const TLxLanguage& language);
bool IsLanguageSupportedByCodePage(const TLxLanguage& language);
bool IsLocaleSupportedByCodePage(const TLxLocale& locale);

// Euro rules. The process-wide euro mode is set by TLxDictionary::SetEuro.
bool IsEMUMember(LCID locale);
TLxEMU GetEMUPhase(std::chrono::sys_days day);
TLxEMU GetEMUPhase();  // by LxToday()
void LxSetEuroMode(TLxEuro mode);
TLxEuro LxEuroMode();
inline constexpr std::string_view kEuroSign = "\u20ac";

// System locale data (ICU); false for a locale the system does not know, and then only the
// code page of `locale` is set.
bool GetSystemLocaleData(LCID id, TLxLocale& locale);
std::vector<LCID> GetSystemLocaleIds();

// Display names.
std::string ComposeLanguageName(std::string_view name, int primary, TLxDictionary* dictionary,
                                bool translate, std::uint32_t codePage);
std::string ComposeLocaleName(std::string_view languageName, std::string_view countryName,
                              TLxDictionary* dictionary, bool translate,
                              std::uint32_t codePage, int sub, int primary);

// Tokens of a separated text; with decoding on, "##" "#C" "#L" "#T" become "#", CR, LF, tab.
class TLxStringParser {
 public:
  TLxStringParser(std::string value, char separator);
  std::string GetString();
  int GetInteger();  // 0 for a token that is not a number
  bool Eol() const { return pos_ >= value_.size(); }
  bool DecodeStr = false;

  static std::string Decode(std::string_view token);

 private:
  std::string value_;
  std::size_t pos_ = 0;
  char separator_;
};

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string LxUtf16ToUtf8(std::u16string_view wide);
// 8-bit text in a code page to UTF-8 (0: Windows-1252, 65001: UTF-8); undecodable bytes
// become U+FFFD. Unsupported code pages decode as Windows-1252.
std::string LxDecode(std::string_view bytes, std::uint32_t codePage);

}  // namespace ostrel64
