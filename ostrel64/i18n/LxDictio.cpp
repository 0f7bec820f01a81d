/*
 * Keeps each dictionary's language and locale state, translates texts through it and applies the
 * missing-translation mode. It also maintains the process-wide format settings, the log sink and
 * the registry of dictionaries. Open resolves language and locale through InitLanguage and
 * InitLocale, in the order the binding sets. LanguageChanged then rewrites the shared format
 * settings, notifies auto-translating translators and the handlers, and finally StateChanged asks
 * resource-string translation to refresh. Each dictionary joins the Dictionaries() registry on
 * construction and leaves it on destruction, and the default dictionary is picked from that
 * registry by index. Translators hold a dictionary by pointer and name; the dictionary unbinds
 * them on Close and tells the remaining referrers when it is destroyed.
 */
#include "ostrel64/i18n/LxDictio.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "ostrel64/i18n/LxResStr.h"
#include "platform/codepage/utf8.h"

namespace ostrel64 {

namespace {

// Guards g_format; readers get a copy, so every change has to go through LxSetFormatSettings.
std::mutex g_formatMutex;
TLxFormatSettings g_format;

// Guards g_logSink and stays held while the sink runs, so a sink must not call LxLog or
// LxSetLogSink itself.
std::mutex g_logMutex;
std::function<void(const std::string&)> g_logSink;

// Index into Dictionaries() of the default dictionary; it is not checked when set, only when
// GetDefaultDictionary or CheckDefaultDictionaryIndex reads it.
int g_defaultDictionaryIndex = 0;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// ---- missing translations ------------------------------------------------------------------

std::string LxCheckTranslation(TLxMissingTranslation mode, const std::string& text,
                               const std::string& translation, bool found) {
  // A lookup counts as translated only when it was found and is nonempty; a found but empty entry
  // goes through the mode like a missing one, and the two cases differ only in the exception text.
  if (found && !translation.empty()) return translation;
  switch (mode) {
    case lxmtUseNull: return {};
    // "Close" becomes "@Close@", so untranslated texts stand out.
    case lxmtTagNative: return "@" + text + "@";
    case lxmtRaiseException:
      if (found) throw ELxLang("Translation for the word " + Quoted(text) + " is missing");
      throw ELxLang("Dictionary does not contain a translation for the word " + Quoted(text));
    case lxmtUseNative: break;
  }
  // lxmtUseNative and any unlisted mode value fall through to the untranslated text.
  return text;
}

// ---- format settings -----------------------------------------------------------------------

TLxFormatSettings LxFormatSettings() {
  std::lock_guard lock(g_formatMutex);
  return g_format;
}

void LxSetFormatSettings(TLxFormatSettings settings) {
  std::lock_guard lock(g_formatMutex);
  g_format = std::move(settings);
}

void LxResetFormatSettings() { LxSetFormatSettings({}); }

// Starts from the current settings, so the fields not copied from the locale, such as RightToLeft
// and ThreadLocale, keep their values.
TLxFormatSettings LxFormatSettingsFromLocale(const TLxLocale& l, bool year2000) {
  TLxFormatSettings f = LxFormatSettings();
  f.SysLocale = l.GetLocale();
  f.SysPrimary = l.Primary;
  f.SysSub = l.Sub;
  f.FarEast = false;
  f.CurrencyString = l.GetEMUCurrencyString();
  f.CurrencyFormat = l.CurrencyFormat;
  f.NegCurrFormat = l.NegCurrFormat;
  f.ThousandSeparator = l.ThousandSeparator;
  f.DecimalSeparator = l.DecimalSeparator;
  f.CurrencyDecimals = l.CurrencyDecimals;
  f.DateSeparator = l.DateSeparator;
  // With year2000 set, widens a two-digit year: "M/d/yy" has "yy" at position 4, and inserting
  // another "yy" there gives "M/d/yyyy"; a format already holding "yyyy", or one without "yy",
  // stays as it is.
  auto y2k = [&](std::string format) {
    if (year2000 && format.find("yyyy") == std::string::npos) {
      const auto p = format.find("yy");
      if (p != std::string::npos) format.insert(p, "yy");
    }
    return format;
  };
  f.ShortDateFormat = y2k(l.ShortDateFormat);
  f.LongDateFormat = y2k(l.LongDateFormat);
  // Keeps only the first UTF-8 character of the locale's separator, using the byte length the
  // decoder reports; an empty separator falls back to ":".
  f.TimeSeparator = l.TimeSeparator.empty()
                        ? ":"
                        : l.TimeSeparator.substr(
                              0, platform::codepage::detail::decode_utf8(l.TimeSeparator, 0).length);
  f.TimeAMString = l.TimeAMString;
  f.TimePMString = l.TimePMString;
  const std::string hour = l.TimeLeadingZeros ? "hh" : "h";
  // Builds a time format from the hour token: leading zeros with 24-hour time give "hh:mm", while
  // no leading zeros with a prefix mark give "AMPM h:mm" and with a suffix mark "h:mm AMPM".
  auto time = [&](const std::string& rest) {
    const std::string t = hour + rest;
    if (l.TimeFormat == lxtf24) return t;
    return l.TimeMarkPosition == lxtmPrefix ? "AMPM " + t : t + " AMPM";
  };
  f.ShortTimeFormat = time(":mm");
  f.LongTimeFormat = time(":mm:ss");
  f.ShortMonthNames = l.ShortMonthNames;
  f.LongMonthNames = l.LongMonthNames;
  // Shifts the day names by one: locale entry i lands at format index i+1, and the last locale
  // entry (6) wraps to index 0, which the format settings treat as Sunday.
  for (std::size_t i = 0; i < 7; ++i) {
    f.ShortDayNames[(i + 1) % 7] = l.ShortDayNames[i];
    f.LongDayNames[(i + 1) % 7] = l.LongDayNames[i];
  }
  return f;
}

// ---- log -----------------------------------------------------------------------------------

void LxSetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(g_logMutex);
  g_logSink = std::move(sink);
}

// With no sink set, the line goes to standard error with an "ostrel64: " prefix, still under the
// mutex.
void LxLog(const std::string& line) {
  std::lock_guard lock(g_logMutex);
  if (g_logSink)
    g_logSink(line);
  else
    std::fprintf(stderr, "ostrel64: %s\n", line.c_str());
}

// ---- TLxDictionary ---------------------------------------------------------------------------

TLxDictionary::TLxDictionary() {
  // Registration may assign a generated name (see TLxDictionaries::Add); a name set later replaces
  // it.
  Dictionaries().Add(this);
  inRegistry_ = true;
}

TLxDictionary::~TLxDictionary() {
  // Unbinding first makes bound translators leave notified_ as well, since Unbind calls
  // RemoveFreeNotification, so only referrers that are not bound receive DictionaryDestroyed.
  UnbindTranslators();
  // Iterates over a copy so the loop stays valid if the list changes meanwhile.
  for (auto* t : std::vector(notified_)) t->DictionaryDestroyed(this);
  if (inRegistry_) Dictionaries().Remove(this);
}

void TLxDictionary::SetDictionaryName(std::string name) { name_ = std::move(name); }

void TLxDictionary::StateChanged() { LxRefreshResourceTranslation(); }

void TLxDictionary::Open() {
  // Nothing to do for a disabled dictionary or one that is open already.
  if (!enabled_ || open_) return;
  // A derived dictionary that cannot be opened makes Open return without error, and the dictionary
  // stays closed.
  if (!CanBeOpened()) return;
  // Remembered for InitLanguage, which under lxbiLocaleToLanguage uses it to choose between the
  // system and the user default locale even after language_ changes later.
  originalLanguage_ = language_;
  try {
    // The binding sets which side is resolved first: lxbiNone resolves both independently,
    // locale-to-language derives the locale from the chosen language's active locale, and
    // language-to-locale picks the language matching the resolved locale, falling back to the
    // default language.
    switch (binding_) {
      case lxbiNone:
        InitLanguage(language_);
        InitLocale(locale_);
        break;
      case lxbiLocaleToLanguage:
        InitLanguage(language_);
        InitLocale(LxMakeLcId(languageData_.GetActiveLocale(), 0));
        break;
      case lxbiLanguageToLocale: {
        InitLocale(locale_);
        const int i = LocaleToLanguage(activeLocale_);
        if (i < 0) {
          InitLanguage(GetDefaultLanguage());
        } else {
          InitLanguage(i);
          // Set after InitLanguage because InitLanguage overwrites languageLocale_ with the
          // language's own locale.
          languageLocale_ = activeLocale_;
        }
        break;
      }
    }
    if (HasOption(lxdoTranslateResourceStrings)) LxInstallResourceHooks();
    // Marked open before LanguageChanged, so the handlers and translators it calls see the
    // dictionary as open.
    open_ = true;
    LanguageChanged(true, true);
  } catch (...) {
    // Any failure, such as an unsupported language or a range error, closes the dictionary again,
    // which unbinds translators and drops unwanted hooks, before the exception reaches the caller.
    Close();
    throw;
  }
}

void TLxDictionary::Close() {
  UnbindTranslators();
  open_ = false;
  // The hooks serve every dictionary; they go when no open dictionary wants them any more.
  bool wanted = false;
  // This dictionary already counts as closed, so only other open dictionaries with the option keep
  // the hooks.
  for (int i = 0; i < Dictionaries().GetCount(); ++i) {
    const TLxDictionary* d = Dictionaries().GetItems(i);
    wanted = wanted || (d->IsOpen() && d->HasOption(lxdoTranslateResourceStrings));
  }
  if (!wanted) LxRemoveResourceHooks();
  StateChanged();
}

void TLxDictionary::InitLanguage(int index) {
  superLanguage_ = 0;
  // LANG_SYSTEM and LANG_USER map through the matching default locale; any other index is taken as
  // it is.
  int active = index == LANG_SYSTEM ? LocaleToLanguage(LxSystemDefaultLocale())
               : index == LANG_USER ? LocaleToLanguage(LxUserDefaultLocale())
                                    : index;
  // A negative result (no language matches the locale, or a negative index other than the two
  // specials) falls back to the first supported language from the master language on.
  if (active < 0) active = GetDefaultLanguage();
  if (active == -1) throw ELxLang("System does not support any language of the dicitonary!");
  activeLanguage_ = active;

  languageData_ = TLxLanguage();
  const int count = GetLanguageCount();
  // With no languages, languageData_ stays default-constructed and the index is not range-checked.
  if (count > 0) {
    TLxLanguage native;
    // Language 0 is the native language; its code page alone sets nativeLocale_, and any code page
    // not listed gives English.
    GetLanguageData(0, native);
    switch (native.CodePage) {
      case 950: nativeLocale_ = LxMakeLangId(LANG_CHINESE, 1); break;
      case 1361: nativeLocale_ = LxMakeLangId(LANG_KOREAN, 2); break;
      case 949: nativeLocale_ = LxMakeLangId(LANG_KOREAN, 1); break;
      case 932: nativeLocale_ = LxMakeLangId(LANG_JAPANESE, 0); break;
      case 936: nativeLocale_ = LxMakeLangId(LANG_CHINESE, 2); break;
      default: nativeLocale_ = LxMakeLangId(LANG_ENGLISH, 0);
    }
    nativeCodePage_ = native.CodePage;
    // Checked after the native data is read, so nativeLocale_ and nativeCodePage_ are updated even
    // when the index then throws.
    if (active >= count) throw ERangeError("Out of language range");
    GetLanguageData(active, languageData_);
  }

  // Under locale-to-language binding, the active sublanguage follows the default locale (system or
  // user, as originally requested) when its primary matches the language's; otherwise it is the
  // language's default sub.
  if (binding_ == lxbiLocaleToLanguage) {
    const LCID def =
        originalLanguage_ == LANG_SYSTEM ? LxSystemDefaultLocale() : LxUserDefaultLocale();
    if (GetPrimaryFromLocale(def) == GetPrimaryFromLocale(languageData_.GetDefaultLocale()))
      languageData_.SetActiveSub(GetSubFromLocale(def));
    else
      languageData_.SetActiveSub(languageData_.DefaultSub);
  }
  // A language with sublanguages falls back to the language of its primary with sub 0; std::max
  // turns a miss (-1) into 0.
  if (languageData_.GetSubCount() > 0)
    superLanguage_ = std::max(0, LocaleToLanguage(LxMakeLangId(languageData_.Primary, 0)));
  // The native language shows its own texts: it never falls back to the master language.
  if (masterLanguage_ > 0 && superLanguage_ == 0 && activeLanguage_ != 0 &&
      masterLanguage_ < count)
    superLanguage_ = masterLanguage_;
  // Derived from the active sub chosen above.
  languageLocale_ = LxMakeLcId(languageData_.GetActiveLocale(), 0);

  // The check level decides whether an unsupported language throws; lxclNone never does.
  if (checkLevel_ == lxclSystem && !IsLanguageSupportedBySystem(languageData_))
    throw ELxLang(languageData_.EnglishName + " is not supported by the system");
  if (checkLevel_ == lxclCodePage && !IsLanguageSupportedByCodePage(languageData_))
    throw ELxLang(languageData_.EnglishName + " is not supported by the code page");
}

void TLxDictionary::InitLocale(LCID locale) {
  activeLocale_ = DecodeLocale(locale);
  localeData_ = GetLocaleDataById(activeLocale_);
  const int p = GetPrimaryFromLocale(activeLocale_);
  const int s = GetSubFromLocale(activeLocale_);
  const std::uint32_t cp = localeData_.CodePage;
  // Primary 0, English, Indonesian and locales without a code page skip the support checks.
  if (p == 0 || p == LANG_ENGLISH || p == LANG_INDONESIAN || cp == 0) return;
  // Used in the error text, e.g. "(7, 1)" for primary 7, sub 1.
  const std::string where = "(" + std::to_string(p) + ", " + std::to_string(s) + ")";
  if (checkLevel_ == lxclSystem && !LxIsCodePageSupportedBySystem(cp))
    throw ELxLang("The locale " + where + " is not supported by the system");
  if (checkLevel_ == lxclCodePage && !LxIsCodePageSupportedByCurrentCodePage(cp))
    throw ELxLang("The locale " + where + " is not supported by the current code page");
}

LCID TLxDictionary::DecodeLocale(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT) return LxUserDefaultLocale();
  if (locale == LOCALE_SYSTEM_DEFAULT) return LxSystemDefaultLocale();
  return locale;
}

