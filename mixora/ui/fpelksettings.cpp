/*
 * Builds the four-page mix settings dialog from the kMixFields table and moves values between the
 * Settings array, indexed by setting id, and the controls. Each table row becomes one spin field
 * on its page, in table order, with the row's range and default; the three check boxes are placed
 * separately. LoadControls copies Settings into the controls and StoreControls copies them back,
 * so callers must run them around the dialog. done checks the spin fields against their table
 * ranges in table order, and shows the page of the first failing field. Each page's Use Defaults
 * button resets that page after confirmation.
 */
#include "mixora/ui/fpelksettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

const std::array<TMixField, 19> kMixFields{{
    {0, "editSamplingHeight", "Probe height (mm)", 0, 160, 5, 0},
    {0, "editSamplingSampleRate", "Sampling rate (mL/min)", 1, 20, 10, 1},
    {0, "editSamplingPostSampleDelay", "Post Sampling delay (secs)", 0, 60, 5, 2},
    {0, "editSamplingDilRate", "Diluent rate (mL/min)", 1, 130, 120, 3},
    {0, "editSamplingProbeDownSpeed", "Probe Down speed (mm/sec)", 40, 400, 200, 18},
    {0, "editSamplingProbeUpSpeed", "Probe Up speed (mm/sec)", 40, 400, 140, 19},
    {1, "editDispensingHeight", "Probe height (mm)", 0, 160, 10, 4},
    {1, "editDispensingSampleRate", "Sampling rate (mL/min)", 1, 20, 15, 5},
    {1, "editDispensingDilRate", "Diluent rate (mL/min)", 1, 20, 15, 6},
    {1, "editDispensingProbeDownSpeed", "Probe Down speed (mm/sec)", 40, 400, 200, 20},
    {1, "editDispensingProbeUpSpeed", "Probe Up speed (mm/sec)", 40, 400, 50, 21},
    {2, "editMixCycles", "Number of mixing cycles", 1, 10, 1, 8},
    {2, "editMixSamplingHeight", "Sampling height (mm)", 0, 160, 10, 9},
    {2, "editMixSamplingRate", "Sampling rate (mL/min)", 1, 20, 13, 10},
    {2, "editMixSamplingVol", "Sampling volume (mL)", 1, 20, 9, 11},
    {2, "editMixDispensingHeight", "Dispensing height (mm)", 0, 160, 15, 12},
    {2, "editMixDispensingRate", "Dispensing rate (mL/min)", 1, 20, 13, 13},
    {3, "editRinseAfterSolnVol", "Rinse volume (mL)", 1, 20, 5, 15},
    {3, "editRinseAfterWorksheetVol", "Rinse volume (mL)", 1, 20, 5, 17},
}};

namespace {
// The index into these arrays is the page number stored in TMixField::page, and the name serves as
// both the tab text and the page's object name.
const char* const kPageNames[4] = {"Sampling", "Dispensing", "Mixing", "Rinsing"};
const char* const kDefaultButtons[4] = {"btnSamplingDefaults", "btnDispenseDefaults", "btnMixDefaults",
                                        "btnRinseDefaults"};
}  // namespace

TPelkSettingsForm::TPelkSettingsForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("Mix Settings"));
  setMinimumWidth(400);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  layout->addWidget(pages_);
  // One form per page, so the later loop can append each table row to the form of its page.
  std::array<QFormLayout*, 4> forms{};
  for (int p = 0; p < 4; ++p) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(kPageNames[p]));
    auto* v = new QVBoxLayout(page);
    forms[p] = new QFormLayout;
    v->addLayout(forms[p]);
    // The stretch pushes the Use Defaults button to the bottom of the page, below the fields.
    v->addStretch(1);
    defaults_[p] = new QPushButton(QStringLiteral("Use Defaults"), page);
    defaults_[p]->setObjectName(QString::fromLatin1(kDefaultButtons[p]));
    // p is captured by value, so each button resets only its own page.
    connect(defaults_[p], &QPushButton::clicked, this, [this, p] { UseDefaults(p); });
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(defaults_[p]);
    v->addLayout(row);
    pages_->addTab(page, QString::fromLatin1(kPageNames[p]));
  }
  const auto check = [&](int page, const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromLatin1(text));
    box->setObjectName(QString::fromLatin1(name));
    forms[page]->addRow(box);
    return box;
  };
  // Both check boxes are added before the field loop, so they head the Mixing and Rinsing pages.
  chkMixEach = check(2, "chkMixEach", "Mix each solution");
  chkRinseAfterSoln = check(3, "chkRinseAfterSoln", "Rinse after each solution");
  for (std::size_t i = 0; i < kMixFields.size(); ++i) {
    const TMixField& f = kMixFields[i];
    // Inserted just before the row with id 17, so the Rinsing page reads: rinse-after-solution
    // switch, its volume, rinse-after-worksheet switch, its volume.
    if (f.id == 17) chkRinseAfterWorksheet = check(3, "chkRinseAfterWorksheet", "Rinse after worksheet");
    // Created without a parent; addRow gives it to the page.
    fields_[i] = new TSpinEdit;
    fields_[i]->setObjectName(QString::fromLatin1(f.name));
    forms[f.page]->addRow(QString::fromLatin1(f.label), fields_[i]);
    SetRange(fields_[i], f.min, f.max, f.def);
    fields_[i]->SetValue(f.def);
  }
  // Settings start at the table defaults, while the three switch entries stay 0 from the array's
  // value-initialisation.
  for (std::size_t i = 0; i < kMixFields.size(); ++i) Settings[kMixFields[i].id] = kMixFields[i].def;
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
  pages_->setCurrentIndex(0);
}

