// The operator's worksheet: racks on the platen, solution components, up to 9999 solution
// rows, mix settings, enabled rack positions, the task list and the platen. It validates
// every row (volumes, concentrations, tube use), gives the texts and hints of the solution
// and rack grids, and is kept in ".rps" files (read in every version, written in the last).
//
//   mixora::TWorksheet ws(&pelkLists);  ws.LoadFromFile(path);
//   ws.ResetRunState();  std::string tips = ws.GetRowTips(1, 0);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mixora/worksheet/OSolnComponent.h"
#include "mixora/worksheet/OTaskList.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oracktypes.h"
#include "mixora/services/ostreamstr.h"

namespace mixora {

// Limits of the model.
inline constexpr int kMaxRacks = 99;
inline constexpr int kMaxComponents = 99;
inline constexpr int kMaxRows = 9999;
inline constexpr int kRackPositions = 10;
inline constexpr int kMaxTubes = 999;
inline constexpr float kMaxVolume = 500;
inline constexpr float kMaxValue = 9999;
// A volume v with 0 < v <= kVolumeLimit is too small to draw; tips print it as 0.02.
inline constexpr double kVolumeLimit = 0.019;
inline constexpr double kVolumeLimitShown = 0.02;

// Rack positions besides 0..9.
inline constexpr std::int32_t kPosAuto = -1;
inline constexpr std::int32_t kPosUndefined = -2;

// Solution-grid columns; component i is column kColComponent + i.
enum : int {
  kColNumber, kColDescription, kColTargetRack, kColTargetTube, kColTargetVolume,
  kColSourceRack, kColSourceTube, kColSourceVolume, kColComponent
};
// Rack-grid columns.
enum : int { kRackColNumber, kRackColType, kRackColPosition, kRackColDescription };

// Row flags.
inline constexpr std::uint16_t kRowMixed = 1;
inline constexpr std::uint16_t kRowSelected = 2;
inline constexpr std::uint16_t kRowSourceReuse = 4;  // source tube is an earlier row's target tube
// Cell flag: the volume was typed (the value is derived); clear: the value was typed.
inline constexpr std::uint16_t kCellVolumeTyped = 1;

// Tube use codes; component i is kUseComponent + i.
inline constexpr std::uint16_t kUseFree = 0;
inline constexpr std::uint16_t kUseTarget = 3;
inline constexpr std::uint16_t kUseSource = 6;
inline constexpr std::uint16_t kUseComponent = 8;

inline constexpr int kMixSettingCount = 22;
inline constexpr int kWorksheetVersion = 8;
inline constexpr std::string_view kWorksheetFileId = "Wex.Mixora2.Worksheet\x1A";

// A validation tip and the grid column it belongs to.
struct TTip {
  std::string Text;
  int Column = 0;
};

struct TTubeUse {
  std::uint16_t Use = kUseFree;
  std::uint16_t Row = 0;
  float Drawn = 0;   // mL drawn from the tube so far
  float Target = 0;  // mL mixed into the tube so far
};

// One rack of the worksheet.
class TRackNum {
 public:
  TRackNum() : tubes_(kMaxTubes) {}

  std::vector<TTip> Tips;
  TRackGuid Guid{};
  std::uint8_t Flag = 0;  // carried unchanged
  std::string Description;
  std::int32_t Position = 1;  // 0..9, kPosAuto or kPosUndefined

  // Tube 1..999; nullptr outside.
  TTubeUse* Tube(int tube);
  void ClearTubes();

 private:
  std::vector<TTubeUse> tubes_;
};

// One component amount of a row.
struct TSolnCol {
  float Value = 0;   // concentration, fraction or ratio by the component's units kind
  float Volume = 0;  // mL
  std::uint16_t Flags = 0;
  bool VolumeTyped() const { return (Flags & kCellVolumeTyped) != 0; }
};

// One solution.
class TSolnRow {
 public:
  std::vector<TSolnCol> Cells;  // one per component
  std::vector<TTip> Tips;
  std::string Description;
  std::uint16_t TargetRack = 0, TargetTube = 0;
  float TargetVolume = 0;
  std::uint16_t SourceRack = 0, SourceTube = 0;
  float SourceVolume = 0;
  std::uint16_t Flags = 0;