int TLxDictionary::LocaleToLanguage(LCID locale) {
  // A locale whose low 16 bits are zero maps to language 0, the native one, without any search.
  if ((locale & 0xFFFF) == 0) return 0;
  const LCID d = DecodeLocale(locale);
  const int p = GetPrimaryFromLocale(d);
  const int s = GetSubFromLocale(d);
  std::vector<TLxLanguage> langs;
  GetLanguageDatas(langs);
  const int n = static_cast<int>(langs.size());
  // First pass: a language with the same primary whose default sub or listed subs include the sub.
  for (int i = 0; i < n; ++i) {
    const auto& l = langs[static_cast<std::size_t>(i)];
    if (l.Primary == p &&
        (l.DefaultSub == s || std::find(l.Subs.begin(), l.Subs.end(), s) != l.Subs.end()))
      return i;
  }
  // Second pass: the same primary with no subs, or with a first sub of 0.
  for (int i = 0; i < n; ++i) {
    const auto& l = langs[static_cast<std::size_t>(i)];
    if (l.Primary == p && (l.Subs.empty() || l.Subs.front() == 0)) return i;
  }
  // Last pass: any language with the same primary; -1 when none matches.
  for (int i = 0; i < n; ++i)
    if (langs[static_cast<std::size_t>(i)].Primary == p) return i;
  return -1;
}

