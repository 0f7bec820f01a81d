/*
 * Drives TfrmDiluterMixParameters through OK and Cancel in both of its modes (dilution and
 * pre-mix) and with both storage targets: an INI file, or a 20-byte TDilutorParameters record.
 * Each table row builds a dialog, checks its title, which groups are visible and the values Shown
 * renders, then applies an optional edit and clicks OK. After OK the row compares the file
 * sections with what Diluter and Premix build, or the record bytes with the expected bytes. A
 * refused OK must leave exactly one warning line, an open dialog and an unchanged file.
 */
#include "ostrel64/forms/widgets/FDiluterMixParameters.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"
#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"

namespace ostrel64 {
namespace {

using namespace settingstest;
using Mode = TfrmDiluterMixParameters::TMode;

// Section names exactly as the file spells them, the pre-mix one included, since SectionOf looks
// sections up by this text.
constexpr const char* kDiluter = "DILUTER PARAMETERS";
constexpr const char* kPremix = "PEREMIX PARAMETERS";

// Valid values for both sections, plus a Backlash Steps key that is not among the twelve values
// Shown renders; the expected diluter section after a write still holds it at 3.
const std::string kMixFixture =
    "[DILUTER PARAMETERS]\r\nSampling Height=7\r\nSample Draw Rate=11\r\nDiluent Draw Rate=100\r\n"
    "Dispensing Height=12\r\nSample Dispensing Rate=14\r\nDiluent Dispensing Rate=15\r\nMix Cycles=2\r\n"
    "Mix Sampling Height=20\r\nMix Sampling Volume=5\r\nMixSamplingRate=30\r\nMix Dispensing Height=25\r\n"
    "Mix Dispensing Rate=40\r\nBacklash Steps=3\r\n"
    "[PEREMIX PARAMETERS]\r\nPreMix Cycles=3\r\nPreMix Sampling Height=60\r\nPreMix Sampling Volume=8\r\n"
    "PreMix SamplingRate=4\r\nPreMix Dispensing Height=70\r\nPreMix Dispensing Rate=9\r\n";

// Builds the expected diluter section in file order: the twelve keys with v's values, with
// Backlash Steps=3 appended after the twelfth when backlash is true. For example, Diluter({5, 10,
// 120, ...}, false) is the section written where no file existed, which therefore has no Backlash
// Steps line.
Values Diluter(std::array<int, 12> v, bool backlash = true) {
  const char* keys[12] = {"Sampling Height",    "Sample Draw Rate",      "Diluent Draw Rate",
                          "Dispensing Height",  "Sample Dispensing Rate", "Diluent Dispensing Rate",
                          "Mix Cycles",         "Mix Sampling Height",   "Mix Sampling Volume",
                          "MixSamplingRate",    "Mix Dispensing Height", "Mix Dispensing Rate"};
  Values out;
  for (int i = 0; i < 12; ++i) {
    out.push_back({keys[i], std::to_string(v[static_cast<std::size_t>(i)])});
    if (i == 11 && backlash) out.push_back({"Backlash Steps", "3"});
  }
  return out;
}
// Builds the expected pre-mix section: the six keys in file order, each with the matching value
// from v.
Values Premix(std::array<int, 6> v) {
  const char* keys[6] = {"PreMix Cycles",       "PreMix Sampling Height",   "PreMix Sampling Volume",
                         "PreMix SamplingRate", "PreMix Dispensing Height", "PreMix Dispensing Rate"};
  Values out;
  for (int i = 0; i < 6; ++i) out.push_back({keys[i], std::to_string(v[static_cast<std::size_t>(i)])});
  return out;
}

// Renders the dialog's values as one space-separated string, dilution edits first, then mix edits.
// A dilution edit that is hidden in pre-mix mode shows as "-", so pre-mix rows read "- - - - - -"
// followed by six values.
std::string Shown(const TfrmDiluterMixParameters& d) {
  std::string s;
  for (auto* e : d.DilutionEdits) s += (e->isVisibleTo(&d) ? e->text().toStdString() : "-") + " ";
  for (auto* e : d.MixEdits) s += e->text().toStdString() + " ";
  // Drops the trailing space that the loops leave after the last value.
  s.pop_back();
  return s;
}

class MixParametersDialog : public SettingsDialogTest {};

TEST_F(MixParametersDialog, FileModeRoundTrips) {
  struct Row {
    const char* name;
    Mode mode;
    std::string file;  // "": no file, no folder
    const char* shown;
    std::function<void(TfrmDiluterMixParameters&)> edit;
    Values diluter, premix;  // the two sections after OK (both empty: refused)
    const char* warning;
  };
  // Spoils the fixture in four ways: a non-numeric sampling height, zero mix cycles, a pre-mix
  // volume of 255 and no MixSamplingRate line at all. Each replace length equals the length of the
  // searched text, so only that key and value change.
  std::string bad = kMixFixture;
  bad.replace(bad.find("Sampling Height=7"), 17, "Sampling Height=abc");
  bad.replace(bad.find("Mix Cycles=2"), 12, "Mix Cycles=0");
  bad.replace(bad.find("PreMix Sampling Volume=8"), 24, "PreMix Sampling Volume=255");
  // Replacing those 20 characters, line end included, with nothing removes the whole line.
  bad.replace(bad.find("MixSamplingRate=30\r\n"), 20, "");
  // Defaults seen across these rows: dilution 5 10 120 10 13 13, mix in dilution mode 1 10 9 13 15
  // 13, and pre-mix 1 50 10 3 50 13. Each reset button restores only its own group, and a spoiled
  // or missing value shows its default while its neighbours keep the file's values.
  const Row rows[] = {
      {"dilution mode as the file", Mode::mpDilution, kMixFixture, "7 11 100 12 14 15 2 20 5 30 25 40", nullptr,
       Diluter({7, 11, 100, 12, 14, 15, 2, 20, 5, 30, 25, 40}), Premix({3, 60, 8, 4, 70, 9}), ""},
      {"dilution mode, mix group reset", Mode::mpDilution, kMixFixture, "7 11 100 12 14 15 2 20 5 30 25 40",
       [](TfrmDiluterMixParameters& d) { QTest::mouseClick(d.btnMixSettingsReset, Qt::LeftButton); },
       Diluter({7, 11, 100, 12, 14, 15, 1, 10, 9, 13, 15, 13}), Premix({3, 60, 8, 4, 70, 9}), ""},
      {"dilution mode, dilution group reset and typed", Mode::mpDilution, kMixFixture,
       "7 11 100 12 14 15 2 20 5 30 25 40",
       [](TfrmDiluterMixParameters& d) {
         QTest::mouseClick(d.btnDilutionReset, Qt::LeftButton);
         // MixEdits[2] is the third mix field, Mix Sampling Volume in dilution mode, so 17
         // replaces the 5 in the expected section.
         MixParametersDialog::Type(d.MixEdits[2], "17");
       },
       Diluter({5, 10, 120, 10, 13, 13, 2, 20, 17, 30, 25, 40}), Premix({3, 60, 8, 4, 70, 9}), ""},
      {"pre-mix mode reset", Mode::mpPreMix, kMixFixture, "- - - - - - 3 60 8 4 70 9",
       [](TfrmDiluterMixParameters& d) { QTest::mouseClick(d.btnMixSettingsReset, Qt::LeftButton); },
       Diluter({7, 11, 100, 12, 14, 15, 2, 20, 5, 30, 25, 40}), Premix({1, 50, 10, 3, 50, 13}), ""},
      {"values that cannot stand show defaults", Mode::mpPreMix, bad, "- - - - - - 3 60 10 4 70 9", nullptr, {},
       Premix({3, 60, 10, 4, 70, 9}), ""},
      {"dilution values that cannot stand", Mode::mpDilution, bad, "5 11 100 12 14 15 1 20 5 13 25 40", nullptr,
       Diluter({5, 11, 100, 12, 14, 15, 1, 20, 5, 13, 25, 40}), {}, ""},
      {"no file, pre-mix mode", Mode::mpPreMix, "", "- - - - - - 1 50 10 3 50 13", nullptr, {},
       Premix({1, 50, 10, 3, 50, 13}), ""},
      {"no file, dilution mode", Mode::mpDilution, "", "5 10 120 10 13 13 1 10 9 13 15 13", nullptr,
       Diluter({5, 10, 120, 10, 13, 13, 1, 10, 9, 13, 15, 13}, false), {}, ""},
      {"out of range typed", Mode::mpDilution, kMixFixture, "7 11 100 12 14 15 2 20 5 30 25 40",
       [](TfrmDiluterMixParameters& d) {
         // The 5 in the first mix field is accepted silently; only 131 is named, together with the
         // sample draw rate's range of 1 to 130.
         MixParametersDialog::Type(d.MixEdits[0], "5");
         MixParametersDialog::Type(d.DilutionEdits[1], "131");
       },
       {}, {}, "Sample draw rate mL/min: \"131\" is not a whole number from 1 to 130."},
      {"text pasted", Mode::mpPreMix, kMixFixture, "- - - - - - 3 60 8 4 70 9",
       [](TfrmDiluterMixParameters& d) { MixParametersDialog::Paste(d.MixEdits[4], "12a"); }, {}, {},
       "Dispensing Height mm: \"12a\" is not a whole number from 0 to 162."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Warnings accumulate across dialogs, so clearing them for each row keeps each comparison to
    // that row's own dialog.
    warnings_.clear();
    // Removing sub before each row means the no-file rows start with neither file nor folders, so
    // the write must create sub/deeper itself.
    std::filesystem::remove_all(dir_.file("sub"));
    const std::string path = row.file.empty() ? dir_.file("sub/deeper/Ostrel64.ini") : Fixture(row.file);
    // With default options the dialog reads and writes path, as the file comparisons below
    // confirm.
    TfrmDiluterMixParameters dialog(nullptr, row.mode, {}, nullptr, path);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(),
              row.mode == Mode::mpPreMix ? "Sampler Pre-Mix Parameters" : "Diluter Mix Parameters");
    EXPECT_EQ(dialog.DilutionGroup->isVisible(), row.mode == Mode::mpDilution);
    EXPECT_EQ(Shown(dialog), row.shown);
    if (row.edit) row.edit(dialog);
    Click(&dialog, "btnOK");
    // Both expected sections empty marks a refused OK: exactly the row's warning, the dialog still
    // open, and the file byte-for-byte as the fixture wrote it.
    if (row.diluter.empty() && row.premix.empty()) {
      EXPECT_EQ(Warnings(), std::string(row.warning) + "\n");
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(Bytes(), row.file);
      continue;
    }
    EXPECT_EQ(Warnings(), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // For a missing or spoiled file, only the section of the dialog's mode is compared. The other
    // section is absent when there was no file, and still holds the spoiled values otherwise.
    if (row.file.empty() || row.file == bad) {
      // Only the section of the dialog's mode is written.
      if (row.mode == Mode::mpPreMix) {
        EXPECT_EQ(SectionOf(path, kPremix), row.premix);
        if (row.file.empty()) {
          EXPECT_EQ(SectionOf(path, kDiluter), Values{});
        }
      } else {
        // Both sides are sorted because the spoiled file lacked MixSamplingRate, and the test does
        // not fix where the rewritten key lands among the others.
        Values got = SectionOf(path, kDiluter), want = row.diluter;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        if (row.file.empty()) {
          EXPECT_EQ(SectionOf(path, kPremix), Values{});
        }
      }
      continue;
    }
    // From the valid fixture both sections are compared in order, so the section the dialog did
    // not edit must come back exactly as the file held it.
    EXPECT_EQ(SectionOf(path, kDiluter), row.diluter);
    EXPECT_EQ(SectionOf(path, kPremix), row.premix);
  }
}

TEST_F(MixParametersDialog, RecordModeChangesOnlyTheBytesOfItsMode) {
  struct Row {
    const char* name;
    Mode mode;
    std::function<void(TfrmDiluterMixParameters&)> edit;
    const char* shown;
    std::array<std::uint8_t, 20> expected;
  };
  // Bytes 0-5 pre-mix, 6-11 dilution, 12-17 mix, 18-19 the modes (not this dialog's).
  const std::array<std::uint8_t, 20> start = {2, 40, 6, 5, 45, 11, 4, 20, 110, 9, 12, 14, 3, 30, 7, 15, 16, 17, 2, 1};
  // In pre-mix mode the mix edits show bytes 0-5; in dilution mode the edits show bytes 6-17,
  // dilution then mix. Each reset rewrites only its own group's bytes, and bytes 18-19 keep 2 and
  // 1 in every row.
  const Row rows[] = {
      {"pre-mix as stored", Mode::mpPreMix, nullptr, "- - - - - - 2 40 6 5 45 11", start},
      {"pre-mix reset", Mode::mpPreMix,
       [](TfrmDiluterMixParameters& d) { QTest::mouseClick(d.btnMixSettingsReset, Qt::LeftButton); },
       "- - - - - - 2 40 6 5 45 11", {1, 50, 10, 3, 50, 13, 4, 20, 110, 9, 12, 14, 3, 30, 7, 15, 16, 17, 2, 1}},
      {"dilution reset both", Mode::mpDilution,
       [](TfrmDiluterMixParameters& d) {
         QTest::mouseClick(d.btnDilutionReset, Qt::LeftButton);
         QTest::mouseClick(d.btnMixSettingsReset, Qt::LeftButton);
       },
       "4 20 110 9 12 14 3 30 7 15 16 17",
       {2, 40, 6, 5, 45, 11, 5, 10, 120, 10, 13, 13, 1, 10, 9, 13, 15, 13, 2, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TDilutorParameters record;
    // The record is filled byte by byte from start, so the test relies on TDilutorParameters
    // holding exactly these 20 bytes in this order.
    std::memcpy(&record, start.data(), 20);
    // Rewriting the fixture for each row gives the closing Bytes check a known file, which record
    // mode must leave alone.
    Fixture(kMixFixture);
    TfrmDiluterMixParameters dialog(nullptr, row.mode, {.useIni = false, .record = &record}, nullptr, Ini());
    dialog.show();
    EXPECT_EQ(Shown(dialog), row.shown);
    if (row.edit) row.edit(dialog);
    Click(&dialog, "btnOK");
    std::array<std::uint8_t, 20> got{};
    std::memcpy(got.data(), &record, 20);
    EXPECT_EQ(got, row.expected);
    EXPECT_EQ(Bytes(), kMixFixture);  // record mode never touches the file
  }

  // Bytes out of range show the defaults; no record shows the defaults and stores nothing.
  TDilutorParameters wild;
  // Every byte set to 255 lies outside every field's range, so d1 shows all twelve dilution-mode
  // defaults.
  std::memset(&wild, 255, sizeof wild);
  TfrmDiluterMixParameters d1(nullptr, Mode::mpDilution, {.useIni = false, .record = &wild}, nullptr, Ini());
  EXPECT_EQ(Shown(d1), "5 10 120 10 13 13 1 10 9 13 15 13");
  // With no record and useIni false, OK still accepts but writes nowhere, so the none folder is
  // never created.
  TfrmDiluterMixParameters d2(nullptr, Mode::mpPreMix, {.useIni = false, .record = nullptr}, nullptr,
                              dir_.file("none/Ostrel64.ini"));
  d2.show();
  EXPECT_EQ(Shown(d2), "- - - - - - 1 50 10 3 50 13");
  Click(&d2, "btnOK");
  EXPECT_EQ(d2.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none")));
}

// Cancels after both a group reset and a typed value, once with the file and once with the record;
// neither the fixture bytes nor the record may change.
TEST_F(MixParametersDialog, CancelChangesNeitherFileNorRecord) {
  for (const bool useIni : {true, false}) {
    SCOPED_TRACE(useIni ? "file" : "record");
    Fixture(kMixFixture);
    // The record starts at zero, so DilutionSamplingHeight still 0 shows the typed 99 was not
    // stored, and MixCycles still 4 shows the reset default of 1 was not stored either.
    TDilutorParameters record{};
    record.MixCycles = 4;
    TfrmDiluterMixParameters dialog(nullptr, Mode::mpDilution, {.useIni = useIni, .record = &record}, nullptr, Ini());
    dialog.show();
    QTest::mouseClick(dialog.btnMixSettingsReset, Qt::LeftButton);
    Type(dialog.DilutionEdits[0], "99");
    Click(&dialog, "btnCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Bytes(), kMixFixture);
    EXPECT_EQ(record.MixCycles, 4);
    EXPECT_EQ(record.DilutionSamplingHeight, 0);
  }
}

}  // namespace
}  // namespace ostrel64
