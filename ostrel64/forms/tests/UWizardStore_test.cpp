/*
 * Tests for TWizardStore, which numbers, saves, renames and removes custom rack and platen records
 * as files in the instrument's data folder. Each test gets a fresh WizardTestFolder and builds a
 * store over the folder's geometry model. Some tests call Reload() to build a new model from what
 * is on disk, as a server start would, and then check that the saved records come back. The
 * file-level tests check what is on disk directly: names, sizes and contents before and after a
 * refused save.
 */
#include "ostrel64/forms/UWizardStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WizardTestFolder.h"
#include "ostrel64/forms/UWizardEdits.h"
#include "ostrel64/geometry/CustomRackUnit.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadFile;

// Fixture for every test. Has() checks for a file in the data folder. Racks() looks a rack up by
// name in the model's current rack list and gives its type number, or 0 when no rack has that
// name.
class WizardStore : public ::testing::Test {
 protected:
  WizardTestFolder dir_;
  bool Has(const std::string& name) const { return fs::exists(dir_.file(name)); }
  // Reads the list of whichever model the folder holds now, so after Reload() it reflects the
  // files written by an earlier store.
  int Racks(const std::string& name) {
    for (const auto& r : dir_.Metrics().maiRackMetrics)
      if (ShortStringText(r->Name) == name) return r->RackTypeID;
    return 0;
  }
  // A regular rack of 4 columns by 5 rows on an 800 by 600 base. The first tube centre is at
  // (100,100) and the last at (700,500), so the tubes are 200 apart across and 100 apart down. The
  // test expects CalculateTubes to return an empty string for this layout.
  TSamplerRackRec GridRack(const std::string& name, int number) {
    TSamplerRackRec r = NewCustomRack(name, number);
    MakeRackRegular(r);
    r.NumberOfColumns = 4;
    r.NumberOfRows = 5;
    r.width = 800;
    r.length = 600;
    r.TubeDiameter = 100;
    r.firstTube.fltXPos = r.firstTube.fltYPos = 100;
    r.lastTube.fltXPos = 700;
    r.lastTube.fltYPos = 500;
    EXPECT_EQ(CalculateTubes(r), "");
    return r;
  }
};

TEST_F(WizardStore, RackNumbers) {
  TWizardStore store(dir_.Metrics());
  // The expectations trace the rack numbering. An empty list gives 150. Listed numbers below 150
  // (12 here) do not count, and the next number is one past the highest listed, so 163 gives 164
  // and 254 gives 255. Once 255 is listed there is nothing left, and 0 comes back with the reason
  // text.
  EXPECT_EQ(store.GetUniqueNumber(true, {}), 150);
  EXPECT_EQ(store.GetUniqueNumber(true, {12, 150, 151, 163}), 164);
  EXPECT_EQ(store.GetUniqueNumber(true, {254}), 255);
  std::string why;
  EXPECT_EQ(store.GetUniqueNumber(true, {150, 255}, &why), 0);
  EXPECT_NE(why.find("No rack number is left"), std::string::npos);
}

TEST_F(WizardStore, PlatenNumbersPassOverTheMainProgramsPlatens) {
  TWizardStore store(dir_.Metrics());
  struct Case {
    std::vector<int> listed;
    int next;
  };
  // Platen numbers start at 1000 and go one past the highest listed, with 0 ignored. Both 1098 and
  // 1099 lead to 1101, and 1100 leads to 1101, so 1099 and 1100 are never handed out.
  for (const Case& c : {Case{{}, 1000}, Case{{0, 1000, 1002}, 1003}, Case{{1098}, 1101}, Case{{1099}, 1101},
                        Case{{1000, 1100}, 1101}}) {
    EXPECT_EQ(store.GetUniqueNumber(false, c.listed), c.next);
  }
}

