/*
 * Combo box whose disabled look, drop-down item height and selection transfer can be set. A
 * disabled colour rewrites the palette's disabled roles. An item height swaps the view's delegate
 * for one that reports that height. A linked variable is read into the selection when values move
 * in, and written from it when they move out, either as the selected index or as the selected
 * item's unsigned data.
 */
#include "ostrel64/i18n/controls/UTrxCombobox.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

#include <cmath>

namespace ostrel64 {

namespace {

// Items of one fixed height.
class TFixedHeightDelegate : public QStyledItemDelegate {
 public:
  // Only the height is fixed; the width still comes from the styled delegate.
  TFixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

 private:
  int height_;
};

}  // namespace

TTrxCombobox::TTrxCombobox(QWidget* parent) : QComboBox(parent) {
  // The default disabled background is the palette's active button colour.
  SetDisabledColor(palette().color(QPalette::Active, QPalette::Button));
}

void TTrxCombobox::SetDisabledColor(const QColor& c) {
  disabledColor_ = c;
  QPalette p = palette();
  for (const auto role : {QPalette::Base, QPalette::Button})
    p.setColor(QPalette::Disabled, role, c);
  for (const auto role : {QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  setPalette(p);
  if (!isEnabled()) update();
}

void TTrxCombobox::SetItemHeight(int height) {
  // Negative heights and the current height are ignored, so the delegate is not replaced for
  // nothing.
  if (height == itemHeight_ || height < 0) return;
  itemHeight_ = height;
  QAbstractItemDelegate* old = view()->itemDelegate();
  // Height 0 restores a plain styled delegate, whose items take the style's height.
  view()->setItemDelegate(height > 0 ? static_cast<QAbstractItemDelegate*>(
                                           new TFixedHeightDelegate(height, this))
                                     : new QStyledItemDelegate(this));
  // Only a delegate this box created is deleted; a delegate owned elsewhere is left to its owner.
  if (old && old->parent() == this) old->deleteLater();
}

void TTrxCombobox::SetLinks(std::optional<TVariantEx> link, TComboTransMode mode) {
  link_ = std::move(link);
  mode_ = mode;
}

void TTrxCombobox::Internationalise(const TIntxContext& context) {
  // Only an editable combo box has a text of its own; the others show their selected item.
  InternationaliseTexts(
      context, this, [this] { return isEditable() ? currentText() : QString(); },
      [this](const QString& s) {
        if (isEditable()) setEditText(s);
      },
      256, 256);
}

void TTrxCombobox::TransferControl(TTransferMode mode) {
  bool cont = true;
  // The handler can clear `cont` to keep the linked variable and selection as they are.
  if (OnTransfer) OnTransfer(*this, mode, cont);
  if (!cont || !link_) return;
  if (mode == tmTransferIn) {
    const auto v = link_->Get();
    int index = -1;
    // Only a non-negative whole number selects anything; no value, -1 or 2.5 leaves index -1,
    // which clears the selection.
    if (v && *v >= 0 && *v == std::floor(*v)) {
      if (mode_ == ctmByIndex)
        index = *v < count() ? static_cast<int>(*v) : -1;
      else
        for (int i = 0; i < count() && index < 0; ++i) {
          bool ok = false;
          // The first item whose data reads as that unsigned number is chosen; data that is not a
          // number never matches.
          if (itemData(i).toULongLong(&ok) == static_cast<qulonglong>(*v) && ok) index = i;
        }
    }
    setCurrentIndex(index);
    return;
  }
  const int index = currentIndex();
  if (index < 0) {
    // No selection writes "no value" in both modes.
    link_->Set(std::nullopt);
  } else if (mode_ == ctmByIndex) {
    link_->Set(index);
  } else {
    bool ok = false;
    const qulonglong data = itemData(index).toULongLong(&ok);
    // Item data that does not read as an unsigned number leaves the variable unchanged.
    if (ok) link_->Set(static_cast<long double>(data));
  }
}

}  // namespace ostrel64