int TLxDictionary::GetDefaultLanguage() {
  std::vector<TLxLanguage> langs;
  GetLanguageDatas(langs);
  const int n = static_cast<int>(langs.size());
  // The search starts at the master language when that is a valid index, so languages before it
  // are never picked; otherwise it starts at 0.
  const int start = masterLanguage_ >= 0 && masterLanguage_ < n ? masterLanguage_ : 0;
  for (int i = start; i < n; ++i) {
    const auto& l = langs[static_cast<std::size_t>(i)];
    // lxclNone accepts the first candidate; the result is -1 only when no language from the start
    // index passes the check.
    const bool ok = checkLevel_ == lxclNone     ? true
                    : checkLevel_ == lxclSystem ? IsLanguageSupportedBySystem(l)
                                                : IsLanguageSupportedByCodePage(l);
    if (ok) return i;
  }
  return -1;
}

TLxLanguage TLxDictionary::GetLanguage(int index) {
  if (index < 0 || index >= GetLanguageCount()) throw ERangeError("Out of language range");
  // The active language returns the cached record, which carries the active sub set by
  // InitLanguage rather than the raw data.
  if (open_ && index == activeLanguage_) return languageData_;
  TLxLanguage l;
  GetLanguageData(index, l);
  return l;
}

TLxLocale TLxDictionary::GetLocaleDataById(LCID id) {
  std::vector<TLxLocale> own;
  GetLocaleDatas(own);
  for (const auto& l : own)
    if ((l.GetLocale() & 0xFFFF) == (id & 0xFFFF)) return l;
  TLxLocale l;
  // When the system has no data either, only Primary and Sub are filled in from the id.
  if (!GetSystemLocaleData(id, l)) {
    l.Primary = GetPrimaryFromLocale(id);
    l.Sub = GetSubFromLocale(id);
  }
  return l;
}

