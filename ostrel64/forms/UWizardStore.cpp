/*
 * Saves and removes custom platen and rack records as files in the sampler data folder and mirrors
 * each change in the TvAutosamplerMetrics lists. Overloads in the anonymous namespace pick the
 * platen or rack file calls, so the templates FindSaved and PrepareFile serve both types. A save
 * runs PrepareFile, which checks the name and renames an older file of the record, then writes a
 * clean copy, and only then updates the model; a rack first gets its number and GUID into the
 * custom rack index.
 */
#include "ostrel64/forms/UWizardStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "platform/codepage/casefold.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

// The error pointer may be null; the text is then dropped.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Identity that tells a record's own file from another's: a platen by number only, a rack by
// number and GUID.
bool SameRecord(const TCustomPlatenRec& a, const TCustomPlatenRec& b) { return a.Number == b.Number; }
bool SameRecord(const TSamplerRackRec& a, const TSamplerRackRec& b) {
  return a.RackTypeID == b.RackTypeID && a.aGUID == b.aGUID;
}

bool GetRecord(const std::string& path, TCustomPlatenRec& rec, std::string* error) {
  return PlatenFile_Get(path, rec, error);
}
bool GetRecord(const std::string& path, TSamplerRackRec& rec, std::string* error) {
  return RackFile_Get(path, rec, error);
}

bool RenameRecord(const std::string& folder, const TCustomPlatenRec&, const std::string& from, const std::string& to) {
  return PlatenFile_Rename(folder, from, to);
}
bool RenameRecord(const std::string& folder, const TSamplerRackRec&, const std::string& from, const std::string& to) {
  return RackFile_Rename(folder, from, to);
}

bool WriteRecord(const std::string& folder, const TCustomPlatenRec& rec, bool exists, std::string* error) {
  return exists ? PlatenFile_Update(folder, rec, error) : PlatenFile_New(folder, rec, error);
}
bool WriteRecord(const std::string& folder, const TSamplerRackRec& rec, bool exists, std::string* error) {
  return exists ? RackFile_Update(folder, rec, error) : RackFile_New(folder, rec, error);
}

const char* Kind(const TCustomPlatenRec&) { return "platen"; }
const char* Kind(const TSamplerRackRec&) { return "rack"; }


}  // namespace

TWizardStore::TWizardStore(TvAutosamplerMetrics& metrics) : mMetrics(metrics), mFolder(metrics.GetSamplerDataDir()) {}

