// The tray record that sequences store: up to 100 named zones over up to 1500 tubes, and a
// file name, packed and little-endian. Names are UTF-16, zero-terminated.
//
//   auto rec = std::make_unique<ostrel64::TvTRAYRECORD>();  // 58452 bytes: keep it off the stack
//   tray.GetRecord(*rec);
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

inline constexpr int MAX_NUM_ZONES = 100;
inline constexpr int MAX_NUM_ZONE_TUBES = 1500;
inline constexpr int MAX_ZONE_LABEL_LENGTH = 100;  // UTF-16 units, terminator included
inline constexpr int MAX_TRAY_FILENAME_LENGTH = 1024;
inline constexpr std::size_t kZoneRecordSize = 204;
inline constexpr std::size_t kTrayRecordSize = 58452;

#pragma pack(push, 1)

struct TvZONERECORD {
  char16_t suzName[MAX_ZONE_LABEL_LENGTH];
  std::uint16_t NumberTubes;
  std::uint16_t StartTubeIndex;  // 0-based index in the tray's Tubes of the zone's first tube
};

struct TvTRAYRECORD {
  std::uint16_t NumberZones;
  std::uint16_t NumberTubes;
  TvZONERECORD Zones[MAX_NUM_ZONES];
  TvTUBERECORD Tubes[MAX_NUM_ZONE_TUBES];
  char16_t suzFilename[MAX_TRAY_FILENAME_LENGTH];
};

#pragma pack(pop)

static_assert(sizeof(TvZONERECORD) == kZoneRecordSize);
static_assert(offsetof(TvZONERECORD, NumberTubes) == 200);
static_assert(sizeof(TvTRAYRECORD) == kTrayRecordSize);
static_assert(offsetof(TvTRAYRECORD, Zones) == 4);
static_assert(offsetof(TvTRAYRECORD, Tubes) == 20404);
static_assert(offsetof(TvTRAYRECORD, suzFilename) == 56404);

}  // namespace ostrel64