// The inner block ends the store before the files are measured and the folder is reloaded.
TEST_F(WizardStore, NewRacksKeepTheirNumbersAcrossRestarts) {
  {
    TWizardStore store(dir_.Metrics());
    TSamplerRackRec r1 = GridRack("R1", store.GetUniqueNumber(true, {}));
    ASSERT_TRUE(store.SaveRack(r1));
    // A successful save clears the record's dirty flag.
    EXPECT_EQ(r1.dirty, 0);
    TSamplerRackRec q2 = GridRack("Q2", store.GetUniqueNumber(true, {r1.RackTypeID}));
    ASSERT_TRUE(store.SaveRack(q2));
    EXPECT_EQ(q2.RackTypeID, 151);
  }
  // Each rack gets its own .crk file of 5412 bytes. The shared index "Custom Rack.bin" grows by
  // 276 bytes per rack, so it holds two entries here.
  EXPECT_EQ(fs::file_size(dir_.file("R1.crk")), 5412u);
  EXPECT_EQ(fs::file_size(dir_.file("Custom Rack.bin")), 2 * 276u);
  // A new model read from disk must still name both racks with the numbers they were saved under.
  dir_.Reload();
  EXPECT_EQ(Racks("R1"), 150);
  EXPECT_EQ(Racks("Q2"), 151);
}

TEST_F(WizardStore, ARemovedNumberIsNotGivenAgainAndACopyHasItsOwnGUID) {
  TWizardStore store(dir_.Metrics());
  TSamplerRackRec r1 = GridRack("R1", 150);
  ASSERT_TRUE(store.SaveRack(r1));
  // With 150 listed the copy gets 151. CopyRack must give it a GUID of its own, not the source's.
  TSamplerRackRec copy = CopyRack(r1, "R2", store.GetUniqueNumber(true, {150}));
  EXPECT_FALSE(copy.aGUID == r1.aGUID);
  EXPECT_EQ(copy.RackTypeID, 151);
  ASSERT_TRUE(store.SaveRack(copy));
  store.RemoveRack(copy);
  EXPECT_FALSE(Has("R2.crk"));
  // Removing the copy deletes its .crk file, but its number stays used, so the next number is 152.
  // A new store over a reloaded model gives the same answer, so the used number is kept on disk.
  EXPECT_EQ(store.GetUniqueNumber(true, {150}), 152);  // the index still lists 151
  dir_.Reload();
  TWizardStore again(dir_.Metrics());
  EXPECT_EQ(again.GetUniqueNumber(true, {150}), 152);
}

// Saving a platen under a new name writes the new file and removes the old one. The position added
// before the second save reads back as the record's second entry, index 1.
TEST_F(WizardStore, RenamedPlatenLeavesNoOldFile) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec p = NewCustomPlaten("Old", 1005, 0.405f, 0.265f, 50, 60);
  ASSERT_TRUE(store.SavePlaten(p));
  SetShortString(p.Name, "New");
  AddRackPosition(p, 1200, 450);
  ASSERT_TRUE(store.SavePlaten(p));
  EXPECT_FALSE(Has("Old.cbp"));
  TCustomPlatenRec back{};
  ASSERT_TRUE(PlatenFile_Get(dir_.file("New.cbp"), back));
  EXPECT_EQ(+(back.Number), 1005);
  EXPECT_EQ(+(back.positions[1].x), 1200);
  EXPECT_EQ(back.dirty, 0);
  int listed = 0;
  // The model's platen list must hold number 1005 exactly once after the rename, not once per file
  // name.
  for (const auto& q : dir_.Metrics().mPlatenTypeList) listed += q->Number == 1005;
  EXPECT_EQ(listed, 1);
}

// A rename that only changes letter case must still leave a file under the new spelling and none
// under the old.
TEST_F(WizardStore, ACaseOnlyRenameRenamesTheFile) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec p = NewCustomPlaten("plate", 1000, 0.405f, 0.265f, 50, 60);
  ASSERT_TRUE(store.SavePlaten(p));
  SetShortString(p.Name, "Plate");
  ASSERT_TRUE(store.SavePlaten(p));
  EXPECT_TRUE(Has("Plate.cbp"));
  EXPECT_FALSE(Has("plate.cbp"));
}

