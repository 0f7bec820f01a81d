// Checked reading of the shared records from bytes (a file's content, a worksheet field):
// a record is taken only when the bytes are exactly one record and its counts fit its
// tables; otherwise the error says what was wrong and at which offset.
//
//   auto r = ostrel64::ReadRackRecord(bytes);
//   if (!r) report(r.error); else use(*r.value);
#pragma once

#include <cmath>
#include <cstddef>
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

}  // namespace records_detail

// A rack record: 5412 bytes, tube count 0..200, row and column counts not negative.
inline TRecordRead<TSamplerRackRec> ReadRackRecord(std::span<const std::byte> bytes) {
  auto r = records_detail::Take<TSamplerRackRec>(bytes, "rack record");
  if (!r) return r;
  const TSamplerRackRec& k = *r.value;
  const int tubes = k.NumberOfTubes;
  if (tubes < 0 || tubes > MAX_NUMBER_TUBES) {
    return records_detail::Fail<TSamplerRackRec>(
        "rack record: tube count " + std::to_string(tubes) + " at offset " +
        std::to_string(offsetof(TSamplerRackRec, NumberOfTubes)) + " is outside 0.." +
        std::to_string(MAX_NUMBER_TUBES));
  }
  if (k.NumberOfRows < 0 || k.NumberOfColumns < 0) {
    return records_detail::Fail<TSamplerRackRec>(
        "rack record: negative row or column count at offset " +
        std::to_string(offsetof(TSamplerRackRec, NumberOfRows)));
  }
  return r;
}

// A platen record: 353 bytes, width and length finite and above zero.
inline TRecordRead<TCustomPlatenRec> ReadPlatenRecord(std::span<const std::byte> bytes) {
  auto r = records_detail::Take<TCustomPlatenRec>(bytes, "platen record");
  if (!r) return r;
  const float width = r.value->mWidth;
  const float length = r.value->mLength;
  for (const auto& [what, value, offset] : {std::tuple{"width", width, offsetof(TCustomPlatenRec, mWidth)},
                                            std::tuple{"length", length, offsetof(TCustomPlatenRec, mLength)}}) {
    if (!std::isfinite(value) || value <= 0) {
      return records_detail::Fail<TCustomPlatenRec>("platen record: " + std::string(what) + " " +
                                                    std::to_string(value) + " m at offset " +
                                                    std::to_string(offset) + " is not a size");
    }
  }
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
