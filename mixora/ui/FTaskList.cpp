/*
 * Shows working_, a copy of the caller's task list, in a two-column grid and edits it through
 * TTaskEditorForm. SetTaskList copies the list in. Add, Edit and Delete change only working_ and
 * then refill the grid. StoreTaskList copies working_ back out. FillGrid sizes the columns from
 * the grid's width and the rows from the wrapped caption height, so showEvent refills once the
 * real width is known.
 */
#include "mixora/ui/FTaskList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "mixora/ui/FTaskEditor.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

TTaskListForm::TTaskListForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("TaskList"));
  resize(460, 300);
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  sgTasks = new QTableWidget(0, 2, this);
  sgTasks->setObjectName(QStringLiteral("sgTasks"));
  sgTasks->setHorizontalHeaderLabels({QStringLiteral("Worksheet row"), QStringLiteral("Action")});
  sgTasks->verticalHeader()->hide();
  sgTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  sgTasks->setWordWrap(true);
  body->addWidget(sgTasks, 1);
  auto* side = new QVBoxLayout;
  // setAutoDefault(false) stops these side buttons from becoming the Enter button when they take
  // focus.
  const auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    side->addWidget(b);
    return b;
  };
  btnAdd = button("btnAdd", "&Add...");
  btnEdit = button("btnEdit", "&Edit...");
  btnDelete = button("btnDelete", "&Delete...");
  side->addStretch(1);
  body->addLayout(side);
  layout->addLayout(body);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);
  connect(btnAdd, &QPushButton::clicked, this, &TTaskListForm::AddClick);
  connect(btnEdit, &QPushButton::clicked, this, &TTaskListForm::EditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TTaskListForm::DeleteClick);
  // A double click edits the current row, just as the Edit button does.
  connect(sgTasks, &QTableWidget::cellDoubleClicked, this, [this] { EditClick(); });
  // Filling at once gives an empty grid its single blank row and disables Edit and Delete.
  FillGrid();
}

void TTaskListForm::SetTaskList(TTaskList* list) {
  list_ = list;
  // With a null list, working_ keeps what it holds and StoreTaskList does nothing.
  if (list_) working_.Assign(*list_);
  FillGrid();
}

void TTaskListForm::StoreTaskList() {
  if (list_) list_->Assign(working_);
}

void TTaskListForm::FillGrid() {
  const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  sgTasks->setColumnWidth(0, 90);
  // Column 1 takes what is left after column 0's 90 px, a 5 px margin and the scroll bar, and is
  // at least 20. For example, a grid 460 wide with a 16 px scroll bar gives 349.
  const int wide = std::max(20, sgTasks->width() - 95 - scroll);
  sgTasks->setColumnWidth(1, wide);
  sgTasks->clearContents();
  // An empty list still gets one blank row, so setCurrentCell(0, 0) has a cell to select.
  sgTasks->setRowCount(std::max(1, working_.Count()));
  const QFontMetrics fm(sgTasks->font());
  for (int i = 0; i < working_.Count(); ++i) {
    const TTask* task = working_.GetTask(i);
    const QString caption = QString::fromStdString(task->Caption()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    sgTasks->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(task->GetDoAtText())));
    sgTasks->setItem(i, 1, new QTableWidgetItem(caption));
    // The row height is the caption's height when wrapped at the column width less 4, plus 4, and
    // never less than 16.
    const int textHeight = fm.boundingRect(QRect(0, 0, wide - 4, 0), Qt::TextWordWrap, caption).height();
    sgTasks->setRowHeight(i, std::max(16, textHeight + 4));
  }
  if (working_.Count() == 0) sgTasks->setRowHeight(0, 16);
  sgTasks->setCurrentCell(0, 0);
  SetButtons();
}

void TTaskListForm::SetButtons() {
  btnEdit->setEnabled(working_.Count() > 0);
  btnDelete->setEnabled(working_.Count() > 0);
}

void TTaskListForm::AddClick() {
  TTaskEditorForm editor(&working_, this);
  // The new task's rows field starts at DefaultRow instead of the editor's own default.
  editor.editRows->setText(QString::number(DefaultRow));
  if (RunModal(editor) == mrOk) FillGrid();
}

void TTaskListForm::EditClick() {
  // If GetTask gives no task for the current row, no editor opens.
  TTask* task = working_.GetTask(sgTasks->currentRow());
  if (!task) return;
  TTaskEditorForm editor(&working_, this);
  editor.SetTask(task);
  if (RunModal(editor) == mrOk) FillGrid();
}

void TTaskListForm::DeleteClick() {
  const int row = sgTasks->currentRow();
  if (!working_.GetTask(row)) return;
  if (ShowMsgBox(this, QStringLiteral("Delete this task?"), mtConfirmation, 0, mbOKCancel) != mrOk) return;
  // Rows and list indexes match one to one because FillGrid writes task i into row i.
  working_.Delete(row);
  FillGrid();
}

void TTaskListForm::keyPressEvent(QKeyEvent* event) {
  // Delete with no modifiers acts like the Delete button, confirmation included.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    DeleteClick();
    return;
  }
  TBaseForm::keyPressEvent(event);
}

void TTaskListForm::showEvent(QShowEvent* event) {
  TBaseForm::showEvent(event);
  FillGrid();
}

// Escape and the close box close as mrCancel; the caller's list stays unchanged unless
// StoreTaskList is called.
void TTaskListForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
