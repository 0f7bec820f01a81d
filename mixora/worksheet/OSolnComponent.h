// One ingredient of a worksheet's solutions: a bulk solution in a source tube, or the
// diluent that makes each solution up to its target volume. One column of the solution grid.
//
//   mixora::TSolnComponent c;  c.Name = "Cu";  c.SetUnitsKind(mixora::kUnitsConcentration);
//   std::string units = c.GetUnitsText();   // "Concentration"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mixora/services/ostreamstr.h"

namespace mixora {

// Flag bits of a component.
inline constexpr std::uint16_t kCompDiluent = 1;
inline constexpr std::uint16_t kCompUnitsMask = 14;
inline constexpr std::uint16_t kCompReuse = 256;  // source tube is a target tube of a row above

// Units kinds (the bits of kCompUnitsMask).
inline constexpr int kUnitsVolume = 0;
inline constexpr int kUnitsConcentration = 2;
inline constexpr int kUnitsPercent = 4;
inline constexpr int kUnitsRatio = 6;

class TSolnComponent {
 public:
  std::int32_t Number = 0;  // 1-based position in the worksheet; 0 for a new one
  std::string Name;
  std::string Description;
  std::int32_t SourceRack = 0;  // 0 = none
  std::int32_t SourceTube = 0;  // 0 = none
  float BulkConc = 0;
  std::string UnitsText;        // e.g. "ug/mL"
  std::uint16_t Flags = 0;
  double TotalVolume = 0;       // mL over all rows at the last validation; not stored

  // Every field but the total volume.
  void Assign(const TSolnComponent& other);

  // number, name, description, source rack, source tube, bulk concentration, units text,
  // flags. Loading replaces the fields only when the whole entry was read.
  void SaveToStream(TByteWriter& w) const;
  void LoadFromStream(TByteReader& r);

  void SetFlag(std::uint16_t mask, bool on);
  // kind is one of kUnitsVolume .. kUnitsRatio; the bits outside the units mask stay.
  void SetUnitsKind(int kind);
  int UnitsKind() const { return Flags & kCompUnitsMask; }
  bool IsDiluent() const { return (Flags & kCompDiluent) != 0; }
  bool IsReuse() const { return (Flags & kCompReuse) != 0; }

  // "Volume", "Diluent", "Concentration", "Percent", "Ratio" by the low four flag bits;
  // empty for any other combination.
  std::string GetUnitsText() const;
  // The source-tube text: the marker when re-used, then the tube number when not 0.
  std::string GetPrefix(std::string_view marker) const;
};

}  // namespace mixora