// Linear search by setting id; a switch id such as 7, or any id not in the table, gives nullptr.
TSpinEdit* TPelkSettingsForm::Field(int id) const {
  for (std::size_t i = 0; i < kMixFields.size(); ++i) {
    if (kMixFields[i].id == id) return fields_[i];
  }
  return nullptr;
}

void TPelkSettingsForm::SetRange(TSpinEdit* field, int min, int max, int def) {
  field->SetRange(min, max);
  // The range text is appended to whatever tooltip the field already has, for example " (range
  // 0..160, default 5)"; calling this twice on one field appends it twice.
  field->setToolTip(field->toolTip() + QStringLiteral(" (range %1..%2, default %3)").arg(min).arg(max).arg(def));
}

void TPelkSettingsForm::LoadControls() {
  for (std::size_t i = 0; i < kMixFields.size(); ++i) fields_[i]->SetValue(Settings[kMixFields[i].id]);
  chkMixEach->setChecked(Settings[kIdMixEach] != 0);
  chkRinseAfterSoln->setChecked(Settings[kIdRinseAfterSoln] != 0);
  chkRinseAfterWorksheet->setChecked(Settings[kIdRinseAfterWorksheet] != 0);
}

void TPelkSettingsForm::StoreControls() {
  for (std::size_t i = 0; i < kMixFields.size(); ++i) {
    // A field that yields no value leaves its setting unchanged.
    if (const auto v = fields_[i]->Value()) Settings[kMixFields[i].id] = *v;
  }
  Settings[kIdMixEach] = chkMixEach->isChecked() ? 1 : 0;
  Settings[kIdRinseAfterSoln] = chkRinseAfterSoln->isChecked() ? 1 : 0;
  Settings[kIdRinseAfterWorksheet] = chkRinseAfterWorksheet->isChecked() ? 1 : 0;
}

// Fails when the field has no value or the value lies outside min..max.
bool TPelkSettingsForm::CheckRange(const QString& label, TSpinEdit* field, int min, int max) {
  const auto v = field->Value();
  if (v && *v >= min && *v <= max) return true;
  // Walks up the field's parents until one is a tab page of pages_ (indexOf gives -1 for anything
  // else), then shows that page so the focused field is visible behind the message.
  for (QWidget* w = field; w; w = w->parentWidget()) {
    const int index = pages_->indexOf(w);
    if (index >= 0) {
      pages_->setCurrentIndex(index);
      break;
    }
  }
  ShowMsgBox(this, QStringLiteral("%1 must be within range %2 to %3").arg(label).arg(min).arg(max), mtError,
             kMixSettingsHelpContext, mbOKOnly);
  field->setFocus();
  return false;
}

void TPelkSettingsForm::UseDefaults(int page) {
  // Only OK on the confirmation goes on; any other answer leaves the page untouched.
  if (ShowMsgBox(this, QStringLiteral("Use default values for this page?"), mtConfirmation, 0, mbOKCancel) != mrOk) {
    return;
  }
  for (std::size_t i = 0; i < kMixFields.size(); ++i) {
    // Only spin fields whose table page matches are reset; pages 0 and 1 have no switches, while
    // pages 2 and 3 also turn their switches on.
    if (kMixFields[i].page == page) fields_[i]->SetValue(kMixFields[i].def);
  }
  if (page == 2) chkMixEach->setChecked(true);
  if (page == 3) {
    chkRinseAfterSoln->setChecked(true);
    chkRinseAfterWorksheet->setChecked(true);
  }
}

// The first failing field stops the loop and leaves the dialog open, so the user sees one message
// at a time.
void TPelkSettingsForm::done(int result) {
  if (result != mrCancel) {
    for (std::size_t i = 0; i < kMixFields.size(); ++i) {
      const TMixField& f = kMixFields[i];
      if (!CheckRange(QString::fromLatin1(f.label), fields_[i], f.min, f.max)) return;
    }
  }
  TBaseForm::done(result);
}

// Cancel bypasses the range checks in done.
void TPelkSettingsForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