std::vector<std::string> TWizardStore::Files(const char* extension) const {
  std::vector<std::string> out;
  std::error_code ec;
  // A directory error ends the listing quietly, returning the files found so far.
  for (std::filesystem::directory_iterator it(mFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Extensions compare without case, and only regular files are kept.
    if (!platform::codepage::iequals(platform::paths::extension(name), extension)) continue;
    std::error_code notRegular;
    if (it->is_regular_file(notRegular)) out.push_back(platform::paths::join(mFolder, name));
  }
  // Sorting fixes the order FindSaved searches in, and so which file it picks among several
  // matches.
  std::sort(out.begin(), out.end());
  return out;
}

int TWizardStore::GetUniqueNumber(bool isRack, const std::vector<int>& listedNumbers, std::string* why) const {
  if (isRack) {
    // Starting one below _CUSTOM_RACK_BASE_ID makes the first rack number the base itself.
    int top = _CUSTOM_RACK_BASE_ID - 1;
    for (int n : listedNumbers) top = std::max(top, n);
    // Index numbers count too, so the number of a removed rack, which stays in the index, is not
    // given again.
    for (const auto& e : mMetrics.mCustomRackIDGUIDTable) top = std::max(top, static_cast<int>(e.ID));
    // Example: listed 150 and 152, index up to 160, gives 161; once the top reaches
    // _CUSTOM_RACK_MAX_ID, 0 is returned.
    if (top >= _CUSTOM_RACK_MAX_ID) {
      SetError(why, "No rack number is left: every number from " + std::to_string(_CUSTOM_RACK_BASE_ID) + " to " +
                        std::to_string(_CUSTOM_RACK_MAX_ID) + " has been given to a rack.");
      return 0;
    }
    return top + 1;
  }
  int top = _PLATEN_DEFAULT_ID_LIMIT;
  for (int n : listedNumbers) top = std::max(top, n);
  int next = top + 1;
  while (next == kMainDefaultPlatenNumber || next == kMainFallbackPlatenNumber) ++next;
  return next;
}

namespace {

// Finds the saved file of `rec` (by number, and GUID for a rack); "" when none.
template <class Rec>
std::string FindSaved(const std::vector<std::string>& files, const Rec& rec) {
  for (const std::string& path : files) {
    Rec onDisk{};
    if (GetRecord(path, onDisk, nullptr) && SameRecord(onDisk, rec)) return path;
  }
  return {};
}

// Brings the record's file to its current name, or says why it cannot be written there.
// `exists` tells whether a file of the record is there to update.
template <class Rec>
std::string PrepareFile(const std::string& folder, const std::vector<std::string>& files, const Rec& rec,
                        const char* ext, bool& exists) {
  const std::string name = ShortStringText(rec.Name);
  // The name is checked before any rename, so a refused name touches no file.
  if (std::string why = CheckRecordFileName(name); !why.empty()) return "\"" + name + "\" cannot be saved: " + why;
  exists = false;
  const std::string path = platform::paths::resolve(platform::paths::join(folder, name + ext));
  // A file under the target name must hold this very record; a file of any other record is
  // refused, never overwritten.
  if (platform::paths::exists(path)) {
    Rec onDisk{};
    if (!GetRecord(path, onDisk, nullptr) || !SameRecord(onDisk, rec)) {
      return "\"" + path + "\" is the file of another " + std::string(Kind(rec)) + "; \"" + name +
             "\" was not saved. Give it another name.";
    }
    exists = true;
    const std::string stem = platform::paths::stem(path);
    // The stem of the resolved path may differ from the name, as in case only; the file is then
    // renamed to the name before writing.
    if (stem != name && !RenameRecord(folder, rec, stem, name)) {
      return "\"" + path + "\" could not be renamed to \"" + name + ext + "\"; nothing was saved.";
    }
    return {};
  }
  // No file under the name: the record may still have a file under an older name, found by
  // identity and renamed.
  const std::string old = FindSaved(files, rec);
  // Neither found: exists stays false and a new file is written.
  if (old.empty()) return {};
  if (!RenameRecord(folder, rec, platform::paths::stem(old), name)) {
    return "\"" + old + "\" could not be renamed to \"" + name + ext + "\"; nothing was saved.";
  }
  exists = true;
  return {};
}

}  // namespace

bool TWizardStore::SavePlaten(TCustomPlatenRec& platen, std::string* error) {
  bool exists = false;
  if (std::string why = PrepareFile(mFolder, Files(".cbp"), platen, ".cbp", exists); !why.empty()) {
    SetError(error, why);
    return false;
  }
  // The file gets a clean copy, while the caller's record stays dirty until the write succeeds.
  TCustomPlatenRec clean = platen;
  clean.dirty = 0;
  std::string why;
  if (!WriteRecord(mFolder, clean, exists, &why)) {
    SetError(error, why);
    return false;
  }
  platen.dirty = 0;
  bool listed = false;
  // Every list entry with the number is replaced, not only the first.
  for (auto& p : mMetrics.mPlatenTypeList) {
    if (p && p->Number == clean.Number) {
      TvAutosamplerMetrics::ClonePlaten(*p, clean);
      listed = true;
    }
  }
  if (!listed) mMetrics.mPlatenTypeList.push_back(std::make_shared<TCustomPlatenRec>(clean));
  return true;
}

bool TWizardStore::SaveRack(TSamplerRackRec& rack, std::string* error) {
  bool exists = false;
  if (std::string why = PrepareFile(mFolder, Files(".crk"), rack, ".crk", exists); !why.empty()) {
    SetError(error, why);
    return false;
  }
  TSamplerRackRec clean = rack;
  clean.dirty = 0;
  // The index first: a rack file whose number the index does not give would not be loaded.
  auto& index = mMetrics.mCustomRackIDGUIDTable;
  // An entry with the same number and GUID means the rack is already indexed, and the index is
  // left as it is.
  const bool indexed = std::any_of(index.begin(), index.end(), [&](const TCustomRackIDGUID& e) {
    return e.ID == clean.RackTypeID && e.GUID == clean.aGUID;
  });
  if (!indexed) {
    const bool numberTaken = std::any_of(index.begin(), index.end(),
                                         [&](const TCustomRackIDGUID& e) { return e.ID == clean.RackTypeID; });
    // The same number with another GUID belongs to another rack; saving would make two racks share
    // one number.
    if (numberTaken) {
      SetError(error, "Rack number " + std::to_string(clean.RackTypeID) + " belongs to another rack; \"" +
                          ShortStringText(clean.Name) + "\" was not saved.");
      return false;
    }
    TCustomRackIDGUID entry{};
    entry.ID = clean.RackTypeID;
    entry.GUID = clean.aGUID;
    std::memcpy(entry.name, clean.Name, sizeof(TShortString));
    std::vector<TCustomRackIDGUID> grown = index;
    grown.push_back(entry);
    const std::string indexPath = platform::paths::resolve(platform::paths::join(mFolder, "Custom Rack.bin"));
    std::string why;
    // The grown index is written as a raw array of entries; the model's index is replaced only
    // after that write succeeds.
    if (!ReplaceFileContent(indexPath,
                            std::string_view(reinterpret_cast<const char*>(grown.data()),
                                             grown.size() * sizeof(TCustomRackIDGUID)),
                            &why, true)) {
      SetError(error, why);
      return false;
    }
    index = std::move(grown);
  }
  // If this write fails, the index entry already written stays, so a retry finds the rack indexed.
  std::string why;
  if (!WriteRecord(mFolder, clean, exists, &why)) {
    SetError(error, why);
    return false;
  }
  rack.dirty = 0;
  bool listed = false;
  // The three rack lists are searched by RackTypeID alone, and every entry found is replaced.
  for (TRackRecList* list : {&mMetrics.maiRackMetrics, &mMetrics.mSampleRackTypeList, &mMetrics.mStandardRackTypeList}) {
    for (auto& r : *list) {
      if (r && r->RackTypeID == clean.RackTypeID) {
        TvAutosamplerMetrics::CloneRack(*r, clean);
        listed = true;
      }
    }
  }
  if (!listed) {
    // A new rack is one shared record placed in all three lists.
    auto rec = std::make_shared<TSamplerRackRec>(clean);
    mMetrics.maiRackMetrics.push_back(rec);
    mMetrics.mSampleRackTypeList.push_back(rec);
    mMetrics.mStandardRackTypeList.push_back(rec);
  }
  return true;
}

std::string TWizardStore::SavedPlatenName(const TCustomPlatenRec& platen) const {
  // The saved files are read to find the record by identity, so the stem can differ from its
  // current Name.
  const std::string path = FindSaved(Files(".cbp"), platen);
  return path.empty() ? std::string() : platform::paths::stem(path);
}

std::string TWizardStore::SavedRackName(const TSamplerRackRec& rack) const {
  const std::string path = FindSaved(Files(".crk"), rack);
  return path.empty() ? std::string() : platform::paths::stem(path);
}

void TWizardStore::RemovePlaten(const TCustomPlatenRec& platen) {
  if (const std::string saved = SavedPlatenName(platen); !saved.empty()) PlatenFile_Delete(mFolder, saved);
  auto& list = mMetrics.mPlatenTypeList;
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const auto& p) { return p && p->Number == platen.Number; });
  // Only the first entry of the number is erased.
  if (it != list.end()) list.erase(it);
}

void TWizardStore::RemoveRack(const TSamplerRackRec& rack) {
  // The file is found by number and GUID, but list entries are erased by RackTypeID alone; the
  // index is untouched.
  if (const std::string saved = SavedRackName(rack); !saved.empty()) RackFile_Delete(mFolder, saved);
  for (TRackRecList* list : {&mMetrics.maiRackMetrics, &mMetrics.mSampleRackTypeList, &mMetrics.mStandardRackTypeList}) {
    const auto it =
        std::find_if(list->begin(), list->end(), [&](const auto& r) { return r && r->RackTypeID == rack.RackTypeID; });
    if (it != list->end()) list->erase(it);
  }
}

}  // namespace ostrel64