  void SetFlag(std::uint16_t mask, bool on);
  // nullptr outside 0..count-1.
  TSolnCol* GetCol(int index);
  const TSolnCol* GetCol(int index) const;
  // Appends empty cells or drops cells from the end; below 0 counts as 0.
  void SetColCount(int count);
};

// Days since 30 December 1899 plus the time of day as a fraction, local time.
double DateTimeNow();

// The part of a worksheet file that the worksheet browser lists.
class TWorksheetFileHdr {
 public:
  std::string FileName;  // full path; set by the folder scan, not stored
  std::int32_t Version = kWorksheetVersion;
  std::string Name, Operator, Comment, ComponentNames;
  std::int32_t NumSolutions = 0, NumComponents = 0, NumRacks = 0;
  double Created = 0;

  void Write(TByteWriter& w, std::int32_t version);
  // Throws EFileFormatError with the operator's text for a foreign file or an unknown
  // version, EStreamError for a header cut short or counts beyond the model's limits.
  void Read(TByteReader& r, std::int32_t highestVersion);

  // "%d solns x %d components, %d racks"; the diluent is not counted.
  std::string GetSizeText() const;
  // "d mmm yyyy hh:nn:ss".
  std::string GetCreatedText() const;
};

// A worksheet that could not be read or written; the message names the file and the fault.
class EWorksheetFileError : public std::runtime_error {
 public:
  EWorksheetFileError(std::string path, std::string reason);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_, reason_;
};

struct TSettingGroup {
  std::string Name;
  std::vector<int> Members;
};

class TWorksheet {
 public:
  // `lists` (may be null: no rack types, no platens) must outlive the worksheet.
  explicit TWorksheet(IPelkLists* lists);
  TWorksheet(TWorksheet&&) = default;
  TWorksheet& operator=(TWorksheet&&) = default;
  ~TWorksheet();

  // ---- Lists
  int RackCount() const { return static_cast<int>(racks_.size()); }
  TRackNum* GetRack(int number) const;  // 1..n
  void SetRackCount(int count);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TSolnComponent* GetComponent(int index) const;  // 0..n-1
  void SetComponentCount(int count);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  TSolnRow* GetRow(int number) const;  // 1..n
  void SetRowCount(int count);

  void InsertRows(int at, int count);
  void DeleteRows(int at, int count);
  void InsertRacks(int at, int count);
  void DeleteRacks(int at, int count);
  // Makes the components equal to an edited copy: number 0 = new, others matched by number.
  void SetComponents(std::span<const TSolnComponent> edited);
  std::string GetComponentNames() const;

  std::string GetCreatedText();
  std::string GetSizeText();

  // ---- Platen and rack types
  std::string GetPlatenName() const;
  void SetPlatenType(const TPlatenType* platen);
  const TPlatenType& Platen() const { return platen_; }
  std::int32_t GetPlatenId() const { return platen_.Id(); }
  int MinRackPos() const { return 0; }
  int MaxRackPos() const { return platen_.PositionCount() - 1; }
  std::string GetEnabledPositionsText() const;
  // "Auto" (-1), then every position name with its position.
  std::vector<std::pair<std::string, int>> FillRackPositions() const;
  const TRackType* FindRackTypeByGuid(const TRackGuid& guid) const;
  const TRackType* FindRackTypeByCaption(std::string_view caption) const;
  bool RackFitsPosition(const TRackType* rackType, int position) const;
  const TRackTypes& RackTypes() const { return rackTypes_; }
  void UpdateRackTypes();
  void RegisterRackTypes();
  void RackTypesChanged();
  void ResetForNewFile();

