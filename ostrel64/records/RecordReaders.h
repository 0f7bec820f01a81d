// Checked reading of the shared records from bytes (a rack or platen file, a worksheet's
// rack types): a record is taken only when the bytes are exactly one record and every field
// that is read lies in the range the instrument allows; otherwise the error names the field
// and its offset. The rack files and the worksheets share these checks.
//
//   auto r = ostrel64::ReadRackRecord(bytes);
//   if (!r) report(r.error); else use(*r.value);
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <tuple>

#include "ostrel64/records/RackRecords.h"
#include "ostrel64/records/TrayRecord.h"

namespace ostrel64 {

template <class T>
struct TRecordRead {
  std::unique_ptr<T> value;  // set on success
  std::string error;         // set on failure
  explicit operator bool() const { return value != nullptr; }
};

namespace records_detail {

template <class T>
TRecordRead<T> Take(std::span<const std::byte> bytes, const char* what) {
  TRecordRead<T> r;
  if (bytes.size() != sizeof(T)) {
    r.error = std::string(bytes.size() < sizeof(T) ? "truncated " : "oversized ") + what + ": " +
              std::to_string(bytes.size()) + " bytes where the record has " + std::to_string(sizeof(T));
    return r;
  }
  r.value = std::make_unique<T>();
  std::memcpy(r.value.get(), bytes.data(), sizeof(T));
  return r;
}

template <class T>
TRecordRead<T> Fail(const std::string& message) {
  TRecordRead<T> r;
  r.error = message;
  return r;
}

// Checks fields one after the other and keeps the first refusal: "<record>: <field>
// <value> at offset <n> is outside <lo>..<hi>", the offset counted from `base`, where the
// record lies in its file.
class TFieldCheck {
 public:
  TFieldCheck(const char* record, std::size_t base) : record_(record), base_(base) {}

