/*
 * Implements the in-memory dictionaries. The custom dictionary answers lookups from a shared,
 * immutable translation table, which LoadTranslation replaces when the language changes. The file
 * dictionary resolves its file name lazily, at most once per stored name. The binary dictionary
 * reads its data from a file, from resource bytes or from stored form data, parses it once into
 * cached content and builds the translation table from it. Content, which every query goes
 * through, clears the cache when reading fails, so the next call tries again.
 */
#include "ostrel64/i18n/LxBinDic.h"

#include <filesystem>
#include <fstream>

#include "ostrel64/i18n/LxDcRead.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

// ---- TLxCustomDictionary ---------------------------------------------------------------------

int TLxCustomDictionary::GetTranslationCount() {
  // translations_ starts as an empty flat table rather than null, and ClearTranslations replaces
  // it with another empty table, so it is used here without a check.
  return static_cast<int>(translations_->Count());
}

bool TLxCustomDictionary::TranslateContextString(const std::string& text, const std::string& form,
                                                 std::string& translation,
                                                 const std::string& component) {
  // FindContext matches text, form and component together; TranslateString below matches on the
  // text alone.
  const TLxTranslation* t = translations_->FindContext(text, form, component);
  if (!t) return false;
  translation = t->Current;
  return true;
}

bool TLxCustomDictionary::TranslateString(const std::string& text, std::string& translation) {
  const TLxTranslation* t = translations_->Find(text);
  if (!t) return false;
  translation = t->Current;
  return true;
}

void TLxCustomDictionary::LanguageChanged(bool languageChanged, bool localeChanged) {
  // The table is rebuilt before the base handler runs; a change of locale alone keeps the current
  // table.
  if (languageChanged) LoadTranslation();
  TLxDictionary::LanguageChanged(languageChanged, localeChanged);
}

void TLxCustomDictionary::SetTranslations(std::shared_ptr<const TLxTranslationTable> table) {
  translations_ = std::move(table);
  // Context sensitivity follows the new table: it is switched on for any context kind other than
  // lxccFlat.
  SetContextSensitive(translations_->ContextKind() != lxccFlat);
}

void TLxCustomDictionary::ClearTranslations() {
  // The empty table keeps the previous context kind, so clearing does not change how context is
  // treated.
  translations_ = TLxTranslationTable::Build({}, translations_->ContextKind());
}

// ---- TLxCustomFileDictionary -----------------------------------------------------------------

std::string TLxCustomFileDictionary::FileName() {
  // Only file storage is resolved; for resource and embedded storage the name is returned as
  // stored. Once resolved, the name is kept until SetFileName stores a new one.
  if (!resolved_ && storage_ == lxsFile) {
    fileName_ = ExpandFileName(fileName_);
    resolved_ = true;
  }
  return fileName_;
}

void TLxCustomFileDictionary::SetFileName(std::string name) {
  fileName_ = std::move(name);
  resolved_ = false;
}

void TLxCustomFileDictionary::SetResolvedFileName(std::string name) {
  fileName_ = std::move(name);
  resolved_ = true;
}

