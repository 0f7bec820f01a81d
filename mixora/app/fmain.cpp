#include "mixora/app/fmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "mixora/run/oworker.h"
#include "mixora/services/OCmdLine.h"
#include "mixora/services/odebuglog.h"
#include "mixora/services/oconfig.h"
#include "mixora/services/osettingspassword.h"
#include "mixora/ui/CHintStatusBar.h"
#include "mixora/ui/CProcedureEdit.h"  // rich text of the procedure
#include "mixora/ui/CHintStatusBarIcon.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fabout.h"
#include "mixora/ui/osettingslock.h"
#include "mixora/ui/fchecklist.h"
#include "mixora/ui/obusy.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::app {

namespace {

constexpr int kPageHelp[3] = {183, 184, 185};
constexpr std::string_view kBadFileChars = "<;>\"?:\\'*/,|";

QString Q(const std::string& s) { return QString::fromStdString(s); }

QLineEdit* ReadOnlyEdit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  return e;
}

QPushButton* Button(const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromLatin1(caption));
  b->setObjectName(QLatin1String(name));
  return b;
}

// A frame of `size` pixels on a magenta ground (the see-through colour).
QPixmap Frames(int count, int size, const std::function<void(QPainter&, int, QRect)>& draw) {
  QPixmap strip(count * size, size);
  strip.fill(Qt::magenta);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) draw(p, i, QRect(i * size, 0, size, size));
  return strip;
}

// rich text of the procedure
// Stores an edited procedure into the worksheet; true when it changed.
bool StoreProcedure(ui::TProcedureEdit* edit, TWorksheet* worksheet) {
  if (!edit || !worksheet || !edit->IsChanged()) return false;
  worksheet->MethodNotes = edit->Procedure();
  edit->MarkStored();
  worksheet->Modified = true;
  return true;
}
// end rich text

}  // namespace

QPixmap PadlockImages() {
  return Frames(2, 16, [](QPainter& p, int frame, QRect r) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r.left() + 4, r.top() + 1, 8, 9, 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 160, 40));
    p.drawRect(r.left() + 3, r.top() + 6, 10, 8);
    if (frame == 1) {  // unlocked: a red cross
      p.setPen(QPen(Qt::red, 2));
      p.drawLine(r.left() + 2, r.top() + 2, r.right() - 1, r.bottom() - 1);
      p.drawLine(r.right() - 1, r.top() + 2, r.left() + 2, r.bottom() - 1);
    }
  });
}

QPixmap LinkImages() {
  static const QColor kColours[4] = {QColor(128, 128, 128), QColor(230, 180, 0), QColor(0, 170, 0),
                                     QColor(30, 90, 220)};
  return Frames(4, 16, [](QPainter& p, int frame, QRect r) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kColours[frame]);
    p.drawEllipse(r.adjusted(2, 2, -3, -3));
  });
}

