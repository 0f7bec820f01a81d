/*
 * Edits the serial-port settings of the driver on a copy, mConfig, through six controls in a group
 * box. Build lays out the controls and calls ReadFromRegistry, which fills them from mConfig.
 * CheckFields refuses port texts, data bits, stop bits and baud rates the line cannot use.
 * StoreValues writes a changed copy to the settings file and then hands it to the driver. A single
 * static slot serves the show, close and lookup functions.
 */
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"
#include "ostrel64/i18n/controls/UTrxLabel.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

namespace {

// Function-local static shared by ShowCOMMPortSetupForm, CloseCOMMPortSetupForm and
// COMMPortSetupForm.
TFormSlot<TFEditSettings>& PortSetupSlot() {
  static TFormSlot<TFEditSettings> slot;
  return slot;
}

// Selects `index` when it names an item, else item 0.
void SelectIndex(TTrxCombobox* c, int index) { c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0); }

// Selects the item with this text, adding it when the list lacks it, so OK keeps it.
void SelectOrAdd(TTrxCombobox* c, const QString& text) {
  // Exact match only; e.g. a baud rate of 38400 is missing from the list, so it is appended and
  // selected.
  int i = c->findText(text, Qt::MatchExactly);
  if (i < 0) {
    c->addItem(text);
    i = c->count() - 1;
  }
  c->setCurrentIndex(i);
}

constexpr int kUnusableDataBits = 4;   // the line discipline has 5 to 8
constexpr int kUnusableStopBits = 1;   // index of "1.5"

}  // namespace

TFEditSettings::TFEditSettings(TOstrel6xRS232Sampler* driver, QWidget* parent)
    : TSettingsDialog(parent), mDriver(driver), mConfig(driver != nullptr ? driver->Config() : TRS232SamplerConfig()) {
  Build();
}

TFEditSettings::TFEditSettings(TRS232SamplerConfig config, QWidget* parent)
    : TSettingsDialog(parent), mDriver(nullptr), mConfig(std::move(config)) {
  Build();
}

void TFEditSettings::Build() {
  setObjectName(QStringLiteral("FEditSettings"));
  mGroup = new TTrxGroupBox(SettingsText(SSetComPort), this);
  auto* grid = new QGridLayout(mGroup);
  // The buddy ties each label to its editor; the editor also gets its object name here.
  const auto row = [&](int r, int textId, QWidget* editor, const char* name) {
    auto* label = new TTrxLabel(SettingsText(textId), mGroup);
    label->setBuddy(editor);
    editor->setObjectName(QString::fromLatin1(name));
    grid->addWidget(label, r, 0);
    grid->addWidget(editor, r, 1);
  };
  COMPortCmb = new TTrxCombobox(mGroup);
  COMPortCmb->addItems({"COM1", "COM2", "COM3", "COM4"});
  // The edit lets 4 through, and CheckFields refuses it separately with the cannot-use message.
  DataBitsEdit = WholeNumberEdit(4, 8);
  DataBitsEdit->setParent(mGroup);
  DataBitsEdit->setText(QStringLiteral("8"));
  StopBitCmb = new TTrxCombobox(mGroup);
  ParityBitCmb = new TTrxCombobox(mGroup);
  BaudRateCmb = new TTrxCombobox(mGroup);
  BaudRateCmb->addItems({"300", "1200", "2400", "4800", "9600", "19200"});
  FlowControlCmb = new TTrxCombobox(mGroup);
  row(0, SSetComPort, COMPortCmb, "COMPortCmb");
  row(1, SSetDataBits, DataBitsEdit, "DataBitsEdit");
  row(2, SSetStopBits, StopBitCmb, "StopBitCmb");
  row(3, SSetParity, ParityBitCmb, "ParityBitCmb");
  row(4, SSetBaudRate, BaudRateCmb, "BaudRateCmb");
  row(5, SSetFlowControl, FlowControlCmb, "FlowControlCmb");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mGroup);
  layout->addWidget(ButtonRow(-1));
  ReadFromRegistry();
}

