// Rack records and the custom rack and platen files: building a rack and computing the
// centre of every tube from the first and last tube, and reading, creating, updating,
// renaming and deleting ".crk" and ".cbp" files in the sampler data folder.
//
//   auto rack = CreateARack("Rack A", 150, 8, 12, 96, 70, 10, 5, GRID_STYLE_REGULAR, {120, 720},
//                           {1110, 90}, TUBE_INCREMENT_X, "96 wells", 1230, 810, STAGGERED_NONE, true);
//   std::string err;  if (!RackFile_New(*rack, &err)) show(err);
//
// Names given by an operator become file names as they are: a name holding "/", "\", ":",
// "..", or a control character is refused, never mapped. Files are replaced through a
// temporary file and a rename, so a crash never leaves half a record on disk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

// Rack type numbers that the tube order depends on.
inline constexpr int OSTREL6X_RACKTYPE_STD6_AIM36 = 7;
inline constexpr int OSTREL6X_RACKTYPE_STD11_AIM36 = 12;

// A rack definition whose tubes cannot be computed (too many positions for the record, a
// staggered grid too small for its style).
class ERackDefinitionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Number of tubes of a grid with the stagger style; 0 for an unknown style.
int Rack_CalcNumberTubes(int numCols, int numRows, int staggerType, int incrementAlong);

// Why the rack's tubes cannot be computed; "" when they can. A custom-grid rack always can
// (its tubes are kept as they are).
std::string CheckRackGrid(const TSamplerRackRec& rack);

// Computes NumberOfTubes and the tube table from the first and last tube, the grid and the
// stagger style. A rack refused by CheckRackGrid raises ERackDefinitionError and is left
// unchanged.
void FillInRackTubes(TSamplerRackRec& rack);

// Tube k takes the entry of tube NumberOfTubes - k + 1.
void ReverseTubeSequenceInRack(TSamplerRackRec& rack);

// A zero-filled record with the given values (texts UTF-8, cut to 255 bytes); tubes computed
// when doFillRackTubes (raising ERackDefinitionError as FillInRackTubes does).
std::unique_ptr<TSamplerRackRec> CreateARack(std::string_view name, int rackTypeID, int numberOfRows,
                                             int numberOfColumns, int numberOfTubes, int tubeDiameter,
                                             int tubeVolume, int probeHeight, int gridStyle,
                                             std::array<int, 2> firstTubePos, std::array<int, 2> lastTubePos,
                                             int tubeIncrement, std::string_view description, int width,
                                             int length, int staggeredTubes, bool doFillRackTubes);

// Why `name` cannot name a rack or platen file; "" when it can.
std::string CheckRecordFileName(std::string_view name);

// The folder of the custom files: that of the geometry model (_AutosamplerMetrics), else
// the instrument's own under the host program's folder. Created when missing.
std::string SamplerDataFolder();

// File operations. Each returns whether it succeeded; on failure `error` (when given) says
// which file and what failed. The forms without a folder work in SamplerDataFolder().
//
// _Get reads the whole file at `path` (exactly one record; a shorter or longer file and a
// record with a field outside the range the instrument allows are refused, the error naming
// the field and its offset) and sets the record's Name from the file name. The record is
// changed only on success.
bool RackFile_Get(const std::string& path, TSamplerRackRec& rack, std::string* error = nullptr);
bool PlatenFile_Get(const std::string& path, TCustomPlatenRec& platen, std::string* error = nullptr);

// _New creates (or replaces) <folder>/<Name>.crk and opens it to every operator; _Update
// replaces an existing file and fails when there is none. A record that _Get would refuse
// (a field out of range, a platen size that is not one) is not written.
bool RackFile_New(const TSamplerRackRec& rack, std::string* error = nullptr);
bool RackFile_New(const std::string& folder, const TSamplerRackRec& rack, std::string* error = nullptr);
bool RackFile_Update(const TSamplerRackRec& rack, std::string* error = nullptr);
bool RackFile_Update(const std::string& folder, const TSamplerRackRec& rack, std::string* error = nullptr);
bool PlatenFile_New(const TCustomPlatenRec& platen, std::string* error = nullptr);
bool PlatenFile_New(const std::string& folder, const TCustomPlatenRec& platen, std::string* error = nullptr);
bool PlatenFile_Update(const TCustomPlatenRec& platen, std::string* error = nullptr);
bool PlatenFile_Update(const std::string& folder, const TCustomPlatenRec& platen, std::string* error = nullptr);

// Deleting a missing file is no error.
bool RackFile_Delete(const std::string& name);
bool RackFile_Delete(const std::string& folder, const std::string& name);
bool PlatenFile_Delete(const std::string& name);
bool PlatenFile_Delete(const std::string& folder, const std::string& name);

// True when <oldName> does not exist; otherwise renames it unless <newName> exists.
bool RackFile_Rename(const std::string& oldName, const std::string& newName);
bool RackFile_Rename(const std::string& folder, const std::string& oldName, const std::string& newName);
bool PlatenFile_Rename(const std::string& oldName, const std::string& newName);
bool PlatenFile_Rename(const std::string& folder, const std::string& oldName, const std::string& newName);

// Replaces the file at `path` with `bytes` through a temporary file beside it; the new file
// keeps the old one's permissions, and with `openToAll` every operator may read and write it
// (granted on the temporary file, before it takes the name). A missing folder is an error.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, std::string* error, bool openToAll = false);

}  // namespace ostrel64
