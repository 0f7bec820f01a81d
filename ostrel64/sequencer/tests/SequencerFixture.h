// What the sequencer's tests stand on: the instrument's geometry in a folder of the test's
// own (five rack positions: the standards rack and four sample racks), optionally a tray of
// zones, and helpers that make solutions.
//
//   SequencerFixture f;  TvSequence seq(&f.metrics());
//   AddSolution(seq.SolutionList(), {.type = 5, .rack = 2, .tube = 1, .label = "S1"});
#pragma once

#include <memory>
#include <string>

#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/sequencer/USequenceProperties.h"

namespace ostrel64 {

class SequencerFixture {
 public:
  explicit SequencerFixture(int samplerType = 1)
      : mMetrics(std::make_unique<TvOstrel6XSamplerMetrics>(samplerType, mDir.file("Ostrel64.ini"))) {
    mMetrics->Tray().SetPlaten(Ostrel6XDefaultPlaten());
  }

  TvOstrel6XSamplerMetrics& metrics() { return *mMetrics; }

  // Gives the tray zones of these tube counts.
  void AddZones(std::initializer_list<int> tubeCounts) {
    int z = 0;
    for (const int count : tubeCounts) {
      auto zone = std::make_unique<TvZone>();
      zone->Name = "Zone " + std::to_string(++z);
      for (int t = 0; t < count; ++t) {
        auto tube = std::make_shared<TvTube>();
        mMetrics->Tray().AddTube(tube);
        zone->AddTube(tube);
      }
      mMetrics->Tray().AddZone(std::move(zone));
    }
  }

 private:
  GeometryTestFolder mDir;
  std::unique_ptr<TvOstrel6XSamplerMetrics> mMetrics;
};

struct SolutionSpec {
  int type = 1;
  int rack = UNASSIGNED_RACK;
  int tube = 0;
  std::string label = "";
  bool used = true;
};

inline TvSolutionViewRecord* AddSolution(TvSolList& list, const SolutionSpec& s) {
  TvSolutionViewRecord* r = list.AddSolution();
  r->bType = static_cast<std::uint8_t>(s.type);
  r->bRack = static_cast<std::uint8_t>(s.rack);
  r->Tube = static_cast<std::uint16_t>(s.tube);
  r->boolUsedInSequence = s.used ? 1 : 0;
  SetSolutionText(r->suzLabel, s.label);
  return r;
}

// "rack/tube" of every solution of the list, in order.
inline std::vector<std::string> Places(const TvSolList& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.GetSolutionCount(); ++i) {
    out.push_back(std::to_string(list.Solution(i)->bRack) + "/" + std::to_string(list.Solution(i)->Tube));
  }
  return out;
}

}  // namespace ostrel64
