/*
 * Builds the zone's sample-list window with one margin-free list box filling it, and calls
 * OnClose, when set, before the base close handling runs.
 */
#include "ostrel64/forms/widgets/FSampleListForm.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace ostrel64 {

TSampleListForm::TSampleListForm(QWidget* parent) : TBaseForm(parent), FLabelsListBox(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Sample list for zone"));
  FLabelsListBox->setObjectName(QStringLiteral("FLabelsListBox"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FLabelsListBox);
}

void TSampleListForm::closeEvent(QCloseEvent* event) {
  // The owner hears of the close while the form and its list still exist.
  if (OnClose) OnClose(*this);
  TBaseForm::closeEvent(event);
}

}  // namespace ostrel64
