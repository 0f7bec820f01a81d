/*
 * Tests the Pelk speed settings dialog against a settings file in a temporary folder. A table of
 * rows gives each case a starting file, the text the controls show as the dialog opens, an
 * optional edit, and then either the keys OK writes to the speed section or the warning OK shows
 * when it refuses. A second test makes edits and presses Cancel, then checks the file's bytes are
 * unchanged. The shared fixture supplies the folder, the captured warnings and the Click, Type and
 * Paste helpers.
 */
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"

#include <QCheckBox>

#include <algorithm>
#include <functional>

#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"

namespace ostrel64 {
namespace {

using namespace settingstest;

// The name must match the section header SpeedFixture writes, or SectionOf reads back nothing.
constexpr const char* kSpeed = "SPEED SETTINGS PARAMETERS";

// The speed lines sit between a COM port section and a Help section, so each row can check that a
// write leaves the neighbouring sections alone. Each line passed in must end in "\r\n" to stay a
// separate line.
std::string SpeedFixture(const std::string& lines) {
  return "[COM port parameters]\r\nPort=COM1\r\n[SPEED SETTINGS PARAMETERS]\r\n" + lines + "[Help]\r\nPath=x\r\n";
}

// The five keys OK writes. The order given here does not matter, because both sides are sorted
// before they are compared.
Values Written(const char* speed, const char* custom, const char* down, const char* up, const char* clearance) {
  return {{"Speed", speed}, {"Custom Probe", custom}, {"Probe Down", down}, {"Probe Up", up},
          {"Tube Clearance Height", clearance}};
}

class SpeedDialog : public SettingsDialogTest {};

TEST_F(SpeedDialog, OkWritesTheChosenSpeedsAndFileValuesThatCannotStandShowTheirDefaults) {
  struct Row {
    const char* name;
    std::string file;  // "": no file (nor folder)
    const char* shown;  // arm, down, up, custom, clearance, item count as the dialog opens
    // An empty function means OK is pressed on the values the dialog opened with.
    std::function<void(TfrmPelkSpeedSettings&)> edit;
    Values expected;  // empty: refused
    const char* warning;
  };
  // Speed=4 opens on a fourth "Septum" item only when Septum Mode=Y. Without it, as with 9, the
  // arm falls back to Medium and the combo keeps 3 items.
  const Row rows[] = {
      {"no file", "", "Medium Fast Slow N 162 3", nullptr, Written("2", "N", "1", "3", "162"), ""},
      {"speed 4 without septum", SpeedFixture("Speed=4\r\nSeptum Mode=N\r\n"), "Medium Fast Slow N 162 3", nullptr,
       Written("2", "N", "1", "3", "162"), ""},
      {"septum offered", SpeedFixture("Speed=4\r\nProbe Down=4\r\nProbe Up=2\r\nCustom Probe=Y\r\nSeptum Mode=Y\r\n"),
       "Septum Septum Medium Y 162 4", nullptr, Written("4", "Y", "4", "2", "162"), ""},
      {"speed 9", SpeedFixture("Speed=9\r\nProbe Down=0\r\nProbe Up=abc\r\n"), "Medium Fast Slow N 162 3", nullptr,
       Written("2", "N", "1", "3", "162"), ""},
      {"clearance abc", SpeedFixture("Tube Clearance Height=abc\r\nCustom Probe=maybe\r\n"), "Medium Fast Slow N 162 3",
       nullptr, Written("2", "N", "1", "3", "162"), ""},
      {"clearance 500", SpeedFixture("Tube Clearance Height=500\r\n"), "Medium Fast Slow N 162 3", nullptr,
       Written("2", "N", "1", "3", "162"), ""},
      {"custom probe chosen", SpeedFixture("Speed=1\r\nTube Clearance Height=40\r\n"), "Fast Fast Slow N 40 3",
       [](TfrmPelkSpeedSettings& d) {
         // The stored speed is one more than the combo index. Index 2 writes "3", and the file's
         // Speed=1 opens on index 0, "Fast".
         d.cmbBoxSpeed->setCurrentIndex(2);
         // Checking the box enables the probe combos. The "custom off" row shows they stay
         // disabled otherwise, yet their values are still written.
         d.chkBoxCustomSettings->setChecked(true);
         EXPECT_TRUE(d.cmbBoxProbeDown->isEnabled());
         d.cmbBoxProbeDown->setCurrentIndex(1);
         d.cmbBoxProbeUp->setCurrentIndex(0);
         SpeedDialog::Type(d.tneTubeClearance, "100");
       },
       Written("3", "Y", "2", "1", "100"), ""},
      {"custom off still writes the probe speeds", SpeedFixture("Probe Down=3\r\nProbe Up=1\r\n"),
       "Medium Slow Fast N 162 3",
       [](TfrmPelkSpeedSettings& d) { EXPECT_FALSE(d.cmbBoxProbeDown->isEnabled()); },
       Written("2", "N", "3", "1", "162"), ""},
      {"text pasted in the clearance", SpeedFixture("Speed=3\r\n"), "Slow Fast Slow N 162 3",
       [](TfrmPelkSpeedSettings& d) {
         d.cmbBoxSpeed->setCurrentIndex(0);
         // The text is inserted in one step rather than key by key, so "abc" reaches the field and
         // OK has to refuse it.
         SpeedDialog::Paste(d.tneTubeClearance, "abc");
       },
       {}, "Tube Clearance: \"abc\" is not a whole number from 0 to 162."},
      {"clearance 500 typed", SpeedFixture("Speed=3\r\n"), "Slow Fast Slow N 162 3",
       [](TfrmPelkSpeedSettings& d) { SpeedDialog::Type(d.tneTubeClearance, "500"); }, {},
       "Tube Clearance: \"500\" is not a whole number from 0 to 162."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture's warnings collect across every row, so they are emptied before each one.
    warnings_.clear();
    // Clears the nested folder so the "no file" row starts without the file or its folders. OK
    // then has to create both before the section can be read back.
    std::filesystem::remove_all(dir_.file("sub"));
    const std::string path = row.file.empty() ? dir_.file("sub/deeper/Ostrel64.ini") : Fixture(row.file);
    const std::string before = row.file;
    TfrmPelkSpeedSettings dialog(nullptr, nullptr, path);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Pelk Sampler Settings");
    // Joins the opening state into one string, for example "Medium Fast Slow N 162 3": arm, down,
    // up, custom flag, clearance, speed item count.
    const std::string shown = (dialog.cmbBoxSpeed->currentText() + " " + dialog.cmbBoxProbeDown->currentText() + " " +
                               dialog.cmbBoxProbeUp->currentText() + " " +
                               (dialog.chkBoxCustomSettings->isChecked() ? "Y" : "N") + " " +
                               dialog.tneTubeClearance->text() + " " + QString::number(dialog.cmbBoxSpeed->count()))
                                  .toStdString();
    EXPECT_EQ(shown, row.shown);
    if (row.edit) row.edit(dialog);
    Click(&dialog, "btnOK");
    // A refused OK shows a single warning, to which Warnings adds "\n". The dialog stays open with
    // focus on the clearance, and the file keeps its bytes.
    if (row.expected.empty()) {
      EXPECT_EQ(Warnings(), std::string(row.warning) + "\n");
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), dialog.tneTubeClearance);
      EXPECT_EQ(Bytes(), before);
      continue;
    }
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Septum Mode is not among the keys OK writes. Whatever value the file holds after the write
    // is added to the expected values, so the comparison covers it too.
    Values expected = row.expected;
    // Keys the dialog does not write stay where they were.
    for (const auto& [k, v] : SectionOf(path, kSpeed))
      if (k == "Septum Mode") expected.insert(expected.begin(), {k, v});
    Values got = SectionOf(path, kSpeed);
    // The dialog may write the keys in any order, so both lists are sorted.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // The COM port section exists only in rows that start from a file.
    if (!row.file.empty()) {
      EXPECT_EQ(SectionOf(path, "COM port parameters"), (Values{{"Port", "COM1"}}));
    }
  }
}

// Changes both the speed and the clearance before Cancel, so an unchanged file shows that neither
// edit was written.
TEST_F(SpeedDialog, CancelWritesNothing) {
  const std::string file = SpeedFixture("Speed=1\r\n");
  Fixture(file);
  TfrmPelkSpeedSettings dialog(nullptr, nullptr, Ini());
  dialog.show();
  dialog.cmbBoxSpeed->setCurrentIndex(2);
  Type(dialog.tneTubeClearance, "12");
  Click(&dialog, "btnCancel");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(Bytes(), file);
}

}  // namespace
}  // namespace ostrel64
