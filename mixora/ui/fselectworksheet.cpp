/*
 * Lists the worksheet files found by TWorksheetFiles, sorts them by creation date (newest first)
 * or by name, and shows the details of the selected file. The dialog can delete files, and it
 * requires a selection before it accepts. Each list item carries a pointer to its
 * TWorksheetFileHdr under a custom data role; selection, sorting, details and deletion all read
 * that pointer back. Refresh clears and rebuilds the list straight after every Scan, so no item
 * keeps a header from an earlier scan. The sort choice is read from *sortByDate at construction
 * and written back in the destructor.
 */
#include "mixora/ui/fselectworksheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::ui {

namespace {
// A role past Qt::UserRole, so the header pointer stored on each item does not collide with the
// item's own text or icon data.
constexpr int kHeaderRole = Qt::UserRole + 1;
constexpr int kProtectedHelpContext = 400;
}  // namespace

TSelectWorksheetForm::TSelectWorksheetForm(TWorksheetFiles* files, bool* sortByDate, QWidget* owner)
    : TBaseForm(owner), files_(files), sortByDate_(sortByDate) {
  setWindowTitle(QStringLiteral("Select Worksheet"));
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  lvWorksheets = new QListWidget(this);
  lvWorksheets->setObjectName(QStringLiteral("lvWorksheets"));
  lvWorksheets->setSelectionMode(QAbstractItemView::SingleSelection);
  lvWorksheets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  body->addWidget(lvWorksheets, 1);
  auto* side = new QVBoxLayout;
  rdoDate = new QRadioButton(QStringLiteral("&Sort by date"), this);
  rdoDate->setObjectName(QStringLiteral("rdoDate"));
  rdoName = new QRadioButton(QStringLiteral("Sort by &name"), this);
  rdoName->setObjectName(QStringLiteral("rdoName"));
  side->addWidget(rdoDate);
  side->addWidget(rdoName);
  auto* form = new QFormLayout;
  const auto detail = [&](const char* name, const char* label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    form->addRow(QString::fromLatin1(label), e);
    return e;
  };
  editOperator = detail("editOperator", "Operator");
  editComment = detail("editComment", "Comment");
  editCreated = detail("editCreated", "Created");
  editSize = detail("editSize", "Size");
  editComponents = detail("editComponents", "Components");
  editFilename = detail("editFilename", "Filename");
  side->addLayout(form);
  btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  // Without this, pressing Enter in the dialog could trigger Delete as the default button.
  btnDelete->setAutoDefault(false);
  side->addWidget(btnDelete);
  side->addStretch(1);
  body->addLayout(side);
  layout->addLayout(body);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);

  (*sortByDate_ ? rdoDate : rdoName)->setChecked(true);
  connect(rdoDate, &QRadioButton::clicked, this, &TSelectWorksheetForm::Sort);
  connect(rdoName, &QRadioButton::clicked, this, &TSelectWorksheetForm::Sort);
  connect(lvWorksheets, &QListWidget::itemSelectionChanged, this, &TSelectWorksheetForm::ShowDetails);
  // A double-click goes through done(mrOk), so it gets the same selection check as OK.
  connect(lvWorksheets, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
  connect(btnDelete, &QPushButton::clicked, this, &TSelectWorksheetForm::DeleteClick);
  // Runs after the signal connections are in place, so the details and sorting are set up from the
  // first scan.
  Refresh();
}

TSelectWorksheetForm::~TSelectWorksheetForm() {
  // Writes the sort choice back only when the dialog ended with a result other than mrCancel and
  // other than 0, the QDialog result before any done call.
  if (result() != mrCancel && result() != 0) *sortByDate_ = rdoDate->isChecked();
}

const TWorksheetFileHdr* TSelectWorksheetForm::GetSelectedFile() const {
  const auto items = lvWorksheets->selectedItems();
  if (items.isEmpty()) return nullptr;
  // The list allows single selection only, so the first selected item is the only one; its stored
  // integer is turned back into the header pointer.
  return reinterpret_cast<const TWorksheetFileHdr*>(items.front()->data(kHeaderRole).value<quintptr>());
}

