// The dictionary core: which languages and locales a dictionary holds, which ones it uses
// once open, how a text is translated and what a missing translation yields; the process-wide
// list of dictionaries with its default dictionary; the base of the translators that a
// dictionary notifies; the format settings that follow the active locale.
//
//   TLxBinaryDictionary dic;  dic.SetFileName("ostrel63.lxd");  dic.Open();
//   std::string s;  TLxDictionary::Translate(&dic, "Close", s);
//
// Used on the user-interface thread. Only the resource-string translation (LxResStr.h) reads
// a dictionary's state from other threads, through an immutable snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel64/i18n/LxLang.h"
#include "ostrel64/i18n/LxTable.h"

namespace ostrel64 {

class TLxCustomTranslator;

enum TLxBinding { lxbiNone = 0, lxbiLocaleToLanguage = 1, lxbiLanguageToLocale = 2 };
enum TLxDictionaryOption : std::uint8_t {
  lxdoConvertNativeString = 0, lxdoUpdateLocaleVariables = 1, lxdoAutoTranslate = 2,
  lxdoYear2000 = 3, lxdoTranslateResourceStrings = 4, lxdoRecreateMDIChild = 5,
  lxdoUseFlatTranslation = 6,
};
using TLxDictionaryOptions = std::uint8_t;  // bit = option
enum TLxMissingTranslation { lxmtUseNative = 0, lxmtUseNull = 1, lxmtTagNative = 2,
                             lxmtRaiseException = 3 };
enum TLxCheckLevel { lxclNone = 0, lxclSystem = 1, lxclCodePage = 2 };

inline constexpr int LANG_USER = -1;
inline constexpr int LANG_SYSTEM = -2;
inline constexpr int DEFAULT_MASTERLANGUAGE_C = 1;

// What the missing-translation mode makes of a lookup; throws ELxLang in lxmtRaiseException.
std::string LxCheckTranslation(TLxMissingTranslation mode, const std::string& text,
                               const std::string& translation, bool found);

// Format settings of the active locale, read by the translatable controls. One process-wide
// object: the dictionary writes it when its locale changes (lxdoUpdateLocaleVariables).
struct TLxFormatSettings {
  bool RightToLeft = false;  // reading direction of the active language
  LCID ThreadLocale = 0x0409;
  LCID SysLocale = 0x0409;
  int SysPrimary = LANG_ENGLISH, SysSub = 1;
  bool FarEast = false;
  std::string CurrencyString = "$";
  int CurrencyFormat = 0, NegCurrFormat = 0, CurrencyDecimals = 2;
  std::string ThousandSeparator = ",", DecimalSeparator = ".", DateSeparator = "/";
  std::string ShortDateFormat = "M/d/yyyy", LongDateFormat = "dddd, MMMM d, yyyy";
  std::string TimeSeparator = ":", TimeAMString = "AM", TimePMString = "PM";
  std::string ShortTimeFormat = "h:mm AMPM", LongTimeFormat = "h:mm:ss AMPM";
  std::array<std::string, 12> ShortMonthNames, LongMonthNames;
  std::array<std::string, 7> ShortDayNames, LongDayNames;  // index 0 Sunday ... 6 Saturday
};
TLxFormatSettings LxFormatSettings();
void LxSetFormatSettings(TLxFormatSettings settings);
void LxResetFormatSettings();
// The format settings a locale gives, as the dictionary writes them.
TLxFormatSettings LxFormatSettingsFromLocale(const TLxLocale& locale, bool year2000);

// Abstract dictionary: a derived class supplies languages, locales and lookups.
class TLxDictionary {
 public:
  TLxDictionary();
  virtual ~TLxDictionary();
  TLxDictionary(const TLxDictionary&) = delete;
  TLxDictionary& operator=(const TLxDictionary&) = delete;

