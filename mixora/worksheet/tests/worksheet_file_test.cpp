/*
 * Tests that worksheet files of versions 1 to 8 load into TWorksheet, with defaults filled in for
 * the fields an older version lacks. They also check that saving always writes version 8 and
 * reproduces a loaded version-8 file byte for byte. Damaged, truncated, out-of-range or unwritable
 * input must be refused with an exception that names the field or offset, leaving the open
 * worksheet or the file on disk untouched. Saved and Load move bytes between a std::string and
 * TByteWriter/TByteReader, and Patch overwrites a field at an offset recorded by
 * fixture::File::Mark, so every damaged input keeps the fixture's layout. File-name derivation,
 * header texts and the folder scan are covered last.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "mixora/worksheet/oworksheet.h"
#include "platform/testing/temp_folder.h"
#include "mixora/worksheet/tests/worksheet_fixture.h"

namespace {

using namespace mixora;

// Reinterprets the characters as bytes without copying, so the span is only usable while s lives
// and is not modified.
std::span<const std::byte> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

// Serializes the worksheet into memory and copies the writer's bytes into a string, so tests can
// compare saves or feed them back to Load.
std::string Saved(TWorksheet& ws) {
  TByteWriter w;
  ws.SaveToStream(w);
  return {reinterpret_cast<const char*>(w.Bytes().data()), w.Bytes().size()};
}

// Any exception from LoadFromStream reaches the caller unchanged, which the refusal tests depend
// on.
void Load(TWorksheet& ws, const std::string& bytes) {
  TByteReader r(AsBytes(bytes));
  ws.LoadFromStream(r);
}

// Copies sizeof(T) bytes in host byte order, the same way fixture::File::Put wrote them, at the
// marked offset plus skip. The width of T decides how many bytes change, so a 16-bit field must be
// patched with a 2-byte type. at.at throws std::out_of_range for a field that was never marked.
template <typename T>
void Patch(fixture::File& f, const std::string& field, T value, std::size_t skip = 0) {
  std::memcpy(&f.bytes[f.at.at(field) + skip], &value, sizeof value);
}

TEST(WorksheetFile, EveryVersionLoadsToTheSameWorksheetWithItsDefaults) {
  struct Case {
    int version;
    int delay;
    std::array<int, 4> speeds;
    bool settings;
    bool platen;
  };
  // Per version, delay is 5 until the file stores it (version 7), the four speeds are
  // 200,140,200,140 until version 8 stores its own, settings text appears from version 4 and the
  // platen from version 5.
  const Case cases[] = {
      {1, 5, {200, 140, 200, 140}, false, false}, {2, 5, {200, 140, 200, 140}, false, false},
      {3, 5, {200, 140, 200, 140}, false, false}, {4, 5, {200, 140, 200, 140}, true, false},
      {5, 5, {200, 140, 200, 140}, true, true},   {6, 5, {200, 140, 200, 140}, true, true},
      {7, 9, {200, 140, 200, 140}, true, true},   {8, 9, {180, 120, 190, 110}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Each case gets fresh lists, so the rack-type count checked below counts only what this load
    // added.
    TPelkLists lists;
    TWorksheet ws(&lists);
    Load(ws, fixture::Worksheet(c.version).bytes);

    EXPECT_EQ(ws.Header.Version, c.version);
    EXPECT_EQ(ws.Name, "Cu std");
    EXPECT_EQ(ws.Operator, "Ann");
    // The fixture writes the Windows-1252 byte 0xE9; it loads as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(ws.Comment, "Caf\xC3\xA9");
    EXPECT_EQ(ws.Header.Created, 45000.5);
    EXPECT_EQ(ws.Reserved[0], std::byte{1});
    EXPECT_EQ(ws.Reserved[31], std::byte{32});

    ASSERT_EQ(ws.RackCount(), 2);
    EXPECT_EQ(ws.GetRack(1)->Description, "Bulk");
    EXPECT_EQ(ws.GetRack(1)->Position, 1);
    EXPECT_EQ(ws.GetRack(1)->Flag, 7);
    // The fixture stores -1 as rack 2's position, and it loads as kPosAuto.
    EXPECT_EQ(ws.GetRack(2)->Position, kPosAuto);
    EXPECT_EQ(ws.GetRackCellText(1, kRackColType), "Std 50 (50x50mL)");  // registered with the link
    EXPECT_EQ(ws.GetRackCellText(2, kRackColType), "Tubes (24x15mL)");
    EXPECT_EQ(lists.RackTypes().Count(), 2);
    EXPECT_EQ(ws.RackTypes().Count(), 2);

    ASSERT_EQ(ws.ComponentCount(), 3);
    EXPECT_TRUE(ws.GetComponent(0)->IsDiluent());
    const TSolnComponent& cu = *ws.GetComponent(1);
    EXPECT_EQ(cu.Number, 2);
    EXPECT_EQ(cu.Name, "Cu");
    EXPECT_EQ(cu.Description, "Copper");
    EXPECT_EQ(cu.SourceRack, 1);
    EXPECT_EQ(cu.SourceTube, 1);
    EXPECT_EQ(cu.BulkConc, 1000);
    EXPECT_EQ(cu.UnitsText, "ppm");
    EXPECT_EQ(cu.UnitsKind(), kUnitsConcentration);

    ASSERT_EQ(ws.RowCount(), 3);
    const TSolnRow& r2 = *ws.GetRow(2);
    EXPECT_EQ(r2.Description, "S2");
    EXPECT_EQ(r2.TargetRack, 2);
    EXPECT_EQ(r2.TargetTube, 2);
    EXPECT_EQ(r2.TargetVolume, 10);
    EXPECT_EQ(r2.SourceRack, 2);
    EXPECT_EQ(r2.SourceTube, 1);
    EXPECT_EQ(r2.SourceVolume, 2);
    EXPECT_EQ(r2.Flags, kRowSourceReuse | kRowMixed);
    ASSERT_EQ(r2.Cells.size(), 3u);
    EXPECT_EQ(r2.Cells[2].Volume, 3);
    EXPECT_EQ(r2.Cells[2].Flags, kCellVolumeTyped);

    // The fixture's notes hold 0x81 and 0x9D, bytes Windows-1252 leaves unassigned; each still
    // loads as a two-byte UTF-8 sequence (C2 81, C2 9D) rather than being dropped.
    EXPECT_EQ(ws.MethodNotes, "{\\rtf1 Notes \xC2\x81\xC2\x9D\\par}");
    EXPECT_EQ(ws.ExtraNumber, 42);
    // The fixture enables the first 4 of its 10 positions; without a platen the text is "None".
    EXPECT_EQ(ws.GetEnabledPositionsText(), c.platen ? "Std,P1,P2,P3" : "None");
    // Traced from the fixture: slots 0..17 take the stored ints and single bytes in order, with
    // slot 2 being the version-7 delay, so 15,20,delay,130,10,25,120, then byte 1, then 3..35,
    // then byte 1, 6, byte 0, 11.
    const std::array<int, 18> settings{15, 20, c.delay, 130, 10, 25, 120, 1, 3, 12, 30, 4, 8, 35, 1, 6, 0, 11};
    for (int s = 0; s < 18; ++s) EXPECT_EQ(ws.MixSettings[static_cast<std::size_t>(s)], settings[static_cast<std::size_t>(s)]) << s;
    // Slots 18..21 are the four speeds that only version 8 stores.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(ws.MixSettings[18 + static_cast<std::size_t>(s)], c.speeds[static_cast<std::size_t>(s)]);

    ASSERT_EQ(ws.Tasks.Count(), 3);
    // The prompt is stored as "Check\r\nrack"; the list text cuts it at the line break and adds
    // "...".
    EXPECT_EQ(ws.Tasks.GetTask(0)->ListText(), "Stop and Prompt \"Check...\"");
    EXPECT_EQ(ws.Tasks.GetTask(1)->Caption(), "Rinse with 25 mL");
    EXPECT_EQ(ws.Tasks.GetTask(2)->Caption(), "Execute \"notepad.exe\"");

    EXPECT_EQ(ws.SettingsText, c.settings ? "S=1" : "");
    EXPECT_EQ(ws.SettingsFlag, c.settings ? 1 : 0);
    EXPECT_EQ(ws.GetPlatenName(), c.platen ? "Bench" : "<Unknown>");
    EXPECT_EQ(ws.GetPlatenId(), c.platen ? 2000 : 0);
    // The platen record lists 4 positions, so the highest index is 3; with no platen the result is
    // -1.
    EXPECT_EQ(ws.MaxRackPos(), c.platen ? 3 : -1);
    EXPECT_FALSE(ws.Modified);
  }
}

TEST(WorksheetFile, SavingALoadedCurrentFileGivesTheSameBytes) {
  const std::string original = fixture::Worksheet(8).bytes;
  TPelkLists lists;
  TWorksheet ws(&lists);
  Load(ws, original);
  const std::string saved = Saved(ws);
  // When the strings agree, diff.first stops at saved.end() and the difference equals
  // original.size(); otherwise the message shows the first differing offset. A save shorter than
  // the original also fails here.
  const auto diff = std::mismatch(saved.begin(), saved.end(), original.begin(), original.end());
  EXPECT_EQ(diff.first - saved.begin(), static_cast<std::ptrdiff_t>(original.size())) << "first difference";
  EXPECT_EQ(saved.size(), original.size());
}

TEST(WorksheetFile, AnOlderFileIsSavedInTheCurrentVersion) {
  TPelkLists lists;
  TWorksheet ws(&lists);
  Load(ws, fixture::Worksheet(3).bytes);
  const std::string saved = Saved(ws);
  std::int32_t version = 0;
  // The version field follows the 22-byte identifier, which is why it is read at offset 22.
  std::memcpy(&version, &saved[22], 4);
  EXPECT_EQ(version, 8);
  TWorksheet back(&lists);
  Load(back, saved);
  // The defaults filled in on load are written out, so the version-8 copy reloads with delay 5 and
  // speed 140.
  EXPECT_EQ(back.MixSettings[2], 5);
  EXPECT_EQ(back.MixSettings[19], 140);
  EXPECT_EQ(back.Tasks.Count(), 3);
}

TEST(WorksheetFile, HeaderFaultsGiveTheOperatorsTexts) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::string bytes;
    const char* message;
  };
  // Offset 0 breaks the identifier and offset 21 overwrites its 0x1A terminator; the version field
  // then gets 9 (above 8), 0, or all-ones (-1).
  const Case cases[] = {
      {"first byte", 0, "X", "Invalid file format"},
      {"no 0x1A", 21, std::string(1, '\0'), "Invalid file format"},
      {"version 9", 22, std::string("\x09\0\0\0", 4), "File was created by a later program version"},
      {"version 0", 22, std::string(4, '\0'), "File was created by an earlier program version"},
      {"version -1", 22, std::string(4, '\xFF'), "File was created by an earlier program version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = fixture::Worksheet(8).bytes;
    bytes.replace(c.offset, c.bytes.size(), c.bytes);
    TWorksheet ws(nullptr);
    try {
      Load(ws, bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EFileFormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(WorksheetFile, ValuesBeyondTheModelAreRefusedAndNameTheField) {
  struct Case {
    const char* field;
    std::int32_t value;
    int size;
    const char* message;
    std::size_t skip = 0;  // bytes after the marked field
  };
  // Skips count from the marked field: 4+2+5 passes the platen id and the length-prefixed "Bench"
  // to reach the position count. 4+n passes the rack-type count into the first 5412-byte record,
  // and 4+5412+n reaches the second record. A 2-byte task count of 0xFFFF or 0x8000 is read as
  // signed, giving -1 and -32768.
  const Case cases[] = {
      {"header solutions", 10000, 4, "number of solutions 10000 is outside 0..9999"},
      {"rack type count", 100, 4, "rack type count"},
      {"rack type count", -1, 4, "rack type count"},
      {"rack count", 100, 4, "rack count 100 is outside 0..99"},
      {"rack count", -5, 4, "rack count -5 is outside 0..99"},
      {"rack 1 position", 10, 4, "position 10 of rack 1 is outside -2..9"},
      {"rack 1 position", -3, 4, "position -3 of rack 1 is outside -2..9"},
      {"component count", 100, 4, "component count 100 is outside 0..99"},
      {"component 2 tube", 1000, 4, "source tube of component 2: 1000 is outside 0..999"},
      {"component 2 tube", -1, 4, "source tube of component 2: -1 is outside 0..999"},
      {"row count", 10000, 4, "row count 10000 is outside 0..9999"},
      {"row 1 target tube", 1000, 2, "target tube of row 1: 1000 is outside 0..999"},
      {"row 1 cell count", 100, 4, "cell count 100 is outside 0..99"},
      {"task 1 kind", 9, 4, "unknown task kind 9"},
      {"task 1 kind", 0, 4, "unknown task kind 0"},
      {"task count", 0xFFFF, 2, "task count -1 at offset"},
      {"task count", 0x8000, 2, "task count -32768 at offset"},
      {"platen", 11, 4, "platen position count 11 at offset", 4 + 2 + 5},
      {"platen", -1, 4, "platen position count -1 at offset", 4 + 2 + 5},
      // A rack type is a rack file's record and meets the same checks.
      {"rack type count", 201, 2, "rack record: tube count 201 at offset", 4 + 278},
      {"rack type count", -32768, 2, "rack record: probe height -32768 at offset", 4 + 288},
      {"rack type count", 3, 1, "rack record: grid style 3 at offset", 4 + 290},
      {"rack type count", INT32_MIN, 4, "rack record: tube volume -2147483648 at offset", 4 + 5412 + 284},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    fixture::File f = fixture::Worksheet(8);
    // The case's size picks how many bytes Patch writes, so a 16-bit field such as the task count
    // is not widened into its neighbour.
    if (c.size == 1) {
      Patch(f, c.field, static_cast<std::uint8_t>(c.value), c.skip);
    } else if (c.size == 2) {
      Patch(f, c.field, static_cast<std::uint16_t>(c.value), c.skip);
    } else {
      Patch(f, c.field, c.value, c.skip);
    }
    TWorksheet ws(nullptr);
    try {
      Load(ws, f.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EStreamError& e) {
      // Only a fragment of the message is compared, but every refusal must also report an offset.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
    }
  }
}

// A refusal inside a rack type names the offset in the worksheet file, not in the record.
TEST(WorksheetFile, ARackTypeRefusalNamesTheOffsetInTheFile) {
  fixture::File f = fixture::Worksheet(8);
  // The second record starts after the 4-byte count and the first 5412-byte record; its column
  // count sits 276 bytes in, and the expected offset counts from the start of the file.
  const std::size_t second = f.at.at("rack type count") + 4 + 5412;
  Patch(f, "rack type count", std::int16_t{-1}, 4 + 5412 + 276);
  TWorksheet ws(nullptr);
  try {
    Load(ws, f.bytes);
    ADD_FAILURE() << "loaded";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("column count -1 at offset " + std::to_string(second + 276)),
              std::string::npos)
        << e.what();
  }
}

// A task count of 0 is an empty list, not a refusal.
TEST(WorksheetFile, ATaskCountOfZeroIsAnEmptyList) {
  // Version 3 has no settings or platen after the tasks, so cutting at the first task kind removes
  // every task record.
  fixture::File f = fixture::Worksheet(3);  // the task list ends the file
  f.bytes.resize(f.at.at("task 1 kind"));
  Patch(f, "task count", std::uint16_t{0});
  TWorksheet ws(nullptr);
  Load(ws, f.bytes);
  EXPECT_EQ(ws.Tasks.Count(), 0);
}

// Every cut of every fixture is refused, and the worksheet open before keeps every byte.
TEST(WorksheetFile, EveryTruncatedFileIsRefusedAndLeavesTheOpenWorksheetAlone) {
  TPelkLists lists;
  TWorksheet open(&lists);
  open.Name = "open before";
  open.SetRowCount(2);
  open.GetRow(1)->Description = "kept";
  // Snapshot of the open worksheet, compared in full once every cut has been tried.
  const std::string before = Saved(open);
  for (int version = 1; version <= 8; ++version) {
    const std::string bytes = fixture::Worksheet(version).bytes;
    // Tries every prefix length from 0 up to one byte short of the whole file.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      try {
        Load(open, bytes.substr(0, n));
        ADD_FAILURE() << "version " << version << " cut at " << n << " loaded";
        return;
      } catch (const EStreamError& e) {
        // Names the place where the bytes ran out.
        if (std::string(e.what()).find("offset") == std::string::npos) {
          ADD_FAILURE() << "version " << version << " cut at " << n << ": " << e.what();
          return;
        }
      } catch (const EFileFormatError& e) {
        // Only a cut inside the identifier or the version is taken for a foreign file.
        if (n >= 26 || std::string(e.what()) != "Invalid file format") {
          ADD_FAILURE() << "version " << version << " cut at " << n << ": " << e.what();
          return;
        }
      }
      // Checked after every refusal, so the first cut that leaks into the worksheet is the one
      // reported.
      if (open.Name != "open before") {
        ADD_FAILURE() << "version " << version << " cut at " << n << " changed the worksheet";
        return;
      }
    }
  }
  EXPECT_EQ(Saved(open), before);
}

TEST(WorksheetFile, FilesAreRefusedWithTheirNameAndReplacedWhole) {
  platform::testing::TempFolder dir;
  const std::string bytes = fixture::Worksheet(8).bytes;
  // Dropping 3 bytes leaves one byte of the trailing platen position count, so the reason names
  // the platen.
  dir.Write("cut.rps", bytes.substr(0, bytes.size() - 3));
  TPelkLists lists;
  TWorksheet ws(&lists);
  try {
    ws.LoadFromFile(dir.file("cut.rps"));
    FAIL() << "loaded";
  } catch (const EWorksheetFileError& e) {
    EXPECT_EQ(e.Path(), dir.file("cut.rps"));
    EXPECT_NE(std::string(e.what()).find("cut.rps"), std::string::npos);
    EXPECT_NE(e.Reason().find("platen"), std::string::npos) << e.Reason();
  }
  EXPECT_THROW(ws.LoadFromFile(dir.file("missing.rps")), EWorksheetFileError);

  dir.Write("Good.RPS", bytes);
  // The lookup ignores case, while FileName records the name as it exists on disk.
  ws.LoadFromFile(dir.file("good.rps"));  // found whatever the case
  EXPECT_EQ(ws.FileName, dir.file("Good.RPS"));
  ws.Name = "changed";
  ws.Modified = true;
  ws.SaveToFile(ws.FileName);
  // A successful save clears Modified.
  EXPECT_FALSE(ws.Modified);
  TWorksheet back(&lists);
  back.LoadFromFile(dir.file("Good.RPS"));
  EXPECT_EQ(back.Name, "changed");
  // Only cut.rps and Good.RPS are present.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 2);  // no temporary left
}

// The version-8 fixture as "w.rps" in a folder of its own, open and changed.
struct TOpenFile {
  // Members are built in declaration order, so dir and bytes exist before the body writes and
  // loads the file.
  TOpenFile() {
    dir.Write("w.rps", bytes);
    ws.LoadFromFile(dir.file("w.rps"));
    ws.Modified = true;
  }
  platform::testing::TempFolder dir;
  const std::string bytes = fixture::Worksheet(8).bytes;
  TPelkLists lists;
  TWorksheet ws{&lists};
};

TEST(WorksheetFile, ASaveThatCannotHoldTheDataIsRefusedAndTheFileKept) {
  TOpenFile open;
  // Binds the four members in declaration order so the test body can use them by name.
  auto& [dir, bytes, lists, ws] = open;

  // One byte more than a 16-bit length prefix can hold.
  ws.MethodNotes = std::string(65536, 'n');
  try {
    ws.SaveToFile(dir.file("w.rps"));
    FAIL() << "saved";
  } catch (const EWorksheetFileError& e) {
    EXPECT_NE(e.Reason().find("method notes"), std::string::npos) << e.Reason();
  }
  // The refused save leaves the flag set and the file on disk byte for byte as before.
  EXPECT_TRUE(ws.Modified);
  EXPECT_EQ(dir.Read("w.rps"), bytes);

  ws.MethodNotes = std::string(65535, 'n');  // the most a file holds
  ws.SaveToFile(dir.file("w.rps"));
  TWorksheet back(&lists);
  back.LoadFromFile(dir.file("w.rps"));
  EXPECT_EQ(back.MethodNotes.size(), 65535u);

  EXPECT_THROW(ws.SaveToFile(dir.file("no such folder/w.rps")), EWorksheetFileError);
  // Only w.rps remains, so neither the refused nor the failed saves left anything behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1);
}

// A disk that fills up in the middle of a save: the limit on file size stands in for it
// (the write fails with EFBIG where a full disk gives ENOSPC).
TEST(WorksheetFile, ADiskThatFillsUpDuringASaveLeavesTheOldFileWhole) {
  TOpenFile open;
  auto& [dir, bytes, lists, ws] = open;
  ws.MethodNotes = std::string(60000, 'n');  // the new file is far larger than the old one

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the cap fails with EFBIG instead of ending the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Caps writes at 1000 bytes over the old file's size, well below what 60000 bytes of notes need.
  small.rlim_cur = bytes.size() + 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool refused = false;
  try {
    ws.SaveToFile(dir.file("w.rps"));
  } catch (const EWorksheetFileError& e) {
    refused = true;
    EXPECT_EQ(e.Path(), dir.file("w.rps"));
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_TRUE(refused);
  EXPECT_TRUE(ws.Modified);
  EXPECT_EQ(dir.Read("w.rps"), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1);  // no temporary left
  ws.SaveToFile(dir.file("w.rps"));  // with room again the save goes through
  TWorksheet back(&lists);
  back.LoadFromFile(dir.file("w.rps"));
  EXPECT_EQ(back.MethodNotes, ws.MethodNotes);
}

TEST(WorksheetFile, FileNameFromTheWorksheetName) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
  };
  // Characters such as / : , | are removed and the ends trimmed, while inner spaces stay (" | "
  // leaves two spaces). A name with nothing left gives nullopt.
  const Case cases[] = {
      {"a/b:c", "/data/abc.rps"},
      {"  Cu, Zn | run 2 ", "/data/Cu Zn  run 2.rps"},
      {"<;>\"?:\\'*/,|", std::nullopt},
      {" / ", std::nullopt},
  };
  TWorksheet ws(nullptr);
  for (const Case& c : cases) {
    ws.Name = c.name;
    EXPECT_EQ(ws.GetFileName("/data"), c.file) << c.name;
  }
}

