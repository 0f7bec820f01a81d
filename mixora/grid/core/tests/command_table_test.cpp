/*
 * Tests for the key command processor and command tables. Qt key events are turned into virtual
 * keys and shift flags, then translated through named tables, including two-key sequences. The
 * built-in Default, WordStar and Grid tables are checked record by record. Tables are saved to and
 * loaded from text, files and form lists, and failed loads and saves are checked to leave the
 * table unchanged and no stray file behind.
 */
#include "mixora/grid/core/GrdCmd.h"
#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdKeys.h"
#include "platform/testing/temp_folder.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace mixora::grid;

namespace {

struct Press {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};

// Feeds Qt key events through the key table into the processor.
std::vector<std::uint16_t> Feed(TGrdCommandProcessor& p, std::vector<Press> presses,
                               const std::vector<std::string>& tables) {
  std::vector<std::uint16_t> out;
  // The QKeyEvent constructor below takes an input device, so a keyboard device is built once per
  // feed.
  const QInputDevice keyboard(QStringLiteral("keyboard"), 1, QInputDevice::DeviceType::Keyboard);
  for (const Press& k : presses) {
    const QKeyEvent event(QEvent::KeyPress, k.key, k.mods, 0, 0, 0, QString(), false, 1, &keyboard);
    // Each press yields one result. A sequence start returns ccSequenceBegun, and the command
    // arrives with the second key.
    out.push_back(p.Translate(VirtualKeyFromQt(event.key(), event.modifiers()),
                              ShiftFlagsFromQt(event.modifiers()), tables));
  }
  return out;
}

constexpr auto None = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;

}  // namespace

TEST(CommandProcessor, BuiltInTablesTranslateQtKeys) {
  // Each row's names are tried in the order given, and unknown names are skipped. Breaking a
  // sequence with a shifted key returns ccBadSequence and ends the sequence. A bare modifier keeps
  // a pending sequence alive. After Ctrl+P one key passes untranslated. With WordStar listed
  // first, Ctrl+C gives ccNextPage, while Right falls through to Default's ccRight.
  struct Row {
    const char* name;
    std::vector<std::string> tables;
    std::vector<Press> keys;
    std::vector<std::uint16_t> results;
  } rows[] = {
      {"default word right", {"Default"}, {{Qt::Key_Right, Ctrl}}, {ccWordRight}},
      {"grid page right", {"Grid"}, {{Qt::Key_Right, Ctrl}}, {ccPageRight}},
      {"grid table edit", {"Grid"}, {{Qt::Key_F2, None}}, {ccTableEdit}},
      {"grid top left", {"Grid"}, {{Qt::Key_Up, Ctrl}}, {ccTopLeftCell}},
      {"default extend", {"Default"}, {{Qt::Key_End, Ctrl | Shift}, {Qt::Key_PageDown, Shift}},
       {ccExtLastPage, ccExtendPgDn}},
      {"default markers", {"Default"}, {{Qt::Key_3, Ctrl}, {Qt::Key_7, Ctrl | Shift}},
       {ccGotoMarker0 + 3, ccSetMarker0 + 7}},
      {"default restore and new line", {"Default"}, {{Qt::Key_Backspace, Alt}, {Qt::Key_Return, Ctrl}},
       {ccRestore, ccNewLine}},
      {"backtab is tab", {"Default"}, {{Qt::Key_Backtab, None}}, {ccTab}},
      {"letter is no command", {"Default"}, {{Qt::Key_A, None}}, {ccNotACommand}},
      {"letter with grid", {"Grid"}, {{Qt::Key_X, None}}, {ccNotACommand}},
      {"wordstar sequence", {"WordStar"}, {{Qt::Key_Q, Ctrl}, {Qt::Key_S, None}}, {ccSequenceBegun, ccHome}},
      {"wordstar second key with ctrl", {"WordStar"}, {{Qt::Key_Q, Ctrl}, {Qt::Key_D, Ctrl}},
       {ccSequenceBegun, ccEnd}},
      {"wordstar set marker", {"WordStar"}, {{Qt::Key_K, Ctrl}, {Qt::Key_4, None}},
       {ccSequenceBegun, ccSetMarker0 + 4}},
      {"shifted second key breaks", {"WordStar"}, {{Qt::Key_Q, Ctrl}, {Qt::Key_S, Shift}, {Qt::Key_S, None}},
       {ccSequenceBegun, ccBadSequence, ccNotACommand}},
      {"shift alone keeps pending", {"WordStar"}, {{Qt::Key_Q, Ctrl}, {Qt::Key_Shift, Shift}, {Qt::Key_Y, Ctrl}},
       {ccSequenceBegun, ccSequenceBegun, ccDelEol}},
      {"control char passes next", {"WordStar"}, {{Qt::Key_P, Ctrl}, {Qt::Key_S, Ctrl}, {Qt::Key_S, Ctrl}},
       {ccCtrlChar, ccNotACommand, ccLeft}},
      {"tables in order", {"WordStar", "Default"}, {{Qt::Key_C, Ctrl}, {Qt::Key_Right, None}},
       {ccNextPage, ccRight}},
      {"unknown names skipped", {"Nope", "Grid"}, {{Qt::Key_Left, Ctrl}}, {ccPageLeft}},
      {"modifier alone idle", {"Default"}, {{Qt::Key_Control, Ctrl}}, {ccNotACommand}},
  };
  for (const Row& r : rows) {
    // A new processor per row, so no pending sequence or Ctrl+P state carries into the next row.
    TGrdCommandProcessor p;
    EXPECT_EQ(Feed(p, r.keys, r.tables), r.results) << r.name;
  }
}

