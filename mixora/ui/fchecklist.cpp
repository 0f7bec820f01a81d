/*
 * Builds the pre-run checklist with two tabs: a two-column list filled one line at a time by
 * AddItem, and a read-only procedure view filled by SetNotes. SetNotes parses the text into the
 * rich-text model and renders it into the edit's document. When the model is marked read-only, a
 * tooltip names what could not be shown. OK accepts, Cancel rejects, and Help emits helpRequested
 * without closing.
 */
#include "mixora/ui/fchecklist.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mixora/ui/orichtextdoc.h"
#include "mixora/worksheet/orichtext.h"

namespace mixora::ui {

TChecklistForm::TChecklistForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("Sample Preparation Checklist"));
  // Context 200 serves both the Help button and F1 handled in TBaseForm.
  SetHelpContext(200);
  resize(420, 320);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl"));

  // Created without a parent; addTab reparents it into the tab widget.
  lvChecklist_ = new QTreeWidget;
  lvChecklist_->setObjectName(QStringLiteral("lvChecklist"));
  lvChecklist_->setColumnCount(2);
  lvChecklist_->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Check")});
  lvChecklist_->setColumnWidth(0, 80);
  lvChecklist_->setColumnWidth(1, 270);
  lvChecklist_->setRootIsDecorated(false);
  // No editing and single selection keep the list display-only.
  lvChecklist_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvChecklist_->setSelectionMode(QAbstractItemView::SingleSelection);
  pages_->addTab(lvChecklist_, QStringLiteral("Checklist"));

  editNotes_ = new QTextEdit;
  editNotes_->setObjectName(QStringLiteral("editNotes"));
  editNotes_->setReadOnly(true);
  // The custom menu replaces the default one, so only Copy and Select All are offered.
  editNotes_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* copy = new QAction(QStringLiteral("&Copy"), editNotes_);
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  // WidgetShortcut makes Ctrl+C and Ctrl+A fire only while the notes have focus, not anywhere in
  // the dialog.
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, editNotes_, &QTextEdit::copy);
  auto* selectAll = new QAction(QStringLiteral("Select A&ll"), editNotes_);
  selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  selectAll->setShortcutContext(Qt::WidgetShortcut);
  connect(selectAll, &QAction::triggered, editNotes_, &QTextEdit::selectAll);
  // The actions must be added to the widget for their shortcuts to work.
  editNotes_->addAction(copy);
  editNotes_->addAction(selectAll);
  connect(editNotes_, &QWidget::customContextMenuRequested, this, [this, copy, selectAll](const QPoint& at) {
    // The menu lives on the stack and exec blocks until it closes; the actions belong to
    // editNotes_ and outlive it.
    QMenu menu(editNotes_);
    menu.addAction(copy);
    menu.addAction(selectAll);
    menu.exec(editNotes_->mapToGlobal(at));
  });
  pages_->addTab(editNotes_, QStringLiteral("Preparation Procedure"));

  ok_ = new QPushButton(QStringLiteral("OK"));
  ok_->setObjectName(QStringLiteral("btnOK"));
  ok_->setToolTip(QStringLiteral("Begin sample preparation"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  cancel_->setToolTip(QStringLiteral("Cancel sample preparation"));
  auto* help = new QPushButton(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("btnHelp"));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Unlike F1, the button only emits the signal and does not call THelp itself.
  connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(HelpContext()); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(help);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);
}

void TChecklistForm::AddItem(const QString& line) {
  const int tab = line.indexOf(QLatin1Char('\t'));
  auto* item = new QTreeWidgetItem(lvChecklist_);
  // "Rack 1\tPlace rack 1" puts "Rack 1" in column 0 and "Place rack 1" in column 1; a line
  // without a TAB goes whole into column 1.
  if (tab < 0) {
    item->setText(1, line);
  } else {
    item->setText(0, line.left(tab));
    item->setText(1, line.mid(tab + 1));
  }
}

void TChecklistForm::SetNotes(const QString& text) {
  const TRichDocument model = ReadRichText(text.toStdString());
  ToTextDocument(model, *editNotes_->document());
  // An empty tooltip clears any note left from an earlier call when the new text is fully shown.
  editNotes_->setToolTip(model.ReadOnly ? QStringLiteral("This procedure also holds %1, which cannot be shown here.")
                                              .arg(QString::fromStdString(model.ReadOnlyReason))
                                        : QString());
}

}  // namespace mixora::ui
