// Hand-made worksheet files for the tests and the fuzz seeds, written field by field from
// the file layout (no production code), with the offset of every named field recorded.
//
//   fixture::File f = fixture::Worksheet(6);
//   f.bytes[f.at.at("rack count")] = 100;   // a damaged copy
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace fixture {

struct File {
  std::string bytes;
  std::map<std::string, std::size_t> at;  // offset of each marked field

  void Mark(const std::string& field) { at[field] = bytes.size(); }
  void U8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  template <typename T>
  void Put(T v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes.append(b, sizeof v);
  }
  void U16(std::uint16_t v) { Put(v); }
  void I32(std::int32_t v) { Put(v); }
  void F32(float v) { Put(v); }
  void F64(double v) { Put(v); }
  // A stream string of Windows-1252 bytes.
  void Str(std::string_view s) {
    U16(static_cast<std::uint16_t>(s.size()));
    bytes.append(s);
  }
};

// A 5412-byte rack record: name (length byte + text) at 0, type id at 256, identifier at
// 258 (first byte given, rest 0), tubes (int16) at 278, tube volume (int32) at 284.
inline std::string RackRecord(std::string_view name, std::uint8_t id, std::uint8_t guid0, std::int16_t tubes,
                              std::int32_t volume) {
  std::string rec(5412, '\0');
  rec[0] = static_cast<char>(name.size());
  rec.replace(1, name.size(), name);
  rec[256] = static_cast<char>(id);
  rec[258] = static_cast<char>(guid0);
  std::memcpy(&rec[278], &tubes, 2);
  std::memcpy(&rec[284], &volume, 4);
  rec[5000] = '\x5A';  // a byte no reader looks at, to show the record is kept whole
  return rec;
}

// A 353-byte platen record: name at 0, id at 256, X of position p at 268 + 8p (-23 unused).
inline std::string PlatenRecord(std::int32_t id, int used, std::string_view name) {
  std::string rec(353, '\0');
  rec[0] = static_cast<char>(name.size());
  rec.replace(1, name.size(), name);
  std::memcpy(&rec[256], &id, 4);
  for (int p = 0; p < 10; ++p) {
    const std::int32_t x = p < used ? 100 * (p + 1) : -23;
    std::memcpy(&rec[268 + 8 * p], &x, 4);
  }
  return rec;
}

// The worksheet of every fixture: 2 rack types, 2 racks, 3 components (diluent, Cu in
// ppm, Zn by volume), 3 rows, notes with a byte Windows-1252 leaves unassigned, 3 tasks.
// `version` decides which fields are present.
inline File Worksheet(int version) {
  File f;
  f.Mark("identifier");
  f.bytes.append("Wex.Mixora2.Worksheet\x1A");
  f.Mark("version");
  f.I32(version);
  f.Str("Cu std");
  f.Str("Ann");
  f.Str("Caf\xE9");
  f.Str("Diluent,Cu,Zn");
  f.Mark("header solutions");
  f.I32(3);
  f.I32(3);
  f.I32(2);
  f.F64(45000.5);
  f.Mark("reserved");
  for (int i = 0; i < 32; ++i) f.U8(static_cast<std::uint8_t>(i + 1));
  f.Mark("rack type count");
  f.I32(2);
  f.bytes += RackRecord("Std 50", 90, 1, 50, 50);
  f.bytes += RackRecord("Tubes", 24, 2, 24, 15);
  f.Mark("rack count");
  f.I32(2);
  // rack 1: type 1, "Bulk", position 1, flag 7; rack 2: type 2, "Targets", Auto, flag 0
  f.bytes += std::string("\x01", 1) + std::string(15, '\0');
  f.Str("Bulk");
  f.Mark("rack 1 position");
  f.I32(1);
  f.U8(7);
  f.bytes += std::string("\x02", 1) + std::string(15, '\0');
  f.Str("Targets");
  f.I32(-1);
  f.U8(0);
  f.Mark("component count");
  f.I32(3);
  f.I32(1), f.Str("Diluent"), f.Str("(from Diluter diluent vessel)"), f.I32(0), f.I32(0), f.F32(0), f.Str(""), f.U16(1);
  f.I32(2), f.Str("Cu"), f.Str("Copper"), f.I32(1);
  f.Mark("component 2 tube");
  f.I32(1), f.F32(1000), f.Str("ppm"), f.U16(2);
  f.I32(3), f.Str("Zn"), f.Str("Zinc"), f.I32(1), f.I32(2), f.F32(100), f.Str(""), f.U16(0);
  f.Mark("row count");
  f.I32(3);
  // description, target rack, tube, volume, source rack, tube, volume, flags, cells
  f.Str("S1"), f.U16(2);
  f.Mark("row 1 target tube");
  f.U16(1), f.F32(50), f.U16(0), f.U16(0), f.F32(0), f.U16(2);
  f.Mark("row 1 cell count");
  f.I32(3);
  f.F32(0.99f), f.F32(49.5f), f.U16(0);
  f.F32(10), f.F32(0.5f), f.U16(0);
  f.F32(0), f.F32(0), f.U16(0);
  f.Str("S2"), f.U16(2), f.U16(2), f.F32(10), f.U16(2), f.U16(1), f.F32(2), f.U16(4 | 1), f.I32(3);
  f.F32(0.5f), f.F32(5), f.U16(0);
  f.F32(0), f.F32(0), f.U16(0);
  f.F32(30), f.F32(3), f.U16(1);
  f.Str(""), f.U16(0), f.U16(0), f.F32(0), f.U16(0), f.U16(0), f.F32(0), f.U16(0), f.I32(3);
  for (int c = 0; c < 3; ++c) f.F32(0), f.F32(0), f.U16(0);
  f.Mark("notes");
  f.Str("{\\rtf1 Notes \x81\x9D\\par}");
  f.I32(42);
  f.Mark("enabled");
  for (int p = 0; p < 10; ++p) f.U8(p < 4 ? 1 : 0);
  f.I32(15), f.I32(20);
  if (version >= 7) f.I32(9);
  f.I32(130), f.I32(10), f.I32(25), f.I32(120);
  f.U8(1);
  for (std::int32_t v : {3, 12, 30, 4, 8, 35}) f.I32(v);
  f.U8(1), f.I32(6), f.U8(0), f.I32(11);
  if (version >= 8) f.I32(180), f.I32(120), f.I32(190), f.I32(110);
  f.Mark("task count");
  f.U16(3);
  f.Mark("task 1 kind");
  f.I32(1), f.Str("2"), f.U8(0), f.Str("Check\r\nrack");
  f.I32(5), f.Str("2"), f.U8(1), f.I32(25);
  f.I32(6), f.Str(""), f.U8(2), f.Str("notepad.exe");
  if (version >= 4) f.Mark("settings text"), f.Str("S=1"), f.U8(1);
  if (version >= 5) f.Mark("platen"), f.I32(2000), f.Str("Bench"), f.I32(4);
  return f;
}

}  // namespace fixture
