// The geometry of the instrument the server drives: its platen size and travel, its built-in
// platen and racks (whose geometry the firmware knows by rack type), the rotated racks of
// the microplate platen, rack position numbering and its coordinate conventions.
//
//   TvOstrel6XSamplerMetrics metrics(1, SettingsFilePath());
//   metrics.RackTypeIsValidForPosition(OSTREL6X_RACKTYPE_SAM21, 0);  // 2: not a standards rack
#pragma once

#include "ostrel64/geometry/UAutosamplerMetrics.h"

namespace ostrel64 {

inline constexpr int OSTREL6X_RACKTYPE_CUSTOM = -1;
inline constexpr int OSTREL6X_RACKTYPE_NONE = 0;
inline constexpr int OSTREL6X_RACKTYPE_STD6 = 6;
// OSTREL6X_RACKTYPE_STD6_AIM36 (7) and OSTREL6X_RACKTYPE_STD11_AIM36 (12): CustomRackUnit.h
inline constexpr int OSTREL6X_RACKTYPE_STD10 = 10;
inline constexpr int OSTREL6X_RACKTYPE_STD11 = 11;
inline constexpr int OSTREL6X_RACKTYPE_STD20 = 20;
inline constexpr int OSTREL6X_RACKTYPE_SAM21 = 21;
inline constexpr int OSTREL6X_RACKTYPE_SAM24 = 24;
inline constexpr int OSTREL6X_RACKTYPE_SAM40 = 40;
inline constexpr int OSTREL6X_RACKTYPE_SAM60 = 60;
inline constexpr int OSTREL6X_RACKTYPE_SAM90 = 90;
inline constexpr int OSTREL6X_RACKTYPE_MIC96 = 96;

// Number of the built-in platen.
inline constexpr int OSTREL6X_PLATEN_DEFAULT = 0;

// The built-in platen record ("Pelk3 Default", five rack positions).
TCustomPlatenRec Ostrel6XDefaultPlaten();

class TvOstrel6XSamplerMetrics : public TvAutosamplerMetrics {
 public:
  // Reads the settings file and loads the built-in and custom racks and platens.
  TvOstrel6XSamplerMetrics(int aiAutosamplerType, std::string iniFilePath);

  int GetSampleRackTypeFromAllTypes(int index) const override;
  float GetPlatenXSize() const override { return 0.405f; }
  float GetPlatenYSize() const override { return 0.265f; }
  float GetPlatenMaxX() const override { return 0.385f; }
  float GetPlatenMaxY() const override { return 0.228f; }
  float GetPlatenMaxZ() const override { return 150.0f; }
  float GetPlatenXOriginOffset() const override { return 0.012f; }
  float GetPlatenYOriginOffset() const override { return 0.02f; }
  int GetTOTALNumberOfSampleRackTypesAvailable() const override;
  int GetNumRacks_NOExt() const override { return mTray.GetRackPositionCount(); }
  int GetNumRacks_WITHExt() const override { return GetNumRacks_NOExt(); }
  bool GetHasCapabilityToDilute() const override { return true; }
  // <host program folder>/Samplers/Pelk3, created when missing.
  std::string GetSamplerDataDir() const override;
  void SetupRackMetrics() override;
  void SetupPlatenMetrics() override;
  bool IsOstrelAutosampler() const override { return false; }
  std::string DescriptionOfRackType(int rackType) const override;
  // "S" -> 0 (the standards position), "3" -> 3: sampler rack numbers; -1 for other text.
  int GetPositionFromAutosamplerRackLabel(const std::string& label) const override;
  bool RackTypeHasStaggeredTubes(int rackType) const override;
  bool RackTypeIsValid(int rackType) const override;
  bool PlatenTypeIsValid(int platenType) const override;
  int ConvertOneBasedRackToSamplerRack(int rack) const override { return rack - 1; }
  void ConvertSysAxisToSamplerAxis(float& x_value, float& y_value) const override { std::swap(x_value, y_value); }
  // Axes exchanged and both reversed: the instrument's X runs up a drawing, its Y from
  // right to left.
  void ConvertPixelsToMeters(float& x, float& y, float bitmapWidth, float bitmapHeight, float platenWidth,
                             float platenLength) const override;
  void ConvertMetersToPixels(float& x, float& y, float bitmapWidth, float bitmapHeight, float platenWidth,
                             float platenLength) const override;
  void ChangeStandardsList(bool rotate) override;
  void ChangeSamplesList(bool isMicroplate) override;

  // 0 when the rack type may stand at sampler position aiRackPos (0 and 4 standards, 1..3
  // samples), 2 for a type refused at a standards position, 1 at a sample position.
  int RackTypeIsValidForPosition(int aiRackType, int aiRackPos) const;

  TRackRecList mStandardMicroplateList;
  TRackRecList mStandardList;
  TRackRecList mSampleMicroplateList;
  TRackRecList mSampleList;

 private:
  const TRackRecList& SampleExtraList() const;
};

}  // namespace ostrel64
