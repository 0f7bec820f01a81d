// Hand-made record bytes for tests, written field by field at the offsets of the file
// layouts. Deliberately independent of the production record headers, so that a wrong
// offset or size there shows as a difference here.
//
//   RackFields f;  f.name = "Rack A";  f.rows = 2;
//   std::vector<std::uint8_t> bytes = RackBytes(f);  // 5412 bytes
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// b.at() throws std::out_of_range for an offset past the buffer instead of writing beyond it.
inline void Put8(Bytes& b, std::size_t off, std::uint8_t v) { b.at(off) = v; }
// Low byte first (little-endian); a negative value keeps its two's-complement low 16 bits, so -1
// becomes FF FF.
inline void Put16(Bytes& b, std::size_t off, std::int32_t v) {
  b.at(off) = static_cast<std::uint8_t>(v & 0xFF);
  b.at(off + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
// The cast to 32 bits keeps negative values as two's complement: -23 becomes 0xFFFFFFE9, written
// E9 FF FF FF.
inline void Put32(Bytes& b, std::size_t off, std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.at(off + i) = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}
// The float's bit pattern is stored as a little-endian 32-bit word.
inline void PutFloat(Bytes& b, std::size_t off, float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  Put32(b, off, u);
}
// Length byte, then the 8-bit characters.
inline void PutShortString(Bytes& b, std::size_t off, const std::string& s) {
  // The length byte goes at off and the characters follow at off + 1, with no conversion of the
  // text.
  Put8(b, off, static_cast<std::uint8_t>(s.size()));
  for (std::size_t i = 0; i < s.size(); ++i) b.at(off + 1 + i) = static_cast<std::uint8_t>(s[i]);
}

// Field order matches the 24-byte tube layout: x at 0, y at 4, then diameter, bottom, top and
// volume as floats at 8, 12, 16 and 20.
struct Tube {
  std::int32_t x = 0, y = 0;
  float diameter = 0, bottom = 0, top = 0, volume = 0;
};

inline void PutTube(Bytes& b, std::size_t off, const Tube& t) {
  Put32(b, off + 0, t.x);
  Put32(b, off + 4, t.y);
  PutFloat(b, off + 8, t.diameter);
  PutFloat(b, off + 12, t.bottom);
  PutFloat(b, off + 16, t.top);
  PutFloat(b, off + 20, t.volume);
}

// The tube list is empty by default, so the 200-entry tube table stays all zero unless a test
// fills it.
struct RackFields {
  std::string name = "Fixture rack";  // 8-bit text
  std::uint8_t id = 150;
  std::uint8_t guid[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 1, 2, 3, 4, 5, 6, 7, 8};
  std::int32_t rows = 2, columns = 3, tubeCount = 6;
  std::int32_t diameter = 120, volume = 15, probeHeight = 5;
  std::uint8_t gridStyle = 1, tubeIncrement = 1;
  std::int32_t width = 900, length = 600, stagger = 0;
  std::int8_t basePlate = 1;
  std::string description = "Fixture rack, 6 tubes";
  Tube first{100, 200, 120, 1.5f, 2.5f, 3.5f};
  Tube last{500, 400, 120, 0, 0, 0};
  std::vector<Tube> tubes;  // tube 1, 2, ...
  std::uint8_t dirty = 1, inverted = 0;
};

// 5412 bytes.
inline Bytes RackBytes(const RackFields& f) {
  // The buffer starts zeroed, so every byte not written here, including spareByte and the trailing
  // padding byte, reads as zero.
  Bytes b(5412, 0);
  PutShortString(b, 0, f.name);
  Put8(b, 256, f.id);
  // The GUID is written as 16 raw bytes in array order rather than field by field.
  for (int i = 0; i < 16; ++i) Put8(b, 258 + i, f.guid[i]);
  Put16(b, 274, f.rows);
  Put16(b, 276, f.columns);
  Put16(b, 278, f.tubeCount);
  Put32(b, 280, f.diameter);
  Put32(b, 284, f.volume);
  Put16(b, 288, f.probeHeight);
  Put8(b, 290, f.gridStyle);
  Put8(b, 291, f.tubeIncrement);
  Put32(b, 292, f.width);
  Put32(b, 296, f.length);
  Put32(b, 300, f.stagger);
  Put8(b, 304, static_cast<std::uint8_t>(f.basePlate));
  PutShortString(b, 305, f.description);
  PutTube(b, 561, f.first);
  PutTube(b, 585, f.last);
  // Tube k + 1 lies at 609 + 24 * k; for example, the third tube starts at 657.
  for (std::size_t k = 0; k < f.tubes.size(); ++k) PutTube(b, 609 + 24 * k, f.tubes[k]);
  Put8(b, 5409, f.dirty);
  Put8(b, 5410, f.inverted);
  return b;
}

struct PlatenFields {
  std::string name = "Fixture platen";
  std::int32_t number = 1001;
  float width = 0.4f, length = 0.3f;
  // An x of -23 marks an unused position, so only the first two positions are used.
  std::int32_t positions[10][2] = {{10, 20}, {30, 40}, {-23, 0}, {-23, 0}, {-23, 0},
                                   {-23, 0}, {-23, 0}, {-23, 0}, {-23, 0}, {-23, 0}};
  std::int32_t baseType = 0;
  std::uint8_t dirty = 0;
};

// 353 bytes.
inline Bytes PlatenBytes(const PlatenFields& f) {
  Bytes b(353, 0);
  PutShortString(b, 0, f.name);
  Put32(b, 256, f.number);
  PutFloat(b, 260, f.width);
  PutFloat(b, 264, f.length);
  for (int p = 0; p < 10; ++p) {
    // Position p + 1 lies at 268 + 8 * p, with x first and y 4 bytes later.
    Put32(b, 268 + 8 * p, f.positions[p][0]);
    Put32(b, 268 + 8 * p + 4, f.positions[p][1]);
  }
  Put32(b, 348, f.baseType);
  Put8(b, 352, f.dirty);
  return b;
}

// One 276-byte entry of the custom rack index.
inline Bytes IndexEntryBytes(std::int32_t id, const std::uint8_t (&guid)[16], const std::string& name) {
  // The ID is at 0, the GUID at 4 and the short-string name at 20.
  Bytes b(276, 0);
  Put32(b, 0, id);
  for (int i = 0; i < 16; ++i) Put8(b, 4 + i, guid[i]);
  PutShortString(b, 20, name);
  return b;
}

struct ZoneFields {
  std::u16string name;
  std::uint16_t start = 0, count = 0;
};

// 58452 bytes: zones at 4 (204 bytes each), tubes at 20404 (24 bytes each), file name at 56404.
inline Bytes TrayBytes(const std::vector<ZoneFields>& zones, const std::vector<Tube>& tubes,
                       const std::u16string& fileName) {
  Bytes b(58452, 0);
  // Both counts are 16-bit, at offsets 0 and 2, taken from the vector sizes.
  Put16(b, 0, static_cast<std::int32_t>(zones.size()));
  Put16(b, 2, static_cast<std::int32_t>(tubes.size()));
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const std::size_t off = 4 + 204 * z;
    // Names are written as UTF-16 units with no explicit terminator; a name shorter than 100 units
    // is ended by the zeroed bytes after it.
    for (std::size_t i = 0; i < zones[z].name.size(); ++i) Put16(b, off + 2 * i, zones[z].name[i]);
    // The count comes before the start index, at 200 and 202, matching the zone record rather than
    // the order of ZoneFields.
    Put16(b, off + 200, zones[z].count);
    Put16(b, off + 202, zones[z].start);
  }
  // Tube t + 1 lies at 20404 + 24 * t.
  for (std::size_t t = 0; t < tubes.size(); ++t) PutTube(b, 20404 + 24 * t, tubes[t]);
  // The file name starts at 56404 and is ended by the zeroed bytes after it.
  for (std::size_t i = 0; i < fileName.size(); ++i) Put16(b, 56404 + 2 * i, fileName[i]);
  return b;
}

}  // namespace fixtures
