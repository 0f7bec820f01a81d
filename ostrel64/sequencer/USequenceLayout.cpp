/*
 * Splits 1-based rack numbers into trays of RacksPerTray racks and lays a run of tubes over them.
 * RackCapacity finds the tube count of a rack's place on its tray, from the zone or from the rack
 * type set for that place, and LayOutRun fills each rack to that count before moving on.
 */
#include "ostrel64/sequencer/USequenceLayout.h"

#include <algorithm>

#include "ostrel64/sequencer/USequenceProperties.h"

namespace ostrel64 {

int RacksPerTray(const TvAutosamplerMetrics& metrics) {
  const TvTray& tray = metrics.Tray();
  const int n = tray.GotZones() ? tray.GetZoneCount() - 1 : metrics.NumberOfRacks(metrics.HasCapabilityToExtendRack());
  return std::max(1, n);
}

// With n = 4, rack 5 is tray 2, rack 1, and rack 8 is tray 2, rack 4; an n below 1 leaves the rack
// number as given.
int VirtualTray(int rack, int n) { return rack < 1 || n < 1 ? 0 : (rack - 1) / n + 1; }

int VirtualRack(int rack, int n) {
  if (n < 1) return rack;
  const int r = rack % n;
  return r == 0 ? n : r;
}

int RackCapacity(const TvAutosamplerMetrics& metrics, const TvSequenceData& data, int rack) {
  const int n = RacksPerTray(metrics);
  const int onTray = VirtualRack(rack, n);
  if (metrics.Tray().GotZones()) {
    const TvZone* zone = metrics.Tray().GetZone(metrics.ConvertOneBasedRackToSamplerRack(onTray));
    return zone == nullptr ? 0 : zone->GetTubeCount();
  }
  const TvAutoSamplerRack* r = data.GetPelkRack(onTray);
  return r == nullptr ? 0 : std::max(0, metrics.NumberOfTubes(r->RackType()));
}

std::optional<TubeRun> LayOutRun(const TvAutosamplerMetrics& metrics, const TvSequenceData& data, int rack,
                                 int tube, int count) {
  if (rack < 1 || rack > MAX_SOLUTION_RACK || tube < 1 || count < 0) return std::nullopt;
  const bool zones = metrics.Tray().GotZones();
  const int n = RacksPerTray(metrics);
  TubeRun run;
  run.reserve(static_cast<std::size_t>(count));
  int c = rack;
  int k = tube;
  while (static_cast<int>(run.size()) < count) {
    // On to the next rack with room: with zones the same zone of the next tray, else the
    // next rack, past the standards position that starts each tray.
    while (k > RackCapacity(metrics, data, c)) {
      if (zones) {
        c += n;
      } else {
        ++c;
        // With n = 4, a step from rack 4 lands on 5, which starts the next tray, so it goes on to
        // 6; racks of capacity 0 are passed over the same way until 254 is exceeded.
        if (n > 1 && c % n == 1) ++c;
      }
      k = 1;
      if (c > MAX_SOLUTION_RACK) return std::nullopt;
    }
    run.emplace_back(c, k);
    ++k;
  }
  return run;
}

}  // namespace ostrel64