void TSelectWorksheetForm::Refresh() {
  files_->Scan();
  lvWorksheets->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (int i = 0; i < files_->Count(); ++i) {
    const TWorksheetFileHdr* h = files_->GetItem(i);
    auto* item = new QListWidgetItem(icon, QString::fromStdString(h->Name), lvWorksheets);
    item->setData(kHeaderRole, QVariant::fromValue(reinterpret_cast<quintptr>(h)));
  }
  // Every rebuilt item starts unselected, so Sort reselects nothing and ShowDetails clears the
  // details fields.
  Sort();
  ShowDetails();
}

// The items are taken out of the list, sorted, then put back, and the item whose header was
// selected before is selected again. The date order is descending by Created and the name order
// ascending by Name. Because the sort is stable, tied items keep their previous relative order.
void TSelectWorksheetForm::Sort() {
  const TWorksheetFileHdr* selected = GetSelectedFile();
  std::vector<QListWidgetItem*> items;
  while (lvWorksheets->count() > 0) items.push_back(lvWorksheets->takeItem(0));
  const auto header = [](const QListWidgetItem* item) {
    return reinterpret_cast<const TWorksheetFileHdr*>(item->data(kHeaderRole).value<quintptr>());
  };
  if (rdoDate->isChecked()) {
    std::stable_sort(items.begin(), items.end(),
                     [&](auto* a, auto* b) { return header(a)->Created > header(b)->Created; });
  } else {
    std::stable_sort(items.begin(), items.end(), [&](auto* a, auto* b) { return header(a)->Name < header(b)->Name; });
  }
  for (QListWidgetItem* item : items) {
    lvWorksheets->addItem(item);
    if (header(item) == selected) item->setSelected(true);
  }
}

void TSelectWorksheetForm::ShowDetails() {
  const TWorksheetFileHdr* h = GetSelectedFile();
  // With no selection, every details field is emptied.
  editOperator->setText(h ? QString::fromStdString(h->Operator) : QString());
  editComment->setText(h ? QString::fromStdString(h->Comment) : QString());
  editCreated->setText(h ? QString::fromStdString(h->GetCreatedText()) : QString());
  editSize->setText(h ? QString::fromStdString(h->GetSizeText()) : QString());
  editComponents->setText(h ? QString::fromStdString(h->ComponentNames) : QString());
  editFilename->setText(h ? QString::fromStdString(h->FileName) : QString());
}

void TSelectWorksheetForm::DeleteClick() {
  // The protection check comes before the selection check, so a protected dialog never asks which
  // file to delete.
  if (SettingsProtected) {
    ShowMsgBox(this,
               QStringLiteral("This option is password protected - click status bar padlock icon for password access"),
               mtInformation, kProtectedHelpContext, mbOKOnly);
    return;
  }
  const TWorksheetFileHdr* h = GetSelectedFile();
  if (!h) {
    ShowMsgBox(this, QStringLiteral("Select a worksheet to delete from the list above"), mtError, 0, mbOKOnly);
    return;
  }
  if (ShowMsgBox(this, QStringLiteral("Delete \"%1\" worksheet?").arg(QString::fromStdString(h->Name)), mtConfirmation,
                 0, mbYesNo) != mrYes) {
    return;
  }
  // The list is rescanned whether or not the delete succeeds, so it shows what the folder actually
  // holds.
  if (!files_->DeleteFile(h)) {
    ShowMsgBox(this, QStringLiteral("Unable to delete \"%1\"").arg(QString::fromStdString(h->FileName)), mtError, 0,
               mbOKOnly);
  }
  Refresh();
}

void TSelectWorksheetForm::keyPressEvent(QKeyEvent* event) {
  // Only the unmodified Delete key deletes; Delete pressed with any modifier, and all other keys,
  // go to the base handler.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    DeleteClick();
    return;
  }
  TBaseForm::keyPressEvent(event);
}

void TSelectWorksheetForm::done(int result) {
  // Every result other than mrCancel, including a double-click, needs a selected file; otherwise
  // the message shows and the dialog stays open.
  if (result != mrCancel && !GetSelectedFile()) {
    lvWorksheets->setFocus();
    ShowMsgBox(this, QStringLiteral("Select a worksheet"), mtError, 0, mbOKOnly);
    return;
  }
  TBaseForm::done(result);
}

// Cancel bypasses the selection check.
void TSelectWorksheetForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
