/*
 * Lets the operator pick a platen type and tick which of its rack positions are enabled. The
 * caller sets PlatenId and Enabled before showing. showEvent selects the matching platen once and
 * lists its positions. PlatenChanged and done write the ticks back into Enabled by position number
 * and update PlatenId from the chosen platen.
 */
#include "mixora/ui/FRackSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"
#include "mixora/worksheet/oracktypes.h"

namespace mixora::ui {

TRackSettingsForm::TRackSettingsForm(std::vector<const TPlatenType*> platens, QWidget* owner)
    : TBaseForm(owner), platens_(std::move(platens)) {
  setWindowTitle(QStringLiteral("Pelk Rack settings"));
  auto* layout = new QVBoxLayout(this);
  cbPlatenType = new QComboBox(this);
  cbPlatenType->setObjectName(QStringLiteral("cbPlatenType"));
  for (const TPlatenType* p : platens_) cbPlatenType->addItem(QString::fromStdString(p->Name()));
  auto* label = new QLabel(QStringLiteral("Platen Type"), this);
  label->setBuddy(cbPlatenType);
  layout->addWidget(label);
  layout->addWidget(cbPlatenType);
  chklbRackPos = new QListWidget(this);
  chklbRackPos->setObjectName(QStringLiteral("chklbRackPos"));
  auto* posLabel = new QLabel(QStringLiteral("Enabled platen rack positions"), this);
  posLabel->setBuddy(chklbRackPos);
  layout->addWidget(posLabel);
  layout->addWidget(chklbRackPos);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
  // Connected after the items are added, so filling the combo does not call PlatenChanged before
  // anything is loaded.
  connect(cbPlatenType, &QComboBox::currentIndexChanged, this, &TRackSettingsForm::PlatenChanged);
}

void TRackSettingsForm::showEvent(QShowEvent* event) {
  // loaded_ makes the load run only on the first show.
  if (!loaded_) {
    loaded_ = true;
    platen_ = nullptr;
    for (const TPlatenType* p : platens_) {
      if (p->Id() == PlatenId) {
        platen_ = p;
        break;
      }
    }
    // An unknown PlatenId falls back to the first platen; PlatenId itself is only updated later,
    // by PlatenChanged or OK.
    if (!platen_ && !platens_.empty()) platen_ = platens_.front();
    // muted_ stops PlatenChanged from running for this programmatic selection, so it neither saves
    // ticks nor overwrites PlatenId.
    muted_ = true;
    for (std::size_t i = 0; i < platens_.size(); ++i) {
      if (platens_[i] == platen_) cbPlatenType->setCurrentIndex(static_cast<int>(i));
    }
    muted_ = false;
    FillPositions();
  }
  TBaseForm::showEvent(event);
}

void TRackSettingsForm::FillPositions() {
  chklbRackPos->clear();
  if (!platen_) return;
  // Positions stop at 9 because Enabled has 10 entries; a platen with MinPos 1 and MaxPos 12 lists
  // positions 1 to 9.
  for (int pos = platen_->MinPos(); pos <= platen_->MaxPos() && pos < 10; ++pos) {
    auto* item = new QListWidgetItem(QString::fromStdString(platen_->PositionName(pos)), chklbRackPos);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Enabled[static_cast<std::size_t>(pos)] ? Qt::Checked : Qt::Unchecked);
  }
}

void TRackSettingsForm::SaveTicks() {
  if (!platen_) return;
  for (int row = 0; row < chklbRackPos->count(); ++row) {
    // Row numbers map back to positions the same way FillPositions added them: row 0 is MinPos.
    const int pos = platen_->MinPos() + row;
    if (pos >= 0 && pos < 10) Enabled[static_cast<std::size_t>(pos)] = chklbRackPos->item(row)->checkState() == Qt::Checked;
  }
}

void TRackSettingsForm::PlatenChanged(int index) {
  if (muted_ || index < 0 || index >= static_cast<int>(platens_.size())) return;
  // The current platen's ticks are saved before switching. Enabled is indexed by position number,
  // so ticks carry over to the new platen's positions with the same numbers.
  SaveTicks();
  platen_ = platens_[static_cast<std::size_t>(index)];
  PlatenId = platen_->Id();
  FillPositions();
}

void TRackSettingsForm::done(int result) {
  // OK saves the ticks and takes the combo's platen. This also covers a fallback platen that
  // PlatenChanged never set.
  if (result != mrCancel) {
    SaveTicks();
    const int index = cbPlatenType->currentIndex();
    if (index >= 0 && index < static_cast<int>(platens_.size())) {
      platen_ = platens_[static_cast<std::size_t>(index)];
      PlatenId = platen_->Id();
    }
  }
  TBaseForm::done(result);
}

// Escape and the close box cancel without saving ticks.
void TRackSettingsForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
