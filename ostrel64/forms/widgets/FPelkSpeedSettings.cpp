/*
 * Edits the sampler's speed settings: an overall speed, optional custom probe-down and probe-up
 * speeds, and a tube clearance height. ReadIniFile parses the settings file into a values struct,
 * replacing bad values with defaults. SetupForm rebuilds the three speed combos and selects each
 * stored code, where code n is item n-1. StoreValues writes the codes as index+1 and the height
 * back to the file, then makes the driver reload its speed parameters. A single static slot serves
 * ShowForm, ClosePelkSpeedSettingsForm and Current.
 */
#include "ostrel64/forms/widgets/FPelkSpeedSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"
#include "ostrel64/i18n/controls/UTrxLabel.h"
#include "ostrel64/texts/ServerStrings.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

// Function-local static shared by ShowForm, ClosePelkSpeedSettingsForm and Current.
TFormSlot<TfrmPelkSpeedSettings>& SpeedSettingsSlot() {
  static TFormSlot<TfrmPelkSpeedSettings> slot;
  return slot;
}

// Both the upper bound of the clearance height and its default when the file lacks a usable value.
constexpr int kMaxClearance = 162;

// Precedence: an explicit path, else the driver's settings file, else the server's settings file.
std::string SettingsPathOf(TOstrel6xRS232Sampler* driver, std::string iniPath) {
  if (!iniPath.empty()) return iniPath;
  if (driver != nullptr) return driver->Config().iniFileName;
  return SettingsFilePath();
}

// "Y" or "N" as the file holds it; anything else is the default.
bool YesNo(const platform::ini::IniDocument& doc, const char* key, bool def) {
  // Only exact "Y" or "N" count; e.g. "y" or "Yes" give the default.
  const std::string v = doc.get(TfrmPelkSpeedSettings::kSection, key, def ? "Y" : "N");
  return v == "Y" ? true : v == "N" ? false : def;
}

// Selects the item of `code`; Septum only while it is offered, else `fallback`.
void SelectSpeed(TTrxCombobox* c, int code, int fallback) {
  // Septum's item exists only when the list has at least scSeptum items; otherwise the fallback is
  // used. Then the code maps to index code-1, e.g. code 3 selects the third item, Slow.
  if (code == scSeptum && c->count() < scSeptum) code = fallback;
  c->setCurrentIndex(code - 1);
}

}  // namespace

TSpeedSettingsValues TfrmPelkSpeedSettings::ReadIniFile(const std::string& iniPath) {
  TSpeedSettingsValues v;
  platform::ini::IniFile file(iniPath);
  // A file that cannot be loaded or does not exist gives the struct's own defaults.
  if (!file.load().ok() || !file.exists()) return v;
  const auto& doc = file.document();
  // Not a number or out of range gives the default; e.g. "Speed" of 9 gives scMedium.
  const auto number = [&](const char* key, int def, int min, int max) {
    int n = def;
    return ParseWholeNumber(doc.get(kSection, key, ""), min, max, n) ? n : def;
  };
  v.speed = number("Speed", scMedium, scFast, scSeptum);
  v.probeDown = number("Probe Down", scFast, scFast, scSeptum);
  v.probeUp = number("Probe Up", scSlow, scFast, scSeptum);
  v.customProbe = YesNo(doc, "Custom Probe", false);
  // Only read here; StoreValues leaves this key as the file has it.
  v.septumMode = YesNo(doc, "Septum Mode", false);
  v.tubeClearance = number("Tube Clearance Height", kMaxClearance, 0, kMaxClearance);
  return v;
}

