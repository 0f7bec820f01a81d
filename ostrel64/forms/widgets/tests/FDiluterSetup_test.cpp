/*
 * Tests TfrmDiluterSetup, which chooses the pre-mix and dilution-mix modes and stores them either
 * as two text keys in the selection section of the file or as bytes 18 and 19 of a
 * TDilutorParameters record. The file rows check that, under a German dictionary, the combo boxes
 * show translated texts while the file always receives the native texts. They also check that a
 * translated text found in an older file is still recognised. Other tests cover Cancel storing
 * nothing, the enabling of the settings buttons, and the pre-mix parameters dialog opened as a
 * child whose OK writes its own section.
 */
#include "ostrel64/forms/widgets/FDiluterSetup.h"

#include <QTimer>

#include <cstring>
#include <functional>

#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"
#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/LxLang.h"
#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"
#include "ostrel64/i18n/tests/LxdWriter.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {
namespace {

using namespace settingstest;

constexpr const char* kSelection = "DILUTER SETUP SELECTION";

// Builds a selection section with the two given texts, plus a one-key pre-mix section that every
// write must leave as it is.
std::string SelectionFixture(const std::string& premix, const std::string& dilution) {
  return "[DILUTER SETUP SELECTION]\r\nPremix Selection=" + premix + "\r\nDilutionmix Selection=" + dilution +
         "\r\n[PEREMIX PARAMETERS]\r\nPreMix Cycles=2\r\n";
}

// Expected selection section, pre-mix key first.
Values Selection(const char* premix, const char* dilution) {
  return {{"Premix Selection", premix}, {"Dilutionmix Selection", dilution}};
}

// A dictionary that shows every mode text with "DE " before it, open while it lives.
class GermanDictionary {
 public:
  // Sets the system user locale, then builds in memory a dictionary with the native language and
  // German. For each of the four mode texts, keyed by its string id, the German entry is "DE "
  // plus the native text. The dictionary is then opened from that resource data.
  GermanDictionary() {
    TLxSystem system;
    system.userLocale = 0x0407;
    LxSetSystem(system);
    lxdw::File f;
    f.context = lxccFull;
    f.languages = {lxdw::Native(), lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch")};
    for (int id : {SPremixSelectionNone, SPremixSelectionDefault, SMixSelectionCustom, SDilutionMixSmartMix}) {
      const std::string text = LoadServerString(id);
      f.translations.push_back({text, "", std::to_string(id), {"DE " + text}});
    }
    mDic.SetStorage(lxsResource);
    mDic.SetResourceData(lxdw::Write(f));
    mDic.Open();
  }
  // Closes the dictionary and resets the system and format settings, so later rows and tests see
  // native texts again.
  ~GermanDictionary() {
    mDic.Close();
    LxResetSystem();
    LxResetFormatSettings();
  }
  bool IsOpen() const { return mDic.IsOpen(); }

 private:
  TLxBinaryDictionary mDic;
};

class DiluterSetupDialog : public SettingsDialogTest {};

TEST_F(DiluterSetupDialog, FileModeWritesTheNativeModeTextsWhateverTheLanguage) {
  struct Row {
    const char* name;
    std::string file;  // "": no file, no folder
    bool german;
    const char* shown;  // the two selections as shown
    std::function<void(TfrmDiluterSetup&)> edit;
    Values expected;
  };
  // Pre-mix indices used here are 0 None, 1 Default and 2 Custom, and the dilution list has Smart
  // Mix at index 1. An empty or unknown stored text falls back to None and Smart Mix.
  const Row rows[] = {
      {"no file", "", false, "None/Smart Mix", nullptr, Selection("None", "Smart Mix")},
      {"custom read and kept", SelectionFixture("None", "Custom"), false, "None/Custom", nullptr,
       Selection("None", "Custom")},
      {"pre-mix chosen", SelectionFixture("None", "None"), false, "None/None",
       [](TfrmDiluterSetup& d) { d.cmbSamplePreMix->setCurrentIndex(1); }, Selection("Default", "None")},
      {"no item matches", SelectionFixture("", "Foo"), false, "None/Smart Mix", nullptr,
       Selection("None", "Smart Mix")},
      {"translated dictionary", SelectionFixture("None", "Custom"), true, "DE None/DE Custom",
       [](TfrmDiluterSetup& d) {
         d.cmbSamplePreMix->setCurrentIndex(2);
         // The dilution list's items are translated too, yet the file below still receives the
         // native text.
         EXPECT_EQ(d.cmbDilutionMix->itemText(1), "DE Smart Mix");
       },
       Selection("Custom", "Custom")},
      {"a translated text an older file holds", SelectionFixture("None", "DE Smart Mix"), true, "DE None/DE Smart Mix",
       nullptr, Selection("None", "Smart Mix")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes leftover folders so that the no-file row must create sub/deeper.
    std::filesystem::remove_all(dir_.file("sub"));
    const std::string path = row.file.empty() ? dir_.file("sub/deeper/Ostrel64.ini") : Fixture(row.file);
    // Declared before the dialog, so the dialog is destroyed first and the dictionary closes at
    // the end of each iteration; rows without german never open one.
    std::optional<GermanDictionary> german;
    if (row.german) {
      german.emplace();
      ASSERT_TRUE(german->IsOpen());
    }
    // Default options mean file mode here, and true makes the dilution list available.
    TfrmDiluterSetup dialog(nullptr, {}, true, nullptr, path);
    dialog.show();
    EXPECT_EQ((dialog.cmbSamplePreMix->currentText() + "/" + dialog.cmbDilutionMix->currentText()).toStdString(),
              row.shown);
    if (row.edit) row.edit(dialog);
    Click(&dialog, "btnOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(SectionOf(path, kSelection), row.expected);
    // Other sections of an existing file must survive the rewrite.
    if (!row.file.empty()) {
      EXPECT_EQ(SectionOf(path, "PEREMIX PARAMETERS"), (Values{{"PreMix Cycles", "2"}}));
    }
  }
}

TEST_F(DiluterSetupDialog, RecordModeStoresBytes18And19Only) {
  struct Row {
    const char* name;
    std::uint8_t premix, mix;  // as stored
    const char* shown;
    int choosePremix;  // -1: leave
    std::uint8_t wantPremix, wantMix;
  };
  // A stored byte is the combo index: pre-mix 2 shows Custom, mix 0 None and mix 2 Custom. The
  // out-of-range 7 and 255 show None and Smart Mix, and OK then stores 0 and 1.
  const Row rows[] = {
      {"as stored", 2, 2, "Custom/Custom", -1, 2, 2},
      {"pre-mix changed", 2, 0, "Custom/None", 1, 1, 0},
      {"out of range shows the defaults", 7, 255, "None/Smart Mix", -1, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TDilutorParameters record;
    // Every other byte is 9, so PreMixCycles and MixDispensingRate still reading 9 after OK show
    // that only the two mode bytes were stored.
    std::memset(&record, 9, sizeof record);
    record.PreMixMode = row.premix;
    record.MixMode = row.mix;
    TfrmDiluterSetup dialog(nullptr, {.useIni = false, .record = &record}, true, nullptr, dir_.file("no.ini"));
    dialog.show();
    EXPECT_EQ((dialog.cmbSamplePreMix->currentText() + "/" + dialog.cmbDilutionMix->currentText()).toStdString(),
              row.shown);
    // The mix settings button is enabled only while the pre-mix choice is Custom, index 2.
    EXPECT_EQ(dialog.btnMixSettings->isEnabled(), dialog.cmbSamplePreMix->currentIndex() == 2);
    if (row.choosePremix >= 0) dialog.cmbSamplePreMix->setCurrentIndex(row.choosePremix);
    Click(&dialog, "btnOK");
    EXPECT_EQ(record.PreMixMode, row.wantPremix);
    EXPECT_EQ(record.MixMode, row.wantMix);
    EXPECT_EQ(record.PreMixCycles, 9);
    EXPECT_EQ(record.MixDispensingRate, 9);
    // Record mode never creates the file passed as the path.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("no.ini")));
  }
  // No record: the initial values, and nothing stored anywhere.
  TfrmDiluterSetup dialog(nullptr, {.useIni = false, .record = nullptr}, true, nullptr, dir_.file("no.ini"));
  dialog.show();
  EXPECT_EQ(dialog.cmbDilutionMix->currentText(), "Smart Mix");
  Click(&dialog, "btnOK");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("no.ini")));
}

TEST_F(DiluterSetupDialog, CancelStoresNothingInEitherMode) {
  const std::string file = SelectionFixture("None", "Smart Mix");
  Fixture(file);
  TDilutorParameters record{};
  // One record serves both runs. Choosing pre-mix Custom differs from both the file's None and the
  // record's 0, so an unchanged file and a zero record afterwards show that neither Cancel stored
  // anything.
  for (const bool useIni : {true, false}) {
    TfrmDiluterSetup dialog(nullptr, {.useIni = useIni, .record = &record}, true, nullptr, Ini());
    dialog.show();
    dialog.cmbSamplePreMix->setCurrentIndex(2);
    dialog.cmbDilutionMix->setCurrentIndex(0);
    Click(&dialog, "btnCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(Bytes(), file);
  EXPECT_EQ(record.PreMixMode, 0);
  EXPECT_EQ(record.MixMode, 0);
}

TEST_F(DiluterSetupDialog, DilutionUnavailableDisablesItsListAndButton) {
  Fixture(SelectionFixture("None", "Custom"));
  // With false, the dilution list and its settings button are disabled whatever the file holds.
  // With true, the button follows the choice: Custom enables it, and Smart Mix at index 1 disables
  // it.
  TfrmDiluterSetup off(nullptr, {}, false, nullptr, Ini());
  EXPECT_FALSE(off.cmbDilutionMix->isEnabled());
  EXPECT_FALSE(off.btnDilutionSettings->isEnabled());
  TfrmDiluterSetup on(nullptr, {}, true, nullptr, Ini());
  EXPECT_TRUE(on.cmbDilutionMix->isEnabled());
  EXPECT_TRUE(on.btnDilutionSettings->isEnabled());
  on.cmbDilutionMix->setCurrentIndex(1);
  EXPECT_FALSE(on.btnDilutionSettings->isEnabled());
}

TEST_F(DiluterSetupDialog, MixSettingsOpensThePreMixParametersOverTheDialog) {
  const std::string file = SelectionFixture("Custom", "Smart Mix");
  Fixture(file);
  TfrmDiluterSetup dialog(nullptr, {}, true, nullptr, Ini());
  dialog.show();
  dialog.cmbSamplePreMix->setCurrentIndex(2);
  ASSERT_TRUE(dialog.btnMixSettings->isEnabled());
  bool seen = false;
  // The click on btnMixSettings returns only after the child dialog has closed, so this zero-delay
  // timer is what runs inside it. seen proves the lambda ran, since a failed ASSERT_NE leaves only
  // the lambda.
  QTimer::singleShot(0, [&] {
    TfrmDiluterMixParameters* p = TfrmDiluterMixParameters::Current();
    ASSERT_NE(p, nullptr);
    seen = true;
    EXPECT_EQ(p->Mode(), TfrmDiluterMixParameters::mpPreMix);
    EXPECT_FALSE(p->DilutionGroup->isVisible());
    EXPECT_EQ(p->parentWidget(), &dialog);
    QTest::mouseClick(p->btnMixSettingsReset, Qt::LeftButton);
    Click(p, "btnOK");
  });
  QTest::mouseClick(dialog.btnMixSettings, Qt::LeftButton);
  EXPECT_TRUE(seen);
  // Current() is null again once the child has closed.
  EXPECT_EQ(TfrmDiluterMixParameters::Current(), nullptr);
  // The child's OK wrote the pre-mix defaults to the file straight away. Cancelling the setup
  // dialog afterwards keeps that write, and leaves the selection section as it was.
  EXPECT_EQ(SectionOf(Ini(), "PEREMIX PARAMETERS"),
            (Values{{"PreMix Cycles", "1"}, {"PreMix Sampling Height", "50"}, {"PreMix Sampling Volume", "10"},
                    {"PreMix SamplingRate", "3"}, {"PreMix Dispensing Height", "50"}, {"PreMix Dispensing Rate", "13"}}));
  Click(&dialog, "btnCancel");
  EXPECT_EQ(SectionOf(Ini(), kSelection), Selection("Custom", "Smart Mix"));
}

}  // namespace
}  // namespace ostrel64