// "SHARED" is refused because "Shared.cbp" belongs to another platen. The other file's bytes are
// unchanged and the refused record stays dirty. The rack half repeats this with "a" against "A":
// the same number 150, but GridRack gives the second rack a GUID of its own.
TEST_F(WizardStore, AClashLeavesTheOtherFileAsItWas) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec other = NewCustomPlaten("Shared", 1000, 0.405f, 0.265f, 50, 60);
  ASSERT_TRUE(store.SavePlaten(other));
  const std::string before = ReadFile(dir_.file("Shared.cbp"));
  TCustomPlatenRec mine = NewCustomPlaten("SHARED", 1001, 0.3f, 0.2f, 10, 10);
  std::string why;
  EXPECT_FALSE(store.SavePlaten(mine, &why));
  EXPECT_NE(why.find("Shared.cbp\" is the file of another platen"), std::string::npos) << why;
  EXPECT_EQ(ReadFile(dir_.file("Shared.cbp")), before);
  EXPECT_EQ(mine.dirty, 1);
  // A rack under the name of another rack, same number but another GUID.
  TSamplerRackRec a = GridRack("A", 150);
  ASSERT_TRUE(store.SaveRack(a));
  const std::string rackBefore = ReadFile(dir_.file("A.crk"));
  TSamplerRackRec b = GridRack("a", 150);
  EXPECT_FALSE(store.SaveRack(b, &why));
  EXPECT_EQ(ReadFile(dir_.file("A.crk")), rackBefore);
}

// The data folder is replaced by a plain file, so every write into it fails. SavePlaten must fail
// naming P1.cbp, keep the record dirty and add nothing to the platen list. SaveRack must fail
// naming the index file. The plain file must be left as it was.
TEST_F(WizardStore, AFolderThatCannotBeWrittenKeepsTheRecordDirty) {
  TWizardStore store(dir_.Metrics());
  fs::remove_all(dir_.data());
  platform::testing::WriteFile(dir_.data(), "not a folder");
  TCustomPlatenRec p = NewCustomPlaten("P1", 1000, 0.405f, 0.265f, 50, 60);
  const std::size_t platens = dir_.Metrics().mPlatenTypeList.size();
  std::string why;
  EXPECT_FALSE(store.SavePlaten(p, &why));
  EXPECT_NE(why.find("P1.cbp"), std::string::npos) << why;
  EXPECT_EQ(p.dirty, 1);
  EXPECT_EQ(dir_.Metrics().mPlatenTypeList.size(), platens);
  TSamplerRackRec r = GridRack("R1", 150);
  EXPECT_FALSE(store.SaveRack(r, &why));
  EXPECT_NE(why.find("Custom Rack.bin"), std::string::npos) << why;
  EXPECT_EQ(r.dirty, 1);
  EXPECT_EQ(platform::testing::ReadFile(dir_.data()), "not a folder");
}

// RemovePlaten deletes the file of the name last saved ("Saved.cbp"), not of the name the record
// now carries. A record that was never saved deletes nothing, even when its name matches another
// platen's file.
TEST_F(WizardStore, RemoveDeletesTheSavedFileNotAnUnsavedName) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec p = NewCustomPlaten("Saved", 1000, 0.405f, 0.265f, 50, 60);
  ASSERT_TRUE(store.SavePlaten(p));
  TCustomPlatenRec someoneElse = NewCustomPlaten("Renamed", 1001, 0.405f, 0.265f, 50, 60);
  ASSERT_TRUE(store.SavePlaten(someoneElse));
  SetShortString(p.Name, "Renamed");  // renamed in the wizard, not saved
  store.RemovePlaten(p);
  EXPECT_FALSE(Has("Saved.cbp"));
  EXPECT_TRUE(Has("Renamed.cbp"));
  TCustomPlatenRec never = NewCustomPlaten("Renamed", 1002, 0.405f, 0.265f, 50, 60);
  store.RemovePlaten(never);
  EXPECT_TRUE(Has("Renamed.cbp"));
}

// 252 characters plus the ".cbp" extension make a 256-character file name. The save is refused
// with a "too long" reason, and no .cbp file of any name may appear in the folder.
TEST_F(WizardStore, ANameTooLongForAFileIsRefusedBeforeWriting) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec p = NewCustomPlaten(std::string(252, 'p'), 1000, 0.405f, 0.265f, 50, 60);
  std::string why;
  EXPECT_FALSE(store.SavePlaten(p, &why));
  EXPECT_NE(why.find("too long"), std::string::npos) << why;
  for (const auto& e : fs::directory_iterator(dir_.data())) EXPECT_NE(e.path().extension(), ".cbp") << e.path();
}

}  // namespace
}  // namespace ostrel64