// Appends without clearing the list; callers here pass empty vectors.
void TLxDictionary::GetLanguageDatas(std::vector<TLxLanguage>& list) {
  const int n = GetLanguageCount();
  for (int i = 0; i < n; ++i) {
    TLxLanguage l;
    GetLanguageData(i, l);
    list.push_back(std::move(l));
  }
}

void TLxDictionary::GetLocaleDatas(std::vector<TLxLocale>& list) {
  const int n = GetLocaleCount();
  for (int i = 0; i < n; ++i) {
    TLxLocale l;
    GetLocaleData(i, l);
    list.push_back(std::move(l));
  }
}

bool TLxDictionary::TranslateString(const std::string& text, std::string& translation) {
  // A plain lookup is a context lookup with an empty form and component.
  return TranslateContextString(text, {}, translation, {});
}

void TLxDictionary::SetLanguage(int value) {
  if (!open_) {
    language_ = value;
    return;
  }
  // When open, the special values LANG_SYSTEM (-2) and LANG_USER (-1) are accepted besides real
  // indexes; when closed, any value is stored and takes effect at Open.
  if (value < LANG_SYSTEM || value >= GetLanguageCount())
    throw ERangeError("Language index " + std::to_string(value) + " is out of range");
  // Compares with the requested value, not the active language, so setting LANG_USER again after
  // the user locale changed does nothing.
  if (value == language_) return;
  language_ = value;
  const LCID previousLocale = activeLocale_;
  InitLanguage(value);
  if (binding_ == lxbiLocaleToLanguage) InitLocale(LxMakeLcId(languageData_.GetActiveLocale(), 0));
  // The locale counts as changed only if the binding actually moved activeLocale_.
  LanguageChanged(true, activeLocale_ != previousLocale);
}