// Every record of every built-in table, typed as Qt key events, gives its command.
TEST(CommandProcessor, EveryBuiltInRecordTranslatesFromQtKeys) {
  std::map<std::uint8_t, Qt::Key> qt_of;
  std::vector<int> candidates = {Qt::Key_Backspace, Qt::Key_Tab,    Qt::Key_Return, Qt::Key_Escape,
                                 Qt::Key_Space,     Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,
                                 Qt::Key_Home,      Qt::Key_Left,   Qt::Key_Up,     Qt::Key_Right,
                                 Qt::Key_Down,      Qt::Key_Insert, Qt::Key_Delete};
  for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k) candidates.push_back(k);
  for (int k = Qt::Key_0; k <= Qt::Key_9; ++k) candidates.push_back(k);
  for (int k = Qt::Key_F1; k <= Qt::Key_F24; ++k) candidates.push_back(k);
  // emplace keeps the first Qt key that maps to a given virtual key, so later candidates never
  // replace it.
  for (int k : candidates) qt_of.emplace(VirtualKeyFromQt(k), static_cast<Qt::Key>(k));
  const auto mods_of = [](std::uint8_t shift) {
    Qt::KeyboardModifiers m;
    if (shift & kShiftShift) m |= Shift;
    if (shift & kShiftCtrl) m |= Ctrl;
    if (shift & kShiftAlt) m |= Alt;
    return m;
  };
  TGrdCommandProcessor p;
  int checked = 0;
  for (int t = 0; t < p.Count(); ++t) {
    const TGrdCommandTable& table = p.Table(t);
    for (const TGrdCmdRecord& r : table.Records()) {
      ASSERT_TRUE(qt_of.count(r.key1)) << table.TableName << " key " << int(r.key1);
      std::vector<Press> keys = {{qt_of[r.key1], mods_of(r.shift1)}};
      std::vector<std::uint16_t> want = {r.command};
      if (r.key2 != 0) {
        ASSERT_TRUE(qt_of.count(r.key2)) << table.TableName << " key " << int(r.key2);
        // kShiftCtrlOrNone is stripped so the second key is typed without Ctrl. The "second key
        // with ctrl" row shows that Ctrl is accepted there as well.
        keys.push_back({qt_of[r.key2], mods_of(r.shift2 & ~kShiftCtrlOrNone)});
        want = {ccSequenceBegun, r.command};
      }
      // Resetting also drops a sequence the previous record may have left pending.
      p.ResetCommandProcessor();  // Ctrl+P leaves the next key untranslated
      EXPECT_EQ(Feed(p, keys, {table.TableName}), want)
          << table.TableName << " " << CommandName(r.command) << " key " << int(r.key1);
      ++checked;
    }
  }
  // The sum equals the three built-in table sizes checked in BuiltInTableSizesAndNames, so no
  // record is skipped.
  EXPECT_EQ(checked, 64 + 40 + 38);
}