TMainForm::TMainForm(TMainOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      cmdLine_(std::make_unique<TCmdLine>(options_.Args)),
      lists_(std::make_unique<TPelkLists>()) {
  setObjectName(QStringLiteral("MainForm"));
  QGuiApplication::setApplicationDisplayName(QLatin1String(ui::kProgramTitle));

  // The first plain argument is the worksheet to open; "L" turns the trace on.
  std::string first;
  if (cmdLine_->FindSwitchValue("", 1, first)) pendingName_ = first;
  if (cmdLine_->FindSwitch("L")) SetTraceOn(true);

  BuildPages();
  BuildStatusBar();
  SetPagesShown(false);
  ShowPage(kPageFiling);

  splash_ = new ui::THelpAboutForm(this);
  splash_->SetSplash(true);

  LoadPassword();
  SetProtected(!password_.empty());
  RefreshCaption();
  resize(1000, 700);

  // The window sees its keys before its controls do.
  qApp->installEventFilter(this);

  QTimer::singleShot(0, this, [this] {
    if (!started_) StartUp();
  });
}

TMainForm::~TMainForm() {
  closing_ = true;
  delete padlock_;
  delete linkIcon_;
  padlock_ = linkIcon_ = nullptr;
  // The worker stops before the worksheet it may be mixing is freed.
  worker_.reset();
  CloseWorksheet();
  SaveSettings();
}

void TMainForm::BuildPages() {
  auto* central = new QWidget;
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(4, 4, 4, 0);
  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("Pages"));

  // Page 1: Filing.
  auto* page1 = new QWidget;
  page1->setObjectName(QStringLiteral("Page1"));
  btnLoad_ = Button("btnLoad", "&Load Worksheet...");
  btnSave_ = Button("btnSave", "&Save Worksheet");
  btnClose_ = Button("btnClose", "&Exit Program");
  connect(btnLoad_, &QPushButton::clicked, this, &TMainForm::LoadClick);
  connect(btnSave_, &QPushButton::clicked, this, [this] { SaveWorksheet(); });
  connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);
  auto* details = new QGroupBox(QStringLiteral("Worksheet Details"));
  details->setObjectName(QStringLiteral("groupDetails"));
  editFilename_ = ReadOnlyEdit("editFilename");
  editComponents_ = ReadOnlyEdit("editComponents");
  editSize_ = ReadOnlyEdit("editSize");
  editCreatedDate_ = ReadOnlyEdit("editCreatedDate");
  editName_ = new QLineEdit;
  editName_->setObjectName(QStringLiteral("editName"));
  editOperator_ = new QLineEdit;
  editOperator_->setObjectName(QStringLiteral("editOperator"));
  editComment_ = new QLineEdit;
  editComment_->setObjectName(QStringLiteral("editComment"));
  for (QLineEdit* e : {editName_, editOperator_, editComment_}) {
    e->setMaxLength(50);
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (!worksheet_) return;
      worksheet_->Name = editName_->text().toStdString();
      worksheet_->Operator = editOperator_->text().toStdString();
      worksheet_->Comment = editComment_->text().toStdString();
      worksheet_->Modified = true;
      RefreshCaption();
    });
  }
  auto* form = new QGridLayout(details);
  const std::pair<const char*, QLineEdit*> rows[] = {
      {"File name:", editFilename_}, {"&Name:", editName_},     {"&Operator:", editOperator_},
      {"&Comment:", editComment_},   {"Components:", editComponents_}, {"Size:", editSize_},
      {"Created:", editCreatedDate_}};
  int row = 0;
  for (const auto& [label, edit] : rows) {
    auto* l = new QLabel(QString::fromLatin1(label));
    l->setBuddy(edit);
    form->addWidget(l, row, 0);
    form->addWidget(edit, row, 1);
    ++row;
  }
  form->setRowStretch(row, 1);
  auto* buttons1 = new QVBoxLayout;
  buttons1->addWidget(btnLoad_);
  buttons1->addWidget(btnSave_);
  buttons1->addStretch();
  buttons1->addWidget(btnClose_);
  auto* l1 = new QHBoxLayout(page1);
  l1->addLayout(buttons1);
  l1->addWidget(details, 1);

  // Page 2: Setup. Its tables and commands come with the setup dialogs.
  auto* page2 = new QWidget;
  page2->setObjectName(QStringLiteral("Page2"));
  editNumRacks_ = new QLineEdit(QStringLiteral("1"));
  editNumRacks_->setObjectName(QStringLiteral("editNumRacks"));
  editNumRacks_->setMaxLength(5);
  // rich text of the procedure: shown formatted, stored back once the operator changed it
  editMethodNotes_ = new ui::TProcedureEdit;
  editMethodNotes_->setObjectName(QStringLiteral("editMethodNotes"));
  connect(editMethodNotes_, &ui::TProcedureEdit::editingFinished, this, [this] {
    if (StoreProcedure(editMethodNotes_, worksheet_.get())) RefreshCaption();
  });
  // end rich text
  auto* mix = new QGroupBox(QStringLiteral("Mix Settings"));
  auto* mixLayout = new QVBoxLayout(mix);
  auto* btnMixSettings = Button("btnMixSettings", "Edit &Mix Settings...");
  mixLayout->addStretch();
  mixLayout->addWidget(btnMixSettings);
  auto* sampler = new QGroupBox(QStringLiteral("Sampler Setup"));
  auto* samplerLayout = new QGridLayout(sampler);
  editEnabledPos_ = ReadOnlyEdit("editEnabledPos");
  editPlatenType_ = ReadOnlyEdit("editPlatenType");
  editComPort_ = ReadOnlyEdit("editComPort");
  editOstrel64_ = ReadOnlyEdit("editOstrel64");
  const std::pair<const char*, QLineEdit*> samplerRows[] = {
      {"Enabled positions:", editEnabledPos_}, {"Platen type:", editPlatenType_},
      {"Serial port:", editComPort_}, {"Sampler versions:", editOstrel64_}};
  row = 0;
  for (const auto& [label, edit] : samplerRows) {
    samplerLayout->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    samplerLayout->addWidget(edit, row, 1);
    ++row;
  }
  auto* btnCustomRacks = Button("btnCustomRacks", "Customi&ze Racks...");
  auto* btnRackSettings = Button("btnRackSettings", "&Rack Settings...");
  auto* btnCommPort = Button("btnCommPort", "Edit...");
  samplerLayout->addWidget(btnCommPort, 2, 2);
  samplerLayout->addWidget(btnRackSettings, row, 0);
  samplerLayout->addWidget(btnCustomRacks, row, 1);
  for (QPushButton* b : {btnMixSettings, btnCustomRacks, btnRackSettings, btnCommPort}) b->setEnabled(false);
  auto* notesLabel = new QLabel(QStringLiteral("&Preparation Setup Procedure"));
  notesLabel->setBuddy(editMethodNotes_);
  auto* racksRow = new QHBoxLayout;
  racksRow->addWidget(new QLabel(QStringLiteral("Racks:")));
  racksRow->addWidget(editNumRacks_);
  racksRow->addStretch();
  auto* l2 = new QGridLayout(page2);
  l2->addLayout(racksRow, 0, 0);
  l2->addWidget(notesLabel, 1, 0);
  l2->addWidget(editMethodNotes_, 2, 0);
  l2->addWidget(mix, 0, 1, 2, 1);
  l2->addWidget(sampler, 2, 1);

  // Page 3: Worksheet. The table, the platen view and the run commands come with the run
  // pages.
  auto* page3 = new QWidget;
  page3->setObjectName(QStringLiteral("Page3"));
  editNumSolns_ = new QLineEdit(QStringLiteral("1"));
  editNumSolns_->setObjectName(QStringLiteral("editNumSolns"));
  editNumSolns_->setMaxLength(5);
  auto* l3 = new QVBoxLayout(page3);
  auto* solnsRow = new QHBoxLayout;
  solnsRow->addWidget(new QLabel(QStringLiteral("Solutions:")));
  solnsRow->addWidget(editNumSolns_);
  solnsRow->addStretch();
  l3->addLayout(solnsRow);
  l3->addStretch();
  auto* runRow = new QHBoxLayout;
  for (const auto& [name, caption] : {std::pair{"btnStart", "&Start..."}, {"btnStop", "&Stop..."},
                                      {"btnPelk", "&Pelk..."}, {"btnTasks", "&Tasks..."},
                                      {"btnComponents", "Components..."}}) {
    QPushButton* b = Button(name, caption);
    b->setEnabled(false);
    runRow->addWidget(b);
  }
  runRow->addStretch();
  l3->addLayout(runRow);

  pages_->addTab(page1, QStringLiteral("&1. Filing"));
  pages_->addTab(page2, QStringLiteral("&2. Setup"));
  pages_->addTab(page3, QStringLiteral("&3. Worksheet"));
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < 3) helpContext_ = kPageHelp[index];
  });

  auto* btnHelp = Button("btnHelp", "&Help");
  auto* btnAbout = Button("btnAbout", "&About");
  auto* btnReport = Button("btnReport", "&Report...");
  btnReport->setEnabled(false);
  connect(btnAbout, &QPushButton::clicked, this, [this] {
    ui::THelpAboutForm form(this);
    ui::RunModal(form);
  });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btnReport);
  bottom->addWidget(btnHelp);
  bottom->addWidget(btnAbout);

  outer->addWidget(pages_, 1);
  outer->addLayout(bottom);
  statusBar_ = new ui::THintStatusBar;
  outer->addWidget(statusBar_);
  setCentralWidget(central);
}

