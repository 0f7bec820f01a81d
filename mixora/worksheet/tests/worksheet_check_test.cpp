/*
 * Tests how the worksheet checks and shows its mixing table. It covers the volumes and
 * concentrations derived for a row and the tips raised for sources, components, targets and rack
 * positions. It also covers tube use across rows and the texts and typed-cell checks of the row
 * and rack grids. The fixture builds two rack types from record bytes, a four-position platen and
 * a three-component worksheet. Each test changes rows, racks or components, calls ResetRunState,
 * and only then reads tips, texts or derived values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mixora/worksheet/oworksheet.h"
#include "mixora/worksheet/tests/worksheet_fixture.h"

namespace {

using namespace mixora;

// Builds a rack type from the fixture's record bytes. Exactly rec.size() bytes are copied into the
// fixed-size record, so the fixture string must be at least that long. The last two arguments are
// the tube count and the volume of a tube in mL.
TRackType RackType(const std::string& name, std::uint8_t id, std::uint8_t guid0, std::int16_t tubes, std::int32_t volume) {
  const std::string bytes = fixture::RackRecord(name, id, guid0, tubes, volume);
  TRackRecord rec;
  std::memcpy(rec.data(), bytes.data(), rec.size());
  TRackType rt;
  rt.SetRecord(rec);
  return rt;
}

// Builds a platen from record bytes the same way. The fixture uses id 2000, which accepts both
// racks where the tests place them. Ids 1100 and 1099 are used below where rack type 24 must be
// refused at position 0.
TPlatenType PlatenOf(std::int32_t id, int used) {
  const std::string bytes = fixture::PlatenRecord(id, used, "Bench");
  TPlatenRecord rec;
  std::memcpy(rec.data(), bytes.data(), rec.size());
  return TPlatenType(rec);
}

// Rack 1 "Std 50" (50 tubes of 50 mL) at P1, rack 2 "Tubes" (24 tubes of 100 mL) at P2 of a
// four-position platen, all enabled. Components: diluent, Cu (ppm, bulk 1000, rack 1 tube 1)
// and Zn (by volume, bulk 100, rack 1 tube 2).
class WorksheetCheck : public ::testing::Test {
 protected:
  // The rack types are added to lists_ only once per fixture. Fresh can run again for each case
  // because it rebuilds only the worksheet against the same lists.
  WorksheetCheck() {
    lists_.RackTypes().Add(std::make_unique<TRackType>(RackType("Std 50", 90, 1, 50, 50)));
    lists_.RackTypes().Add(std::make_unique<TRackType>(RackType("Tubes", 24, 2, 24, 100)));
    Fresh();
  }

  // The worksheet described above, made anew.
  void Fresh() {
    // Assigning a new TWorksheet drops the rows, tasks and tips of an earlier case before the
    // setup is repeated.
    ws_ = TWorksheet(&lists_);
    const TPlatenType platen = PlatenOf(2000, 4);
    ws_.SetPlatenType(&platen);
    ws_.EnabledPositions.fill(1);
    ws_.SetRackCount(2);
    // Only rack 2 is given a type and a position here. Rack 1 keeps what SetRackCount gives it,
    // and the tests expect that to be P1 with the "Std 50" type (tubes 1 to 50).
    ws_.GetRack(2)->Guid = lists_.RackTypes().GetItem(1)->Guid();
    ws_.GetRack(2)->Position = 2;
    // Component 0 is the diluent and stays unnamed; the tips call it Diluent.
    ws_.SetComponentCount(3);
    Comp(1, "Cu", kUnitsConcentration, 1000, 1);
    Comp(2, "Zn", kUnitsVolume, 100, 2);
    ws_.UpdateRackTypes();
  }

  // Every component is taken from rack 1, so Cu sits at tube 1 and Zn at tube 2. Row targets and
  // sources in the tests below collide with these tubes.
  void Comp(int i, const char* name, int kind, float bulk, int tube) {
    TSolnComponent& c = *ws_.GetComponent(i);
    c.Name = name;
    c.SetUnitsKind(kind);
    c.BulkConc = bulk;
    c.SourceRack = 1;
    c.SourceTube = tube;
  }

  // A row mixed in rack 2 from Cu by value and Zn by volume.
  TSolnRow& Row(int n, int tube, float target, float cu, float zn) {
    // Grows the row count only when needed, so calling Row for an existing row reuses it and keeps
    // fields the helper does not set, such as a source left by an earlier case.
    if (ws_.RowCount() < n) ws_.SetRowCount(n);
    TSolnRow& r = *ws_.GetRow(n);
    r.Description = "S" + std::to_string(n);
    r.TargetRack = 2;
    r.TargetTube = static_cast<std::uint16_t>(tube);
    r.TargetVolume = target;
    // Cu is given by value and Zn by a volume marked typed; the worksheet derives the other figure
    // of each cell.
    r.Cells[1].Value = cu;
    r.Cells[2].Volume = zn;
    r.Cells[2].Flags = kCellVolumeTyped;
    return r;
  }

  // lists_ is declared before ws_ so that it already exists when ws_ is initialised with its
  // address.
  TPelkLists lists_;
  TWorksheet ws_{&lists_};
};

// Cu volume is target × value / bulk: 50 × 10 / 1000 = 0.5 mL. Zn value is volume × bulk / target:
// 0.5 × 100 / 50 = 1. The diluent fills the rest, 50 − 0.5 = 49.5 mL, with value 49.5 / 50 = 0.99.
// A source volume also counts: with target 10, source 2 and Zn 3, the diluent gets 10 − 2 − 3 = 5.
TEST_F(WorksheetCheck, VolumesAndConcentrationsOfARow) {
  struct Case {
    const char* what;
    float target, sourceVolume, cu, zn;
    float cuVolume, znValue, diluentVolume, diluentValue;
    const char* tips;  // all tips of the row, joined by "\r"
  };
  // A Cu value above its bulk gives Cu no volume, so the diluent fills all 10 mL. A volume of
  // 0.019 mL is below the 0.02 limit but 0.0195 is not. A total of 10.004 counts as the target 10,
  // while 10.006 shows as 10.01 and exceeds it. With components over the target, the diluent is 0
  // rather than negative.
  const Case cases[] = {
      {"value 10 of 1000 in 50 mL", 50, 0, 10, 0, 0.5f, 0, 49.5f, 0.99f, ""},
      {"typed 0.5 mL of 100 in 50 mL", 50, 0, 0, 0.5f, 0, 1, 49.5f, 0.99f, ""},
      {"source 2 and 3 mL in 10 mL", 10, 2, 0, 3, 0, 30, 5, 0.5f, ""},
      {"components over the target", 10, 0, 1000, 3, 10, 30, 0, 0, "Tip: Total mixed volume 13.00 exceeds target volume"},
      {"value above bulk", 10, 0, 2000, 0, 0, 0, 10, 1, "Tip: Cu concentration exceeds bulk conc value"},
      {"0.019 mL is below the limit", 10, 0, 0, 0.019f, 0, 0.19f, 9.981f, 0.9981f, "Tip: Zn volume is below 0.02 mL limit"},
      {"0.0195 mL is not", 10, 0, 0, 0.0195f, 0, 0.195f, 9.9805f, 0.99805f, ""},
      {"calculated below the limit", 10, 0, 1, 0, 0.01f, 0, 9.99f, 0.999f, "Tip: Cu calculated volume is below 0.02 mL limit"},
      {"diluent below the limit", 10, 0, 0, 9.99f, 0, 99.9f, 0.01f, 0.001f,
       "Tip: Diluent calculated volume is below 0.02 mL limit"},
      {"total 10.004 rounds to the target", 10, 0, 0, 10.004f, 0, 100.04f, 0, 0, ""},
      {"total 10.006 rounds above it", 10, 0, 0, 10.006f, 0, 100.06f, 0, 0,
       "Tip: Total mixed volume 10.01 exceeds target volume"},
      {"no target volume", 0, 0, 10, 2, 0, 0, 0, 0, "Tip: Target volume cannot be empty"},
      {"target above the tube", 120, 0, 0, 0, 0, 0, 120, 1, "Tip: Target volume exceeds tube 100.00 mL limit"},
  };
  // Row(1, ...) returns the same row on every case, so both branches write the source fields;
  // otherwise a source from the third case would stay for the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSolnRow& r = Row(1, 1, c.target, c.cu, c.zn);
    if (c.sourceVolume > 0) {
      r.SourceRack = 1;
      r.SourceTube = 10;
      r.SourceVolume = c.sourceVolume;
    } else {
      r.SourceRack = 0;
      r.SourceTube = 0;
      r.SourceVolume = 0;
    }
    // Derived volumes and tips are read only after ResetRunState, once the row has been changed.
    ws_.ResetRunState();
    EXPECT_NEAR(r.Cells[1].Volume, c.cuVolume, 1e-5);
    EXPECT_NEAR(r.Cells[2].Value, c.znValue, 1e-3);
    EXPECT_NEAR(r.Cells[0].Volume, c.diluentVolume, 1e-4);
    EXPECT_NEAR(r.Cells[0].Value, c.diluentValue, 1e-5);
    EXPECT_EQ(ws_.GetRowTips(1, 0), c.tips);
  }
}

// The tips of the source, the components and the target that the tables above leave out,
// each from a change to one or two plain rows (rack 2 targets; Cu 10 of 1000, Zn by volume).
TEST_F(WorksheetCheck, TipsOfOneColumn) {
  using Change = std::function<void(TWorksheet&, TSolnRow&, TSolnRow&)>;
  // Sets a row's source; rack 0 means no source, so a volume with rack 0 gives the empty-position
  // tip.
  const auto source = [](TSolnRow& r, int rack, int tube, float volume) {
    r.SourceRack = static_cast<std::uint16_t>(rack);
    r.SourceTube = static_cast<std::uint16_t>(tube);
    r.SourceVolume = volume;
  };
  struct Case {
    const char* what;
    Change change;
    int row, column;
    const char* tips;
  };
  const Case cases[] = {
      {"no description", [](TWorksheet&, TSolnRow& r, TSolnRow&) { r.Description.clear(); }, 1, kColDescription,
       "Tip: Solution description cell is empty"},
      {"a source volume without a source", [&](TWorksheet&, TSolnRow& r, TSolnRow&) { source(r, 0, 0, 1); }, 1,
       kColSourceVolume, "Tip: Source position cannot be empty"},
      {"a source volume below the limit", [&](TWorksheet&, TSolnRow& r, TSolnRow&) { source(r, 2, 20, 0.019f); }, 1,
       kColSourceVolume, "Tip: Source volume is below 0.02 mL limit"},
      {"a target volume below the limit", [](TWorksheet&, TSolnRow& r, TSolnRow&) { r.TargetVolume = 0.019f; }, 1,
       kColTargetVolume, "Tip: Target volume is below 0.02 mL limit"},
      {"a source rack beyond the racks", [&](TWorksheet&, TSolnRow& r, TSolnRow&) { source(r, 3, 1, 1); }, 1,
       kColSourceRack, "Tip: Source rack number not within range 1 to 2"},
      {"a source rack at a disabled position",
       [&](TWorksheet& ws, TSolnRow& r, TSolnRow&) {
         // EnabledPositions is indexed by position number, so index 2 is P2, where rack 2 stands.
         source(r, 2, 20, 1);
         ws.EnabledPositions[2] = 0;
       },
       1, kColSourceRack, "Tip: Source rack position P2 is disabled"},
      {"a source rack without a position",
       [&](TWorksheet& ws, TSolnRow& r, TSolnRow&) {
         source(r, 2, 20, 1);
         ws.GetRack(2)->Position = kPosUndefined;
       },
       1, kColSourceRack, "Tip: Source rack position not defined"},
      {"a source rack on Auto with no position enabled",
       [&](TWorksheet& ws, TSolnRow& r, TSolnRow&) {
         // On Auto a rack needs at least one enabled position; with all disabled the tip appears.
         source(r, 2, 20, 1);
         ws.GetRack(2)->Position = kPosAuto;
         ws.EnabledPositions.fill(0);
       },
       1, kColSourceRack, "Tip: Source rack number has no valid auto positions"},
      {"a source rack where the platen refuses it",
       [&](TWorksheet& ws, TSolnRow& r, TSolnRow&) {
         // With platen 1100 and rack 2 at position 0, shown as Std, that position is reported as
         // not defined for the rack.
         source(r, 2, 20, 1);
         const TPlatenType platen = PlatenOf(1100, 4);  // rack type 24 stands at 1..3 only
         ws.SetPlatenType(&platen);
         ws.GetRack(2)->Position = 0;
       },
       1, kColSourceRack, "Tip: Source rack position Std is not defined"},
      {"a bulk concentration of 0", [](TWorksheet& ws, TSolnRow&, TSolnRow&) { ws.GetComponent(1)->BulkConc = 0; },
       1, kColComponent + 1, "Tip: Cu bulk concentration value cannot be 0"},
      {"a component rack of an unknown type",
       [](TWorksheet& ws, TSolnRow&, TSolnRow&) { ws.GetRack(1)->Guid.fill(std::byte{0xEE}); }, 1,
       kColComponent + 1, "Tip: Cu rack type not found"},
      {"a component rack beyond the racks", [](TWorksheet& ws, TSolnRow&, TSolnRow&) { ws.GetComponent(1)->SourceRack = 3; },
       1, kColComponent + 1, "Tip: Cu rack number not within range 1 to 2"},
      {"a component tube beyond the rack", [](TWorksheet& ws, TSolnRow&, TSolnRow&) { ws.GetComponent(1)->SourceTube = 51; },
       1, kColComponent + 1, "Tip: Cu tube number not within range 1 to 50"},
      {"a component rack at a disabled position", [](TWorksheet& ws, TSolnRow&, TSolnRow&) { ws.EnabledPositions[1] = 0; },
       1, kColComponent + 1, "Tip: Cu rack position P1 is disabled"},
      {"a component rack without a position",
       [](TWorksheet& ws, TSolnRow&, TSolnRow&) { ws.GetRack(1)->Position = kPosUndefined; }, 1, kColComponent + 1,
       "Tip: Cu rack position not defined"},
      {"a component tube that is a row's target",
       [](TWorksheet&, TSolnRow& r1, TSolnRow& r2) {
         // Row 1 now targets rack 1 tube 2, Zn's tube, and row 2 takes 1 mL of Zn. The conflict
         // shows on row 2's Zn column and names row 1.
         r1.TargetRack = 1;
         r1.TargetTube = 2;
         r2.Cells[2].Volume = 1;
       },
       2, kColComponent + 2, "Tip: Zn component conflicts with row 1 target tube"},
      {"a component tube that is a row's source",
       [&](TWorksheet&, TSolnRow& r1, TSolnRow& r2) {
         // Row 1 now draws from rack 1 tube 2, Zn's tube, so row 2's Zn column names row 1's
         // source.
         source(r1, 1, 2, 1);
         r2.Cells[2].Volume = 1;
       },
       2, kColComponent + 2, "Tip: Zn component conflicts with row 1 source tube"},
      {"two components from one tube",
       [](TWorksheet& ws, TSolnRow& r1, TSolnRow&) {
         // Zn moves onto Cu's tube 1 and row 1 uses both, so Zn's column reports the clash with
         // Cu, the earlier component.
         ws.GetComponent(2)->SourceTube = 1;
         r1.Cells[2].Volume = 1;
       },
       1, kColComponent + 2, "Tip: Zn component conflicts with Cu component"},
  };
  // Each case starts from Fresh, so a change to racks, positions or components does not reach the
  // next case. Both rows target rack 2 with Cu 10 of 1000 and no Zn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    TSolnRow& r1 = Row(1, 1, 10, 10, 0);
    TSolnRow& r2 = Row(2, 2, 10, 10, 0);
    c.change(ws_, r1, r2);
    ws_.ResetRunState();
    EXPECT_EQ(ws_.GetRowTips(c.row, c.column), c.tips);
  }
}

// Rows are checked in order, so a clash is reported on the later row and names the earlier one,
// and every earlier row must have no tips. A source may re-use an earlier target only when its row
// has kRowSourceReuse, shown as @. That flag in turn requires such a target above. Two rows
// drawing from one plain source tube raise no tip.
TEST_F(WorksheetCheck, TubeUseAcrossRows) {
  struct RowSpec {
    int sourceRack, sourceTube;
    bool reuse;
    int targetRack, targetTube;
  };
  struct Case {
    const char* what;
    std::vector<RowSpec> rows;
    bool cuReuse;
    const char* lastRowTips;
  };
  const Case cases[] = {
      {"distinct tubes", {{0, 0, false, 2, 1}, {0, 0, false, 2, 2}}, false, ""},
      {"same target tube", {{0, 0, false, 2, 1}, {0, 0, false, 2, 1}}, false,
       "Tip: Target tube conflicts with row 1 target tube"},
      {"source is a target without marker", {{0, 0, false, 2, 1}, {2, 1, false, 2, 2}}, false,
       "Tip: Source tube conflicts with row 1 target tube (add @ prefix to re-use tube)"},
      {"source re-uses a target", {{0, 0, false, 2, 1}, {2, 1, true, 2, 2}}, false, ""},
      {"two rows draw from one source tube", {{2, 3, false, 2, 1}, {2, 3, false, 2, 2}}, false, ""},
      {"re-use of a tube never filled", {{0, 0, false, 2, 1}, {2, 5, true, 2, 2}}, false,
       "Tip: Source tube must re-use an existing target tube above"},
      {"target is a source tube", {{2, 3, false, 2, 1}, {0, 0, false, 2, 3}}, false,
       "Tip: Target tube conflicts with row 1 source tube"},
      {"target on a component's tube", {{0, 0, false, 1, 1}}, false, "Tip: Target tube conflicts with Cu component"},
      {"source on a component's tube", {{0, 0, false, 2, 1}, {1, 1, false, 2, 2}}, false,
       "Tip: Source tube conflicts with Cu component"},
      {"target outside the rack", {{0, 0, false, 2, 25}}, false, "Tip: Target tube number not within range 1 to 24"},
      {"source outside the rack", {{1, 51, false, 2, 1}}, false, "Tip: Source tube number not within range 1 to 50"},
      {"target rack beyond the racks", {{0, 0, false, 3, 1}}, false, "Tip: Target rack number not within range 1 to 2"},
      {"re-used component without a target above", {{0, 0, false, 2, 1}}, true,
       "Tip: Cu component must re-use an existing target tube above"},
  };
  // There is no Fresh here: SetRowCount(0) clears the earlier rows, and Cu's reuse flag is set or
  // cleared on every case because the component persists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ws_.SetRowCount(0);
    ws_.GetComponent(1)->SetFlag(kCompReuse, c.cuReuse);
    int n = 0;
    for (const RowSpec& spec : c.rows) {
      TSolnRow& r = Row(++n, spec.targetTube, 10, 10, 0);
      r.TargetRack = static_cast<std::uint16_t>(spec.targetRack);
      r.SourceRack = static_cast<std::uint16_t>(spec.sourceRack);
      r.SourceTube = static_cast<std::uint16_t>(spec.sourceTube);
      // A row gets a source volume of 1 mL only when it names a source rack, so rows without a
      // source raise no source tips.
      r.SourceVolume = spec.sourceRack ? 1.0f : 0.0f;
      r.SetFlag(kRowSourceReuse, spec.reuse);
    }
    ws_.ResetRunState();
    for (int row = 1; row < n; ++row) EXPECT_EQ(ws_.GetRowTips(row, 0), "") << "row " << row;
    EXPECT_EQ(ws_.GetRowTips(n, 0), c.lastRowTips);
  }
}

// Row 1 fills rack 2 tube 1 with 5 mL, and rows 2 and 3 each re-use it for 4 mL. Row 2's 4 mL
// fits, but row 3 brings the total drawn to 8, so the tip appears there.
TEST_F(WorksheetCheck, DrawingMoreThanATubeHolds) {
  // Two rows take 4 mL each from a 5 mL target of row 1.
  Row(1, 1, 5, 0, 0);
  for (int n = 2; n <= 3; ++n) {
    TSolnRow& r = Row(n, n, 10, 0, 0);
    r.SourceRack = 2;
    r.SourceTube = 1;
    r.SourceVolume = 4;
    r.SetFlag(kRowSourceReuse, true);
  }
  ws_.ResetRunState();
  EXPECT_EQ(ws_.GetRowTips(2, kColSourceVolume), "");
  EXPECT_EQ(ws_.GetRowTips(3, kColSourceVolume), "Tip: Source volume exceeds tube 5.00 mL limit");

  // Cu drawn 10 mL per row from its 50 mL tube: the sixth row is over.
  ws_.SetRowCount(0);
  // Cu 1000 of 1000 in 10 mL takes 10 mL a row from a 50 mL tube. Five rows use exactly 50, and
  // the sixth brings the column to the 60 that TotalVolume shows.
  for (int n = 1; n <= 6; ++n) Row(n, n, 10, 1000, 0);
  ws_.ResetRunState();
  EXPECT_EQ(ws_.GetRowTips(5, 0), "");
  EXPECT_EQ(ws_.GetRowTips(6, kColComponent + 1), "Tip: Cu component volume exceeds tube 50.00 mL limit");
  EXPECT_NEAR(ws_.GetComponent(1)->TotalVolume, 60, 1e-4);
  // On the header row, 0, a component column's hint gives its source and the column's total
  // volume.
  EXPECT_EQ(ws_.GetCellHint(0, kColComponent + 1),
            "Source: Cu,  at rack 1 tube 1\r\nTotal column volume: 60.00 mL");
}

// A position beyond the four-position platen, here 7, becomes kPosUndefined after the check. A
// disabled position keeps its number, and Auto needs only one enabled position.
TEST_F(WorksheetCheck, RackPositionOutcomes) {
  struct Case {
    const char* what;
    std::int32_t position;
    std::array<std::uint8_t, 4> enabled;
    const char* tips;
    std::int32_t positionAfter;
  };
  const Case cases[] = {
      {"enabled", 2, {1, 1, 1, 1}, "", 2},
      {"beyond a four-position platen", 7, {1, 1, 1, 1}, "Tip: Target rack position not defined", kPosUndefined},
      {"not defined", kPosUndefined, {1, 1, 1, 1}, "Tip: Target rack position not defined", kPosUndefined},
      {"disabled", 2, {1, 1, 0, 1}, "Tip: Target rack position P2 is disabled", 2},
      {"auto with a position", kPosAuto, {0, 0, 0, 1}, "", kPosAuto},
      {"auto with none enabled", kPosAuto, {0, 0, 0, 0}, "Tip: Target rack number has no valid auto positions", kPosAuto},
  };
  Row(1, 1, 10, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ws_.GetRack(2)->Position = c.position;
    // Clearing every flag first leaves positions past the four copied from the case disabled.
    ws_.EnabledPositions.fill(0);
    std::copy(c.enabled.begin(), c.enabled.end(), ws_.EnabledPositions.begin());
    ws_.ResetRunState();
    EXPECT_EQ(ws_.GetRowTips(1, kColTargetRack), c.tips);
    EXPECT_EQ(ws_.GetRack(2)->Position, c.positionAfter);
  }

  // A rack type the platen refuses at a position.
  const std::string bytes = fixture::PlatenRecord(1099, 5, "Default");
  // Platen 1099 refuses rack type 24 at position 0, so the tip appears even with every position
  // enabled.
  TPlatenRecord rec;
  std::memcpy(rec.data(), bytes.data(), rec.size());
  const TPlatenType restrictive(rec);
  ws_.SetPlatenType(&restrictive);
  ws_.EnabledPositions.fill(1);
  ws_.GetRack(2)->Position = 0;  // rack type 24 stands at 1..3 only
  ws_.ResetRunState();
  EXPECT_EQ(ws_.GetRowTips(1, kColTargetRack), "Tip: Target rack position Std is not defined");
}

// CheckRackPositions checks the rack grid alone. P1 and Auto pass, and kPosUndefined is outside
// the allowed range. A disabled P3 is in range, so it raises no range tip and instead adds a line
// to the position hint after the column help, joined by "\r".
TEST_F(WorksheetCheck, RackPositionsOfTheRackGrid) {
  ws_.SetRackCount(4);
  ws_.GetRack(1)->Position = 1;
  ws_.GetRack(2)->Position = kPosAuto;
  ws_.GetRack(3)->Position = kPosUndefined;
  ws_.GetRack(4)->Position = 3;
  ws_.EnabledPositions[3] = 0;
  ws_.CheckRackPositions();
  EXPECT_EQ(ws_.GetRackTips(1, 0), "");
  EXPECT_EQ(ws_.GetRackTips(2, 0), "");
  EXPECT_EQ(ws_.GetRackTips(3, kRackColPosition), "Rack 3 position outside range Auto, Std..P3");
  EXPECT_EQ(ws_.GetRackHint(4, kRackColPosition),
            "Specify the Pelk baseplate position to mount this rack - range Std..P3 or Auto (prompt for position "
            "used longest ago)\rRack position P3 not enabled");
}

// Builds one row that touches every column kind: a re-used source, Zn by volume, HNO3 in percent,
// Mix as a ratio, and a beep task listed for row 1.
TEST_F(WorksheetCheck, CellTexts) {
  TSolnRow& r = Row(1, 7, 50, 10, 0.5f);
  r.SourceRack = 1;
  r.SourceTube = 3;
  r.SourceVolume = 1.234f;
  r.SetFlag(kRowSourceReuse, true);
  ws_.GetComponent(2)->SetUnitsKind(kUnitsVolume);
  ws_.SetComponentCount(5);
  ws_.GetComponent(3)->Name = "HNO3";
  ws_.GetComponent(3)->SetUnitsKind(kUnitsPercent);
  ws_.GetComponent(4)->Name = "Mix";
  ws_.GetComponent(4)->SetUnitsKind(kUnitsRatio);
  r.Cells[3].Value = 0.025f;
  r.Cells[4].Value = 0.5f;
  ws_.Tasks.AddNew(kTaskBeep)->RowList = "1";
  ws_.ResetRunState();

  // Header cells hold the name and the units on two lines split by "\r"; Cu's units line is empty.
  const std::vector<std::pair<int, std::string>> header{
      {0, "Sol'n\rNum."}, {7, "Source\rVol mL"}, {8, "Diluent\rmL"}, {9, "Cu\r"}, {10, "Zn\rmL"},
      {11, "HNO3\r%"},    {12, "Mix\rfraction"}};
  for (const auto& [column, text] : header) EXPECT_EQ(ws_.GetCellText(0, column), text) << column;

  // With a task listed for row 1 the number reads "*1", and the re-used source tube reads "@3".
  // The diluent is 50 − 1.234 − 0.5 − 0.5 = 47.766, shown as 47.77. Percent 0.025 shows as 2.5%,
  // and column 13 lies past the last component and is empty.
  const std::vector<std::pair<int, std::string>> row{
      {0, "*1"},   {1, "S1"},     {2, "2"},      {3, "7"},    {4, "50.00"},  {5, "1"},
      {6, "@3"},   {7, "1.23"},   {8, "47.77"},  {9, "10.000"}, {10, "0.50"}, {11, "2.5%"},
      {12, "0.500"}, {13, ""}};
  for (const auto& [column, text] : row) EXPECT_EQ(ws_.GetCellText(1, column), text) << column;
  const std::string tips = ws_.GetRowTips(1, 0);
  // The due task is added at the end of the row's tips, after "\r".
  EXPECT_TRUE(tips.ends_with("\rTask: Beep")) << tips;
  EXPECT_EQ(ws_.GetRowTips(1, kColTargetVolume), "");
  EXPECT_EQ(ws_.GetCellHint(1, kColTargetRack), "Target rack number 2 - Tubes (24x100mL) in position P2");
  EXPECT_EQ(ws_.GetPositionText(1, kColComponent + 1),
            "Source: Cu 0.50 mL,  at rack 1 tube 1.  Right-click for column options");
  EXPECT_EQ(ws_.GetPositionText(9, kColSourceRack), "The source rack number");
}

// Racks range 1 to 99, tubes 1 to 999, volumes 0 to 500 mL and concentrations up to 9999. "2.5" is
// refused as a rack and "abc" as a volume, while an empty source rack is accepted. False with an
// empty message marks a column that cannot be typed into: the derived diluent and the row number.
TEST_F(WorksheetCheck, TypedCellsAreCheckedBeforeTheyAreStored) {
  Row(1, 1, 10, 0, 0);
  struct Case {
    int column;
    const char* text;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {kColTargetRack, "99", true, ""},
      {kColTargetRack, "100", false, "Tip: Rack number not within range 1 to 99"},
      {kColTargetRack, "2.5", false, "Tip: Rack number not within range 1 to 99"},
      {kColSourceRack, "", true, ""},
      {kColTargetTube, "999", true, ""},
      {kColTargetTube, "0", false, "Tip: Tube number not within range 1 to 999"},
      {kColSourceTube, "@12", true, ""},
      {kColSourceTube, "@1000", false, "Tip: Tube number not within range 1 to 999"},
      {kColTargetVolume, "500", true, ""},
      {kColTargetVolume, "500.5", false, "Volume must be within range 0.00 to 500.00 mL"},
      {kColSourceVolume, "-1", false, "Volume must be within range 0.00 to 500.00 mL"},
      {kColComponent + 1, "9999", true, ""},
      {kColComponent + 1, "10000", false, "Concentration must be within range 0.000 to 9999.000"},
      {kColComponent + 2, "abc", false, "Volume must be within range 0.00 to 500.00 mL"},
      {kColComponent + 0, "1", false, ""},  // the diluent is derived
      {kColNumber, "1", false, ""},
  };
  // The cases run in order on one row, so each accepted SetCellText stays and the checks below see
  // the last accepted text of each column.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
    std::string message;
    EXPECT_EQ(ws_.CheckCellText(1, c.column, c.text, message), c.ok);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(ws_.SetCellText(1, c.column, c.text), c.ok);
  }
  // "@12" stored tube 12 and set kRowSourceReuse, which typing a plain "4" clears again. A number
  // typed into Cu is a value and leaves the cell untyped, while one typed into Zn is a volume and
  // marks it typed. The header row takes no text.
  const TSolnRow& r = *ws_.GetRow(1);
  EXPECT_EQ(r.SourceTube, 12);
  EXPECT_TRUE(r.Flags & kRowSourceReuse);
  EXPECT_EQ(r.TargetVolume, 500);
  EXPECT_EQ(r.Cells[1].Value, 9999);
  EXPECT_FALSE(r.Cells[1].VolumeTyped());
  ASSERT_TRUE(ws_.SetCellText(1, kColSourceTube, "4"));
  EXPECT_FALSE(r.Flags & kRowSourceReuse);
  ASSERT_TRUE(ws_.SetCellText(1, kColComponent + 2, "2.5"));
  EXPECT_EQ(r.Cells[2].Volume, 2.5f);
  EXPECT_TRUE(r.Cells[2].VolumeTyped());
  EXPECT_FALSE(ws_.SetCellText(0, kColDescription, "x"));
}

// A type cell reads name (tubes x volume mL), and only types in lists_ are accepted. Positions run
// Std to P3, so the check refuses "P4", yet SetRackCellText takes an unknown word such as
// "nowhere" as Auto. The header row and the rack number column refuse edits.
TEST_F(WorksheetCheck, RackGridTexts) {
  EXPECT_EQ(ws_.GetRackCellText(0, kRackColPosition), "Rack\rPos.");
  EXPECT_EQ(ws_.GetRackCellText(2, kRackColType), "Tubes (24x100mL)");
  EXPECT_EQ(ws_.GetRackCellText(2, kRackColPosition), "P2");
  std::string message;
  EXPECT_TRUE(ws_.CheckRackCellText(1, kRackColType, message, "Tubes (24x100mL)"));
  EXPECT_FALSE(ws_.CheckRackCellText(1, kRackColType, message, "Other (1x1mL)"));
  EXPECT_EQ(message, "Tip: Rack Type undefined for this worksheet");
  EXPECT_FALSE(ws_.CheckRackCellText(1, kRackColPosition, message, "P4"));
  EXPECT_EQ(message, "Tip: Rack baseplate position not within range Std to P3");
  EXPECT_TRUE(ws_.CheckRackCellText(1, kRackColPosition, message, "Auto"));

  // Choosing a type copies that type's Guid, so rack 1 now has the same Guid as rack 2.
  EXPECT_TRUE(ws_.SetRackCellText(1, kRackColType, "Tubes (24x100mL)"));
  EXPECT_EQ(ws_.GetRack(1)->Guid, ws_.GetRack(2)->Guid);
  EXPECT_FALSE(ws_.SetRackCellText(1, kRackColType, "Other"));
  EXPECT_TRUE(ws_.SetRackCellText(1, kRackColPosition, "P3"));
  EXPECT_EQ(ws_.GetRack(1)->Position, 3);
  EXPECT_TRUE(ws_.SetRackCellText(1, kRackColPosition, "nowhere"));
  EXPECT_EQ(ws_.GetRack(1)->Position, kPosAuto);
  EXPECT_EQ(ws_.GetRackPositionText(1), "Auto - (chosen when rack required during mixing)");
  EXPECT_FALSE(ws_.SetRackCellText(0, kRackColDescription, "x"));
  EXPECT_FALSE(ws_.SetRackCellText(1, kRackColNumber, "3"));
}

}  // namespace
