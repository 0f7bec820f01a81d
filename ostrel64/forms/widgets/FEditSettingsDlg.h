// TFEditSettings: the serial-port settings of the driver (port, data bits, stop bits, parity,
// baud rate, flow control). It edits a copy of the driver's settings object; OK writes it to
// the settings file's section "COM port parameters" and hands it to the driver. Modal, the
// caller then reopens the port (the server's ShowCOMMSSetupForm); embedded, OK reopens it
// itself, and the client's CloseCOMMS removes the dialog. A port or baud rate the lists lack
// is shown as an extra item and kept by OK; 4 data bits and 1.5 stop bits, which the serial
// line here cannot use, are refused at OK.
//
//   bool ok = ShowCOMMPortSetupForm(driver, clientWId, /*nonModal=*/false);
#pragma once

#include <cstdint>

#include "ostrel64/driver/uRS232SamplerConfig.h"
#include "ostrel64/forms/widgets/USettingsDialog.h"

namespace ostrel64 {

class TOstrel6xRS232Sampler;
class TTrxCombobox;
class TTrxGroupBox;
class TTrxNumericEdit;

class TFEditSettings : public TSettingsDialog {
  Q_OBJECT

 public:
  // Edits `driver`'s settings (null: the defaults of a settings object tied to no file).
  explicit TFEditSettings(TOstrel6xRS232Sampler* driver, QWidget* parent = nullptr);
  // Edits a settings object of no driver: OK writes its file only.
  explicit TFEditSettings(TRS232SamplerConfig config, QWidget* parent = nullptr);

  // The settings as the dialog last stored or loaded them.
  const TRS232SamplerConfig& Settings() const { return mConfig; }

  TTrxCombobox* COMPortCmb;
  TTrxNumericEdit* DataBitsEdit;
  TTrxCombobox* StopBitCmb;
  TTrxCombobox* ParityBitCmb;
  TTrxCombobox* BaudRateCmb;
  TTrxCombobox* FlowControlCmb;

 protected:
  bool CheckFields() override;
  QString StoreValues() override;
  void LoadValues() override { ReadFromRegistry(); }

 private:
  // Fills the controls from the settings object.
  void ReadFromRegistry();
  void Build();

  TOstrel6xRS232Sampler* mDriver;
  TRS232SamplerConfig mConfig;
  TTrxGroupBox* mGroup;
};

// Shows the dialog over (modal) or inside (nonModal) the client widget whose WId is `parent`.
// Modal: true when it closed with OK, and the caller reopens the port. Embedded: false (the
// dialog's own OK reopens the port). Throws EFormHostError when the call cannot be served.
bool ShowCOMMPortSetupForm(TOstrel6xRS232Sampler* driver, std::intptr_t parent, bool nonModal);
// Removes the embedded dialog, storing nothing.
void CloseCOMMPortSetupForm();
// The open dialog, or nullptr.
TFEditSettings* COMMPortSetupForm();

}  // namespace ostrel64