void TLxDictionary::SetLocale(LCID value) {
  if (!open_) {
    locale_ = value;
    return;
  }
  // An open dictionary does no range check here; InitLocale throws only for a code page the check
  // level rejects.
  if (value == locale_) return;
  locale_ = value;
  const int previousLanguage = activeLanguage_;
  InitLocale(value);
  if (binding_ == lxbiLanguageToLocale) {
    const int i = LocaleToLanguage(activeLocale_);
    if (i >= 0) {
      InitLanguage(i);
      // Same reason as in Open: InitLanguage has just overwritten languageLocale_.
      languageLocale_ = activeLocale_;
    } else {
      InitLanguage(GetDefaultLanguage());
    }
  }
  // The locale always counts as changed, even when it resolves to the same active locale.
  LanguageChanged(activeLanguage_ != previousLanguage, true);
}

void TLxDictionary::SynchronizeLocale() {
  const LCID previous = activeLocale_;
  // Takes the language's default locale with sort bits 0 and notifies only if the active locale
  // changed.
  InitLocale(LxMakeLcId(languageData_.GetDefaultLocale(), 0));
  if (activeLocale_ != previous) LanguageChanged(false, true);
}

void TLxDictionary::SynchronizeLanguage() {
  const int previous = activeLanguage_;
  const int i = LocaleToLanguage(activeLocale_);
  // Falls back to the default language when no language matches the active locale; InitLanguage
  // throws if there is none either.
  InitLanguage(i >= 0 ? i : GetDefaultLanguage());
  if (activeLanguage_ != previous) LanguageChanged(true, false);
}

