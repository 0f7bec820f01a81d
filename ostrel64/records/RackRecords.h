// The fixed-size records of racks, tubes and platens as they lie in ".crk" and ".cbp" files,
// in worksheets and in the custom rack index: packed, little-endian, byte for byte.
//
//   ostrel64::TSamplerRackRec rack{};  rack.RackTypeID = 150;
//   ostrel64::SetShortString(rack.Name, "My rack");  // Windows-1252 inside, UTF-8 outside
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace ostrel64 {

static_assert(std::endian::native == std::endian::little, "the records are stored little-endian");

inline constexpr int MAX_NUMBER_TUBES = 200;
inline constexpr int NUM_PLATEN_POSITIONS = 10;
inline constexpr std::int32_t UNUSED_POSITION_X = -23;  // x of a tube or rack position that does not exist

inline constexpr std::uint8_t GRID_STYLE_NATIVE = 0;
inline constexpr std::uint8_t GRID_STYLE_REGULAR = 1;
inline constexpr std::uint8_t GRID_STYLE_CUSTOM = 2;

inline constexpr std::uint8_t TUBE_INCREMENT_X = 1;  // tube numbers run along X (rows first)
inline constexpr std::uint8_t TUBE_INCREMENT_Y = 2;  // tube numbers run along Y (columns first)

inline constexpr std::int32_t STAGGERED_NONE = 0;
inline constexpr std::int32_t STAGGERED_FIRST_ROW_X = 1;
inline constexpr std::int32_t STAGGERED_SECOND_ROW_X = 2;
inline constexpr std::int32_t STAGGERED_FIRST_COL_Y = 3;
inline constexpr std::int32_t STAGGERED_SECOND_COL_Y = 4;
inline constexpr std::int32_t STAGGERED_OFFSET_X = 5;
inline constexpr std::int32_t STAGGERED_OFFSET_Y = 6;
inline constexpr std::int32_t STAGGERED_SECOND_ROW_X_MINUS_4 = 7;
inline constexpr std::int32_t STAGGERED_SECOND_COL_Y_MINUS_4 = 8;

inline constexpr std::int32_t BASE_PLATE_SMALL = 0;
inline constexpr std::int32_t BASE_PLATE_LARGE = 1;

inline constexpr int _CUSTOM_RACK_BASE_ID = 150;
inline constexpr int _CUSTOM_RACK_MAX_ID = 255;  // RackTypeID is one byte
inline constexpr std::int32_t _PLATEN_DEFAULT_ID_LIMIT = 999;
inline constexpr std::int32_t _CUSTOM_PLATEN_BASE_ID = 1000;

inline constexpr std::size_t kRackRecordSize = 5412;
inline constexpr std::size_t kPlatenRecordSize = 353;
inline constexpr std::size_t kTubeRecordSize = 24;
inline constexpr std::size_t kCustomRackIDGUIDSize = 276;

#pragma pack(push, 1)

// A length byte followed by up to 255 Windows-1252 characters.
using TShortString = std::uint8_t[256];

struct TGUID {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];
  friend bool operator==(const TGUID& a, const TGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

struct TvTUBERECORD {
  std::int32_t fltXPos;   // tube centre in 0.1 mm (an integer despite the name)
  std::int32_t fltYPos;
  float fltXDiameter;     // 0.1 mm
  float fltBottom;
  float fltTop;
  float fltVolume;
};

struct TSamplerRackRec {
  TShortString Name;
  std::uint8_t RackTypeID;
  std::uint8_t spareByte;
  TGUID aGUID;
  std::int16_t NumberOfRows;
  std::int16_t NumberOfColumns;
  std::int16_t NumberOfTubes;
  std::int32_t TubeDiameter;  // 0.1 mm
  std::int32_t TubeVolume;    // ml
  std::int16_t probeHeight;
  std::uint8_t gridStyle;
  std::uint8_t tubeIncrement;
  std::int32_t width;   // 0.1 mm along X
  std::int32_t length;  // 0.1 mm along Y
  std::int32_t staggeredTubes;
  std::int8_t basePlateStyle;
  TShortString description;
  TvTUBERECORD firstTube;
  TvTUBERECORD lastTube;
  TvTUBERECORD tubes[MAX_NUMBER_TUBES];  // tube k at tubes[k - 1]
  std::uint8_t dirty;
  std::uint8_t inverted;
  std::uint8_t padding;
};

struct TPlatenPosition {
  std::int32_t x;  // 0.1 mm; UNUSED_POSITION_X marks an unused position
  std::int32_t y;
};

struct TCustomPlatenRec {
  TShortString Name;
  std::int32_t Number;
  float mWidth;   // metres along X
  float mLength;  // metres along Y
  TPlatenPosition positions[NUM_PLATEN_POSITIONS];  // position p at positions[p - 1]
  std::int32_t baseType;
  std::uint8_t dirty;
};

// One entry of the custom rack index "Custom Rack.bin".
struct TCustomRackIDGUID {
  std::int32_t ID;
  TGUID GUID;
  TShortString name;
};

#pragma pack(pop)

static_assert(sizeof(TGUID) == 16);
static_assert(sizeof(TvTUBERECORD) == kTubeRecordSize);
static_assert(sizeof(TSamplerRackRec) == kRackRecordSize);
static_assert(offsetof(TSamplerRackRec, RackTypeID) == 256);
static_assert(offsetof(TSamplerRackRec, aGUID) == 258);
static_assert(offsetof(TSamplerRackRec, NumberOfRows) == 274);
static_assert(offsetof(TSamplerRackRec, NumberOfTubes) == 278);
static_assert(offsetof(TSamplerRackRec, TubeDiameter) == 280);
static_assert(offsetof(TSamplerRackRec, probeHeight) == 288);
static_assert(offsetof(TSamplerRackRec, gridStyle) == 290);
static_assert(offsetof(TSamplerRackRec, width) == 292);
static_assert(offsetof(TSamplerRackRec, staggeredTubes) == 300);
static_assert(offsetof(TSamplerRackRec, basePlateStyle) == 304);
static_assert(offsetof(TSamplerRackRec, description) == 305);
static_assert(offsetof(TSamplerRackRec, firstTube) == 561);
static_assert(offsetof(TSamplerRackRec, lastTube) == 585);
static_assert(offsetof(TSamplerRackRec, tubes) == 609);
static_assert(offsetof(TSamplerRackRec, dirty) == 5409);
static_assert(offsetof(TSamplerRackRec, inverted) == 5410);
static_assert(sizeof(TCustomPlatenRec) == kPlatenRecordSize);
static_assert(offsetof(TCustomPlatenRec, Number) == 256);
static_assert(offsetof(TCustomPlatenRec, mWidth) == 260);
static_assert(offsetof(TCustomPlatenRec, positions) == 268);
static_assert(offsetof(TCustomPlatenRec, baseType) == 348);
static_assert(offsetof(TCustomPlatenRec, dirty) == 352);
static_assert(sizeof(TCustomRackIDGUID) == kCustomRackIDGUIDSize);
static_assert(offsetof(TCustomRackIDGUID, name) == 20);

// The text of a short string as UTF-8.
inline std::string ShortStringText(const TShortString& s) {
  return platform::codepage::cp1252_to_utf8(
      std::string_view(reinterpret_cast<const char*>(s + 1), s[0]));
}

// Stores 8-bit text as a short string, cut to 255 bytes; the unused bytes become zero.
inline void SetShortStringBytes(TShortString& s, std::string_view cp1252) {
  const std::size_t n = cp1252.size() < 255 ? cp1252.size() : 255;
  std::memset(s, 0, sizeof(TShortString));
  s[0] = static_cast<std::uint8_t>(n);
  std::memcpy(s + 1, cp1252.data(), n);
}

// Stores UTF-8 text as a short string. False (and `s` unchanged) when the text has a
// character Windows-1252 cannot hold.
inline bool SetShortString(TShortString& s, std::string_view utf8) {
  const auto bytes = platform::codepage::utf8_to_cp1252(utf8);
  if (!bytes.ok()) return false;
  SetShortStringBytes(s, bytes.text);
  return true;
}

// As SetShortString, with '?' for what Windows-1252 cannot hold.
inline void SetShortStringLossy(TShortString& s, std::string_view utf8) {
  SetShortStringBytes(s, platform::codepage::utf8_to_cp1252_lossy(utf8));
}

// The template of a new custom platen: "Default", number 1000, 0.5 m square, no positions.
inline TCustomPlatenRec DefaultPlaten() {
  TCustomPlatenRec p{};
  SetShortString(p.Name, "Default");
  p.Number = _CUSTOM_PLATEN_BASE_ID;
  p.mWidth = 0.5f;
  p.mLength = 0.5f;
  for (auto& pos : p.positions) pos = {UNUSED_POSITION_X, 0};
  p.baseType = BASE_PLATE_SMALL;
  p.dirty = 0;
  return p;
}

}  // namespace ostrel64
