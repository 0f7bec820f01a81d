// The server's one source of rack, tube and platen geometry: which rack types and platens
// exist, their sizes and tube positions, rack position labels, the client's rack uses and
// solution types, and conversions between numbering, coordinates, pixels and metres.
// This base gives neutral answers; TvOstrel6XSamplerMetrics is the instrument's model.
//
//   TvOstrel6XSamplerMetrics metrics(1, SettingsFilePath());  _AutosamplerMetrics = &metrics;
//   int tubes = _AutosamplerMetrics->NumberOfTubes(OSTREL6X_RACKTYPE_SAM40);  // 40
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel64/geometry/USolutionRecList.h"
#include "ostrel64/geometry/UTray.h"
#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

// Placement of one rack position on a drawing, as fractions of the drawing area.
struct TvRackDetails {
  float Left = 0;
  float Top = 0;
  float Height = 0;
  float Width = 0;
};

// A rack use registered by the client.
struct TRackUse {
  std::int32_t Use = 0;
  std::string Description;
};

// The rack uses of the client, in the order registered (the sampler object's AddRackUse
// appends). Emptied when a geometry model is made or freed.
extern std::vector<TRackUse> gRackUses;

class TvAutosamplerMetrics;
// The geometry model of the loaded server; set and cleared by the sampler object.
extern TvAutosamplerMetrics* _AutosamplerMetrics;