  // ---- Mix settings
  static int GetSettingGroupCount() { return 4; }
  static TSettingGroup GetSettingGroup(int group);
  // kind 0 the caption, kind 1 the value text; empty for other kinds and numbers.
  std::string GetSettingCaption(int number, int kind) const;

  // ---- Validation, cell texts and hints
  void ResetRunState();
  void ValidateRow(int row);
  void CheckRackPositions();

  std::string GetCellText(int row, int column) const;
  bool CheckCellText(int row, int column, std::string_view text, std::string& message) const;
  bool SetCellText(int row, int column, std::string_view text);
  std::string GetCellHint(int row, int column) const;
  std::string GetPositionText(int row, int column) const;
  std::string GetRowTips(int row, int column) const;

  std::string GetRackCellText(int rack, int column) const;
  std::string GetRackPositionText(int rack) const;
  bool CheckRackCellText(int rack, int column, std::string& message, std::string_view text) const;
  bool SetRackCellText(int rack, int column, std::string_view text);
  std::string GetRackTips(int rack, int column) const;
  std::string GetRackColumnHint(int rack, int column) const;
  std::string GetRackHint(int rack, int column) const;

  // ---- File
  // Writes the header and the body in the current version (8).
  void SaveToStream(TByteWriter& w);
  // Reads a worksheet of version 1..highestVersion. Either the whole worksheet is
  // replaced or, on any error (EFileFormatError, EStreamError), nothing changes.
  void LoadFromStream(TByteReader& r, std::int32_t highestVersion = kWorksheetVersion);
  // Through a temporary file and a rename; clears the modified flag and sets the file
  // name on success. Throws EWorksheetFileError; the file on disk is then unchanged.
  void SaveToFile(const std::string& path);
  // Throws EWorksheetFileError; the worksheet is then unchanged.
  void LoadFromFile(const std::string& path);
  // The worksheet's file in `folder` (the program's folder when empty) from its name;
  // nullopt when nothing of the name is left.
  std::optional<std::string> GetFileName(std::string_view folder = {}) const;

  // ---- Plain fields
  TTaskList Tasks;
  TWorksheetFileHdr Header;
  std::array<std::byte, 32> Reserved{};
  std::string Name, Operator, Comment, FileName;
  std::string MethodNotes;  // rich text of the notes editor, kept verbatim
  std::int32_t ExtraNumber = 0;
  std::string SettingsText;
  std::uint8_t SettingsFlag = 0;
  bool Modified = false;
  std::array<std::uint8_t, kRackPositions> EnabledPositions{};
  std::array<std::int32_t, kMixSettingCount> MixSettings{};
  // The character that marks a re-used tube ("@" unless the settings say otherwise).
  std::string Intermediate = "@";

 private:
  std::vector<const TRackType*> LinkRackTypes() const;
  void ValidateRowWith(int row, const std::vector<const TRackType*>& types);
  class TRowCheck;  // one row's checks, in oworksheetcheck.cpp
  void ReadBody(TByteReader& r, std::int32_t highestVersion);
  std::string ComponentName(int index) const;

  IPelkLists* lists_;
  TRackTypes rackTypes_;
  std::vector<std::unique_ptr<TSolnComponent>> components_;
  std::vector<std::unique_ptr<TRackNum>> racks_;
  std::vector<std::unique_ptr<TSolnRow>> rows_;
  TPlatenType platen_;
};

// The headers of the worksheet files of one folder, for the worksheet browser.
class TWorksheetFiles {
 public:
  std::string Folder;  // empty: the program's folder

  // Lists every readable ".rps" file; damaged or foreign files are passed over.
  void Scan();
  int Count() const { return static_cast<int>(items_.size()); }
  const TWorksheetFileHdr* GetItem(int index) const;
  bool DeleteFile(const TWorksheetFileHdr* item);

 private:
  std::vector<std::unique_ptr<TWorksheetFileHdr>> items_;
};

}  // namespace mixora
