/*
 * Keeps the in-memory tray, its zones and shared tubes, and converts them to and from the
 * fixed-size TvTRAYRECORD. Tubes are held through shared pointers and also carry a manual hold
 * count: the tray and each zone call AddRef when they take a tube and Release when they drop it.
 * GetRecord writes only the tubes reached through zones, and SetRecord rebuilds the tray's tube
 * list from the record and lets each zone share those same tubes. Assign copies a tray through
 * that record, so the copy gets new tube objects rather than the source's.
 */
#include "ostrel64/geometry/UTray.h"

#include <cstring>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/records/RecordReaders.h"
#include "platform/codepage/utf8.h"

namespace ostrel64 {

namespace {

std::u16string ToUtf16(const std::string& utf8) { return platform::codepage::utf8_to_utf16(utf8); }

// Text up to the terminator, or the whole array when it has none.
std::string FromUtf16(const char16_t* s, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && s[n] != 0) ++n;
  return platform::codepage::utf16_to_utf8(std::u16string_view(s, n));
}

// Copies the units with no terminator; callers rely on the destination having been zeroed first.
void StoreUtf16(char16_t* dst, const std::u16string& text) {
  std::memcpy(dst, text.data(), text.size() * sizeof(char16_t));
}

}  // namespace

TvTube::TvTube() {
  // Without a geometry model the colour stays at its default of -1.
  if (_AutosamplerMetrics != nullptr) Color = _AutosamplerMetrics->TubeColourFromSolType(0);
}

int TvTube::Release() {
  // Throws when the count is already zero or less, so an unmatched Release never drives the count
  // negative.
  if (mRefCount <= 0) throw ETrayError("TvTube.Release: Invalid Ref count");
  return --mRefCount;
}

TvZone::~TvZone() { RemoveAllTubes(); }

void TvZone::Assign(const TvZone& source) {
  // Without this check, RemoveAllTubes would empty the source's own list before the copy loop
  // reads it.
  if (&source == this) return;
  Name = source.Name;
  Use = source.Use;
  // Releases the old tubes before re-adding the source's, so each shared tube's count rises by one
  // for this zone. The tubes are renumbered 1..n in the source's order.
  RemoveAllTubes();
  for (const auto& t : source.mTubeList) AddTube(t);
}

TvTubePtr TvZone::GetTube(int i) const {
  if (i < 0 || i >= GetTubeCount()) return nullptr;
  return mTubeList[static_cast<std::size_t>(i)];
}

void TvZone::AddTube(const TvTubePtr& tube) {
  tube->AddRef();
  // Numbered before the push, so the first tube gets 1. A tube added to two zones keeps the number
  // from the later one.
  tube->Number = GetTubeCount() + 1;
  mTubeList.push_back(tube);
}

void TvZone::RemoveAllTubes() {
  for (const auto& t : mTubeList) t->Release();
  mTubeList.clear();
}

TvTray::TvTray() = default;
TvTray::~TvTray() { RemoveAll(); }

TvTubePtr TvTray::GetTube(int i) const {
  if (i < 0 || i >= GetTubeCount()) return nullptr;
  return mTubeList[static_cast<std::size_t>(i)];
}

// The pointer stays valid only until RemoveAll or SetRecord clears the zone list.
TvZone* TvTray::GetZone(int i) const {
  if (i < 0 || i >= GetZoneCount()) return nullptr;
  return mZoneList[static_cast<std::size_t>(i)].get();
}

void TvTray::AddTube(const TvTubePtr& tube) {
  tube->AddRef();
  mTubeList.push_back(tube);
}

void TvTray::AddZone(std::unique_ptr<TvZone> zone) { mZoneList.push_back(std::move(zone)); }

void TvTray::RemoveAll() {
  for (const auto& t : mTubeList) t->Release();
  mTubeList.clear();
  // Destroying the zones runs their destructors, which release the zones' holds on the tubes.
  mZoneList.clear();
}

int TvTray::GetRackPositionCount() const {
  int n = 0;
  for (const auto& p : customPlaten.positions)
    if (p.x != UNUSED_POSITION_X) ++n;
  return n;
}

