/*
 * Tests the tray's conversion to and from its fixed-size record. A record written from zones is
 * compared byte for byte with a fixture, then read back into tubes that the tray and its zones
 * share. Only tubes inside zones are stored. Zones, tubes and names beyond the record's limits
 * raise ETrayError. Releasing a tube more often than it was taken also raises ETrayError. A new
 * tube's colour comes from the autosampler metrics' solution type zero.
 */
#include "ostrel64/geometry/UTray.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/records/tests/RecordFixtures.h"

namespace ostrel64 {
namespace {

// Builds a tube through its record, so that only the x position and the volume are non-zero; the
// fixtures below expect exactly those two values.
TvTubePtr Tube(int x) {
  auto t = std::make_shared<TvTube>();
  TvTUBERECORD r{};
  r.fltXPos = x;
  r.fltVolume = 1.5f;
  t->SetRecord(r);
  return t;
}

// Each AddTube call adds the tube again, so passing the same tube twice stores it twice, as the
// second test relies on.
std::unique_ptr<TvZone> Zone(const std::string& name, std::vector<TvTubePtr> tubes) {
  auto z = std::make_unique<TvZone>();
  z->Name = name;
  for (const auto& t : tubes) z->AddTube(t);
  return z;
}

TEST(Tray, RecordOfTwoZonesRebuildsSharedTubes) {
  TvTray tray;
  std::vector<TvTubePtr> tubes;
  for (int i = 0; i < 5; ++i) {
    tubes.push_back(Tube(10 * (i + 1)));
    tray.AddTube(tubes.back());
  }
  tray.AddZone(Zone("Standards \xC3\xA9", {tubes[0], tubes[1], tubes[2]}));
  tray.AddZone(Zone("Samples", {tubes[3], tubes[4]}));
  tray.SetFilename("C:\\runs\\tray.seq");
  // The tray holds one reference and the zone another, so each zoned tube counts 2.
  EXPECT_EQ(tubes[0]->RefCount(), 2);

  auto rec = std::make_unique<TvTRAYRECORD>();
  tray.GetRecord(*rec);
  std::vector<fixtures::Tube> expectedTubes;
  // Tubes are stored in zone order: zone 0 covers tubes 0 to 2 and zone 1 starts at 3 with 2
  // tubes, matching the {name, first, count} entries given to TrayBytes.
  for (int i = 0; i < 5; ++i) expectedTubes.push_back({10 * (i + 1), 0, 0, 0, 0, 1.5f});
  const auto expected = fixtures::TrayBytes({{u"Standards \u00e9", 0, 3}, {u"Samples", 3, 2}}, expectedTubes,
                                            u"C:\\runs\\tray.seq");
  ASSERT_EQ(sizeof *rec, expected.size());
  EXPECT_EQ(std::memcmp(rec.get(), expected.data(), expected.size()), 0);

  TvTray copy;
  copy.SetRecord(*rec);
  ASSERT_EQ(copy.GetTubeCount(), 5);
  ASSERT_EQ(copy.GetZoneCount(), 2);
  EXPECT_EQ(copy.Filename(), "C:\\runs\\tray.seq");
  EXPECT_EQ(copy.GetZone(0)->Name, "Standards \xC3\xA9");
  // After reading the record, the tube at record index 3 is one object held by both the tray and
  // the second zone.
  EXPECT_EQ(copy.GetZone(1)->GetTube(0), copy.GetTube(3));  // shared, not copied
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy.GetTube(i)->RefCount(), 2);
  EXPECT_EQ(copy.GetTube(4)->XPos(), 50);
  EXPECT_EQ(copy.GetZone(1)->GetTube(1)->Number, 2);
  EXPECT_EQ(copy.GetZone(2), nullptr);
  EXPECT_EQ(copy.GetTube(5), nullptr);