namespace {

// A file (not a folder) at a path resolve gave: looked at as spelt, without a second search.
bool IsResolvedFile(const std::string& resolved) {
  std::error_code ec;
  const auto status = std::filesystem::status(resolved, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

// Tries the current folder first, then, for a bare name with no slash or backslash, the program
// folder. For example, "ostrel63.lxd" that exists only beside the program returns that folder's
// resolved path. A name found in neither place, or an empty name, comes back unchanged.
std::string TLxCustomFileDictionary::ExpandFileName(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  // If the current folder cannot be read, ec is set and cwd is an empty string.
  const std::string cwd = std::filesystem::current_path(ec).string();
  const std::string here = platform::paths::resolve(platform::paths::join(cwd, name));
  if (IsResolvedFile(here)) return here;
  if (name.find_first_of("/\\") == std::string::npos) {
    const std::string folder = platform::paths::program_folder();
    // The program folder is skipped when it is the current folder, which was already tried.
    if (!folder.empty() && folder != cwd) {
      const std::string beside = platform::paths::resolve(platform::paths::join(folder, name));
      if (IsResolvedFile(beside)) return beside;
    }
  }
  return name;
}

// ---- TLxBinaryDictionary ---------------------------------------------------------------------

void TLxBinaryDictionary::SetResourceData(std::vector<std::byte> data) {
  resource_ = std::move(data);
  content_.reset();
}

void TLxBinaryDictionary::SetFormData(std::vector<std::byte> formData, std::string ownerClassName,
                                      std::string componentName) {
  formData_ = std::move(formData);
  ownerClassName_ = std::move(ownerClassName);
  componentName_ = std::move(componentName);
  content_.reset();
}

void TLxBinaryDictionary::ReadData() {
  // Old bytes are dropped first, so a failed read leaves none behind.
  bytes_.clear();
  switch (Storage()) {
    case lxsFile: {
      const std::string name = FileName();
      if (name.empty()) throw ELxLang("No FileName property set");
      // Opening at the end (ate) lets tellg give the size; a negative tellg result gives an empty
      // buffer.
      std::ifstream in(name, std::ios::binary | std::ios::ate);
      if (!in) throw ELxLang("Cannot open the dictionary file " + name);
      const std::streamoff size = in.tellg();
      in.seekg(0);
      bytes_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
      if (!in.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size())))
        throw ELxLang("Cannot read the dictionary file " + name);
      // bytes_ is kept after parsing, because LoadTranslation reads the translation records from
      // it again.
      content_ = LxReadDctContent(bytes_);
      break;
    }
    case lxsResource:
      bytes_ = resource_;
      content_ = LxReadDctContent(bytes_);
      break;
    case lxsEmbedded:
      // Embedded content is read from formData_; the call also sets oldResources_ to record which
      // generation of stored properties was found.
      content_ = LxReadEmbeddedContent(formData_, ownerClassName_, componentName_, oldResources_);
      break;
  }
}

const TLxDctContent& TLxBinaryDictionary::Content() {
  if (!content_) {
    // On any exception the partial state is cleared and the exception is rethrown, so content_
    // stays empty and the next Content call reads again.
    try {
      ReadData();
    } catch (...) {
      bytes_.clear();
      content_.reset();
      throw;
    }
  }
  return *content_;
}

int TLxBinaryDictionary::GetLanguageCount() {
  return static_cast<int>(Content().languages.size());
}

void TLxBinaryDictionary::GetLanguageData(int index, TLxLanguage& language) {
  const auto& langs = Content().languages;
  if (index < 0 || index >= static_cast<int>(langs.size()))
    throw ERangeError("Out of language range");
  language = langs[static_cast<std::size_t>(index)];
}

int TLxBinaryDictionary::GetLocaleCount() { return static_cast<int>(Content().locales.size()); }

void TLxBinaryDictionary::GetLocaleData(int index, TLxLocale& locale) {
  const auto& locales = Content().locales;
  if (index < 0 || index >= static_cast<int>(locales.size()))
    throw ELxLang("No custom locale " + std::to_string(index));
  locale = locales[static_cast<std::size_t>(index)];
}

// This is the count stored in the data's header, not the size of a loaded table.
int TLxBinaryDictionary::GetTranslationCount() { return Content().header.translationCount; }

void TLxBinaryDictionary::GetLanguageDatas(std::vector<TLxLanguage>& list) {
  const auto& langs = Content().languages;
  list.insert(list.end(), langs.begin(), langs.end());
}

void TLxBinaryDictionary::GetLocaleDatas(std::vector<TLxLocale>& list) {
  const auto& locales = Content().locales;
  list.insert(list.end(), locales.begin(), locales.end());
}

bool TLxBinaryDictionary::CanBeOpened() {
  lastError_.clear();
  if (Storage() == lxsFile) {
    const std::string name = FileName();  // searched for already: looked at as spelt
    std::error_code ec;
    // A missing file returns false without logging and without setting lastError_.
    if (name.empty() || !std::filesystem::exists(name, ec)) return false;
  }
  try {
    const auto& c = Content();
    // Context sensitivity is first set from the data's header here, before a table is loaded;
    // SetTranslations sets it again from each table.
    SetContextSensitive(c.header.contextCode != lxccFlat);
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    LxLog("dictionary " + DictionaryName() + " (" +
          (Storage() == lxsFile ? FileName() : std::string("stored data")) +
          ") is not used: " + lastError_);
    return false;
  }
}

void TLxBinaryDictionary::Close() {
  // The base class closes first; then the table is emptied and the cached data dropped, so the
  // next use rereads the data, and StateChanged is reported last.
  TLxCustomDictionary::Close();
  ClearTranslations();
  bytes_.clear();
  content_.reset();
  StateChanged();
}

void TLxBinaryDictionary::LoadTranslation() {
  const auto& c = Content();
  // Embedded data is reread from the form data; file and resource data come from the bytes_ kept
  // by ReadData. Both use ActiveLanguage with SuperLanguage as the fallback column.
  if (Storage() == lxsEmbedded)
    SetTranslations(LxLoadEmbeddedTranslations(formData_, ownerClassName_, componentName_, c,
                                               oldResources_, ActiveLanguage(), SuperLanguage()));
  else
    SetTranslations(LxLoadDctTranslations(bytes_, c, ActiveLanguage(), SuperLanguage()));
}

}  // namespace ostrel64
