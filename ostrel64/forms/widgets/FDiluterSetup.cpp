/*
 * Shows and stores the diluter's two mix modes, pre-mix and dilution mix, each a combo whose item
 * index is the mode value. The constructor fills both combos from the id tables, wires them to
 * ApplyRules and loads the values. LoadValues reads the client's record or the settings file and
 * driver. StoreValues writes the record, or the file in native texts and then the driver. The
 * Custom buttons open the parameter dialog with the same store and path, and a single static slot
 * serves ShowForm, CloseDiluterSetupForm and Current.
 */
#include "ostrel64/forms/widgets/FDiluterSetup.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "ostrel64/i18n/controls/UTrxLabel.h"
#include "ostrel64/server/USamplerForms.h"
#include "ostrel64/texts/ServerStrings.h"
#include "platform/ini/ini_file.h"

namespace ostrel64 {

namespace {

// A function-local static, built on first use, so ShowForm, CloseDiluterSetupForm and Current all
// work on the same slot.
TFormSlot<TfrmDiluterSetup>& DiluterSetupSlot() {
  static TFormSlot<TfrmDiluterSetup> slot;
  return slot;
}

// Item order of the combos: the index of an id here is the mode value stored, matching TPreMix and
// TDilutionMix (None 0, middle item 1, Custom 2).
constexpr int kPreMixIds[3] = {SPremixSelectionNone, SPremixSelectionDefault, SMixSelectionCustom};
constexpr int kDilutionIds[3] = {SPremixSelectionNone, SDilutionMixSmartMix, SMixSelectionCustom};

// The native text of a string of the table, whatever dictionary is open.
std::string NativeText(int id) {
  // Linear search of the string table; an id the table lacks gives an empty string.
  for (const TServerString& s : ServerStringTable())
    if (s.id == id) return std::string(s.text);
  return {};
}

// The mode a text of the file names: its native text first, then the shown (translated) one
// that older files may hold; -1 for none.
int ModeOfText(const std::string& text, const int (&ids)[3]) {
  for (int i = 0; i < 3; ++i)
    if (text == NativeText(ids[i])) return i;
  // Compared with the shown text only after no native text matched.
  for (int i = 0; i < 3; ++i)
    if (text == LoadServerString(ids[i])) return i;
  return -1;
}

// Anything outside 0 to 2 becomes the default, e.g. -1 from ModeOfText or 7 from a record both
// give `def`.
int ModeOrDefault(int mode, int def) { return mode >= 0 && mode < 3 ? mode : def; }

}  // namespace

// An out-of-range mode writes the default's text, e.g. PreMixText(5) gives the None text.
std::string TfrmDiluterSetup::PreMixText(int mode) { return NativeText(kPreMixIds[ModeOrDefault(mode, pmNone)]); }
std::string TfrmDiluterSetup::DilutionMixText(int mode) {
  return NativeText(kDilutionIds[ModeOrDefault(mode, dmSmartMix)]);
}

TfrmDiluterSetup::TfrmDiluterSetup(TOstrel6xRS232Sampler* driver, TDiluterParamsStore store, bool enableDilutionFields,
                                   QWidget* parent, std::string iniPath)
    : TSettingsDialog(parent),
      mDriver(driver),
      mStore(store),
      mEnableDilutionFields(enableDilutionFields),
      mIniPath(std::move(iniPath)) {
  // Path precedence: an explicit path, else the driver's settings file, else the server's settings
  // file; the Custom buttons pass this same path on.
  if (mIniPath.empty()) mIniPath = driver != nullptr ? driver->Config().iniFileName : SettingsFilePath();
  setObjectName(QStringLiteral("frmDiluterSetup"));
  setWindowTitle(SettingsText(SDilCaption));
  cmbSamplePreMix = new TTrxCombobox(this);
  cmbSamplePreMix->setObjectName(QStringLiteral("cmbSamplePreMix"));
  cmbDilutionMix = new TTrxCombobox(this);
  cmbDilutionMix->setObjectName(QStringLiteral("cmbDilutionMix"));
  // Added in table order so that currentIndex equals the mode.
  for (int id : kPreMixIds) cmbSamplePreMix->addItem(SettingsText(id));
  for (int id : kDilutionIds) cmbDilutionMix->addItem(SettingsText(id));
  btnMixSettings = new TTrxButton(SettingsText(SDilMixSettings), this);
  btnMixSettings->setObjectName(QStringLiteral("btnMixSettings"));
  btnDilutionSettings = new TTrxButton(SettingsText(SDilDilutionSettings), this);
  btnDilutionSettings->setObjectName(QStringLiteral("btnDilutionSettings"));

  auto* grid = new QGridLayout;
  grid->addWidget(new TTrxLabel(SettingsText(SDilSamplePremix), this), 0, 0);
  grid->addWidget(cmbSamplePreMix, 0, 1);
  grid->addWidget(btnMixSettings, 0, 2);
  grid->addWidget(new TTrxLabel(SettingsText(SDilDilutionMix), this), 1, 0);
  grid->addWidget(cmbDilutionMix, 1, 1);
  grid->addWidget(btnDilutionSettings, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(ButtonRow(kHelpContext));

  // Connected before LoadValues, so later changes of either combo re-enable the buttons.
  connect(cmbSamplePreMix, &QComboBox::currentIndexChanged, this, [this] { ApplyRules(); });
  connect(cmbDilutionMix, &QComboBox::currentIndexChanged, this, [this] { ApplyRules(); });
  connect(btnMixSettings, &QPushButton::clicked, this, [this] { btnMixSettingsClick(); });
  connect(btnDilutionSettings, &QPushButton::clicked, this, [this] { btnDilutionSettingsClick(); });
  LoadValues();
}

void TfrmDiluterSetup::LoadValues() {
  // These defaults stay when nothing is found, including record mode without a record.
  int premix = pmNone, dilution = dmSmartMix;
  if (!mStore.useIni) {
    if (mStore.record != nullptr) {
      premix = ModeOrDefault(mStore.record->PreMixMode, pmNone);
      dilution = ModeOrDefault(mStore.record->MixMode, dmSmartMix);
    }
  } else {
    platform::ini::IniFile file(mIniPath);
    // A file that fails to load or does not exist leaves the dilution default, and the pre-mix
    // default too when there is no driver.
    const bool exists = file.load().ok() && file.exists();
    // The driver's pre-mix mode is the one in force; without a driver, the file's.
    if (mDriver != nullptr) {
      // With a driver, the driver's pre-mix mode wins over the file, while the dilution mode still
      // comes from the file.
      premix = ModeOrDefault(mDriver->DiluterSettings().PreMixMode, pmNone);
    } else if (exists) {
      // A text matching neither the native nor the shown form gives -1, which ModeOrDefault turns
      // into None.
      premix = ModeOrDefault(ModeOfText(file.document().get(kSection, "Premix Selection", ""), kPreMixIds), pmNone);
    }
    if (exists)
      dilution = ModeOrDefault(ModeOfText(file.document().get(kSection, "Dilutionmix Selection", ""), kDilutionIds),
                               dmSmartMix);
  }
  cmbSamplePreMix->setCurrentIndex(premix);
  cmbDilutionMix->setCurrentIndex(dilution);
  // Called explicitly because setCurrentIndex emits no change when the index stays the same, e.g.
  // 0 on a fresh combo.
  ApplyRules();
}

void TfrmDiluterSetup::ApplyRules() {
  btnMixSettings->setEnabled(cmbSamplePreMix->currentIndex() == pmCustom);
  // With dilution not offered the combo is disabled, but its current index is still stored at OK.
  btnDilutionSettings->setEnabled(mEnableDilutionFields && cmbDilutionMix->currentIndex() == dmCustom);
  cmbDilutionMix->setEnabled(mEnableDilutionFields);
}

void TfrmDiluterSetup::btnMixSettingsClick() {
  // Same store and path, so the parameter dialog edits the record or file this dialog uses.
  TfrmDiluterMixParameters::ShowModalOver(this, mDriver, TfrmDiluterMixParameters::mpPreMix, mStore, mIniPath);
}

void TfrmDiluterSetup::btnDilutionSettingsClick() {
  TfrmDiluterMixParameters::ShowModalOver(this, mDriver, TfrmDiluterMixParameters::mpDilution, mStore, mIniPath);
}

bool TfrmDiluterSetup::CheckFields() {
  return CheckChosen(cmbSamplePreMix, SettingsText(SDilSamplePremix)) &&
         CheckChosen(cmbDilutionMix, SettingsText(SDilDilutionMix));
}

QString TfrmDiluterSetup::StoreValues() {
  const int premix = cmbSamplePreMix->currentIndex(), dilution = cmbDilutionMix->currentIndex();
  if (!mStore.useIni) {
    if (mStore.record != nullptr) {
      // Record mode writes the record in place and touches neither the file nor the driver; an
      // empty result means success.
      mStore.record->PreMixMode = static_cast<std::uint8_t>(premix);
      mStore.record->MixMode = static_cast<std::uint8_t>(dilution);
    }
    return {};
  }
  // Both keys are written through one update; a non-empty result is the failure text.
  const std::string problem = UpdateSettingsFile(mIniPath, [&](platform::ini::IniDocument& doc) {
    (void)doc.set(kSection, "Premix Selection", PreMixText(premix));
    (void)doc.set(kSection, "Dilutionmix Selection", DilutionMixText(dilution));
  });
  // On failure the driver keeps its old modes.
  if (!problem.empty()) return QString::fromStdString(problem);
  // SetMixModes takes the dilution mode first, then the pre-mix mode.
  if (mDriver != nullptr) mDriver->SetMixModes(dilution, premix);
  return {};
}

bool TfrmDiluterSetup::ShowForm(std::intptr_t parent, TOstrel6xRS232Sampler* driver, bool nonModal,
                                TDiluterParamsStore store) {
  // Read on each show, so a change of the server's form state applies to the next dialog.
  const bool dilutions = SamplerFormState().DilutionEnable;
  return DiluterSetupSlot()
      .Show(parent, nonModal, [&](QWidget* p) { return new TfrmDiluterSetup(driver, store, dilutions, p); })
      .accepted;
}

void TfrmDiluterSetup::CloseDiluterSetupForm() { DiluterSetupSlot().Close(); }

TfrmDiluterSetup* TfrmDiluterSetup::Current() { return DiluterSetupSlot().Get(); }

}  // namespace ostrel64