TEST(CommandProcessor, BuiltInTableSizesAndNames) {
  TGrdCommandProcessor p;
  ASSERT_EQ(p.Count(), 3);
  EXPECT_EQ(p.Table(0).TableName, "Default");
  EXPECT_TRUE(p.Table(0).IsActive);
  EXPECT_EQ(p.Table(0).Count(), 64);
  EXPECT_EQ(p.Table(1).TableName, "WordStar");
  EXPECT_FALSE(p.Table(1).IsActive);
  EXPECT_EQ(p.Table(1).Count(), 40);
  EXPECT_EQ(p.Table(2).TableName, "Grid");
  EXPECT_EQ(p.Table(2).Count(), 38);
  EXPECT_EQ(p.GetTable("grid"), &p.Table(2));
  EXPECT_EQ(CommandName(ccWordRight), "ccWordRight");
  EXPECT_EQ(CommandName(ccPageLeft), "ccPageLeft");
}

TEST(CommandProcessor, AddNamesUniquelyAndChecksCommands) {
  TGrdCommandProcessor p;
  for (const char* expected : {"Grid1", "Grid2"}) {
    auto t = std::make_unique<TGrdCommandTable>();
    t->TableName = "Grid";
    EXPECT_EQ(p.Add(std::move(t)).TableName, expected);
  }
  auto t = std::make_unique<TGrdCommandTable>();
  t->TableName = "Grid1";
  // "Grid1" is taken, so the table gets "Grid3" rather than a name built on "Grid1".
  EXPECT_EQ(p.Add(std::move(t)).TableName, "Grid3");
  EXPECT_THROW(p.AddCommand("missing", {vk::F2, 0, 0, 0, 1}), ETableNotFound);
  // Grid already binds F2 with no shift (the "grid table edit" row), so the key is refused even
  // with a different command.
  EXPECT_THROW(p.AddCommand("Grid", {vk::F2, 0, 0, 0, 1}), EDuplicateCommand);
  p.AddCommand("Grid", {vk::F3, 0, 0, 0, 300});
  EXPECT_EQ(p.Translate(vk::F3, 0, {"Grid"}), 300);
}

TEST(CommandTable, TextFileRoundTripAndErrors) {
  TGrdCommandTable t;
  t.TableName = "Mine \xE2\x82\xAC";  // the euro sign is one byte in the file
  t.AddCommand({vk::F5, kShiftCtrl, 0, 0, ccCopy});
  t.AddCommand({vk::Key('Q'), kShiftCtrl, vk::Key('S'), kShiftCtrlOrNone, ccHome});
  const std::string text = t.SaveToText();
  // Each record is five right-aligned numbers, four fields of width 4 and one of width 6, ending
  // in CR LF. kShiftCtrlOrNone is written as 128.
  EXPECT_EQ(text, "Mine \x80\r\n 116   4   0   0     6\r\n  81   4  83 128    42\r\n");
  TGrdCommandTable back;
  back.LoadFromText(text);
  EXPECT_EQ(back.TableName, t.TableName);
  EXPECT_EQ(back.Records(), t.Records());

  struct Bad {
    const char* text;
    const char* part;
  } bads[] = {
      {"", "empty file"},
      {"T\n1 2 3 4\n", "line 2: 4 numbers"},
      {"T\n1 2 3 4 5 6\n", "more than five"},
      {"T\n1 2 x 4 5\n", "number 3"},
      {"T\n256 0 0 0 1\n", "0..255"},
      {"T\n1 0 0 0 70000\n", "0..65535"},
      {"T\n1 0 0 0 -1\n", "number 5"},
  };
  for (const Bad& b : bads) {
    TGrdCommandTable x;
    x.AddCommand({1, 0, 0, 0, 1});
    try {
      x.LoadFromText(b.text);
      ADD_FAILURE() << b.text;
    } catch (const EGrdFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(b.part), std::string::npos) << e.what();
      EXPECT_EQ(x.Count(), 1);  // unchanged
    }
  }
}

