// Translatable combo box: edit text and hint by id, a chosen background while disabled, and an
// optional linked variable that takes the selected index or the selected item's data.
//
//   auto* c = new TTrxCombobox(form);  c->addItems({"COM1", "COM2"});
//   c->SetLinks(TVariantEx(settings.port), ctmByIndex);   // std::optional<std::int32_t>
#pragma once

#include <QComboBox>

#include <functional>
#include <optional>

#include "ostrel64/i18n/controls/UTrxData.h"
#include "ostrel64/i18n/controls/UVariantEx.h"

namespace ostrel64 {

enum TComboTransMode { ctmByIndex = 0, ctmByObject = 1 };

class TTrxCombobox : public QComboBox, public ITrxControl, public TTrxIntxIds {
  Q_OBJECT

 public:
  explicit TTrxCombobox(QWidget* parent = nullptr);

  QColor DisabledColor() const { return disabledColor_; }
  void SetDisabledColor(const QColor& c);

  // Height of the items in the drop-down list; 0: the style's.
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

  // The linked variable: the selected index, or the selected item's data (an unsigned number
  // kept as item data). No selection transfers out as "no value".
  void SetLinks(std::optional<TVariantEx> link, TComboTransMode mode = ctmByIndex);
  TComboTransMode TransferMode() const { return mode_; }
  std::function<void(TTrxCombobox&, TTransferMode, bool& continueTransfer)> OnTransfer;

  void Internationalise(const TIntxContext& context) override;
  void TransferControl(TTransferMode mode) override;

 private:
  QColor disabledColor_;
  std::optional<TVariantEx> link_;
  TComboTransMode mode_ = ctmByIndex;
  int itemHeight_ = 0;
};

}  // namespace ostrel64
