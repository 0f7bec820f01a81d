/*
 * Edits the diluter's dilution and mix parameters, in dilution mode (both groups) or pre-mix mode
 * (mix group only), stored either in a settings file or in a raw parameter record the caller
 * holds. Two six-row tables give each field's caption, range, defaults, settings keys and byte
 * offsets, and the constructor builds one labelled edit per row from them. LoadValues shows the
 * defaults and then lays the stored values over them, CheckFields validates the edits, and
 * StoreValues writes them back and has the driver reload from the file. The dialog opens through a
 * single form slot (ShowForm/CloseForm) or modally over an owner widget (ShowModalOver), and
 * Current returns whichever is open, the modal one first.
 */
#include "ostrel64/forms/widgets/FDiluterMixParameters.h"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"
#include "ostrel64/i18n/controls/UTrxLabel.h"
#include "ostrel64/server/USamplerForms.h"
#include "ostrel64/texts/ServerStrings.h"
#include "platform/ini/ini_file.h"

namespace ostrel64 {

namespace {

// The slot is a function-local static, so it is built on first use and shared by ShowForm,
// CloseForm and Current.
TFormSlot<TfrmDiluterMixParameters>& DiluterMixSlot() {
  static TFormSlot<TfrmDiluterMixParameters> slot;
  return slot;
}

// One edit's description: the object name, the caption id, the range min..max, the defaults for
// dilution and pre-mix modes, the settings keys and byte offsets for each mode. A null keyPremix
// or a bytePremix of -1 marks a field with no pre-mix counterpart.
struct TField {
  const char* name;
  int captionId;
  int min, max;
  int defDilution, defPremix;
  const char* keyDilution;
  const char* keyPremix;  // null: the field has no pre-mix key
  int byteDilution, bytePremix;
};

// These rows are read only in dilution mode, so their null pre-mix keys and -1 offsets are never
// used.
constexpr TField kDilutionFields[6] = {
    {"tneHeight", SMixSamplingHeight, 0, 150, 5, 5, "Sampling Height", nullptr, 6, -1},
    {"tneSampleDrawRate", SMixSampleDrawRate, 1, 130, 10, 10, "Sample Draw Rate", nullptr, 7, -1},
    {"tneDiluentDrawRate", SMixDiluentDrawRate, 1, 130, 120, 120, "Diluent Draw Rate", nullptr, 8, -1},
    {"tneDispensingHeight", SMixDispensingHeight, 0, 162, 10, 10, "Dispensing Height", nullptr, 9, -1},
    {"tneSampleDispensingRate", SMixSampleDispensingRate, 1, 130, 13, 13, "Sample Dispensing Rate", nullptr, 10, -1},
    {"tneDiluentDispensingRate", SMixDiluentDispensingRate, 1, 130, 13, 13, "Diluent Dispensing Rate", nullptr, 11, -1},
};
// These rows are used in both modes: dilution mode reads keyDilution and bytes 12..17, pre-mix
// mode reads keyPremix and bytes 0..5. For example, Mix Sampling Height defaults to 10 for
// dilution and 50 for pre-mix.
constexpr TField kMixFields[6] = {
    {"tneMixingCylce", SMixCycles, 1, 10, 1, 1, "Mix Cycles", "PreMix Cycles", 12, 0},
    {"tneMixHeight", SMixMixSamplingHeight, 0, 200, 10, 50, "Mix Sampling Height", "PreMix Sampling Height", 13, 1},
    {"tneVolume", SMixSamplingVolume, 0, 20, 9, 10, "Mix Sampling Volume", "PreMix Sampling Volume", 14, 2},
    {"tneMixSamplingRate", SMixSamplingRate, 1, 130, 13, 3, "MixSamplingRate", "PreMix SamplingRate", 15, 3},
    {"tneMixDispensingHeight", SMixMixDispensingHeight, 0, 162, 15, 50, "Mix Dispensing Height",
     "PreMix Dispensing Height", 16, 4},
    {"tneMixDispensingRate", SMixMixDispensingRate, 1, 130, 13, 13, "Mix Dispensing Rate", "PreMix Dispensing Rate", 17, 5},
};

// The dialog ShowModalOver is running. A QPointer reads null once that dialog is destroyed, for
// instance together with its owner.
QPointer<TfrmDiluterMixParameters>& ModalOver() {
  static QPointer<TfrmDiluterMixParameters> open;
  return open;
}

// The record is treated as bytes, so each table offset addresses one single-byte field. Every
// range in the tables fits in a byte; the largest maximum is 200.
std::uint8_t* RecordBytes(TDilutorParameters* r) { return reinterpret_cast<std::uint8_t*>(r); }

}  // namespace

// Only useIni is set here, taken from the shared form state.
TDiluterParamsStore TDiluterParamsStore::FromFormState() {
  TDiluterParamsStore s;
  s.useIni = SamplerFormState().UseIniForDilnParams;
  return s;
}

std::array<int, 6> TfrmDiluterMixParameters::DilutionDefaults() {
  std::array<int, 6> out{};
  for (std::size_t i = 0; i < 6; ++i) out[i] = kDilutionFields[i].defDilution;
  return out;
}

std::array<int, 6> TfrmDiluterMixParameters::MixDefaults(TMode mode) {
  std::array<int, 6> out{};
  // Pre-mix mode takes defPremix, other modes take defDilution. For tneMixHeight this gives 50 in
  // pre-mix mode and 10 otherwise.
  for (std::size_t i = 0; i < 6; ++i) out[i] = mode == mpPreMix ? kMixFields[i].defPremix : kMixFields[i].defDilution;
  return out;
}

TfrmDiluterMixParameters::TfrmDiluterMixParameters(TOstrel6xRS232Sampler* driver, TMode mode, TDiluterParamsStore store,
                                                   QWidget* parent, std::string iniPath)
    : TSettingsDialog(parent), mDriver(driver), mMode(mode), mStore(store), mIniPath(std::move(iniPath)) {
  // An empty path falls back to the driver's configured settings file or, when there is no driver,
  // to the default settings path.
  if (mIniPath.empty()) mIniPath = driver != nullptr ? driver->Config().iniFileName : SettingsFilePath();
  setObjectName(QStringLiteral("frmDiluterMixParameters"));
  const bool premix = mode == mpPreMix;
  setWindowTitle(SettingsText(premix ? SMixPreMixCaption : SMixDilutionCaption));
  auto* intro = new TTrxLabel(SettingsText(premix ? SMixPreMixIntroduction : SMixDilutionIntroduction), this);
  intro->setAlignment(Qt::AlignHCenter);

  // Builds a group box of six label/edit rows with a reset button in row 6. labelBase is 0 for the
  // dilution group and 6 for the mix group, so mLabels holds twelve labels in the order
  // CheckFields reads them.
  const auto group = [&](int captionId, const TField (&fields)[6], std::array<TTrxNumericEdit*, 6>& edits,
                         std::size_t labelBase, TTrxButton*& reset) {
    auto* box = new TTrxGroupBox(SettingsText(captionId), this);
    auto* grid = new QGridLayout(box);
    for (std::size_t i = 0; i < 6; ++i) {
      const TField& f = fields[i];
      auto* label = new TTrxLabel(SettingsText(f.captionId), box);
      auto* e = WholeNumberEdit(f.min, f.max);
      e->setParent(box);
      e->setObjectName(QString::fromLatin1(f.name));
      label->setBuddy(e);
      mLabels[labelBase + i] = label;
      edits[i] = e;
      grid->addWidget(label, static_cast<int>(i), 0);
      grid->addWidget(e, static_cast<int>(i), 1);
    }
    reset = new TTrxButton(SettingsText(SMixResetDefaults), box);
    grid->addWidget(reset, 6, 1);
    return box;
  };
  DilutionGroup = group(SMixDilutionGroup, kDilutionFields, DilutionEdits, 0, btnDilutionReset);
  MixGroup = group(SMixMixGroup, kMixFields, MixEdits, 6, btnMixSettingsReset);
  btnDilutionReset->setObjectName(QStringLiteral("btnDilutionReset"));
  btnMixSettingsReset->setObjectName(QStringLiteral("btnMixSettingsReset"));
  connect(btnDilutionReset, &QPushButton::clicked, this, [this] { btnDilutionResetClick(); });
  connect(btnMixSettingsReset, &QPushButton::clicked, this, [this] { btnMixSettingsResetClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(DilutionGroup);
  layout->addWidget(MixGroup);
  layout->addWidget(ButtonRow(kHelpContext));
  // Pre-mix mode shows the mix group alone; the dialog shrinks to it.
  DilutionGroup->setVisible(!premix);
  // This must come last, because LoadValues writes into the edits built above.
  LoadValues();
}

void TfrmDiluterMixParameters::btnDilutionResetClick() {
  const auto d = DilutionDefaults();
  for (std::size_t i = 0; i < 6; ++i) DilutionEdits[i]->setText(QString::number(d[i]));
}

void TfrmDiluterMixParameters::btnMixSettingsResetClick() {
  const auto d = MixDefaults(mMode);
  for (std::size_t i = 0; i < 6; ++i) MixEdits[i]->setText(QString::number(d[i]));
}

void TfrmDiluterMixParameters::LoadValues() {
  // The defaults go in first, so a missing file, a missing key or an unparsable value leaves the
  // default on screen.
  btnDilutionResetClick();
  btnMixSettingsResetClick();
  const bool premix = mMode == mpPreMix;
  // A stored value replaces the edit's text only when it parses as a whole number inside the
  // field's range. An out-of-range value, such as 300 for Sampling Height (0..150), keeps the
  // default.
  const auto show = [](TTrxNumericEdit* e, const std::string& text, const TField& f) {
    int v = 0;
    if (ParseWholeNumber(text, f.min, f.max, v)) e->setText(QString::number(v));
  };
  if (mStore.useIni) {
    platform::ini::IniFile file(mIniPath);
    // If the file is unreadable or absent, the defaults stay.
    if (!file.load().ok() || !file.exists()) return;
    const auto& doc = file.document();
    for (std::size_t i = 0; i < 6; ++i) {
      if (premix) {
        show(MixEdits[i], doc.get(kPremixSection, kMixFields[i].keyPremix, ""), kMixFields[i]);
      } else {
        show(DilutionEdits[i], doc.get(kDiluterSection, kDilutionFields[i].keyDilution, ""), kDilutionFields[i]);
        show(MixEdits[i], doc.get(kDiluterSection, kMixFields[i].keyDilution, ""), kMixFields[i]);
      }
    }
    return;
  }
  if (mStore.record == nullptr) return;
  const std::uint8_t* b = RecordBytes(mStore.record);
  for (std::size_t i = 0; i < 6; ++i) {
    if (premix) {
      // In pre-mix mode Mix Cycles is read from byte 0; in dilution mode it is read from byte 12.
      show(MixEdits[i], std::to_string(b[kMixFields[i].bytePremix]), kMixFields[i]);
    } else {
      show(DilutionEdits[i], std::to_string(b[kDilutionFields[i].byteDilution]), kDilutionFields[i]);
      show(MixEdits[i], std::to_string(b[kMixFields[i].byteDilution]), kMixFields[i]);
    }
  }
}

bool TfrmDiluterMixParameters::CheckFields() {
  int v = 0;
  // The dilution edits are checked only in dilution mode, where they are visible. Each edit is
  // checked with its label's text, and checking stops at the first failing field.
  if (mMode == mpDilution)
    for (std::size_t i = 0; i < 6; ++i)
      if (!CheckWholeNumber(DilutionEdits[i], mLabels[i]->text(), v)) return false;
  for (std::size_t i = 0; i < 6; ++i)
    if (!CheckWholeNumber(MixEdits[i], mLabels[6 + i]->text(), v)) return false;
  return true;
}

QString TfrmDiluterMixParameters::StoreValues() {
  const bool premix = mMode == mpPreMix;
  // The fields were checked: each holds a whole number in its range.
  const auto value = [](TTrxNumericEdit* e, const TField& f) {
    // n starts at the minimum, so a value that fails to parse is stored as the field's minimum.
    int n = f.min;
    ParseWholeNumber(e->text().trimmed().toStdString(), f.min, f.max, n);
    return n;
  };
  if (!mStore.useIni) {
    if (mStore.record == nullptr) return {};  // nothing to store into
    std::uint8_t* b = RecordBytes(mStore.record);
    for (std::size_t i = 0; i < 6; ++i) {
      if (premix) {
        b[kMixFields[i].bytePremix] = static_cast<std::uint8_t>(value(MixEdits[i], kMixFields[i]));
      } else {
        b[kDilutionFields[i].byteDilution] = static_cast<std::uint8_t>(value(DilutionEdits[i], kDilutionFields[i]));
        b[kMixFields[i].byteDilution] = static_cast<std::uint8_t>(value(MixEdits[i], kMixFields[i]));
      }
    }
    // An empty string means success; in record mode the record is changed in place.
    return {};
  }
  // The lambda edits the settings document. Pre-mix mode writes only the pre-mix section; dilution
  // mode writes both groups into the diluter section. A non-empty result from UpdateSettingsFile
  // describes the problem and is returned to the caller.
  const std::string problem = UpdateSettingsFile(mIniPath, [&](platform::ini::IniDocument& doc) {
    if (premix) {
      for (std::size_t i = 0; i < 6; ++i)
        (void)doc.set(kPremixSection, kMixFields[i].keyPremix, std::to_string(value(MixEdits[i], kMixFields[i])));
      return;
    }
    for (std::size_t i = 0; i < 6; ++i)
      (void)doc.set(kDiluterSection, kDilutionFields[i].keyDilution,
                    std::to_string(value(DilutionEdits[i], kDilutionFields[i])));
    for (std::size_t i = 0; i < 6; ++i)
      (void)doc.set(kDiluterSection, kMixFields[i].keyDilution, std::to_string(value(MixEdits[i], kMixFields[i])));
  });
  if (!problem.empty()) return QString::fromStdString(problem);
  // The driver reloads only after the file was written without a problem, so it picks up the new
  // values.
  if (mDriver != nullptr) mDriver->LoadMixParametersFromIniFile();
  return {};
}

bool TfrmDiluterMixParameters::ShowForm(std::intptr_t parent, TOstrel6xRS232Sampler* driver, TMode mode, bool nonModal,
                                        TDiluterParamsStore store) {
  // The slot's Show creates the dialog under the parent it supplies; the result reports whether
  // the dialog was accepted.
  return DiluterMixSlot()
      .Show(parent, nonModal,
            [&](QWidget* p) { return new TfrmDiluterMixParameters(driver, mode, store, p); })
      .accepted;
}

bool TfrmDiluterMixParameters::ShowModalOver(QWidget* owner, TOstrel6xRS232Sampler* driver, TMode mode,
                                             TDiluterParamsStore store, const std::string& iniPath) {
  // The owner becomes the Qt parent. With the Dialog flag and application modality, exec blocks
  // input to every other window.
  auto* form = new TfrmDiluterMixParameters(driver, mode, store, owner, iniPath);
  form->setWindowFlags(Qt::Dialog);
  form->setWindowModality(Qt::ApplicationModal);
  // The dialog is recorded here so that Current can find it while exec is running.
  ModalOver() = form;
  const bool ok = form->exec() == QDialog::Accepted;
  delete ModalOver().data();  // gone already when its owner went meanwhile
  return ok;
}

void TfrmDiluterMixParameters::CloseForm() { DiluterMixSlot().Close(); }

TfrmDiluterMixParameters* TfrmDiluterMixParameters::Current() {
  // An open modal dialog takes precedence over the one in the slot.
  return ModalOver() ? ModalOver().data() : DiluterMixSlot().Get();
}

}  // namespace ostrel64