void TLxDictionary::GetPrimaryLanguages(std::vector<std::pair<std::string, int>>& list,
                                        bool native) {
  std::vector<TLxLanguage> langs;
  GetLanguageDatas(langs);
  std::vector<int> seen;
  for (const auto& l : langs) {
    // Keeps only the first language of each primary; later languages with the same primary add
    // nothing.
    if (std::find(seen.begin(), seen.end(), l.Primary) != seen.end()) continue;
    seen.push_back(l.Primary);
    list.emplace_back(native ? l.NativeName : l.EnglishName, l.Primary);
  }
}

// Checked against the code page only, whatever the check level.
bool TLxDictionary::IsLocaleSupported(LCID locale) {
  return IsLocaleSupportedByCodePage(GetLocaleDataById(DecodeLocale(locale)));
}

std::vector<LCID> TLxDictionary::GetLocaleIds() {
  std::vector<LCID> ids = GetSystemLocaleIds();
  std::vector<TLxLocale> own;
  GetLocaleDatas(own);
  for (const auto& l : own)
    if (std::find(ids.begin(), ids.end(), l.GetLocale()) == ids.end()) ids.push_back(l.GetLocale());
  return ids;
}

// Writes the currency string at once, whether or not lxdoUpdateLocaleVariables is set and whether
// or not the dictionary is open.
void TLxDictionary::SetEuro(TLxEuro value) {
  euro_ = value;
  LxSetEuroMode(value);
  auto f = LxFormatSettings();
  f.CurrencyString = localeData_.GetEMUCurrencyString();
  LxSetFormatSettings(std::move(f));
}

void TLxDictionary::SetMissingTranslation(TLxMissingTranslation m) {
  missing_ = m;
  StateChanged();
}

void TLxDictionary::LanguageChanged(bool languageChanged, bool localeChanged) {
  TLxFormatSettings f = LxFormatSettings();
  // Without a locale change, or without the option, the current settings are kept and only
  // RightToLeft and ThreadLocale are adjusted.
  if (localeChanged && HasOption(lxdoUpdateLocaleVariables))
    f = LxFormatSettingsFromLocale(localeData_, HasOption(lxdoYear2000));
  f.RightToLeft = languageData_.GetCharsetType() == lxcsBiDirectional;
  if (localeChanged) f.ThreadLocale = activeLocale_;
  LxSetFormatSettings(std::move(f));

  // Translators run after the settings are stored, so they format with the new locale; iterating
  // over a copy lets a translator unbind itself during the call.
  if (HasOption(lxdoAutoTranslate))
    for (auto* t : std::vector(translators_)) t->LanguageChanged(languageChanged, localeChanged);
  if (languageChanged && OnLanguageChange) OnLanguageChange();
  if (localeChanged && OnLocaleChange) OnLocaleChange();
  // Comes last, so resource-string translation refreshes after every listener has seen the change.
  StateChanged();
}

void TLxDictionary::Translate(TLxDictionary* dictionary, const std::string& text,
                              std::string& result) {
  if (!dictionary || text.empty()) {
    result = text;
    return;
  }
  // Reused per thread between calls, so TranslateString receives it holding the previous lookup's
  // content.
  thread_local std::string translation;  // keeps its buffer from one lookup to the next
  const bool found = dictionary->TranslateString(text, translation);
  CheckTranslation(dictionary, text, translation, result, found);
}

void TLxDictionary::TranslateContext(TLxDictionary* dictionary, const std::string& text,
                                     const std::string& form, std::string& result,
                                     const std::string& component) {
  result = text;
  // An empty text has nothing to translate; it stays empty whatever the missing mode.
  if (!dictionary || text.empty()) return;
  std::string translation;
  bool found = false;
  if (dictionary->ContextSensitive()) {
    found = dictionary->TranslateContextString(text, form, translation, component);
    // A context miss retries as a plain lookup.
    if (!found) found = dictionary->TranslateString(text, translation);
  } else {
    found = dictionary->TranslateString(text, translation);
  }
  CheckTranslation(dictionary, text, translation, result, found);
}

