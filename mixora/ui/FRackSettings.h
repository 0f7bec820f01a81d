// The platen of a worksheet and which of its rack positions may take racks. The values are
// read once, when the dialog is first shown, so ticks not yet saved survive the dialog
// being hidden and shown again (another window activated in between).
//
//   TRackSettingsForm dlg(platens, owner);  dlg.PlatenId = ws.GetPlatenId();  dlg.Enabled = ...;
//   if (RunModal(dlg) == mrOk) { id = dlg.PlatenId;  enabled = dlg.Enabled; }
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mixora/ui/fbase.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace mixora {
class TPlatenType;
}

namespace mixora::ui {

class TRackSettingsForm : public TBaseForm {
  Q_OBJECT
 public:
  // `platens`: the instrument's platen types, in list order; they must outlive the dialog.
  explicit TRackSettingsForm(std::vector<const TPlatenType*> platens, QWidget* owner = nullptr);

  std::int32_t PlatenId = 0;
  std::array<bool, 10> Enabled{};

  QComboBox* cbPlatenType = nullptr;
  QListWidget* chklbRackPos = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
  const TPlatenType* Platen() const { return platen_; }

  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillPositions();
  void SaveTicks();
  void PlatenChanged(int index);

  std::vector<const TPlatenType*> platens_;
  const TPlatenType* platen_ = nullptr;
  bool muted_ = false;
  bool loaded_ = false;
};

}  // namespace mixora::ui