void TFEditSettings::ReadFromRegistry() {
  // The item text is the prefix text followed by the port number; a port without an item is added
  // as a new last item.
  SelectOrAdd(COMPortCmb, SettingsText(SComPortPrefix) + QString::number(mConfig.CommPort));
  DataBitsEdit->setText(QString::number(mConfig.DataBits));
  // These lists are rebuilt on each load; a stored index outside the list selects item 0.
  StopBitCmb->clear();
  StopBitCmb->addItems({"1", "1.5", "2"});
  SelectIndex(StopBitCmb, mConfig.StopBits);
  ParityBitCmb->clear();
  ParityBitCmb->addItems({"None", "Odd", "Even", "Mark", "Space"});
  SelectIndex(ParityBitCmb, mConfig.Parity);
  SelectOrAdd(BaudRateCmb, QString::number(mConfig.BaudRate));
  FlowControlCmb->clear();
  FlowControlCmb->addItems({"None", "Hardware", "Xon/Xoff"});
  SelectIndex(FlowControlCmb, mConfig.FlowControl);
  setWindowTitle(QString::fromStdString(mConfig.Caption));
}

bool TFEditSettings::CheckFields() {
  const QString prefix = SettingsText(SComPortPrefix);
  int port = 0;
  const QString portText = COMPortCmb->currentText();
  // The port must be the prefix followed by a number from 0 to 9; e.g. the prefix followed by 12
  // is refused as no choice.
  if (!portText.startsWith(prefix) || !ParseWholeNumber(portText.mid(prefix.size()).toStdString(), 0, 9, port)) {
    Refuse(COMPortCmb, FormatStrPos(SettingsText(SSetNoChoice), {SettingsText(SSetComPort)}));
    return false;
  }
  int bits = 0;
  if (!CheckWholeNumber(DataBitsEdit, SettingsText(SSetDataBits), bits)) return false;
  if (bits == kUnusableDataBits) {
    Refuse(DataBitsEdit, FormatStrPos(SettingsText(SSetLineCannotUse), {SettingsText(SSetDataBits), DataBitsEdit->text()}));
    return false;
  }
  // Index 1 is the "1.5" item.
  if (StopBitCmb->currentIndex() == kUnusableStopBits) {
    Refuse(StopBitCmb, FormatStrPos(SettingsText(SSetLineCannotUse), {SettingsText(SSetStopBits), StopBitCmb->currentText()}));
    return false;
  }
  int baud = 0;
  // Any text, listed, added or typed, passes when it is a whole number from 50 to 4000000.
  if (!ParseWholeNumber(BaudRateCmb->currentText().toStdString(), 50, 4000000, baud)) {
    Refuse(BaudRateCmb, FormatStrPos(SettingsText(SSetNoChoice), {SettingsText(SSetBaudRate)}));
    return false;
  }
  return CheckChosen(ParityBitCmb, SettingsText(SSetParity)) && CheckChosen(FlowControlCmb, SettingsText(SSetFlowControl));
}

QString TFEditSettings::StoreValues() {
  // Works on a copy, so a failed write leaves mConfig as it was.
  TRS232SamplerConfig next = mConfig;
  const QString prefix = SettingsText(SComPortPrefix);
  int value = 0;
  // CheckFields already accepted these texts; a value that does not parse keeps the old setting.
  if (ParseWholeNumber(COMPortCmb->currentText().mid(prefix.size()).toStdString(), 0, 9, value)) next.CommPort = value;
  if (ParseWholeNumber(BaudRateCmb->currentText().toStdString(), 50, 4000000, value)) next.BaudRate = value;
  next.StopBits = StopBitCmb->currentIndex();
  next.Parity = ParityBitCmb->currentIndex();
  // The range here is 5 to 8, so a 4 would keep the old value, but CheckFields refuses it first.
  if (ParseWholeNumber(DataBitsEdit->text().trimmed().toStdString(), 5, 8, value)) next.DataBits = value;
  next.FlowControl = FlowControlCmb->currentIndex();
  if (const std::string problem = next.WriteToIniFile(); !problem.empty()) return QString::fromStdString(problem);
  // Adopted only after the file was written.
  mConfig = next;
  if (mDriver != nullptr) {
    // Handed over before any reopen, so the port opens with the new settings.
    mDriver->SetConfig(mConfig);
    // Embedded, nobody else reopens the port: the client only ever closes this dialog.
    if (Embedded()) {
      mDriver->CloseCOMMSPort();
      mDriver->OpenCOMMSPort();
    }
  }
  return {};
}

bool ShowCOMMPortSetupForm(TOstrel6xRS232Sampler* driver, std::intptr_t parent, bool nonModal) {
  const TShowOutcome outcome =
      PortSetupSlot().Show(parent, nonModal, [driver](QWidget* p) { return new TFEditSettings(driver, p); });
  // Embedded, the result is always false, whatever the outcome.
  return !nonModal && outcome.accepted;
}

void CloseCOMMPortSetupForm() { PortSetupSlot().Close(); }

TFEditSettings* COMMPortSetupForm() { return PortSetupSlot().Get(); }

}  // namespace ostrel64
