// A tray: tubes grouped into named zones, plus the platen now current for the instrument.
// Tubes are shared by the tray and its zones and counted; the tray record that sequences
// store (TvTRAYRECORD) is its on-disk form.
//
//   auto tube = std::make_shared<TvTube>();  tray.AddTube(tube);  zone->AddTube(tube);
//   tray.AddZone(std::move(zone));  auto rec = std::make_unique<TvTRAYRECORD>();  tray.GetRecord(*rec);
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel64/geometry/USolutionRecList.h"
#include "ostrel64/records/RackRecords.h"
#include "ostrel64/records/TrayRecord.h"

namespace ostrel64 {

// A tray that does not fit its record, or a tube released more often than it was taken.
class ETrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One tube. Each holder (tray or zone) takes it with AddRef and drops it with Release; the
// count says how many hold it. Memory is owned by the shared pointers of the holders.
class TvTube {
 public:
  TvTube();  // zeroed record, colour of solution type 0 of the geometry model

  void Assign(const TvTube& source) { mTubeRec = source.mTubeRec; }
  void GetRecord(TvTUBERECORD& rec) const { rec = mTubeRec; }
  void SetRecord(const TvTUBERECORD& rec) { mTubeRec = rec; }

  int AddRef() { return ++mRefCount; }
  // Raises ETrayError "TvTube.Release: Invalid Ref count" below zero.
  int Release();
  int RefCount() const { return mRefCount; }

  std::int32_t XPos() const { return mTubeRec.fltXPos; }
  std::int32_t YPos() const { return mTubeRec.fltYPos; }
  float Diameter() const { return mTubeRec.fltXDiameter; }
  float Bottom() const { return mTubeRec.fltBottom; }
  float Top() const { return mTubeRec.fltTop; }
  float Volume() const { return mTubeRec.fltVolume; }

  TColor Color = -1;
  int Number = 0;  // 1-based place in the zone it was last added to
  bool Selected = false;

 private:
  TvTUBERECORD mTubeRec{};
  int mRefCount = 0;
};

using TvTubePtr = std::shared_ptr<TvTube>;

class TvZone {
 public:
  TvZone() = default;
  ~TvZone();
  TvZone(const TvZone&) = delete;
  TvZone& operator=(const TvZone&) = delete;

  // Name and use copied; the source's tubes shared.
  void Assign(const TvZone& source);

  TvTubePtr GetTube(int i) const;  // nullptr outside the range
  int GetTubeCount() const { return static_cast<int>(mTubeList.size()); }
  void AddTube(const TvTubePtr& tube);  // numbers it count + 1
  void RemoveAllTubes();

  std::string Name;  // UTF-8
  std::uint32_t Use = 0;
  bool Selected = false;

 private:
  std::vector<TvTubePtr> mTubeList;
};

class TvTray {
 public:
  TvTray();
  ~TvTray();
  TvTray(const TvTray&) = delete;
  TvTray& operator=(const TvTray&) = delete;

  TvTubePtr GetTube(int i) const;
  TvZone* GetZone(int i) const;  // owned by the tray; nullptr outside the range
  int GetTubeCount() const { return static_cast<int>(mTubeList.size()); }
  int GetZoneCount() const { return static_cast<int>(mZoneList.size()); }
  bool GotZones() const { return !mZoneList.empty(); }

  void AddTube(const TvTubePtr& tube);
  void AddZone(std::unique_ptr<TvZone> zone);
  void RemoveAll();

  const std::string& Filename() const { return mFilename; }
  void SetFilename(std::string name) { mFilename = std::move(name); }
  int SelectedZone = 0;

  // The current platen and how many of its ten positions are used (x not -23).
  TCustomPlatenRec& Platen() { return customPlaten; }
  const TCustomPlatenRec& Platen() const { return customPlaten; }
  void SetPlaten(const TCustomPlatenRec& platen) { customPlaten = platen; }
  int GetRackPositionCount() const;

  // The zones and their tubes as a record. Raises ETrayError, leaving `rec` zeroed, when the
  // tray holds more than the record can: 100 zones, 1500 zone tubes, zone names of 99 and a
  // file name of 1023 UTF-16 units.
  void GetRecord(TvTRAYRECORD& rec) const;
  // Rebuilds the tray from a record; raises ETrayError for counts that do not fit the record.
  void SetRecord(const TvTRAYRECORD& rec);
  void Assign(const TvTray& source);

 private:
  std::vector<std::unique_ptr<TvZone>> mZoneList;
  std::vector<TvTubePtr> mTubeList;
  std::string mFilename;
  TCustomPlatenRec customPlaten{};
};

}  // namespace ostrel64