void TLxDictionary::CheckTranslation(TLxDictionary* dictionary, const std::string& text,
                                     const std::string& translation, std::string& result,
                                     bool found) {
  if (found && !translation.empty()) {
    result = translation;
    return;
  }
  // With no dictionary, the native text is kept.
  result = LxCheckTranslation(dictionary ? dictionary->MissingTranslation() : lxmtUseNative, text,
                              translation, found);
}

void TLxDictionary::AddTranslator(TLxCustomTranslator* t) {
  // Duplicates are ignored; RemoveTranslator erases every occurrence.
  if (std::find(translators_.begin(), translators_.end(), t) == translators_.end())
    translators_.push_back(t);
}

void TLxDictionary::RemoveTranslator(TLxCustomTranslator* t) {
  translators_.erase(std::remove(translators_.begin(), translators_.end(), t), translators_.end());
}

void TLxDictionary::UnbindTranslators() {
  // Unbind calls RemoveTranslator, which edits translators_, hence the copy; the clear then drops
  // any translator that stayed because it was not marked bound.
  for (auto* t : std::vector(translators_)) t->Unbind();
  translators_.clear();
}

void TLxDictionary::AddFreeNotification(TLxCustomTranslator* t) {
  if (std::find(notified_.begin(), notified_.end(), t) == notified_.end()) notified_.push_back(t);
}

void TLxDictionary::RemoveFreeNotification(TLxCustomTranslator* t) {
  notified_.erase(std::remove(notified_.begin(), notified_.end(), t), notified_.end());
}

