/*
 * Tests rack geometry and the storage of rack and platen files in the sampler data folder. The
 * geometry cases check tube counts and hand-computed coordinates for each stagger style, and check
 * that grids which cannot be laid out are refused without changing the rack. The file cases use a
 * temporary folder that stands in as the data folder. They cover case-insensitive reading, exact
 * record sizes, open permissions, rewrites that stay whole when a write fails part-way, validation
 * before writing, refused path-like names, and rename and delete rules. A last group checks that
 * ReplaceFileContent reports a failed write.
 */
#include "ostrel64/geometry/CustomRackUnit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <functional>
#include <vector>

#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/records/tests/RecordFixtures.h"

namespace ostrel64 {
namespace {

struct XY {
  int x, y;
  bool operator==(const XY&) const = default;
};

// Only the first NumberOfTubes entries count; the remaining array slots are ignored.
std::vector<XY> TubesOf(const TSamplerRackRec& r) {
  std::vector<XY> out;
  for (int k = 0; k < r.NumberOfTubes; ++k) out.push_back({r.tubes[k].fltXPos, r.tubes[k].fltYPos});
  return out;
}

// Every rack is named "Grid", so file tests find it as "Grid.crk"; its diameter is the 100 passed
// here. Callers that pass fill as false change the rack and then call FillInRackTubes themselves.
std::unique_ptr<TSamplerRackRec> Grid(int rows, int cols, int stagger, int incr, XY first, XY last, bool fill = true) {
  return CreateARack("Grid", 150, rows, cols, 0, 100, 10, 5, GRID_STYLE_REGULAR, {first.x, first.y},
                     {last.x, last.y}, incr, "grid", 1000, 1000, stagger, fill);
}

TEST(RackCalcNumberTubes, CountsPerStaggerStyle) {
  struct Case {
    int cols, rows, stagger, expected;
  };
  // For example, 3 columns by 7 rows with stagger 1 shortens rows 1, 3, 5 and 7 to 2 tubes and
  // leaves the other three rows at 3, giving 8 + 9 = 17. With stagger 2 the shortening swaps,
  // giving 4 x 3 + 3 x 2 = 18. The unknown styles 9 and -1 give 0.
  const Case cases[] = {{3, 7, 1, 17}, {3, 7, 2, 18}, {4, 10, 3, 38}, {4, 10, 4, 38}, {5, 5, 9, 0},
                        {6, 4, 0, 24}, {6, 4, 5, 24}, {6, 4, 6, 24}, {5, 4, 1, 18}, {5, 4, 7, 18},
                        {5, 3, 3, 12}, {5, 3, 8, 13}, {1, 1, 0, 1},  {5, 5, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Rack_CalcNumberTubes(c.cols, c.rows, c.stagger, 1), c.expected)
        << c.cols << " cols, " << c.rows << " rows, stagger " << c.stagger;
  }
}

// Coordinates worked out by hand from the grid rules, one rack per stagger style.
TEST(FillInRackTubes, HandComputedCoordinatesOfEveryStaggerStyle) {
  struct Case {
    const char* what;
    int rows, cols, stagger, incr;
    XY first, last;
    std::vector<XY> tubes;
  };
  // In the first case, six rows from y 230 to 1830 step by (1830 - 230) / 5 = 320. Stagger cases
  // shift the shortened or offset lines by half a step, such as 50 for a step of 100.
  const Case cases[] = {
      {"plain, one column", 6, 1, 0, 2, {160, 230}, {160, 1830},
       {{160, 230}, {160, 550}, {160, 870}, {160, 1190}, {160, 1510}, {160, 1830}}},
      {"plain, rows first", 2, 3, 0, 1, {0, 0}, {200, 100}, {{0, 0}, {100, 0}, {200, 0}, {0, 100}, {100, 100}, {200, 100}}},
      {"1: odd rows short, even rows shifted back", 3, 4, 1, 1, {100, 0}, {300, 200},
       {{100, 0}, {200, 0}, {300, 0}, {50, 100}, {150, 100}, {250, 100}, {350, 100}, {100, 200}, {200, 200}, {300, 200}}},
      {"2: even rows short and shifted on", 3, 3, 2, 1, {0, 0}, {200, 200},
       {{0, 0}, {100, 0}, {200, 0}, {50, 100}, {150, 100}, {0, 200}, {100, 200}, {200, 200}}},
      {"3: odd columns short, even columns shifted back", 4, 3, 3, 2, {0, 100}, {200, 300},
       {{0, 100}, {0, 200}, {0, 300}, {100, 50}, {100, 150}, {100, 250}, {100, 350}, {200, 100}, {200, 200}, {200, 300}}},
      {"4: even columns short and shifted", 3, 3, 4, 2, {0, 0}, {200, 200},
       {{0, 0}, {0, 100}, {0, 200}, {100, -50}, {100, 50}, {200, 0}, {200, 100}, {200, 200}}},
      {"5: even rows offset along X", 3, 3, 5, 1, {0, 0}, {200, 200},
       {{0, 0}, {100, 0}, {200, 0}, {50, 100}, {150, 100}, {250, 100}, {0, 200}, {100, 200}, {200, 200}}},
      {"6: even columns offset along Y", 3, 3, 6, 1, {0, 0}, {200, 200},
       {{0, 0}, {100, -50}, {200, 0}, {0, 100}, {100, 50}, {200, 100}, {0, 200}, {100, 150}, {200, 200}}},
      {"7: as 2 without the corners", 3, 5, 7, 1, {100, 0}, {300, 200},
       {{100, 0}, {200, 0}, {300, 0}, {50, 100}, {150, 100}, {250, 100}, {350, 100}, {100, 200}, {200, 200}, {300, 200}}},
      {"8: as 4 without the corners", 5, 3, 8, 2, {0, 300}, {200, 100},
       {{0, 300}, {0, 200}, {0, 100}, {100, 350}, {100, 250}, {100, 150}, {100, 50}, {200, 300}, {200, 200}, {200, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rack = Grid(c.rows, c.cols, c.stagger, c.incr, c.first, c.last);
    EXPECT_EQ(TubesOf(*rack), c.tubes);
    // Every computed tube takes the rack's diameter.
    EXPECT_EQ(+rack->tubes[1].fltXDiameter, 100.0f);
  }
}

TEST(FillInRackTubes, RoundsHalfToEvenAndCopiesTheFirstTubesOtherFields) {
  // dy = 5 / 2 = 2.5: tube 2 at 2.5 -> 2; three columns at 0, 1.5, 3 -> 2 (1.5 -> 2).
  auto rack = Grid(3, 1, 0, 2, {0, 0}, {0, 5}, false);
  rack->firstTube.fltBottom = 7;
  FillInRackTubes(*rack);
  EXPECT_EQ(+rack->tubes[1].fltYPos, 2);
  EXPECT_EQ(+rack->tubes[1].fltBottom, 7);
  auto wide = Grid(1, 3, 0, 1, {0, 0}, {3, 0});
  EXPECT_EQ(+wide->tubes[1].fltXPos, 2);
}

TEST(FillInRackTubes, InvertedFlipsTheShift) {
  auto rack = Grid(3, 3, 5, 1, {0, 0}, {200, 200}, false);
  rack->inverted = 1;
  FillInRackTubes(*rack);
  // With style 5 the second row would start at +50 along X, as in the hand-computed case;
  // inverting moves it to -50.
  EXPECT_EQ((XY{rack->tubes[3].fltXPos, rack->tubes[3].fltYPos}), (XY{-50, 100}));
}

TEST(FillInRackTubes, CustomGridKeepsItsTubes) {
  auto rack = Grid(2, 2, 0, 1, {0, 0}, {10, 10}, false);
  // A custom grid keeps the tubes it already holds, so FillInRackTubes must not recompute their
  // positions or their count.
  rack->gridStyle = GRID_STYLE_CUSTOM;
  rack->NumberOfTubes = 3;
  rack->tubes[0] = {1, 2, 0, 0, 0, 0};
  FillInRackTubes(*rack);
  EXPECT_EQ(+rack->NumberOfTubes, 3);
  EXPECT_EQ(+rack->tubes[0].fltXPos, 1);
}

TEST(FillInRackTubes, ReversesTheOrderOfTheAimRacks) {
  auto rack = CreateARack("Aim", OSTREL6X_RACKTYPE_STD6_AIM36, 3, 1, 3, 100, 10, 5, GRID_STYLE_NATIVE, {0, 0},
                          {0, 200}, 2, "", 0, 0, 0, true);
  // This rack type lists its tubes from the last position back to the first, so y runs 200, 100,
  // 0.
  EXPECT_EQ(TubesOf(*rack), (std::vector<XY>{{0, 200}, {0, 100}, {0, 0}}));
}

TEST(FillInRackTubes, RefusesGridsItCannotLayOutAndLeavesTheRackAlone) {
  struct Case {
    int rows, cols, stagger;
    const char* error;
  };
  const Case cases[] = {
      {3, 2, 1, "stagger style 1 cannot lay out 3 rows by 2 columns"},  // divides by columns - 2
      {2, 3, 3, "stagger style 3 cannot lay out"},                     // divides by rows - 2
      {3, 3, 7, "stagger style 7 cannot lay out"},                     // three columns less two corners
      {3, 3, 8, "stagger style 8 cannot lay out"},
      {2, 2, 4, "stagger style 4 cannot lay out"},  // even column count: rows - 2
      {1, 5, 2, "needs at least 2 rows and 2 columns"},
      {15, 14, 0, "210 positions; a rack holds at most 200"},
      {0, 3, 0, "at least one row and one column"},
      {3, 3, 9, "unknown stagger style 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto rack = Grid(c.rows, c.cols, c.stagger, 1, {0, 0}, {100, 100}, false);
    // These values act as markers: after each refusal the count and tube 1 must still hold them.
    rack->NumberOfTubes = 4;
    rack->tubes[1] = {9, 9, 0, 0, 0, 0};
    try {
      FillInRackTubes(*rack);
      ADD_FAILURE() << "accepted";
    } catch (const ERackDefinitionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(+rack->NumberOfTubes, 4);
    EXPECT_EQ(+rack->tubes[1].fltXPos, 9);
  }
}

class RackFiles : public ::testing::Test {
 protected:
  GeometryTestFolder dir_;
  // The fixture's folder is what SamplerDataFolder reports, so every file test works inside a
  // temporary folder.
  std::string data_ = SamplerDataFolder();
};

TEST_F(RackFiles, DataFolderIsTheInstrumentsFolderUnderTheHostProgram) {
  EXPECT_EQ(data_, dir_.data());
  EXPECT_TRUE(std::filesystem::is_directory(data_));
}

TEST_F(RackFiles, ReadingAHandMadeFileTakesTheNameFromTheFile) {
  fixtures::RackFields f;
  f.name = "Stored name";
  f.tubes = {{100, 200}, {300, 400}};
  const auto bytes = fixtures::RackBytes(f);
  // The stored name differs from the file name, which shows that reading takes the name from the
  // file.
  GeometryTestFolder::Write(data_ + "/My Rack.CRK", bytes);

  TSamplerRackRec rack{};
  std::string error;
  // The lookup accepts a backslash separator and a different case from the file on disk.
  ASSERT_TRUE(RackFile_Get(data_ + "\\my rack.crk", rack, &error)) << error;
  EXPECT_EQ(ShortStringText(rack.Name), "My Rack");
  EXPECT_EQ(+rack.tubes[1].fltYPos, 400);

  // Written back under its name it is the same bytes, with the file's name inside.
  ASSERT_TRUE(RackFile_Update(rack, &error)) << error;
  f.name = "My Rack";
  EXPECT_EQ(GeometryTestFolder::Read(data_ + "/My Rack.CRK"), fixtures::RackBytes(f));
}

TEST_F(RackFiles, NewFilesAreExactlyOneRecordAndNoTemporaryStays) {
  fixtures::PlatenFields f;
  // The record keeps the name as an 8-bit character, while the file name is written in its UTF-8
  // form.
  f.name = "Bench \xE9";  // 8-bit e acute
  const auto expected = fixtures::PlatenBytes(f);
  TCustomPlatenRec platen{};
  std::memcpy(&platen, expected.data(), expected.size());
  std::string error;
  ASSERT_TRUE(PlatenFile_New(platen, &error)) << error;
  const std::string path = data_ + "/Bench \xC3\xA9.cbp";
  EXPECT_EQ(GeometryTestFolder::Read(path), expected);

  auto rack = Grid(2, 2, 0, 1, {0, 0}, {10, 10});
  ASSERT_TRUE(RackFile_New(*rack, &error)) << error;
  // One rack record is 5412 bytes. The two entries in the folder are this rack and the platen,
  // with no leftover temporary files.
  EXPECT_EQ(std::filesystem::file_size(data_ + "/Grid.crk"), 5412u);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(data_)) {
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

// Every file the server creates in a shared place is opened to every operator: read and
// write for all, execute for none, whatever the creating user's umask gave it.
TEST_F(RackFiles, EveryFileTheServerCreatesIsOpenToEveryOperator) {
  // Under umask 022 a plain create would give 0644, so a result of 0666 shows the server sets the
  // mode itself.
  const mode_t umaskBefore = ::umask(022);
  auto rack = Grid(2, 2, 0, 1, {0, 0}, {10, 10});
  TCustomPlatenRec platen = DefaultPlaten();
  struct Row {
    const char* what;
    std::function<bool()> create;
    std::string path;
  };
  const Row rows[] = {
      {"rack file", [&] { return RackFile_New(*rack); }, data_ + "/Grid.crk"},
      {"platen file", [&] { return PlatenFile_New(platen); }, data_ + "/Default.cbp"},
      {"settings file and custom rack index",
       [&] { TvOstrel6XSamplerMetrics m(1, dir_.file("Ostrel64.ini")); return m.LoadErrors().empty(); },
       dir_.file("Ostrel64.ini")},
      {"custom rack index", [] { return true; }, data_ + "/Custom Rack.bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(row.create());
    struct stat st {};
    ASSERT_EQ(::stat(row.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
  }
  ::umask(umaskBefore);
}

// A write that fails part-way (here: the file size limit) leaves the old file whole and no
// temporary file behind; written in place, the file would hold half of each record.
TEST_F(RackFiles, AFailedRewriteLeavesTheOldFileWhole) {
  auto rack = Grid(2, 2, 0, 1, {0, 0}, {10, 10});
  TCustomPlatenRec platen = DefaultPlaten();
  ASSERT_TRUE(RackFile_New(*rack));
  ASSERT_TRUE(PlatenFile_New(platen));
  const auto rackBefore = GeometryTestFolder::Read(data_ + "/Grid.crk");
  const auto platenBefore = GeometryTestFolder::Read(data_ + "/Default.cbp");
  // Changing every tube's top alters bytes all the way to the end of the record, so a partial
  // write would show in the comparison.
  rack->TubeVolume = 99;
  for (auto& t : rack->tubes) t.fltTop = 7.5f;  // changes bytes to the end of the record
  platen.mWidth = 0.9f;
  platen.dirty = 1;

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Ignoring SIGXFSZ makes the write past the limit fail with an error instead of ending the
  // process. Both the limit and the handler are restored before the checks.
  auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 300;  // past the start of both records, short of their ends
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string rackError, platenError;
  const bool rackWritten = RackFile_Update(*rack, &rackError);
  const bool platenWritten = PlatenFile_Update(platen, &platenError);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(rackWritten);
  EXPECT_NE(rackError.find("Grid.crk\": writing failed"), std::string::npos) << rackError;
  EXPECT_FALSE(platenWritten);
  EXPECT_NE(platenError.find("Default.cbp\": writing failed"), std::string::npos) << platenError;
  EXPECT_EQ(GeometryTestFolder::Read(data_ + "/Grid.crk"), rackBefore);
  EXPECT_EQ(GeometryTestFolder::Read(data_ + "/Default.cbp"), platenBefore);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(data_)) ++entries;
  // Only the two original files remain, so no temporary file was left by the failed writes.
  EXPECT_EQ(entries, 2);
}

TEST_F(RackFiles, TruncatedOversizedAndOverfullFilesAreRefusedNamingTheFile) {
  auto good = fixtures::RackBytes({});
  fixtures::Bytes overfull = good;
  // Offset 278 holds the tube count and offset 288 the probe height, matching the offsets named in
  // the writer's messages.
  fixtures::Put16(overfull, 278, 250);
  fixtures::Bytes deep = good;
  fixtures::Put16(deep, 288, -32768);
  const std::pair<const char*, fixtures::Bytes> files[] = {
      {"short.crk", fixtures::Bytes(good.begin(), good.begin() + 600)},
      {"long.crk", [&] { auto b = good; b.resize(6000); return b; }()},
      {"overfull.crk", overfull},
      {"deep.crk", deep},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    GeometryTestFolder::Write(data_ + "/" + name, bytes);
    TSamplerRackRec rack{};
    // A marker value that must survive every refused read, showing the record is filled only after
    // the file passes its checks.
    rack.RackTypeID = 77;
    std::string error;
    EXPECT_FALSE(RackFile_Get(data_ + "/" + name, rack, &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(rack.RackTypeID, 77);  // untouched
  }
  TCustomPlatenRec platen{};
  std::string error;
  GeometryTestFolder::Write(data_ + "/p.cbp", fixtures::Bytes(200, 0));
  EXPECT_FALSE(PlatenFile_Get(data_ + "/p.cbp", platen, &error));
  EXPECT_NE(error.find("p.cbp\": truncated platen record: 200 bytes"), std::string::npos) << error;
  EXPECT_FALSE(RackFile_Get(data_ + "/missing.crk", *Grid(1, 1, 0, 1, {0, 0}, {0, 0}), &error));
}

// What the reader would refuse is never written: the rack would vanish at the next start.
TEST_F(RackFiles, RecordsThatCouldNotBeReadBackAreNotWritten) {
  auto rack = Grid(2, 2, 0, 1, {0, 0}, {10, 10});
  ASSERT_TRUE(RackFile_New(*rack));
  const auto before = GeometryTestFolder::Read(data_ + "/Grid.crk");
  struct Case {
    const char* what;
    std::function<void(TSamplerRackRec&)> spoil;
    const char* error;
  };
  // Each spoiled field makes the record one the reader would refuse. The writer's message names
  // the field, its value and its byte offset.
  const Case cases[] = {
      {"250 tubes", [](TSamplerRackRec& r) { r.NumberOfTubes = 250; }, "tube count 250 at offset 278"},
      {"-1 tubes", [](TSamplerRackRec& r) { r.NumberOfTubes = -1; }, "tube count -1"},
      {"negative rows", [](TSamplerRackRec& r) { r.NumberOfRows = -3; }, "row count -3 at offset 274"},
      {"probe height -32768", [](TSamplerRackRec& r) { r.probeHeight = -32768; }, "probe height -32768 at offset 288"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSamplerRackRec bad = *rack;
    c.spoil(bad);
    std::string error;
    EXPECT_FALSE(RackFile_Update(bad, &error));
    EXPECT_NE(error.find("\"Grid\" is not written: rack record: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Renaming the rack means RackFile_New is also tested against a name with no existing file; it
    // must still refuse.
    SetShortString(bad.Name, "Other");
    EXPECT_FALSE(RackFile_New(bad, &error));
  }
  EXPECT_EQ(GeometryTestFolder::Read(data_ + "/Grid.crk"), before);
  EXPECT_FALSE(std::filesystem::exists(data_ + "/Other.crk"));

  TCustomPlatenRec platen = DefaultPlaten();
  // A NaN length must be refused before any file is created.
  platen.mLength = std::nanf("");
  std::string error;
  EXPECT_FALSE(PlatenFile_New(platen, &error));
  EXPECT_NE(error.find("\"Default\" is not written: platen record: length nan m"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(data_ + "/Default.cbp"));
}

TEST_F(RackFiles, NamesThatLeaveTheFolderAreRefused) {
  // Files the names would reach if they were taken as paths: none may be touched.
  GeometryTestFolder::Write(dir_.path() + "/Samplers/kept.crk", {1});
  GeometryTestFolder::Write(data_ + "/a/b.cbp", {2});
  for (const char* name : {"../escape", "a/b", "a\\b", "C:rack", "tab\there", "", "..", "../kept"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CheckRecordFileName(name).empty());
    auto rack = Grid(1, 1, 0, 1, {0, 0}, {0, 0});
    SetShortString(rack->Name, name);
    std::string error;
    EXPECT_FALSE(RackFile_New(*rack, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(RackFile_Rename("Grid", name));
    EXPECT_FALSE(RackFile_Delete(name));
    EXPECT_FALSE(PlatenFile_Delete(name));
    EXPECT_FALSE(PlatenFile_Rename(name, "Moved"));
  }
  EXPECT_EQ(GeometryTestFolder::Read(dir_.path() + "/Samplers/kept.crk"), std::vector<std::uint8_t>{1});
  EXPECT_EQ(GeometryTestFolder::Read(data_ + "/a/b.cbp"), std::vector<std::uint8_t>{2});
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/Samplers/escape.crk"));
  // An empty answer means the name is accepted: spaces, brackets and dots inside a name are
  // allowed.
  EXPECT_EQ(CheckRecordFileName("Rack 1 (x.y)"), "");
}

TEST_F(RackFiles, UpdateNeedsTheFileRenameKeepsTargetsDeleteIgnoresMissing) {
  auto a = Grid(1, 1, 0, 1, {0, 0}, {0, 0});
  SetShortString(a->Name, "A");
  std::string error;
  // Update only rewrites an existing file and reports the missing path.
  EXPECT_FALSE(RackFile_Update(*a, &error));
  EXPECT_NE(error.find("A.crk\" does not exist"), std::string::npos) << error;
  ASSERT_TRUE(RackFile_New(*a));
  SetShortString(a->Name, "B");
  ASSERT_TRUE(RackFile_New(*a));

  // Renaming a name with no file succeeds without doing anything, while renaming onto an existing
  // file fails.
  EXPECT_TRUE(RackFile_Rename("Missing", "C"));  // nothing to rename
  EXPECT_FALSE(RackFile_Rename("A", "B"));       // B exists
  EXPECT_TRUE(RackFile_Rename("a", "C"));        // any case of an existing name
  EXPECT_FALSE(std::filesystem::exists(data_ + "/A.crk"));
  EXPECT_TRUE(std::filesystem::exists(data_ + "/C.crk"));
  // A rename that only changes the case of a name is allowed even though the old spelling matches
  // the target.
  EXPECT_TRUE(RackFile_Rename("C", "c"));  // a new spelling of the same name
  EXPECT_TRUE(std::filesystem::exists(data_ + "/c.crk"));

  EXPECT_TRUE(RackFile_Delete("B"));
  EXPECT_FALSE(std::filesystem::exists(data_ + "/B.crk"));
  // Deleting a file that no longer exists still reports success.
  EXPECT_TRUE(RackFile_Delete("B"));
}

}  // namespace
}  // namespace ostrel64

namespace ostrel64 {
namespace {

TEST(ReplaceFileContentOutcome, AFailedWriteIsReportedAsAFailure) {
  platform::testing::TempFolder dir;
  platform::testing::WriteFile(dir.file("plain"), "a file, not a folder");
  std::string error;
  // The path runs through a regular file, so creating the file fails with the system's "Not a
  // directory" text. The call still returns false when no error string is passed.
  EXPECT_FALSE(ReplaceFileContent(dir.file("plain") + "/x.bin", "x", &error, true));
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_FALSE(ReplaceFileContent(dir.file("plain") + "/x.bin", "x", nullptr));
}

}  // namespace
}  // namespace ostrel64