TfrmPelkSpeedSettings::TfrmPelkSpeedSettings(TOstrel6xRS232Sampler* driver, QWidget* parent, std::string iniPath)
    : TSettingsDialog(parent), mDriver(driver), mIniPath(SettingsPathOf(driver, std::move(iniPath))) {
  setObjectName(QStringLiteral("frmPelkSpeedSettings"));
  setWindowTitle(SettingsText(SSpdCaption));
  auto* intro = new TTrxLabel(SettingsText(SSpdIntroduction), this);
  intro->setWordWrap(true);

  auto* speedGroup = new TTrxGroupBox(SettingsText(SSpdSpeedGroup), this);
  auto* grid = new QGridLayout(speedGroup);
  const auto combo = [&](const char* name) {
    auto* c = new TTrxCombobox(speedGroup);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  cmbBoxSpeed = combo("cmbBoxSpeed");
  cmbBoxProbeDown = combo("cmbBoxProbeDown");
  cmbBoxProbeUp = combo("cmbBoxProbeUp");
  chkBoxCustomSettings = new QCheckBox(SettingsText(SSpdProbeCustomSettings), speedGroup);
  chkBoxCustomSettings->setObjectName(QStringLiteral("chkBoxCustomSettings"));
  mProbeDownLabel = new TTrxLabel(SettingsText(SSpdProbeDown), speedGroup);
  mProbeUpLabel = new TTrxLabel(SettingsText(SSpdProbeUp), speedGroup);
  grid->addWidget(new TTrxLabel(SettingsText(SSpdSamplerSpeed), speedGroup), 0, 0);
  grid->addWidget(cmbBoxSpeed, 0, 1);
  grid->addWidget(chkBoxCustomSettings, 1, 0, 1, 2);
  grid->addWidget(mProbeDownLabel, 2, 0);
  grid->addWidget(cmbBoxProbeDown, 2, 1);
  grid->addWidget(mProbeUpLabel, 3, 0);
  grid->addWidget(cmbBoxProbeUp, 3, 1);

  auto* clearanceGroup = new TTrxGroupBox(SettingsText(SSpdTubeClearance), this);
  auto* row = new QGridLayout(clearanceGroup);
  tneTubeClearance = WholeNumberEdit(0, kMaxClearance);
  tneTubeClearance->setParent(clearanceGroup);
  tneTubeClearance->setObjectName(QStringLiteral("tneTubeClearance"));
  row->addWidget(new TTrxLabel(SettingsText(SSpdHeightMm), clearanceGroup), 0, 0);
  row->addWidget(tneTubeClearance, 0, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(speedGroup);
  layout->addWidget(clearanceGroup);
  layout->addWidget(ButtonRow(kHelpContext));
  // Connected before LoadValues, so later toggles enable or disable the probe controls.
  connect(chkBoxCustomSettings, &QCheckBox::toggled, this, [this] { ApplyCustomRule(); });
  LoadValues();
}

// Re-reads the file on each load, so a reset shows what the file holds now.
void TfrmPelkSpeedSettings::LoadValues() { SetupForm(ReadIniFile(mIniPath)); }

void TfrmPelkSpeedSettings::SetupForm(const TSpeedSettingsValues& v) {
  // The lists are rebuilt each time, with the Septum item only while the file's septum mode is on.
  for (TTrxCombobox* c : {cmbBoxSpeed, cmbBoxProbeDown, cmbBoxProbeUp}) {
    c->clear();
    c->addItems({SettingsText(SSpdFast), SettingsText(SSpdMedium), SettingsText(SSpdSlow)});
    if (v.septumMode) c->addItem(SettingsText(SSpdSeptum));
  }
  // E.g. a stored speed of Septum with septum mode off finds only three items and selects Medium.
  SelectSpeed(cmbBoxSpeed, v.speed, scMedium);
  SelectSpeed(cmbBoxProbeDown, v.probeDown, scFast);
  SelectSpeed(cmbBoxProbeUp, v.probeUp, scSlow);
  chkBoxCustomSettings->setChecked(v.customProbe);
  // Called explicitly because setChecked emits nothing when the state does not change.
  ApplyCustomRule();
  tneTubeClearance->setText(QString::number(v.tubeClearance));
}

void TfrmPelkSpeedSettings::ApplyCustomRule() {
  const bool on = chkBoxCustomSettings->isChecked();
  // Disabled probe combos keep their selection and are still stored at OK.
  for (QWidget* w : std::initializer_list<QWidget*>{cmbBoxProbeDown, cmbBoxProbeUp, mProbeDownLabel, mProbeUpLabel})
    w->setEnabled(on);
}

// Short-circuits, so only the first failing field is reported.
bool TfrmPelkSpeedSettings::CheckFields() {
  int clearance = 0;
  return CheckChosen(cmbBoxSpeed, SettingsText(SSpdSamplerSpeed)) &&
         CheckChosen(cmbBoxProbeDown, SettingsText(SSpdProbeDown)) &&
         CheckChosen(cmbBoxProbeUp, SettingsText(SSpdProbeUp)) &&
         CheckWholeNumber(tneTubeClearance, SettingsText(SSpdTubeClearance), clearance);
}

QString TfrmPelkSpeedSettings::StoreValues() {
  int clearance = kMaxClearance;
  // CheckFields already accepted the text within 0 to 162, so this parse gives the value shown.
  ParseWholeNumber(tneTubeClearance->text().trimmed().toStdString(), 0, kMaxClearance, clearance);
  // Speed codes are written as index+1, the inverse of SelectSpeed.
  const std::string problem = UpdateSettingsFile(mIniPath, [&](platform::ini::IniDocument& doc) {
    (void)doc.set(kSection, "Speed", std::to_string(cmbBoxSpeed->currentIndex() + 1));
    (void)doc.set(kSection, "Custom Probe", chkBoxCustomSettings->isChecked() ? "Y" : "N");
    (void)doc.set(kSection, "Probe Down", std::to_string(cmbBoxProbeDown->currentIndex() + 1));
    (void)doc.set(kSection, "Probe Up", std::to_string(cmbBoxProbeUp->currentIndex() + 1));
    (void)doc.set(kSection, "Tube Clearance Height", std::to_string(clearance));
  });
  if (!problem.empty()) return QString::fromStdString(problem);
  // The driver reloads only after a successful write.
  if (mDriver != nullptr) mDriver->LoadSpeedParametersFromIniFile();
  return {};
}

bool TfrmPelkSpeedSettings::ShowForm(std::intptr_t parent, TOstrel6xRS232Sampler* driver, bool nonModal) {
  return SpeedSettingsSlot()
      .Show(parent, nonModal,
            [driver](QWidget* p) {
              // The title is set again after construction, as the slot returns it.
              auto* f = new TfrmPelkSpeedSettings(driver, p);
              f->setWindowTitle(SettingsText(SSpdCaption));
              return f;
            })
      .accepted;
}

void TfrmPelkSpeedSettings::ClosePelkSpeedSettingsForm() { SpeedSettingsSlot().Close(); }

TfrmPelkSpeedSettings* TfrmPelkSpeedSettings::Current() { return SpeedSettingsSlot().Get(); }

}  // namespace ostrel64
