// Numbering and files of the custom platens and racks the wizard makes: new numbers, saving
// a record to its file in the sampler data folder (following a rename by number), removing
// it, and keeping the geometry model's lists and the custom rack index in step with what is
// on disk.
//
//   TWizardStore store(*_AutosamplerMetrics);
//   std::string why;
//   int number = store.GetUniqueNumber(true, listed, &why);   // 0: refused, why says why
//   if (!store.SaveRack(rack, &why)) show(why);              // rack stays dirty
//
// A file found under the record's name is the record's own only when its number (and a
// rack's GUID) matches; another record's file is never overwritten. A record turns clean,
// and the model's lists change, only once its file was written.
#pragma once

#include <string>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

// Platen numbers the main program keeps for its default and fallback platens.
inline constexpr std::int32_t kMainDefaultPlatenNumber = 1099;
inline constexpr std::int32_t kMainFallbackPlatenNumber = 1100;

class TWizardStore {
 public:
  explicit TWizardStore(TvAutosamplerMetrics& metrics);

  // The next free number: for racks 1 + the largest of 149, the listed numbers and those the
  // custom rack index gives; for platens 1 + the largest of 999 and the listed numbers,
  // passing over 1099 and 1100. 0 when no rack number is left (255 is the largest), with
  // the reason in `why`.
  int GetUniqueNumber(bool isRack, const std::vector<int>& listedNumbers, std::string* why = nullptr) const;

  // Writes the record to <folder>/<Name>.cbp (.crk). A file of the record under an older
  // name (found by number) is renamed first, also when only the case changed. Refused,
  // with nothing written: a file of another record under the name, a failed rename, a
  // failed write. On success the record is clean and the model's entries of its number are
  // replaced, or it is appended; a new rack's number and GUID go into the index.
  bool SavePlaten(TCustomPlatenRec& platen, std::string* error = nullptr);
  bool SaveRack(TSamplerRackRec& rack, std::string* error = nullptr);

  // Deletes the record's saved file (found by number, and GUID for a rack), if any, and the
  // model's first entry of its number. The index keeps the number, so it is never given
  // again.
  void RemovePlaten(const TCustomPlatenRec& platen);
  void RemoveRack(const TSamplerRackRec& rack);

  // The stem of the saved file of a record, "" when it has none.
  std::string SavedPlatenName(const TCustomPlatenRec& platen) const;
  std::string SavedRackName(const TSamplerRackRec& rack) const;

  const std::string& Folder() const { return mFolder; }

 private:
  std::vector<std::string> Files(const char* extension) const;

  TvAutosamplerMetrics& mMetrics;
  std::string mFolder;
};

}  // namespace ostrel64