// Raised for a value a property does not take.
class EInvalidPropertyValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the model needs of a rack display control (the setup forms' TvGridRack).
class IGridRackView {
 public:
  virtual ~IGridRackView() = default;
  virtual std::int32_t RackType() const = 0;
  virtual std::int32_t RackUse() const = 0;
  virtual void SetRowCount(int rows) = 0;
  virtual void SetColCount(int columns) = 0;
  virtual void SetTubeCount(int tubes) = 0;
  virtual void SetTubesAreStaggered(bool value) = 0;
  virtual void SetCountTubesInRowsFirst(bool value) = 0;
  virtual void FillColorMap(TColor colour) = 0;
  virtual void SetHint(const std::string& hint) = 0;
};

using TRackRecPtr = std::shared_ptr<TSamplerRackRec>;
using TRackRecList = std::vector<TRackRecPtr>;
using TPlatenRecList = std::vector<std::shared_ptr<TCustomPlatenRec>>;

class TvAutosamplerMetrics {
 public:
  virtual ~TvAutosamplerMetrics();
  TvAutosamplerMetrics(const TvAutosamplerMetrics&) = delete;
  TvAutosamplerMetrics& operator=(const TvAutosamplerMetrics&) = delete;

  // Rack and platen type lists.
  virtual int GetStandardRackType(int index) const;
  virtual int GetSampleRackType(int index) const;
  virtual int GetSampleRackTypeFromAllTypes(int index) const;
  virtual int GetPlatenType(int index) const;
  virtual float GetPlatenXSize() const { return 0; }
  virtual float GetPlatenYSize() const { return 0; }
  virtual float GetPlatenMaxX() const { return 0; }
  virtual float GetPlatenMaxY() const { return 0; }
  virtual float GetPlatenMaxZ() const { return 0; }
  virtual float GetPlatenXOriginOffset() const { return 0; }
  virtual float GetPlatenYOriginOffset() const { return 0; }
  virtual int GetNumberOfStandardRacksTypesAvailible() const;
  virtual int GetNumberOfSampleRacksTypesAvailible() const;
  virtual int GetTOTALNumberOfSampleRackTypesAvailable() const;
  virtual int GetNumberOfPlatenTypesAvailible() const;
  virtual int GetNumRacks_NOExt() const { return -1; }
  virtual int GetNumRacks_WITHExt() const { return -1; }
  virtual bool GetHasCapabilityToExtendRack() const { return false; }
  virtual bool GetHasCapabilityToDilute() const { return false; }

  // The folder of custom rack and platen files (native, no trailing separator), created
  // when missing: <host program folder>/Samplers.
  virtual std::string GetSamplerDataDir() const;

  virtual void SetupRackMetrics();
  virtual void SetupCustomRackIDs();
  virtual void SetupPlatenMetrics();

  virtual bool IsOstrelAutosampler() const { return false; }
  virtual bool IsThirdPartyAutosampler() const { return false; }
  virtual std::string CurrentAutosamplerDescription() const { return {}; }
  virtual int GetIntroductionModeFromCurrentSamplerType() const { return -1; }
  virtual int GetMaxDownHeightForCurrentSamplerType() const;
  virtual int NumberOfRacks(bool withExtension) const;

  // Rack types: -1 / 0 / "" answers for an unknown type.
  virtual int NumberOfRows(int rackType) const;
  virtual int NumberOfColumns(int rackType) const;
  virtual int NumberOfTubes(int rackType) const;
  virtual int TubeDiameter(int rackType) const;
  virtual std::string DescriptionOfRackType(int rackType) const;
  virtual std::string DescriptionOfPlatenType(int platenType) const;
  virtual bool RackUseIsValid(int use) const;
  virtual std::string DescriptionOfRackUse(int use) const;

  // Labels: position 1 is the standards rack.
  virtual std::string GetAutosamplerRackLabelFromPosition(int position) const;
  virtual std::string ReportsAutosamplerRackLabelFromPosition(int /*position*/) const { return {}; }
  virtual int GetPositionFromAutosamplerRackLabel(const std::string& label) const;

  virtual bool RackTypeHasStaggeredTubes(int rackType) const;
  virtual bool RackTypeCountsTubesInRowsFirst(int rackType) const;
  virtual std::string ReportsDescriptionOfRackType(int rackType, int rackNo) const;
  virtual bool RackTypeIsValid(int /*rackType*/) const { return false; }
  virtual bool PlatenTypeIsValid(int /*platenType*/) const { return false; }
  virtual bool GetRackInfo(int rackType, TSamplerRackRec& record) const;
  // Origin of rack position rackNo (1..10) of the platen, 0.1 mm; an unused one included.
  virtual bool GetRackPosition(int platenType, int rackNo, int& x_pos, int& y_pos) const;
  virtual int GetNumberOfRacksOnPlaten(int platenType) const;
  virtual float GetPlatenWidth(int platenType) const;
  virtual float GetPlatenLength(int platenType) const;
  virtual int ConvertOneBasedRackToSamplerRack(int rack) const { return rack; }
  virtual void AddRackDetails(const TvRackDetails& details) { mRackList.push_back(details); }
  virtual std::string ConvertRackNumberToRackLabel(int rackNumber) const;
  virtual void ConvertSysCoordsToSamplerCoords(float& /*x_value*/, float& /*y_value*/) const {}
  virtual void ConvertSysAxisToSamplerAxis(float& /*x_value*/, float& /*y_value*/) const {}
  virtual void ReadFromIniFile();
  virtual void WriteToIniFile();
  virtual bool GetCustomTubePosition(int rackType, int tubeNo, int& x_pos, int& y_pos) const;
  virtual bool GetCustomRackPosition(int platenType, int rackNo, int& x_pos, int& y_pos) const;
  virtual bool IsValidCustomRackID(int id) const;
  // Sizes of 0 or less leave the point as it is.
  virtual void ConvertPixelsToMeters(float& x, float& y, float bitmapWidth, float bitmapHeight, float platenWidth,
                                     float platenLength) const;
  virtual void ConvertMetersToPixels(float& x, float& y, float bitmapWidth, float bitmapHeight, float platenWidth,
                                     float platenLength) const;
  virtual void ChangeStandardsList(bool /*rotate*/) {}
  virtual void ChangeSamplesList(bool /*isMicroplate*/) {}
  virtual void InvertRackRec(TSamplerRackRec& /*rackInfo*/) {}

  // Copies of records; false when the type is unknown.
  bool GetRackRecord(int rackType, TSamplerRackRec& record) const;
  bool GetPlatenRecord(int platenType, TCustomPlatenRec& record) const;
  bool GetPlatenInfo(int platenType, TCustomPlatenRec& record) const { return GetPlatenRecord(platenType, record); }
  std::string NameOfRack(int rackType) const;
  static bool GetRackFromFile(const std::string& fileName, TSamplerRackRec& record, std::string* error = nullptr);
  static void CloneRack(TSamplerRackRec& dest, const TSamplerRackRec& src) { dest = src; }
  static void ClonePlaten(TCustomPlatenRec& dest, const TCustomPlatenRec& src) { dest = src; }

  // Solution types of the client.
  TColor TubeColourFromSolType(int solType) const;
  TColor TubeColourFromSolId(int solId) const;
  bool IsASample(int id) const { return mSolutionTypeList.DoesTheIdMatchTheType(id, SOLUTION_TYPE_SAMPLE); }
  bool IsACalibration(int id) const { return mSolutionTypeList.DoesTheIdMatchTheType(id, SOLUTION_TYPE_CALIBRATION); }
  bool IsADilution(int id) const { return mSolutionTypeList.DoesTheIdMatchTheType(id, SOLUTION_TYPE_DILUTION); }
  void AddSolutionType(std::string name, int id, TColor colour, int solType) {
    mSolutionTypeList.AddSolutionType(std::move(name), id, colour, solType);
  }
  void ClearSolutionTypes() { mSolutionTypeList = TSolutionRecList(); }
  const TSolutionRecList& SolutionTypeList() const { return mSolutionTypeList; }
  void Set_HelpPath(const std::string& aPath);

  // Handlers of a rack display control. They act only on a control (non-null sender).
  // RackUseChanged raises EInvalidPropertyValue for a use the client never registered.
  void RackTypeChanged(IGridRackView* sender, int rackType, bool& accepted) const;
  void RackUseChanged(IGridRackView* sender, int rackUse, bool& accepted) const;

  // Properties.
  int AutoSamplerType() const { return miAutoSamplerType; }
  bool HasCapabilityToExtendRack() const { return FExtendableRack; }
  const std::string& HelpPath() const { return mHelpPath; }
  const std::string& iniFileName() const { return mIniFileName; }
  TvTray& Tray() { return mTray; }
  const TvTray& Tray() const { return mTray; }
  const std::vector<TvRackDetails>& Racks() const { return mRackList; }
  bool Rotate() const { return mRotate; }
  // Files of the data folder that could not be loaded, each with the reason.
  const std::vector<std::string>& LoadErrors() const { return mLoadErrors; }

  // Fields the setup forms read and change directly.
  std::int32_t miAutoSamplerType = 0;
  std::string FSamplerDescription;
  std::int32_t FMaxDownHeight = 0;
  std::int32_t FProbeDownHeight = 0;
  bool FThirdPartySampler = false;
  bool FExtendableRack = false;
  bool FHasDiluter = false;
  TSolutionRecList mSolutionTypeList;
  TRackRecList maiRackMetrics;
  bool mbCustomAutosamplerPageIsShowing = false;
  TRackRecList mStandardRackTypeList;
  TRackRecList mSampleRackTypeList;
  TPlatenRecList mPlatenTypeList;
  bool mUsingCustomRacks = false;
  bool mUsingCustomPlaten = false;
  std::string mFileDirectoryPath;
  float mXAxisOffset = 0;
  float mYAxisOffset = 0;
  std::vector<TCustomRackIDGUID> mCustomRackIDGUIDTable;
  bool mRotate = false;

 protected:
  // Stores the values; the most derived constructor then calls Initialize, so that the
  // set-up steps reach its overrides.
  TvAutosamplerMetrics(int aiAutosamplerType, std::string iniFilePath);
  // Reads the settings file, loads the racks and platens, resets the rack uses.
  void Initialize();

  const TSamplerRackRec* FindRack(int rackType) const;
  const TCustomPlatenRec* FindPlaten(int platenType) const;
  // Regular files of the data folder with the extension (any case), in name order.
  std::vector<std::string> ListDataFiles(const std::string& extension) const;
  void NoteLoadError(std::string error) { mLoadErrors.push_back(std::move(error)); }

  std::vector<TvRackDetails> mRackList;
  TvTray mTray;
  std::string mIniFileName;
  std::string mHelpPath;

 private:
  std::vector<std::string> mLoadErrors;
};

}  // namespace ostrel64
