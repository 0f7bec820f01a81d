// Dictionaries that hold the active language's translations in memory: the custom
// dictionary (sorted table, binary search), the file dictionary (file name and storage) and
// the binary dictionary that reads dictionary files (LxDctFil.h) or dictionary data kept in
// form data (LxDcRead.h).
//
//   TLxBinaryDictionary bin;  bin.SetDictionaryName("MainDictionary");
//   bin.SetFileName("ostrel63.lxd");  if (bin.CanBeOpened()) bin.Open();
//
// The file is read once, when it is first needed, and kept in memory until the dictionary
// closes; the file itself is never held open. A file that is missing or malformed makes
// CanBeOpened false (a malformed one is logged through LxLog), so forms stay untranslated.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel64/i18n/LxDctFil.h"
#include "ostrel64/i18n/LxDictio.h"

namespace ostrel64 {

class TLxCustomDictionary : public TLxDictionary {
 public:
  int GetTranslationCount() override;
  bool TranslateContextString(const std::string& text, const std::string& form,
                              std::string& translation, const std::string& component) override;
  bool TranslateString(const std::string& text, std::string& translation) override;
  void LanguageChanged(bool languageChanged, bool localeChanged) override;
  std::shared_ptr<const TLxTranslationTable> TranslationSnapshot() const override {
    return translations_;
  }
  const TLxTranslationTable& Translations() const { return *translations_; }

 protected:
  // Rebuilds the table for the active language (ActiveLanguage, SuperLanguage).
  virtual void LoadTranslation() = 0;
  void SetTranslations(std::shared_ptr<const TLxTranslationTable> table);
  void ClearTranslations();

 private:
  std::shared_ptr<const TLxTranslationTable> translations_ =
      TLxTranslationTable::Build({}, lxccFlat);
};

enum TLxStorage { lxsFile = 0, lxsEmbedded = 1, lxsResource = 2 };

class TLxCustomFileDictionary : public TLxCustomDictionary {
 public:
  // The stored name resolved once: against the current folder, then (a bare name only)
  // beside the host program, else unchanged.
  std::string FileName();
  void SetFileName(std::string name);
  // Takes a name the caller has resolved already, by the same search: kept as given.
  void SetResolvedFileName(std::string name);
  TLxStorage Storage() const { return storage_; }
  void SetStorage(TLxStorage s) { storage_ = s; }
  static std::string ExpandFileName(const std::string& name);

 private:
  std::string fileName_;
  bool resolved_ = false;
  TLxStorage storage_ = lxsFile;
};

class TLxBinaryDictionary : public TLxCustomFileDictionary {
 public:
  int GetLanguageCount() override;
  void GetLanguageData(int index, TLxLanguage& language) override;
  int GetLocaleCount() override;
  void GetLocaleData(int index, TLxLocale& locale) override;
  int GetTranslationCount() override;
  void GetLanguageDatas(std::vector<TLxLanguage>& list) override;
  void GetLocaleDatas(std::vector<TLxLocale>& list) override;
  bool CanBeOpened() override;
  void Close() override;

  // lxsResource: the dictionary file's bytes, compiled into the program.
  void SetResourceData(std::vector<std::byte> data);
  // lxsEmbedded: the stored data of the owner form, the owner's class name and the name
  // under which this dictionary is stored in it.
  void SetFormData(std::vector<std::byte> formData, std::string ownerClassName,
                   std::string componentName);
  bool OldResources() const { return oldResources_; }

  // Why the dictionary data could not be used ("" when it could).
  const std::string& LastError() const { return lastError_; }

 protected:
  void LoadTranslation() override;

 private:
  // Reads and checks the data once; throws ELxLang when it is missing or malformed.
  const TLxDctContent& Content();
  void ReadData();

  std::vector<std::byte> bytes_;      // file or resource bytes while loaded
  std::vector<std::byte> resource_;   // lxsResource
  std::vector<std::byte> formData_;   // lxsEmbedded
  std::string ownerClassName_, componentName_;
  std::optional<TLxDctContent> content_;
  bool oldResources_ = false;
  std::string lastError_;
};

}  // namespace ostrel64