  void Range(const std::string& field, long long value, std::size_t offset, long long lo, long long hi) {
    if (!error.empty() || (value >= lo && value <= hi)) return;
    Refuse(field + " " + std::to_string(value), offset,
           "is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  // A length in metres or 0.1 mm: finite, above `lo` (or equal when `zeroIsSize`), at most `hi`.
  void Size(const std::string& field, float value, const char* unit, std::size_t offset, float hi, bool zeroIsSize) {
    if (!error.empty()) return;
    if (std::isfinite(value) && (value > 0 || (zeroIsSize && value == 0)) && value <= hi) return;
    Refuse(field + " " + std::to_string(value) + unit, offset,
           "is not a size (" + std::string(zeroIsSize ? "0" : "above 0") + " to " + Number(hi) + unit + ")");
  }
  // A position: x of `unusedX` marks one that does not exist; else both within -limit..limit.
  void Position(const std::string& field, std::int32_t x, std::int32_t y, std::size_t offset, std::int32_t limit) {
    if (x == unusedX) return;
    Range(field + " X", x, offset, -limit, limit);
    Range(field + " Y", y, offset + 4, -limit, limit);
  }

  std::int32_t unusedX = UNUSED_POSITION_X;
  std::string error;

 private:
  static std::string Number(float v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
  }
  void Refuse(const std::string& what, std::size_t offset, const std::string& why) {
    error = std::string(record_) + ": " + what + " at offset " + std::to_string(base_ + offset) + " " + why;
  }

  const char* record_;
  std::size_t base_;
};

}  // namespace records_detail

// What the instrument and the rack editor allow in a rack or platen record. Lengths are in
// 0.1 mm; no rack, tube or platen position reaches a metre (the instrument's platen is
// 405 x 265 mm).
inline constexpr std::int32_t kMaxRecordLength = 10000;        // 0.1 mm
inline constexpr float kMaxPlatenSize = 1.0f;                  // metres
inline constexpr int kMaxRackLines = MAX_NUMBER_TUBES;         // rows or columns: each line holds a tube
inline constexpr std::int32_t kMaxTubeVolume = 1000;           // mL, the rack editor's limit
inline constexpr std::int16_t kMaxRackProbeHeight = 150;       // mm, the deepest the probe goes

// A rack record: 5412 bytes, every field the instrument or the tube layout reads within its
// range: counts (tubes 0..200), sizes, probe height, grid, numbering and stagger styles, base
// plate, the first, last and every counted tube. `base` is the record's offset in its file,
// for the messages.
inline TRecordRead<TSamplerRackRec> ReadRackRecord(std::span<const std::byte> bytes, std::size_t base = 0) {
  auto r = records_detail::Take<TSamplerRackRec>(bytes, "rack record");
  if (!r) return r;
  const TSamplerRackRec& k = *r.value;
  records_detail::TFieldCheck c("rack record", base);
  c.Range("row count", k.NumberOfRows, offsetof(TSamplerRackRec, NumberOfRows), 0, kMaxRackLines);
  c.Range("column count", k.NumberOfColumns, offsetof(TSamplerRackRec, NumberOfColumns), 0, kMaxRackLines);
  c.Range("tube count", k.NumberOfTubes, offsetof(TSamplerRackRec, NumberOfTubes), 0, MAX_NUMBER_TUBES);
  c.Range("tube diameter", k.TubeDiameter, offsetof(TSamplerRackRec, TubeDiameter), 0, kMaxRecordLength);
  c.Range("tube volume", k.TubeVolume, offsetof(TSamplerRackRec, TubeVolume), 0, kMaxTubeVolume);
  c.Range("probe height", k.probeHeight, offsetof(TSamplerRackRec, probeHeight), 0, kMaxRackProbeHeight);
  c.Range("grid style", k.gridStyle, offsetof(TSamplerRackRec, gridStyle), GRID_STYLE_NATIVE, GRID_STYLE_CUSTOM);
  // 0 is the empty record's: numbered like 2, along Y.
  c.Range("tube numbering", k.tubeIncrement, offsetof(TSamplerRackRec, tubeIncrement), 0, TUBE_INCREMENT_Y);
  c.Range("width", k.width, offsetof(TSamplerRackRec, width), 0, kMaxRecordLength);
  c.Range("length", k.length, offsetof(TSamplerRackRec, length), 0, kMaxRecordLength);
  c.Range("stagger style", k.staggeredTubes, offsetof(TSamplerRackRec, staggeredTubes), STAGGERED_NONE,
          STAGGERED_SECOND_COL_Y_MINUS_4);
  c.Range("base plate style", k.basePlateStyle, offsetof(TSamplerRackRec, basePlateStyle), BASE_PLATE_SMALL,
          BASE_PLATE_LARGE);
  c.Range("inverted flag", k.inverted, offsetof(TSamplerRackRec, inverted), 0, 1);
  const auto tube = [&](const std::string& name, const TvTUBERECORD& t, std::size_t at) {
    c.Position(name, t.fltXPos, t.fltYPos, at, kMaxRecordLength);
    c.Size(name + " diameter", t.fltXDiameter, "", at + offsetof(TvTUBERECORD, fltXDiameter),
           static_cast<float>(kMaxRecordLength), true);
  };
  tube("first tube", k.firstTube, offsetof(TSamplerRackRec, firstTube));
  tube("last tube", k.lastTube, offsetof(TSamplerRackRec, lastTube));
  const int counted = c.error.empty() ? k.NumberOfTubes : 0;
  for (int t = 0; t < counted; ++t) {
    tube("tube " + std::to_string(t + 1), k.tubes[t], offsetof(TSamplerRackRec, tubes) + sizeof(TvTUBERECORD) * t);
  }
  if (!c.error.empty()) return records_detail::Fail<TSamplerRackRec>(c.error);
  return r;
}

// A platen record: 353 bytes, number not negative, width and length finite, above zero and
// at most a metre, every used position within a metre, base type small or large.
inline TRecordRead<TCustomPlatenRec> ReadPlatenRecord(std::span<const std::byte> bytes, std::size_t base = 0) {
  auto r = records_detail::Take<TCustomPlatenRec>(bytes, "platen record");
  if (!r) return r;
  const TCustomPlatenRec& p = *r.value;
  records_detail::TFieldCheck c("platen record", base);
  c.Range("number", p.Number, offsetof(TCustomPlatenRec, Number), 0, INT32_MAX);
  c.Size("width", p.mWidth, " m", offsetof(TCustomPlatenRec, mWidth), kMaxPlatenSize, false);
  c.Size("length", p.mLength, " m", offsetof(TCustomPlatenRec, mLength), kMaxPlatenSize, false);
  for (int i = 0; i < NUM_PLATEN_POSITIONS; ++i) {
    c.Position("position " + std::to_string(i + 1), p.positions[i].x, p.positions[i].y,
               offsetof(TCustomPlatenRec, positions) + sizeof(TPlatenPosition) * i, kMaxRecordLength);
  }
  c.Range("base type", p.baseType, offsetof(TCustomPlatenRec, baseType), BASE_PLATE_SMALL, BASE_PLATE_LARGE);
  if (!c.error.empty()) return records_detail::Fail<TCustomPlatenRec>(c.error);
  return r;
}

// A tray record: 58452 bytes, at most 100 zones and 1500 tubes, every zone inside the tubes.
inline TRecordRead<TvTRAYRECORD> ReadTrayRecord(std::span<const std::byte> bytes) {
  auto r = records_detail::Take<TvTRAYRECORD>(bytes, "tray record");
  if (!r) return r;
  const TvTRAYRECORD& t = *r.value;
  if (t.NumberZones > MAX_NUM_ZONES) {
    return records_detail::Fail<TvTRAYRECORD>("tray record: zone count " + std::to_string(t.NumberZones) +
                                              " at offset 0 is above " + std::to_string(MAX_NUM_ZONES));
  }
  if (t.NumberTubes > MAX_NUM_ZONE_TUBES) {
    return records_detail::Fail<TvTRAYRECORD>("tray record: tube count " + std::to_string(t.NumberTubes) +
                                              " at offset 2 is above " + std::to_string(MAX_NUM_ZONE_TUBES));
  }
  for (int z = 0; z < t.NumberZones; ++z) {
    const TvZONERECORD& zone = t.Zones[z];
    if (zone.StartTubeIndex + zone.NumberTubes > t.NumberTubes) {
      return records_detail::Fail<TvTRAYRECORD>(
          "tray record: zone " + std::to_string(z + 1) + " at offset " +
          std::to_string(offsetof(TvTRAYRECORD, Zones) + z * sizeof(TvZONERECORD)) + " spans tubes " +
          std::to_string(zone.StartTubeIndex) + ".." + std::to_string(zone.StartTubeIndex + zone.NumberTubes - 1) +
          " of " + std::to_string(t.NumberTubes));
    }
  }
  return r;
}

}  // namespace ostrel64