  TvTray assigned;
  assigned.Assign(copy);
  EXPECT_EQ(assigned.GetZone(1)->GetTubeCount(), 2);
}

TEST(Tray, OnlyZoneTubesAreStoredAndATwiceAddedTubeTwice) {
  TvTray tray;
  tray.AddTube(Tube(1));
  auto rec = std::make_unique<TvTRAYRECORD>();
  tray.GetRecord(*rec);
  // A tube added only to the tray, in no zone, is left out, so the record holds no tubes.
  EXPECT_EQ(+rec->NumberTubes, 0);
  EXPECT_FALSE(tray.GotZones());

  auto t = Tube(7);
  auto zone = Zone("Z", {t, t});
  EXPECT_EQ(+t->Number, 2);
  EXPECT_EQ(zone->GetTubeCount(), 2);
  tray.AddZone(std::move(zone));
  tray.GetRecord(*rec);
  // The zone holds the same tube twice, so the record repeats it at indexes 0 and 1.
  EXPECT_EQ(+rec->NumberTubes, 2);
  EXPECT_EQ(+rec->Tubes[1].fltXPos, 7);
}

TEST(Tray, ReleasingMoreThanTakenRaises) {
  TvTube t;
  // AddRef and Release return the new count; a release below zero throws ETrayError with the
  // message checked here.
  EXPECT_EQ(t.AddRef(), 1);
  EXPECT_EQ(t.Release(), 0);
  try {
    t.Release();
    FAIL();
  } catch (const ETrayError& e) {
    EXPECT_STREQ(e.what(), "TvTube.Release: Invalid Ref count");
  }
}

TEST(Tray, WhatTheRecordCannotHoldIsRefused) {
  struct Case {
    const char* what;
    int zones, tubesPerZone;
    std::string zoneName, fileName;
    const char* error;
  };
  const Case cases[] = {
      {"101 zones", 101, 0, "z", "", "101 zones; at most 100"},
      {"1501 tubes", 1, 1501, "z", "", "hold 1501 tubes; at most 1500"},
      {"long zone name", 1, 0, std::string(100, 'n'), "", "longer than 99 characters"},
      {"long file name", 1, 0, "z", std::string(1024, 'f'), "file name is longer than 1023"},
  };
  // Each case breaks one limit by exactly one: 101 zones, 1501 tubes in one zone, a 100-character
  // zone name, a 1024-character file name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TvTray tray;
    tray.SetFilename(c.fileName);
    for (int z = 0; z < c.zones; ++z) {
      std::vector<TvTubePtr> tubes;
      for (int i = 0; i < c.tubesPerZone; ++i) tubes.push_back(Tube(i));
      tray.AddZone(Zone(c.zoneName, tubes));
    }
    auto rec = std::make_unique<TvTRAYRECORD>();
    try {
      tray.GetRecord(*rec);
      ADD_FAILURE() << "stored";
    } catch (const ETrayError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // A refused GetRecord must leave the record with no zones.
    EXPECT_EQ(+rec->NumberZones, 0);
  }
  // A damaged record: a zone past the tubes.
  auto bad = fixtures::TrayBytes({{u"A", 2, 2}}, std::vector<fixtures::Tube>(3), u"");
  auto rec = std::make_unique<TvTRAYRECORD>();
  std::memcpy(rec.get(), bad.data(), bad.size());
  TvTray tray;
  EXPECT_THROW(tray.SetRecord(*rec), ETrayError);
}

TEST(Tray, NewTubesTakeTheColourOfSolutionTypeZero) {
  GeometryTestFolder dir;
  {
    TvOstrel6XSamplerMetrics metrics(1, "");
    // The tube constructor reads its colour from the global _AutosamplerMetrics; the metrics
    // object clears that global when it is destroyed, so a tube made afterwards gets -1.
    _AutosamplerMetrics = &metrics;
    metrics.AddSolutionType("Empty", 0, 0x55, SOLUTION_TYPE_NOT_USED);
    EXPECT_EQ(TvTube().Color, 0x55);
  }
  EXPECT_EQ(_AutosamplerMetrics, nullptr);  // the model clears it when freed
  EXPECT_EQ(TvTube().Color, -1);
}

}  // namespace
}  // namespace ostrel64