  // Operations the derived dictionary provides.
  virtual int GetLanguageCount() = 0;
  virtual void GetLanguageData(int index, TLxLanguage& language) = 0;
  virtual int GetLocaleCount() = 0;
  virtual void GetLocaleData(int index, TLxLocale& locale) = 0;
  virtual int GetTranslationCount() { return 0; }
  virtual void LanguageChanged(bool languageChanged, bool localeChanged);
  virtual bool TranslateContextString(const std::string& text, const std::string& form,
                                      std::string& translation, const std::string& component) = 0;
  virtual void Open();
  virtual void Close();
  virtual bool CanBeOpened() { return true; }
  virtual void GetLanguageDatas(std::vector<TLxLanguage>& list);
  virtual void GetLocaleDatas(std::vector<TLxLocale>& list);
  virtual bool TranslateString(const std::string& text, std::string& translation);
  virtual void SynchronizeLocale();
  virtual void SynchronizeLanguage();
  // (name, primary language) of each primary language, first occurrence only.
  virtual void GetPrimaryLanguages(std::vector<std::pair<std::string, int>>& list, bool native);
  virtual bool IsLocaleSupported(LCID locale);
  // The system's locales and then the dictionary's own ones not among them.
  std::vector<LCID> GetLocaleIds();
  // The active language's translations as an immutable table that other threads may read;
  // nullptr when the dictionary keeps none.
  virtual std::shared_ptr<const TLxTranslationTable> TranslationSnapshot() const {
    return nullptr;
  }

  // Translation through a dictionary that may be missing (nullptr: the text itself).
  static void Translate(TLxDictionary* dictionary, const std::string& text, std::string& result);
  static void TranslateContext(TLxDictionary* dictionary, const std::string& text,
                               const std::string& form, std::string& result,
                               const std::string& component);
  static void CheckTranslation(TLxDictionary* dictionary, const std::string& text,
                               const std::string& translation, std::string& result, bool found);

  bool IsOpen() const { return open_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  const std::string& DictionaryName() const { return name_; }
  void SetDictionaryName(std::string name);
  bool ContextSensitive() const { return contextSensitive_; }

  int Language() const { return language_; }
  void SetLanguage(int value);
  int MasterLanguage() const { return masterLanguage_; }
  void SetMasterLanguage(int v) { masterLanguage_ = v; }
  int ActiveLanguage() const { return activeLanguage_; }
  int SuperLanguage() const { return superLanguage_; }
  LCID Locale() const { return locale_; }
  void SetLocale(LCID value);
  int PrimaryLanguage() const { return GetPrimaryFromLocale(locale_); }
  void SetPrimaryLanguage(int p) { SetLocale(LxMakeLcId(LxMakeLangId(p, SubLanguage()), 0)); }
  int SubLanguage() const { return GetSubFromLocale(locale_); }
  void SetSubLanguage(int s) { SetLocale(LxMakeLcId(LxMakeLangId(PrimaryLanguage(), s), 0)); }
  LCID ActiveLocale() const { return activeLocale_; }
  LCID LanguageLocale() const { return languageLocale_; }
  LANGID NativeLocale() const { return nativeLocale_; }
  std::uint32_t NativeCodePage() const { return nativeCodePage_; }
  TLxEuro Euro() const { return euro_; }
  void SetEuro(TLxEuro value);
  TLxDictionaryOptions Options() const { return options_; }
  void SetOptions(TLxDictionaryOptions o) { options_ = o; }
  bool HasOption(TLxDictionaryOption o) const { return (options_ >> o) & 1; }
  TLxMissingTranslation MissingTranslation() const { return missing_; }
  void SetMissingTranslation(TLxMissingTranslation m);
  TLxBinding Binding() const { return binding_; }
  void SetBinding(TLxBinding b) { binding_ = b; }
  TLxCheckLevel CheckLevel() const { return checkLevel_; }
  void SetCheckLevel(TLxCheckLevel c) { checkLevel_ = c; }
  const TLxLanguage& LanguageData() const { return languageData_; }
  const TLxLocale& LocaleData() const { return localeData_; }

  std::function<void()> OnLanguageChange;
  std::function<void()> OnLocaleChange;

  int LocaleToLanguage(LCID locale);
  int GetDefaultLanguage();
  static LCID DecodeLocale(LCID locale);
  // The language record of `index` (the active one for the active index).
  TLxLanguage GetLanguage(int index);
  // Locale data by id: the dictionary's own locale of that id, else the system's.
  TLxLocale GetLocaleDataById(LCID id);

  void AddTranslator(TLxCustomTranslator* t);
  void RemoveTranslator(TLxCustomTranslator* t);
  void UnbindTranslators();
  const std::vector<TLxCustomTranslator*>& Translators() const { return translators_; }
  // Translators that refer to this dictionary, told when it is destroyed.
  void AddFreeNotification(TLxCustomTranslator* t);
  void RemoveFreeNotification(TLxCustomTranslator* t);

  // The text an error dialog shows for `e`: translated through the open default
  // dictionary, with a "." added when it does not end in punctuation.
  static std::string ExceptionMessage(const std::exception& e);

 protected:
  void SetContextSensitive(bool v) { contextSensitive_ = v; }
  // Called when a value that resource-string translation reads has changed.
  void StateChanged();

 private:
  void InitLanguage(int index);
  void InitLocale(LCID locale);

  bool enabled_ = true;
  TLxEuro euro_ = lxeNormal;
  bool contextSensitive_ = false;
  std::string name_;
  bool open_ = false;
  int language_ = LANG_USER;
  int masterLanguage_ = DEFAULT_MASTERLANGUAGE_C;
  int activeLanguage_ = 0;
  int superLanguage_ = 0;
  int originalLanguage_ = LANG_USER;
  LCID locale_ = LOCALE_USER_DEFAULT;
  LCID activeLocale_ = 0;
  LCID languageLocale_ = 0;
  LANGID nativeLocale_ = 0;
  std::uint32_t nativeCodePage_ = 1252;
  TLxDictionaryOptions options_ = 127;
  TLxMissingTranslation missing_ = lxmtUseNative;
  TLxBinding binding_ = lxbiLocaleToLanguage;
  TLxCheckLevel checkLevel_ = lxclCodePage;
  TLxLanguage languageData_;
  TLxLocale localeData_;
  std::vector<TLxCustomTranslator*> translators_;
  std::vector<TLxCustomTranslator*> notified_;
  bool inRegistry_ = false;
};

// Every dictionary of the process, in creation order (not owned).
class TLxDictionaries {
 public:
  void Add(TLxDictionary* dictionary);
  void Remove(TLxDictionary* dictionary);
  TLxDictionary* FindDictionary(std::string_view name) const;
  int GetCount() const { return static_cast<int>(items_.size()); }
  TLxDictionary* GetItems(int i) const { return items_.at(static_cast<std::size_t>(i)); }