TEST(WorksheetFile, HeaderTexts) {
  TWorksheetFileHdr h;
  h.NumSolutions = 12;
  h.NumComponents = 3;
  h.NumRacks = 2;
  // NumComponents 3 is shown as 2 components.
  EXPECT_EQ(h.GetSizeText(), "12 solns x 2 components, 2 racks");
  h.Created = 45000.5;
  EXPECT_EQ(h.GetCreatedText(), "15 Mar 2023 12:00:00");
  // The whole part counts days and the fraction is the time of day: (3600 + 120 + 3) / 86400 gives
  // 01:02:03.
  h.Created = 2.0 + (3600.0 + 2 * 60 + 3) / 86400.0;
  EXPECT_EQ(h.GetCreatedText(), "1 Jan 1900 01:02:03");
}

TEST(WorksheetFile, TheFolderScanListsReadableWorksheetsOnly) {
  platform::testing::TempFolder dir;
  const std::string bytes = fixture::Worksheet(5).bytes;
  dir.Write("b.rps", bytes);
  dir.Write("A.RPS", fixture::Worksheet(8).bytes);
  // Damaged, foreign, non-.rps and directory entries must all be skipped.
  dir.Write("damaged.rps", bytes.substr(0, 40));
  dir.Write("foreign.rps", "hello");
  dir.Write("other.txt", bytes);
  std::filesystem::create_directory(dir.file("folder.rps"));
  TWorksheetFiles files;
  files.Folder = dir.folder();
  files.Scan();
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files.GetItem(0)->FileName, dir.file("A.RPS"));
  EXPECT_EQ(files.GetItem(0)->Version, 8);
  EXPECT_EQ(files.GetItem(1)->Name, "Cu std");
  EXPECT_EQ(files.GetItem(1)->GetSizeText(), "3 solns x 2 components, 2 racks");
  // An index past the end gives nullptr rather than throwing.
  EXPECT_EQ(files.GetItem(2), nullptr);
  EXPECT_TRUE(files.DeleteFile(files.GetItem(1)));
  EXPECT_FALSE(std::filesystem::exists(dir.file("b.rps")));
  // Once the file is gone, a second delete at that index reports false.
  EXPECT_FALSE(files.DeleteFile(files.GetItem(1)));
}

}  // namespace