std::string TLxDictionary::ExceptionMessage(const std::exception& e) {
  std::string message = e.what();
  // The message is translated only while the default dictionary is open; otherwise the raw text is
  // used.
  if (IsDefaultDictionaryOpen()) {
    std::string translated;
    Translate(GetDefaultDictionary(), message, translated);
    message = translated;
  }
  // Appends "." when the last byte is above '.': "Error" becomes "Error.", while text ending in
  // '.', '!', ')' or a space is kept as it is.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

// ---- registry --------------------------------------------------------------------------------

TLxDictionaries& Dictionaries() {
  // A function-local static, created on first use, so a dictionary constructed during static
  // initialization still finds it.
  static TLxDictionaries list;
  return list;
}

void TLxDictionaries::Add(TLxDictionary* d) {
  if (d->DictionaryName().empty()) {
    // Generated names start at count+1 and skip names already taken: with two dictionaries
    // registered and "Dictionary3" in use, the new one becomes "Dictionary4".
    int n = GetCount() + 1;
    while (FindDictionary("Dictionary" + std::to_string(n))) ++n;
    d->SetDictionaryName("Dictionary" + std::to_string(n));
  }
  items_.push_back(d);
  // The set of dictionaries, and with it possibly the default one, has changed, so resource
  // translation is refreshed.
  LxRefreshResourceTranslation();
}

void TLxDictionaries::Remove(TLxDictionary* d) {
  items_.erase(std::remove(items_.begin(), items_.end(), d), items_.end());
  LxRefreshResourceTranslation();
}

TLxDictionary* TLxDictionaries::FindDictionary(std::string_view name) const {
  for (auto* d : items_)
    if (d->DictionaryName() == name) return d;
  return nullptr;
}

int DefaultDictionaryIndex() { return g_defaultDictionaryIndex; }

void SetDefaultDictionaryIndex(int index) {
  // Not validated here; an out-of-range value throws only later, in GetDefaultDictionary.
  g_defaultDictionaryIndex = index;
  LxRefreshResourceTranslation();
}

void CheckDefaultDictionaryIndex() {
  const int count = Dictionaries().GetCount();
  // With no dictionaries registered, any index passes.
  if (count > 0 && (g_defaultDictionaryIndex >= count || g_defaultDictionaryIndex < 0))
    throw ERangeError("DefaultDictionaryIndex is out or range: " +
                      std::to_string(g_defaultDictionaryIndex));
}

TLxDictionary* GetDefaultDictionary() {
  if (Dictionaries().GetCount() == 0) return nullptr;
  CheckDefaultDictionaryIndex();
  return Dictionaries().GetItems(g_defaultDictionaryIndex);
}

bool IsDefaultDictionaryOpen() {
  const int i = g_defaultDictionaryIndex;
  // Never throws: an invalid index simply reads as not open.
  return i >= 0 && i < Dictionaries().GetCount() && Dictionaries().GetItems(i)->IsOpen();
}

// ---- translator base -------------------------------------------------------------------------

TLxCustomTranslator::~TLxCustomTranslator() {
  // Leaves both lists, so the dictionary never calls back into a destroyed translator.
  if (dictionary_) {
    dictionary_->RemoveTranslator(this);
    dictionary_->RemoveFreeNotification(this);
  }
}

void TLxCustomTranslator::Unbind() {
  if (dictionary_) {
    // Removes itself from translators_ only while marked bound; afterwards the pointer and all
    // state bits, lxtsScaled and lxtsMirrored included, are cleared.
    if (HasState(lxtsBound)) dictionary_->RemoveTranslator(this);
    dictionary_->RemoveFreeNotification(this);
  }
  dictionary_ = nullptr;
  state_ = 0;
}

void TLxCustomTranslator::SetDictionary(TLxDictionary* d) {
  if (d == dictionary_) return;
  // UnbindAndSetNative calls Unbind by default, which already clears dictionary_, so the next line
  // then has nothing to remove.
  if (HasState(lxtsBound)) UnbindAndSetNative();
  if (dictionary_) dictionary_->RemoveFreeNotification(this);
  dictionary_ = d;
  if (d) {
    // Copies the name so that DictionaryName reflects the new dictionary.
    dictionaryName_ = d->DictionaryName();
    d->AddFreeNotification(this);
  }
}

void TLxCustomTranslator::SetDictionaryName(const std::string& name) {
  if (name == dictionaryName_) return;
  // An unknown name yields nullptr and unbinds from the old dictionary; the name is stored
  // afterwards, because SetDictionary copies a name only from a dictionary it was given.
  SetDictionary(Dictionaries().FindDictionary(name));
  dictionaryName_ = name;
}

void TLxCustomTranslator::SetState(TLxTranslatorStateValue v, bool on) {
  // Each state value is a bit number: lxtsMirrored (2) sets the mask 4.
  if (on)
    state_ |= static_cast<std::uint8_t>(1u << v);
  else
    state_ &= static_cast<std::uint8_t>(~(1u << v));
}

void TLxCustomTranslator::DictionaryDestroyed(TLxDictionary* d) {
  // Notices from other dictionaries are ignored, and nothing calls back into the dictionary being
  // destroyed.
  if (dictionary_ != d) return;
  dictionary_ = nullptr;
  state_ = 0;
}

void TLxCustomTranslator::TranslateSystemMenu(std::vector<TLxMenuItem>& items) {
  // Standard system-menu commands paired with English texts, which serve as the keys for
  // translation.
  static constexpr struct {
    unsigned command;
    const char* text;
  } kCommands[] = {
      {0xF000, "&Size"},         {0xF010, "&Move"},          {0xF020, "Mi&nimize"},
      {0xF030, "Ma&ximize"},     {0xF040, "&Next"},          {0xF050, "&Previous"},
      {0xF060, "&Close"},        {0xF070, "&Vertical Scroll"}, {0xF080, "&Horizontal Scroll"},
      {0xF090, "&Mouse"},        {0xF100, "&Key"},           {0xF110, "&Arrange"},
      {0xF120, "&Restore"},      {0xF130, "&Task List"},     {0xF140, "&Screen Saver"},
      {0xF150, "&Hot Key"},      {0xF160, "&Default"},       {0xF170, "&Monitor Power"},
  };
  // Without a dictionary the menu keeps its texts.
  if (!dictionary_) return;
  for (auto& item : items) {
    if (item.separator) continue;
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [&](const auto& c) { return c.command == item.command; });
    if (it == std::end(kCommands)) continue;
    std::string text;
    TLxDictionary::Translate(dictionary_, it->text, text);
    // The part of the original text from the tab on is kept after the translated label.
    const auto tab = item.text.find('\t');
    if (tab != std::string::npos) text += item.text.substr(tab);
    // At most 255 bytes, cut on a character boundary.
    if (text.size() > 255) {
      std::size_t cut = 255;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
    item.text = std::move(text);
  }
}

}  // namespace ostrel64
