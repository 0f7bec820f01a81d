/*
 * Builds the editor for one task. On OK it checks the fields, creates a fresh task of the chosen
 * kind and puts it into the list. The action combo index plus one is the task kind, and the kKinds
 * row at that index decides which label, memo and value fields show. SetTask loads an existing
 * task into the fields; without it, OK appends a new one. done either gives the fresh task to the
 * list's Replace or copies it into a task made by AddNew. Result then returns whichever of these
 * is the list's task.
 */
#include "mixora/ui/FTaskEditor.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odialogs.h"
#include "mixora/worksheet/OTaskList.h"

namespace mixora::ui {

namespace {

// One row per action, in combo order: the combo text, the caption before the field, whether the
// memo shows and whether the volume field shows.
struct TKindInfo {
  const char* item;
  const char* label;  // null: no label
  bool memo;
  bool value;
};
// Row i describes task kind i + 1, so this order has to follow the kind numbers that CreateTask
// and the kTask constants use.
constexpr TKindInfo kKinds[6] = {
    {"Stop and Prompt", "with this", true, false}, {"Say", "this", true, false},
    {"Beep", nullptr, false, false},              {"Pause and Prompt", "with this", true, false},
    {"Rinse", "with this volume", false, true},   {"Execute", "this", true, false},
};

// The kinds whose memo holds a message, unlike Execute, whose memo holds a file name.
bool TakesMessage(int kind) { return kind == kTaskStop || kind == kTaskSpeak || kind == kTaskPause; }

// Removes only trailing tabs, line breaks and spaces; leading ones stay. For example, "hi \r\n"
// becomes "hi".
QString TrimEnd(QString s) {
  while (!s.isEmpty() && (s.back() == '\t' || s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.chop(1);
  return s;
}

}  // namespace

TTaskEditorForm::TTaskEditorForm(TTaskList* list, QWidget* owner) : TBaseForm(owner), list_(list) {
  setWindowTitle(QStringLiteral("Task Editor"));
  auto* layout = new QVBoxLayout(this);
  auto* event = new QGroupBox(QStringLiteral("Event"), this);
  auto* er = new QHBoxLayout(event);
  cbRows = new QComboBox(event);
  cbRows->setObjectName(QStringLiteral("cbRows"));
  cbRows->addItems({QStringLiteral("After row(s)"), QStringLiteral("After every"), QStringLiteral("After end of run")});
  editRows = new QLineEdit(QStringLiteral("50"), event);
  editRows->setObjectName(QStringLiteral("editRows"));
  editRows->setToolTip(QStringLiteral("5, 25, 250"));
  er->addWidget(cbRows);
  er->addWidget(editRows, 1);
  layout->addWidget(event);

  auto* action = new QGroupBox(QStringLiteral("Action"), this);
  auto* ar = new QVBoxLayout(action);
  auto* top = new QHBoxLayout;
  cbAction = new QComboBox(action);
  cbAction->setObjectName(QStringLiteral("cbAction"));
  for (const auto& k : kKinds) cbAction->addItem(QString::fromLatin1(k.item));
  textThis = new QLabel(action);
  textThis->setObjectName(QStringLiteral("textThis"));
  editValue = new QLineEdit(QStringLiteral("10"), action);
  editValue->setObjectName(QStringLiteral("editValue"));
  textUnit = new QLabel(QStringLiteral("mL"), action);
  textUnit->setObjectName(QStringLiteral("textUnit"));
  top->addWidget(cbAction);
  top->addWidget(textThis);
  top->addWidget(editValue);
  top->addWidget(textUnit);
  top->addStretch(1);
  ar->addLayout(top);
  memoText = new QPlainTextEdit(QString::fromLatin1(kMessagePrompt), action);
  memoText->setObjectName(QStringLiteral("memoText"));
  ar->addWidget(memoText);
  layout->addWidget(action);
  AddOkCancelHelp(this, layout, btnOK, btnCancel, btnHelp);

  connect(cbRows, &QComboBox::currentIndexChanged, this, &TTaskEditorForm::RowsChanged);
  connect(cbAction, &QComboBox::currentIndexChanged, this, &TTaskEditorForm::ActionChanged);
  // The signals are connected after the combos already hold index 0, so both handlers are run once
  // by hand to set the initial visibility.
  RowsChanged(0);
  ActionChanged(0);
}

// Only the end-of-run choice hides the rows field. Its text is kept and is still stored on OK.
void TTaskEditorForm::RowsChanged(int index) { editRows->setVisible(index != kDoAtEnd); }

void TTaskEditorForm::ActionChanged(int index) {
  if (index < 0 || index >= 6) return;
  const TKindInfo& k = kKinds[index];
  // The kind is one above the index; for example, index 4 (Rinse) gives kind 5.
  const int kind = index + 1;
  textThis->setVisible(k.label != nullptr);
  textThis->setText(k.label ? QString::fromLatin1(k.label) : QString());
  memoText->setVisible(k.memo);
  editValue->setVisible(k.value);
  textUnit->setVisible(k.value);
  const QString memo = memoText->toPlainText();
  // A placeholder is swapped only while the memo still holds the other placeholder, so text the
  // operator typed survives a change of action.
  if (TakesMessage(kind) && memo == QLatin1String(kFilePrompt)) memoText->setPlainText(QString::fromLatin1(kMessagePrompt));
  if (kind == kTaskExecute && memo == QLatin1String(kMessagePrompt)) memoText->setPlainText(QString::fromLatin1(kFilePrompt));
}

void TTaskEditorForm::SetTask(TTask* task) {
  task_ = task;
  if (!task) return;
  // The action is set before the text is loaded because ActionChanged may swap the memo
  // placeholder. The handlers are also called directly because no signal fires when the index does
  // not change.
  cbAction->setCurrentIndex(task->Kind() - 1);
  ActionChanged(task->Kind() - 1);
  cbRows->setCurrentIndex(task->When);
  RowsChanged(task->When);
  editRows->setText(QString::fromStdString(task->RowList));
  if (const auto* t = dynamic_cast<const TTaskWithText*>(task)) {
    // Stored texts use CR LF line breaks; the editor shows plain LF.
    memoText->setPlainText(QString::fromStdString(t->Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  } else if (const auto* r = dynamic_cast<const TRinseTask*>(task)) {
    editValue->setText(QString::number(r->RinseVolume));
  }
}

// On a bad field it shows an error, focuses that field and returns false. volume is written only
// for Rinse.
bool TTaskEditorForm::CheckFields(int& volume) {
  const auto refuse = [this](QWidget* field, const QString& text) {
    ShowMsgBox(this, text, mtError, 0, mbOKOnly);
    field->setFocus();
    return false;
  };
  const int when = cbRows->currentIndex();
  const QString rows = editRows->text();
  if (when == kDoAfterRows) {
    // Accepts numbers separated by spaces, commas or semicolons, with stray separators at either
    // end, such as ", 5; 25 250 ". The split loop then rejects any number below 1, such as 0.
    static const QRegularExpression kRowList(QStringLiteral("^[\\s,;]*\\d+([\\s,;]+\\d+)*[\\s,;]*$"));
    bool good = kRowList.match(rows).hasMatch();
    for (const QString& n : rows.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
      const auto v = ReadWholeNumber(n);
      if (!v || *v < 1) good = false;
    }
    if (!good) return refuse(editRows, QStringLiteral("Row numbers must be whole numbers above 0, such as 5, 25, 250"));
  } else if (when == kDoEveryNRows) {
    const auto v = ReadWholeNumber(rows);
    if (!v || *v < 1) return refuse(editRows, QStringLiteral("The row interval must be a whole number above 0"));
  }
  if (cbAction->currentIndex() + 1 == kTaskRinse) {
    const auto v = ReadWholeNumber(editValue->text());
    if (!v || *v < 1) return refuse(editValue, QStringLiteral("The rinse volume must be a whole number of mL above 0"));
    volume = *v;
  }
  return true;
}

void TTaskEditorForm::done(int result) {
  // Cancel skips every check.
  if (result == mrCancel) {
    TBaseForm::done(result);
    return;
  }
  int volume = 0;
  if (!CheckFields(volume)) return;
  const int kind = cbAction->currentIndex() + 1;
  // A new object is built even when editing, so choosing another action also changes the task's
  // class.
  std::unique_ptr<TTask> fresh = TTaskList::CreateTask(kind);
  // If no task can be made for this kind, the dialog stays open.
  if (!fresh) return;
  fresh->RowList = editRows->text().toStdString();
  fresh->When = static_cast<std::uint8_t>(cbRows->currentIndex());
  if (auto* t = dynamic_cast<TTaskWithText*>(fresh.get())) {
    QString text = TrimEnd(memoText->toPlainText());
    // Any CR LF is first turned into LF so the second replace cannot produce CR CR LF; every break
    // then ends as CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    t->Text = text.toStdString();
  } else if (auto* r = dynamic_cast<TRinseTask*>(fresh.get())) {
    r->RinseVolume = volume;
  }
  result_ = fresh.get();
  // Editing hands the fresh task to the list in place of task_. Adding lets the list create its
  // own task and copies the fields into it. The fresh task is then destroyed when done returns, so
  // result_ must point at the added one.
  if (task_) {
    list_->Replace(task_, std::move(fresh));
  } else {
    TTask* added = list_->AddNew(kind);
    added->Assign(*fresh);
    result_ = added;
  }
  TBaseForm::done(result);
}

// Escape and the close box cancel without checking or changing the list.
void TTaskEditorForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