TEST(CommandTable, FileRoundTripAndAFailedSaveLeavesNothing) {
  const platform::testing::TempFolder folder;
  const std::filesystem::path dir = folder.path();
  TGrdCommandTable t;
  t.TableName = "Mine";
  t.AddCommand({vk::F5, kShiftCtrl, 0, 0, ccCopy});
  t.SaveToFile(dir / "keys.cmd");
  TGrdCommandTable back;
  back.LoadFromFile(dir / "keys.cmd");
  EXPECT_EQ(back.Records(), t.Records());

  // A save that cannot be done is the table's own error, naming the file.
  std::filesystem::create_directory(dir / "folder.cmd");
  for (const auto& bad : {dir / "missing" / "keys.cmd", dir / "folder.cmd"}) {
    try {
      t.SaveToFile(bad);
      ADD_FAILURE() << bad;
    } catch (const EGrdFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
  // Only keys.cmd and the folder remain.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // no temporary left

  // So is a load that cannot be done: a missing file, a folder, a file far too large.
  {
    std::ofstream big(dir / "big.cmd", std::ios::binary);
    // 2 << 20 is 2 MiB of ';'.
    big << std::string(2 << 20, ';');
  }
  for (const auto& [bad, reason] : {std::pair{dir / "none.cmd", "No such file"},
                                    std::pair{dir / "folder.cmd", "folder"},
                                    std::pair{dir / "big.cmd", "larger than"}}) {
    try {
      back.LoadFromFile(bad);
      ADD_FAILURE() << bad;
    } catch (const EGrdFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(back.Records(), t.Records());  // unchanged by the failed loads
}

TEST(CommandTable, CommandListStoresDifferencesOfBuiltInTables) {
  TGrdCommandProcessor p;
  TGrdCommandTable& grid = p.Table(2);
  // IndexOf matches by keys alone here, since the command given is 0.
  grid.Delete(grid.IndexOf({vk::F2, 0, 0, 0, 0}));                    // removed
  grid.ReplaceCommand(grid.IndexOf({vk::Left, 0, 0, 0, 0}), {vk::Left, 0, 0, 0, ccWordLeft});
  grid.AddCommand({vk::F9, kShiftAlt, 0, 0, 400});                    // added
  grid.IsActive = true;
  const auto list = grid.WriteCommandList();
  ASSERT_TRUE(list);
  // name, active, begin, then (F2: 0), (Left: ccWordLeft), (Alt+F9: 400), end.
  const TGrdFormList expected = {std::string("Grid"), true, TGrdFormMark::ListBegin,
                                 std::int64_t{vk::F2}, std::int64_t{0},
                                 std::int64_t{vk::Left}, std::int64_t{ccWordLeft},
                                 std::int64_t{vk::F9 | kShiftAlt << 8}, std::int64_t{400},
                                 TGrdFormMark::ListEnd};
  EXPECT_EQ(*list, expected);

  TGrdCommandTable back;
  TGrdFormReader in(*list);
  back.ReadCommandList(in);
  EXPECT_TRUE(back.IsActive);
  EXPECT_EQ(back.Count(), grid.Count());
  for (const auto& r : grid.Records()) EXPECT_EQ(back.GetCommand(back.IndexOf(r)), r);
  // An empty table with no name writes nothing.
  EXPECT_FALSE(TGrdCommandTable().WriteCommandList());
}

TEST(CommandTable, TableListRoundTripReplacesTables) {
  TGrdCommandProcessor p;
  auto own = std::make_unique<TGrdCommandTable>();
  own->TableName = "Own";
  own->AddCommand({vk::Key('Q'), kShiftCtrl, vk::Key('S'), kShiftCtrlOrNone, 500});  // high shift byte
  p.Add(std::move(own));
  const auto list = p.WriteTableList();
  ASSERT_TRUE(list);
  TGrdCommandProcessor q;
  // Clearing first drops q's three built-in tables, so the read list gives exactly the four tables
  // written.
  q.Clear();
  q.ReadTableList(*list);
  ASSERT_EQ(q.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.Table(i).TableName, p.Table(i).TableName);
    EXPECT_EQ(q.Table(i).IsActive, p.Table(i).IsActive);
    EXPECT_EQ(q.Table(i).Records(), p.Table(i).Records());
  }
  TGrdFormList broken = *list;
  // Dropping the list's last item makes reading fail, and q keeps the tables it already had.
  broken.pop_back();
  EXPECT_THROW(q.ReadTableList(broken), EGrdFormatError);
  EXPECT_EQ(q.Count(), 4);
}