void TvTray::GetRecord(TvTRAYRECORD& rec) const {
  // Zeroing first means every stored name ends in zero units, and a refused tray leaves the record
  // all zero.
  std::memset(&rec, 0, sizeof rec);
  const std::u16string file = ToUtf16(mFilename);
  // A length equal to the array size is refused, so at least one zero unit always stays as the
  // terminator.
  if (file.size() >= MAX_TRAY_FILENAME_LENGTH) {
    throw ETrayError("the tray's file name is longer than " + std::to_string(MAX_TRAY_FILENAME_LENGTH - 1) +
                     " characters");
  }
  if (GetZoneCount() > MAX_NUM_ZONES) {
    throw ETrayError("the tray has " + std::to_string(GetZoneCount()) + " zones; at most " +
                     std::to_string(MAX_NUM_ZONES) + " can be stored");
  }
  int total = 0;
  std::vector<std::u16string> names;
  // Every name is converted and every limit is checked before anything is stored, so a throw never
  // leaves a half-filled record.
  for (const auto& z : mZoneList) {
    names.push_back(ToUtf16(z->Name));
    if (names.back().size() >= MAX_ZONE_LABEL_LENGTH) {
      throw ETrayError("the zone name \"" + z->Name + "\" is longer than " +
                       std::to_string(MAX_ZONE_LABEL_LENGTH - 1) + " characters");
    }
    total += z->GetTubeCount();
  }
  if (total > MAX_NUM_ZONE_TUBES) {
    throw ETrayError("the tray's zones hold " + std::to_string(total) + " tubes; at most " +
                     std::to_string(MAX_NUM_ZONE_TUBES) + " can be stored");
  }
  StoreUtf16(rec.suzFilename, file);
  int running = 0;
  // Zones take consecutive slices of the tube array. For example, zones of 3 and 2 tubes get
  // StartTubeIndex 0 and 3, and NumberTubes ends at 5.
  for (std::size_t z = 0; z < mZoneList.size(); ++z) {
    TvZONERECORD& zr = rec.Zones[z];
    StoreUtf16(zr.suzName, names[z]);
    zr.StartTubeIndex = static_cast<std::uint16_t>(running);
    zr.NumberTubes = static_cast<std::uint16_t>(mZoneList[z]->GetTubeCount());
    for (int t = 0; t < mZoneList[z]->GetTubeCount(); ++t) {
      mZoneList[z]->GetTube(t)->GetRecord(rec.Tubes[running]);
      ++running;
    }
    ++rec.NumberZones;
  }
  rec.NumberTubes = static_cast<std::uint16_t>(running);
}

void TvTray::SetRecord(const TvTRAYRECORD& rec) {
  // Same checks as reading the record from bytes.
  auto checked = ReadTrayRecord(std::as_bytes(std::span(&rec, 1)));
  if (!checked) throw ETrayError(checked.error);
  // The record is validated before the old contents are dropped, so a refused record leaves the
  // tray unchanged.
  RemoveAll();
  mFilename = FromUtf16(rec.suzFilename, MAX_TRAY_FILENAME_LENGTH);
  for (int i = 0; i < rec.NumberTubes; ++i) {
    auto tube = std::make_shared<TvTube>();
    tube->SetRecord(rec.Tubes[i]);
    AddTube(tube);
  }
  for (int z = 0; z < rec.NumberZones; ++z) {
    const TvZONERECORD& zr = rec.Zones[z];
    auto zone = std::make_unique<TvZone>();
    zone->Name = FromUtf16(zr.suzName, MAX_ZONE_LABEL_LENGTH);
    // Each zone shares the tray's tubes by index, so every such tube ends up held by the tray and
    // by that zone.
    for (int i = zr.StartTubeIndex; i < zr.StartTubeIndex + zr.NumberTubes; ++i) zone->AddTube(GetTube(i));
    AddZone(std::move(zone));
  }
}

void TvTray::Assign(const TvTray& source) {
  if (&source == this) return;
  // The record has room for every zone and tube, so it is allocated on the heap rather than on the
  // stack. The platen and SelectedZone are not part of the record and are not copied.
  auto rec = std::make_unique<TvTRAYRECORD>();
  source.GetRecord(*rec);
  SetRecord(*rec);
}

}  // namespace ostrel64
