// Where the solutions of a type stand when laid one after another from a rack and tube:
// trays of n racks, each tray's first position the standards rack, racks filled to their
// tube count (or their tray zone's). Shared by the tube-clash check and the renumbering so
// that both see the same run.
//
//   auto run = LayOutRun(metrics, data, 2, 1, 30);  // (rack, tube) pairs, or nullopt
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"

namespace ostrel64 {

class TvSequenceData;

// The highest rack a solution can be given (255 means no tube).
inline constexpr int MAX_SOLUTION_RACK = 254;

// Racks per tray: the tray's zones less one when it has zones, else the platen's racks; at
// least 1.
int RacksPerTray(const TvAutosamplerMetrics& metrics);
// (r - 1) div n + 1, 0 for r < 1; and r mod n, n for 0.
int VirtualTray(int rack, int n);
int VirtualRack(int rack, int n);
// Tubes of a (1-based, any tray) rack: its zone's when the tray has zones, else its rack type's.
int RackCapacity(const TvAutosamplerMetrics& metrics, const TvSequenceData& data, int rack);

using TubeRun = std::vector<std::pair<int, int>>;  // (rack, tube)
// `count` places from (rack, tube) on; nullopt when they run past the last rack.
std::optional<TubeRun> LayOutRun(const TvAutosamplerMetrics& metrics, const TvSequenceData& data, int rack,
                                 int tube, int count);

}  // namespace ostrel64
