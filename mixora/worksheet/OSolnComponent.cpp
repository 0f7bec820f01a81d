/*
 * Keeps one solution component's fields, copies and streams them field by field, and packs the
 * diluent, units and reuse settings into the flag word, where GetUnitsText and GetPrefix read them
 * back.
 */
#include "mixora/worksheet/OSolnComponent.h"

namespace mixora {

void TSolnComponent::Assign(const TSolnComponent& other) {
  // The total volume comes from the last validation and is not in the stream, so it survives both
  // copying and loading.
  const double total = TotalVolume;
  *this = other;
  TotalVolume = total;
}

void TSolnComponent::SaveToStream(TByteWriter& w) const {
  w.WriteI32(Number);
  WriteStreamString(w, Name);
  WriteStreamString(w, Description);
  w.WriteI32(SourceRack);
  w.WriteI32(SourceTube);
  w.WriteSingle(BulkConc);
  WriteStreamString(w, UnitsText);
  w.WriteU16(Flags);
}

void TSolnComponent::LoadFromStream(TByteReader& r) {
  // Reading into a temporary leaves this component untouched when a read throws part way.
  TSolnComponent c;
  c.Number = r.ReadI32("component number");
  c.Name = ReadStreamString(r);
  c.Description = ReadStreamString(r);
  c.SourceRack = r.ReadI32("component source rack");
  c.SourceTube = r.ReadI32("component source tube");
  c.BulkConc = r.ReadSingle("component bulk concentration");
  c.UnitsText = ReadStreamString(r);
  c.Flags = r.ReadU16("component flags");
  Assign(c);
}

void TSolnComponent::SetFlag(std::uint16_t mask, bool on) {
  if (on) {
    Flags = static_cast<std::uint16_t>(Flags | mask);
  } else {
    Flags = static_cast<std::uint16_t>(Flags & ~mask);
  }
}

void TSolnComponent::SetUnitsKind(int kind) {
  Flags = static_cast<std::uint16_t>((Flags & ~kCompUnitsMask) | (kind & kCompUnitsMask));
}

std::string TSolnComponent::GetUnitsText() const {
  // The diluent bit is tested together with the units bits, so a diluent with concentration units
  // (flags 3) gives empty text.
  switch (Flags & 15) {
    case 0: return "Volume";
    case 1: return "Diluent";
    case 2: return "Concentration";
    case 4: return "Percent";
    case 6: return "Ratio";
    default: return {};
  }
}

std::string TSolnComponent::GetPrefix(std::string_view marker) const {
  std::string text;
  if (IsReuse()) text = marker;
  if (SourceTube != 0) text += std::to_string(SourceTube);
  return text;
}

}  // namespace mixora