void TMainForm::BuildStatusBar() {
  ui::THintStatusPanel hints;
  hints.Width = 300;
  statusBar_->AddPanel(hints);
  padlock_ = new ui::THintStatusBarIcon;
  padlock_->setObjectName(QStringLiteral("padlock"));
  padlock_->SetImage(PadlockImages());
  padlock_->SetHint(QStringLiteral(
      "Toggle password protection of settings (red X = protection unlocked) - click this icon or press Ctrl+L"));
  padlock_->SetStatusBar(statusBar_);
  connect(padlock_, &ui::THintStatusBarIcon::clicked, this, &TMainForm::PadlockClick);
  linkIcon_ = new ui::THintStatusBarIcon;
  linkIcon_->setObjectName(QStringLiteral("link"));
  linkIcon_->SetImage(LinkImages());
  linkIcon_->SetHint(QStringLiteral("Current state of Pelk3 connected to PC"));
  linkIcon_->SetImageIndex(0);
  linkIcon_->SetStatusBar(statusBar_);
  // The hint panel takes what the icons leave, so they sit at the bar's right end.
  connect(statusBar_, &ui::THintStatusBar::resized, this, [this] {
    int icons = 0;
    for (int i = 1; i < statusBar_->PanelCount(); ++i) icons += statusBar_->Panel(i).Width;
    statusBar_->SetPanelWidth(0, std::max(0, statusBar_->width() - icons));
  });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != this) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::AltModifier && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_3) {
    ShowPage(key->key() - Qt::Key_1);
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_S) {
    SaveWorksheet();
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_L) {
    PadlockClick();
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_F1) {
    ui::THelpAboutForm form(this);
    ui::RunModal(form);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::event(QEvent* event) {
  // The application's hints go to the first panel.
  if (event->type() == QEvent::StatusTip && statusBar_) {
    statusBar_->SetPanelText(0, static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::StartUp() {
  if (started_ || closing_) return;
  started_ = true;
  splash_->show();
  splash_->repaint();  // painted at once; the window paints when its worksheet is in

  // The settings password store: clear the just-installed flag.
  TSettingsPasswordStore store(options_.Folders.Config);
  store.Load();
  const bool justInstalled = store.JustInstalled;
  if (justInstalled) {
    store.JustInstalled = false;
    if (const std::string error = store.Save(); !error.empty()) Error(Q(error));
  }

  if (const std::string error = MakeDataFolders(options_.Folders); !error.empty()) Error(Q(error));
  config_ = std::make_unique<TConfig>(options_.Folders.Config, cmdLine_.get());
  try {
    if (justInstalled) config_->Save();
    else config_->Load();
  } catch (const std::exception& e) {
    Error(QStringLiteral("The settings \"%1\" could not be read: %2\nThe defaults are used.")
              .arg(Q(config_->FileName()), QString::fromUtf8(e.what())));
  }

  // The run control binds the server now; its failures arrive as events once the loop runs.
  worker_ = std::make_unique<TWorker>(this, config_.get(), nullptr, options_.Server, config_->IsSimulationSwitch());
  SetLinkState(worker_->Snapshot().Link.Status);

  delete splash_;
  splash_ = nullptr;

  if (pendingName_.empty()) pendingName_ = config_->LastFileName;
  if (!pendingName_.empty()) LoadWorksheet(pendingName_);
  // Until the worksheet dialogs exist, the window stays on its first page without one.
}

void TMainForm::ShowPage(int index) {
  if (index < 0 || index >= pages_->count() || !pages_->isTabVisible(index)) return;
  pages_->setCurrentIndex(index);
  helpContext_ = kPageHelp[index];
}

void TMainForm::SetPagesShown(bool shown) {
  for (int i : {kPageSetup, kPageWorksheet}) {
    pages_->setTabVisible(i, shown);
    pages_->setTabEnabled(i, shown);
  }
  btnSave_->setEnabled(shown);
}

bool TMainForm::Error(const QString& text) {
  ui::ShowMsgBox(this, text, ui::mtError, 0, ui::mbOKOnly);
  return false;
}

bool TMainForm::LoadWorksheet(const std::string& fileName) {
  DebugLog("TMainForm.LoadWorksheet(" + fileName + ")");
  auto fresh = std::make_unique<TWorksheet>(lists_.get());
  if (config_) fresh->Intermediate = config_->Intermediate;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string failure;
  try {
    fresh->LoadFromFile(fileName);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  QApplication::restoreOverrideCursor();
  if (!failure.empty()) {
    return Error(QStringLiteral("Unable to load worksheet \"%1\":\n%2").arg(Q(fileName), Q(failure)));
  }
  // Read completely: only now does the open worksheet go.
  CloseWorksheet();
  worksheet_ = std::move(fresh);
  worksheet_->Modified = false;
  SetPagesShown(true);
  RefreshFiling();
  ShowPage(kPageSetup);
  if (config_ && config_->LastFileName != worksheet_->FileName) {
    config_->LastFileName = worksheet_->FileName;
    SaveSettings();
  }
  emit worksheetLoaded(Q(worksheet_->FileName));
  return true;
}

bool TMainForm::SaveWorksheet() {
  if (!worksheet_) return false;
  StoreProcedure(editMethodNotes_, worksheet_.get());  // rich text: an edit not yet stored
  const QString badName = QStringLiteral(
      "Worksheet name needs valid filename characters (invalid characters are <;>\"?:\\'*/,|)");
  if (worksheet_->Name.find_first_of(kBadFileChars) != std::string::npos) return Error(badName);
  const auto fileName = worksheet_->GetFileName(options_.Folders.Worksheets);
  if (!fileName) return Error(badName);
  if (*fileName != worksheet_->FileName && QFileInfo::exists(Q(*fileName))) {
    const int answer = ui::ShowMsgBox(this, QStringLiteral("File \"%1\" already exists - overwrite?").arg(Q(*fileName)),
                                      ui::mtConfirmation, 0, ui::mbYesNo);
    if (answer != ui::mrYes) return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string failure;
  try {
    worksheet_->SaveToFile(*fileName);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  QApplication::restoreOverrideCursor();
  if (!failure.empty()) return Error(QStringLiteral("Unable to save worksheet:\n%1").arg(Q(failure)));
  // Only a saved file becomes the last worksheet.
  if (config_) {
    config_->LastFileName = *fileName;
    SaveSettings();
  }
  RefreshFiling();
  return true;
}

bool TMainForm::QuerySave() {
  StoreProcedure(editMethodNotes_, worksheet_.get());  // rich text: an edit not yet stored
  if (!worksheet_ || !worksheet_->Modified) return true;
  const int answer = ui::ShowMsgBox(this, QStringLiteral("Worksheet has been modified - save changes?"),
                                    ui::mtConfirmation, 0, ui::mbYesNoCancel);
  if (answer == ui::mrYes) return SaveWorksheet();
  return answer == ui::mrNo;
}

void TMainForm::CloseWorksheet() {
  if (pages_) ShowPage(kPageFiling);
  worksheet_.reset();
  if (pages_) {
    SetPagesShown(false);
    RefreshFiling();
  }
}

bool TMainForm::CanClose() {
  // The focused field checks its value when it loses the focus.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
    pages_->setFocus();
    if (QApplication::focusWidget() == focused && focused != pages_) return false;
  }
  if (worker_ && !worker_->CanCloseWorksheet()) return false;
  return QuerySave();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!CanClose()) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
}

void TMainForm::ReloadWorksheet() {
  if (closing_ || pendingName_.empty()) return;
  if (worker_ && !worker_->CanCloseWorksheet()) return;
  if (!QuerySave()) return;
  LoadWorksheet(pendingName_);
}

void TMainForm::OpenRequested(const QString& path) {
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
  if (path.isEmpty()) return;
  // Waits for the start-up and for any open dialog.
  ui::Busy().WhenIdle(this, [this, p = path.toStdString()] {
    if (!started_) StartUp();
    pendingName_ = p;
    ReloadWorksheet();
  });
}

void TMainForm::LoadClick() {
  if (!QuerySave()) return;
  QFileDialog dialog(this, QStringLiteral("Select worksheet"), Q(options_.Folders.Worksheets),
                     QStringLiteral("Worksheets (*.rps);;All files (*)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (ui::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadWorksheet(dialog.selectedFiles().front().toStdString());
}

void TMainForm::RefreshFiling() {
  TWorksheet* ws = worksheet_.get();
  editFilename_->setText(ws ? Q(ws->FileName) : QString());
  editComponents_->setText(ws ? Q(ws->GetComponentNames()) : QString());
  editSize_->setText(ws ? Q(ws->GetSizeText()) : QString());
  editCreatedDate_->setText(ws ? Q(ws->GetCreatedText()) : QString());
  editName_->setText(ws ? Q(ws->Name) : QString());
  editOperator_->setText(ws ? Q(ws->Operator) : QString());
  editComment_->setText(ws ? Q(ws->Comment) : QString());
  for (QLineEdit* e : {editName_, editOperator_, editComment_}) e->setEnabled(ws != nullptr);
  editMethodNotes_->SetProcedure(ws ? ws->MethodNotes : std::string(), ws != nullptr);  // rich text
  editEnabledPos_->setText(ws ? Q(ws->GetEnabledPositionsText()) : QString());
  editPlatenType_->setText(ws ? Q(ws->GetPlatenName()) : QString());
  editNumRacks_->setText(QString::number(ws ? ws->RackCount() : 1));
  editNumSolns_->setText(QString::number(ws ? ws->RowCount() : 1));
  RefreshCaption();
}

void TMainForm::RefreshCaption() {
  const QString name = worksheet_ ? Q(worksheet_->Name) : QStringLiteral("<No worksheet>");
  setWindowTitle(QStringLiteral("%1 - %2").arg(name, QLatin1String(ui::kProgramTitle)));
}

void TMainForm::SaveSettings() {
  if (!config_) return;
  try {
    config_->Save();
  } catch (const std::exception& e) {
    DebugLog(std::string("Settings not saved: ") + e.what());
  }
}

// ---- Settings lock

void TMainForm::LoadPassword() {
  TSettingsPasswordStore store(options_.Folders.Config);
  store.Load();
  password_ = UnscramblePassword(store.Password);
}

void TMainForm::SavePassword() {
  TSettingsPasswordStore store(options_.Folders.Config);
  store.Load();
  std::string stored, error;
  if (!ScramblePassword(password_, stored, error)) {
    Error(Q(error));
    return;
  }
  store.Password = stored;
  if (const std::string failure = store.Save(); !failure.empty()) Error(Q(failure));
}

void TMainForm::SetProtected(bool on) {
  protected_ = on;
  padlock_->SetImageIndex(on ? 0 : 1);
}

void TMainForm::PadlockClick() {
  if (!protected_ && !password_.empty()) {
    SetProtected(true);
    return;
  }
  const bool isNew = password_.empty();
  if (!passwordPrompt_) {
    const ui::TPadlockOutcome outcome = ui::PadlockDialogs(this, Q(password_), protected_);
    if (!outcome.accepted) return;
    if (outcome.changed) {
      password_ = outcome.password.toStdString();
      SavePassword();
    }
    SetProtected(isNew && !password_.empty());
    return;
  }
  std::string typed;
  if (!passwordPrompt_(isNew, typed)) return;
  if (isNew) {
    if (typed.empty()) return;
    password_ = typed;
    SavePassword();
    SetProtected(true);
  } else if (typed == password_) {
    SetProtected(false);
  } else {
    ui::ShowMsgBox(this, QStringLiteral("The password is not correct"), ui::mtError, 0, ui::mbOKOnly);
  }
}

void TMainForm::SetLinkState(int state) {
  if (state < 0 || state > 3) state = 0;
  linkIcon_->SetImageIndex(state);
}

// ---- The run control's operator

void TMainForm::WakeUp() {
  QMetaObject::invokeMethod(this, [this] {
    if (worker_) worker_->CMEvents();
  }, Qt::QueuedConnection);
}

void TMainForm::OnEvent(int code, int data, const std::string& text) {
  switch (code) {
    // The icon shows the link as it is now, which may have moved on since the event.
    case 306: SetLinkState(worker_ ? worker_->Snapshot().Link.Status : data); break;
    case 301: Error(Q(text)); break;
    case 303: statusBar_->SetPanelText(0, Q(text)); break;
    default: break;
  }
}

bool TMainForm::ShowPrompt(int mode, const std::string& text) {
  QString message = Q(text);
  message.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  using namespace ui;
  switch (mode) {
    case 0: return ShowMsgBox(this, message, mtInformation, 0, mbOKCancel) == mrOk;
    case 2: return ShowMsgBox(this, message, mtError, 0, mbOKOnly) == mrOk;
    case 4: return ShowMsgBox(this, message, mtInformation, 0, Btn(mbContinue) | Btn(mbStop)) == mrOk;
    case 5: ShowMsgBox(this, message, mtInformation, 0, Btn(mbStop)); return false;
    case 6: return ShowMsgBox(this, message, mtConfirmation, 0, mbYesNo) == mrYes;
    default: return ShowMsgBox(this, message, mtInformation, 0, mbOKOnly) == mrOk;
  }
}

bool TMainForm::ShowChecklist(const std::vector<std::string>& items, const std::string& notes) {
  ui::TChecklistForm form(this);
  for (const std::string& item : items) form.AddItem(Q(item));
  form.SetNotes(Q(notes));
  return ui::RunModal(form) == QDialog::Accepted;
}

void TMainForm::ShowInformation(const std::string& text) {
  ui::ShowMsgBox(this, Q(text), ui::mtInformation, 0, ui::mbOKOnly);
}

QString TMainForm::StatusText() const {
  return QStringLiteral("visible=%1 started=%2 page=%3 link=%4 worksheet=%5")
      .arg(isVisible() ? 1 : 0)
      .arg(started_ ? 1 : 0)
      .arg(pages_->currentIndex() + 1)
      .arg(linkIcon_ ? linkIcon_->ImageIndex() : 0)
      .arg(worksheet_ ? Q(worksheet_->FileName) : QString());
}

}  // namespace mixora::app