 private:
  std::vector<TLxDictionary*> items_;
};

TLxDictionaries& Dictionaries();
int DefaultDictionaryIndex();
void SetDefaultDictionaryIndex(int index);
TLxDictionary* GetDefaultDictionary();
void CheckDefaultDictionaryIndex();
bool IsDefaultDictionaryOpen();

// Where a dictionary reports a file it could not use (the forms then stay untranslated).
// By default a line on standard error; tests capture it.
void LxSetLogSink(std::function<void(const std::string&)> sink);
void LxLog(const std::string& line);

enum TLxTranslatorStateValue : std::uint8_t { lxtsBound = 0, lxtsScaled = 1, lxtsMirrored = 2 };

// One item of a window's system menu, as the translator sees it.
struct TLxMenuItem {
  unsigned command = 0;
  std::string text;
  bool separator = false;
};

// Base of the component that translates a form through a dictionary.
class TLxCustomTranslator {
 public:
  TLxCustomTranslator() = default;
  virtual ~TLxCustomTranslator();
  TLxCustomTranslator(const TLxCustomTranslator&) = delete;
  TLxCustomTranslator& operator=(const TLxCustomTranslator&) = delete;

  virtual void TranslateHost() {}
  virtual void LanguageChanged(bool /*languageChanged*/, bool /*localeChanged*/) {}
  virtual void Translate() { state_ |= 1u << lxtsBound; }
  virtual void Unbind();
  virtual void UnbindAndSetNative() { Unbind(); }

  TLxDictionary* Dictionary() const { return dictionary_; }
  void SetDictionary(TLxDictionary* d);
  const std::string& DictionaryName() const { return dictionaryName_; }
  void SetDictionaryName(const std::string& name);
  bool HasState(TLxTranslatorStateValue v) const { return (state_ >> v) & 1; }
  void SetState(TLxTranslatorStateValue v, bool on);
  // Translates the standard commands of a system menu; text after a tab stays.
  void TranslateSystemMenu(std::vector<TLxMenuItem>& items);

  std::function<void(TLxCustomTranslator&)> OnBeforeTranslate, OnAfterTranslate;
  std::function<void()> OnLocaleChange, OnLanguageChange;

 private:
  friend class TLxDictionary;
  void DictionaryDestroyed(TLxDictionary* d);
  TLxDictionary* dictionary_ = nullptr;
  std::string dictionaryName_;
  std::uint8_t state_ = 0;
};

}  // namespace ostrel64
