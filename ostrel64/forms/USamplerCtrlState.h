// What the probe jog dialog remembers between openings (the point in mm texts, the probe-down
// height, fine or coarse steps) and the arithmetic of one jog step, without widgets.
//
//   TSamplerCtrlMemory& memory = SamplerCtrlMemory();   // ResetSamplerCtrlMemory() in tests
//   TJogPoint p = JogStep({100, 50}, {0, 200}, {0, 150}, swapped, 0, memory.Step());
#pragma once

#include <string>

namespace ostrel64 {

inline constexpr int SPEED_COARSE = 10;
inline constexpr int SPEED_FINE = 1;

struct TSamplerCtrlMemory {
  std::string SampX;          // X in mm, as the field showed it
  std::string SampY;
  std::string SampZ = "100.0";  // probe-down height in mm
  bool SampFine = false;
  int Step() const { return SampFine ? SPEED_FINE : SPEED_COARSE; }
};

// The memory of this process; the dialog reads it when it opens and writes it on OK.
TSamplerCtrlMemory& SamplerCtrlMemory();
void ResetSamplerCtrlMemory();

struct TJogPoint {
  int x = 0;  // mm
  int y = 0;
  friend bool operator==(const TJogPoint&, const TJogPoint&) = default;
};

struct TJogRange {
  int min = 0;
  int max = 0;
  bool Holds(int v) const { return v >= min && v <= max; }
};

// The point after one step of (dx, dy) mm. With swapped platen axes the step's Y goes to X
// and minus its X to Y. A coordinate that would leave its range stays as it was.
TJogPoint JogStep(TJogPoint from, TJogRange xRange, TJogRange yRange, bool swappedAxes, int dx, int dy);

}  // namespace ostrel64
