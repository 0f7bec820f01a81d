/*
 * The program's main window: three tab pages (filing, setup, worksheet) around the open worksheet,
 * the settings and the run control (the worker), with the operator's commands and the worker's
 * events routed through it. The constructor starts binding the sampler server on another thread
 * with std::async while it builds the pages. StartUp, deferred by a zero timer unless the owner
 * calls it first, reads the settings, takes the bound worker, starts it and loads the pending
 * worksheet. The worker's events come in through OnEvent to WorkerEvent, which sets buttons,
 * labels, the gauge and the platen view. UpdatePlaten shows the worksheet, the run's progress or
 * an animated rack placement, depending on the worker's mode.
 */
#include "mixora/app/fmain.h"
#include "mixora/app/oplatencolours.h"
#include "mixora/app/oqstring.h"

#include <QAbstractScrollArea>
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

#include "mixora/app/fmaingrids.h"
#include "mixora/app/FPelkControl.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/report/oreportcommand.h"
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
#include <QClipboard>
#include <cstdio>
#include "mixora/services/ospeech.h"
#include "mixora/ui/FStopMix.h"
#include "mixora/ui/FRackSettings.h"
#include "mixora/ui/FTaskList.h"
#include "mixora/ui/cdwgauge.h"
#include "mixora/ui/fStartMix.h"
#include "mixora/ui/floadworksheet.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/fpelksettings.h"
#include "mixora/ui/fselectworksheet.h"
#include "mixora/ui/fsolncomponents.h"
#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/ohelp.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/operiodictable.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::app {

namespace {

// Help context of each tab, indexed by tab index (0 filing, 1 setup, 2 worksheet). ShowPage, the
// tab-change handler and ConnectCommands all index it, so it needs one entry per tab.
constexpr int kPageHelp[3] = {183, 184, 185};
// Characters SaveWorksheet refuses in a worksheet name, because the name becomes the file name;
// find_first_of matches any single one of them.
constexpr std::string_view kBadFileChars = "<;>\"?:\\'*/,|";

// A read-only line edit carrying an object name, so that lookups by name and tests can find it;
// the layout it is added to gives it its Qt parent.
QLineEdit* ReadOnlyEdit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  return e;
}

// FindButton looks buttons up by these object names, so the name strings must match the ones used
// in ConnectCommands, SetWorkerButtons and SetRunLocked.
QPushButton* Button(const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromLatin1(caption));
  b->setObjectName(QLatin1String(name));
  return b;
}

// A frame of `size` pixels on a magenta ground (the see-through colour).
QPixmap Frames(int count, int size, const std::function<void(QPainter&, int, QRect)>& draw) {
  // The strip holds the frames side by side: count 4 at size 16 gives a 64x16 pixmap with frame i
  // at x = i*16. It is filled magenta first, so every pixel the callback leaves unpainted stays
  // see-through.
  QPixmap strip(count * size, size);
  strip.fill(Qt::magenta);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  // Each call gets the shared painter, the frame index and that frame's square. The painter ends
  // when it leaves scope, so drawing is finished before the strip is returned.
  for (int i = 0; i < count; ++i) draw(p, i, QRect(i * size, 0, size, size));
  return strip;
}

// rich text of the procedure
// Stores an edited procedure into the worksheet; true when it changed.
bool StoreProcedure(ui::TProcedureEdit* edit, TWorksheet* worksheet) {
  // Returns false without touching the worksheet when either pointer is null or nothing was
  // edited. MarkStored makes later calls return false until the next edit, and Modified makes
  // QuerySave ask before closing.
  if (!edit || !worksheet || !edit->IsChanged()) return false;
  worksheet->MethodNotes = edit->Procedure();
  edit->MarkStored();
  worksheet->Modified = true;
  return true;
}

}  // namespace

// Two 16-pixel frames: a padlock (frame 0), and the same padlock crossed in red (frame 1).
// SetProtected shows frame 0 while protected and frame 1 otherwise.
QPixmap PadlockImages() {
  return Frames(2, 16, [](QPainter& p, int frame, QRect r) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, so 180*16 draws the upper half-ellipse,
    // the shackle above the body.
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

// Four 16-pixel discs, one per link status 0 to 3. SetLinkState and ShowLinkState pick the frame
// by status, so statuses and colours must stay in step.
QPixmap LinkImages() {
  static const QColor kColours[4] = {QColor(128, 128, 128), QColor(230, 180, 0), QColor(0, 170, 0),
                                     QColor(30, 90, 220)};
  return Frames(4, 16, [](QPainter& p, int frame, QRect r) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kColours[frame]);
    // Each disc is drawn inside its frame's square, shrunk by 2 pixels at the top and left and 3
    // at the right and bottom.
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

  // The run control binds the server on a thread of its own while the pages are built (the
  // worksheet's racks and platen are found in the link's lists, so StartUp waits for it
  // before loading). The settings are read in StartUp; the worker reads them only in a run.
  config_ = std::make_unique<TConfig>(options_.Folders.Config, cmdLine_.get());
  // The lambda copies the server and the simulation switch before the thread starts. config_ must
  // already exist, since its pointer goes to the worker. StartUp takes the worker with get(),
  // which waits for the binding to finish.
  binding_ = std::async(std::launch::async, [this, server = options_.Server, simulate = config_->IsSimulationSwitch()] {
    return std::make_unique<TWorker>(this, config_.get(), nullptr, server, simulate);
  });

  // The grids must exist before BuildPages, which asks them for the mix settings, rack and
  // worksheet tables.
  grids_ = std::make_unique<TMainGrids>(*this);
  // The owner's hook runs after the grids exist but before any page widget is made.
  if (options_.BeforeWidgets) options_.BeforeWidgets();
  BuildPages();
  BuildStatusBar();
  // Must come after BuildPages: it takes page 3's layout and moves the worksheet table that
  // BuildWorksheetGrid inserted there.
  BuildWorkerPanel(pages_->widget(kPageWorksheet));
  // Must come after BuildWorkerPanel, because it looks up the speech buttons that the panel
  // creates.
  ConnectCommands();
  // "&Report..." runs the report command on the open worksheet.
  SetReportCommand([](TMainForm& w) { report::RunReportCommand(&w, *w.Worksheet(), w.windowTitle()); });
  // Setup and Worksheet stay hidden until a worksheet is loaded or made; ShowPage would refuse a
  // hidden tab.
  SetPagesShown(false);
  ShowPage(kPageFiling);

  // Made here, shown at the start of StartUp and deleted there once the worker and settings are
  // ready.
  splash_ = new ui::THelpAboutForm(this);
  splash_->SetSplash(true);

  // Protection starts on whenever a password is stored, so the padlock shows locked from the first
  // frame.
  LoadPassword();
  SetProtected(!password_.empty());
  RefreshCaption();
  resize(1000, 700);

  // The window sees its keys before its controls do.
  qApp->installEventFilter(this);

  // The deferred start, unless the owner starts the window itself first.
  QTimer::singleShot(0, this, [this] {
    // If the owner (or OpenRequested) already ran StartUp, started_ makes this deferred call do
    // nothing.
    if (!started_) StartUp();
  });
}

TMainForm::~TMainForm() {
  // Set first, so BuildFilingPage and StartUp do nothing while the window is torn down.
  closing_ = true;
  delete padlock_;
  delete linkIcon_;
  padlock_ = linkIcon_ = nullptr;
  // The worker stops before the worksheet it may be mixing is freed.
  worker_.reset();
  // Still valid only when StartUp never took the worker. get() waits for the binding thread, and
  // whatever it throws is swallowed, since a destructor must not throw.
  if (binding_.valid()) {
    try {
      binding_.get().reset();  // made but never started
    } catch (...) {
    }
  }
  // The worksheet goes only after the worker. SaveSettings does nothing when StartUp never ran, so
  // defaults never overwrite an unread settings file.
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
  page1_ = new QWidget;
  page1_->setObjectName(QStringLiteral("Page1"));
  // With FilingPageLater the filing controls are made later: by paintEvent's timer, by showEvent,
  // or when the operator turns to the tab.
  if (!options_.FilingPageLater) BuildFilingPage();

  // Page 2: Setup. Its tables and commands come with the setup dialogs.
  auto* page2 = new QWidget;
  page2->setObjectName(QStringLiteral("Page2"));
  // Displays the worksheet's rack count; RefreshFiling puts 1 here when no worksheet is open.
  editNumRacks_ = new QLineEdit(QStringLiteral("1"));
  editNumRacks_->setObjectName(QStringLiteral("editNumRacks"));
  editNumRacks_->setMaxLength(5);
  // rich text of the procedure: shown formatted, stored back once the operator changed it
  editMethodNotes_ = new ui::TProcedureEdit;
  editMethodNotes_->setObjectName(QStringLiteral("editMethodNotes"));
  // Each time the field is left, an edit is copied into the worksheet; the caption is refreshed
  // only when StoreProcedure reports a change.
  connect(editMethodNotes_, &ui::TProcedureEdit::editingFinished, this, [this] {
    if (StoreProcedure(editMethodNotes_, worksheet_.get())) RefreshCaption();
  });
  auto* mix = new QGroupBox(QStringLiteral("Mix Settings"));
  auto* mixLayout = new QVBoxLayout(mix);
  auto* btnMixSettings = Button("btnMixSettings", "Edit &Mix Settings...");
  mixLayout->addWidget(grids_->BuildMixSettings(), 1);
  mixLayout->addWidget(btnMixSettings);
  auto* sampler = new QGroupBox(QStringLiteral("Sampler Setup"));
  auto* samplerLayout = new QGridLayout(sampler);
  editEnabledPos_ = ReadOnlyEdit("editEnabledPos");
  editPlatenType_ = ReadOnlyEdit("editPlatenType");
  editComPort_ = ReadOnlyEdit("editComPort");
  editOstrel64_ = ReadOnlyEdit("editOstrel64");
  // Label and edit pairs fill rows 0 to 3; after the loop row is 4, the row the two rack buttons
  // then use.
  const std::pair<const char*, QLineEdit*> samplerRows[] = {
      {"Enabled positions:", editEnabledPos_}, {"Platen type:", editPlatenType_},
      {"Serial port:", editComPort_}, {"Sampler versions:", editOstrel64_}};
  int row = 0;
  for (const auto& [label, edit] : samplerRows) {
    samplerLayout->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    samplerLayout->addWidget(edit, row, 1);
    ++row;
  }
  auto* btnCustomRacks = Button("btnCustomRacks", "Customi&ze Racks...");
  auto* btnRackSettings = Button("btnRackSettings", "&Rack Settings...");
  auto* btnCommPort = Button("btnCommPort", "Edit...");
  // Column 2 of row 2, beside the serial port field.
  samplerLayout->addWidget(btnCommPort, 2, 2);
  samplerLayout->addWidget(btnRackSettings, row, 0);
  samplerLayout->addWidget(btnCustomRacks, row, 1);
  // ConnectCommands enables the mix and rack settings buttons again; btnCustomRacks and
  // btnCommPort follow SetWorkerButtons, which turns them on when the worker is idle.
  for (QPushButton* b : {btnMixSettings, btnCustomRacks, btnRackSettings, btnCommPort}) b->setEnabled(false);
  auto* notesLabel = new QLabel(QStringLiteral("&Preparation Setup Procedure"));
  notesLabel->setBuddy(editMethodNotes_);
  // Page 2's grid: row 0 stretches and holds the rack table that BuildRackGrid puts at (0,0).
  // Column 0 gets three parts of the width to column 1's two.
  auto* l2 = new QGridLayout(page2);
  l2->setRowStretch(0, 1);
  l2->setColumnStretch(0, 3);
  l2->setColumnStretch(1, 2);
  l2->addWidget(notesLabel, 1, 0);
  l2->addWidget(editMethodNotes_, 2, 0);
  // The mix group spans rows 0 and 1 of the right column; the sampler group sits below it in row
  // 2, beside the procedure.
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
  auto* runRow = new QHBoxLayout;
  // All run buttons start disabled: ConnectCommands enables Tasks and Components, and the idle
  // event of StartUp enables Start and Pelk through SetWorkerButtons. Stop is enabled only while a
  // run is on.
  for (const auto& [name, caption] : {std::pair{"btnStart", "&Start..."}, {"btnStop", "&Stop..."},
                                      {"btnPelk", "&Pelk..."}, {"btnTasks", "&Tasks..."},
                                      {"btnComponents", "Components..."}}) {
    QPushButton* b = Button(name, caption);
    b->setEnabled(false);
    runRow->addWidget(b);
  }
  runRow->addStretch();
  l3->addLayout(runRow);

  // Both helpers cast the page's existing layout, so they must run after l2 and l3 are set on the
  // pages.
  BuildRackGrid(page2);
  BuildWorksheetGrid(page3);

  pages_->addTab(page1_, QStringLiteral("&1. Filing"));
  pages_->addTab(page2, QStringLiteral("&2. Setup"));
  pages_->addTab(page3, QStringLiteral("&3. Worksheet"));
  // Keeps the F1 context in step with the tab. Turning to the filing tab builds its page, which
  // returns at once if it is already made.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < 3) helpContext_ = kPageHelp[index];
    if (index == kPageFiling && isVisible()) BuildFilingPage();
  });

  // Not connected here: ConnectCommands finds btnHelp by its name and wires both its click and its
  // right click.
  auto* btnHelp = Button("btnHelp", "&Help");
  auto* btnAbout = Button("btnAbout", "&About");
  auto* btnReport = Button("btnReport", "&Report...");
  connect(btnReport, &QPushButton::clicked, this, &TMainForm::ReportClick);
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
  // The status bar is an ordinary widget in the central layout; event() routes status tips to its
  // first panel.
  statusBar_ = new ui::THintStatusBar;
  outer->addWidget(statusBar_);
  setCentralWidget(central);
}

void TMainForm::BuildFilingPage() {
  // btnLoad_ marks the page as built, so this runs once. closing_ stops it from building while the
  // window is torn down.
  if (btnLoad_ || closing_) return;  // made, or no longer needed
  btnLoad_ = Button("btnLoad", "&Load Worksheet...");
  btnSave_ = Button("btnSave", "&Save Worksheet");
  btnClose_ = Button("btnClose", "&Exit Program");
  connect(btnLoad_, &QPushButton::clicked, this, &TMainForm::LoadClick);
  connect(btnSave_, &QPushButton::clicked, this, &TMainForm::SaveClick);
  connect(btnClose_, &QPushButton::clicked, this, &TMainForm::ExitClick);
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
  // Every keystroke in any of the three fields copies all three into the worksheet and marks it
  // modified; an empty name is left for NameExit to refuse.
  for (QLineEdit* e : {editName_, editOperator_, editComment_}) {
    e->setMaxLength(50);
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (!worksheet_) return;
      // An empty name is refused when the field is left.
      if (!editName_->text().isEmpty()) worksheet_->Name = editName_->text().toStdString();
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
  auto* l1 = new QHBoxLayout(page1_);
  l1->addLayout(buttons1);
  l1->addWidget(details, 1);
  // What the window set on these controls so far.
  btnSave_->setEnabled(pagesShown_);
  btnLoad_->setEnabled(!runLocked_);
  // Before StartUp no worksheet can be open, so the details are filled only afterwards.
  if (started_) RefreshDetails();
}

void TMainForm::showEvent(QShowEvent* event) {
  // Makes sure the filing controls exist before the first paint when that tab is the current one.
  if (pages_->currentIndex() == kPageFiling) BuildFilingPage();
  QMainWindow::showEvent(event);
}

void TMainForm::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  // Either the page exists or its timer is already queued; filingQueued_ allows just one timer.
  if (btnLoad_ || filingQueued_) return;
  // Made once the first frame is out, unless the operator turns to the page first.
  filingQueued_ = true;
  QTimer::singleShot(kFilingPageLaterMs, this, [this] { BuildFilingPage(); });
}

// ---- Worksheet and rack grids (begin)

void TMainForm::BuildRackGrid(QWidget* page2) {
  // The cast relies on BuildPages having given page 2 a QGridLayout. The table goes to cell (0,0),
  // the stretched row of the wider column.
  auto* layout = static_cast<QGridLayout*>(page2->layout());
  layout->addWidget(grids_->BuildRackGrid(editNumRacks_), 0, 0);
  // The name is checked when the field is left (the window filters the program's events).
}

void TMainForm::BuildWorksheetGrid(QWidget* page3) {
  auto* layout = static_cast<QVBoxLayout*>(page3->layout());
  // Inserted at index 0 with stretch 1, so it sits above the run buttons; BuildWorkerPanel later
  // takes it from this index.
  layout->insertWidget(0, grids_->BuildWorksheetGrid(editNumSolns_), 1);
}

// These forward to TMainGrids, which owns both tables, their edits and the progress marks.
grid::TGrdTable* TMainForm::GridRacks() const { return grids_->Racks(); }
grid::TGrdTable* TMainForm::GridWorksheet() const { return grids_->Solutions(); }
bool TMainForm::EndCellEdit() { return grids_->EndCellEdit(); }
void TMainForm::SetRunning(bool running) { grids_->SetRunning(running); }
void TMainForm::RefreshAll() { grids_->RefreshAll(); }
void TMainForm::ShowWorksheetGrid() { grids_->ShowWorksheetGrid(); }

bool TMainForm::NameExit() {
  // nameExiting_ stops re-entry: the setText, the error box and setFocus below can bring more
  // focus events through eventFilter back here.
  if (!worksheet_ || !editName_ || nameExiting_) return true;
  const std::string typed = editName_->text().toStdString();
  if (typed == worksheet_->Name) return true;
  // Example: with the name "Batch A", clearing the field puts "Batch A" back, shows the error and
  // keeps the focus there, returning false. Typing "Batch B" stores it and marks the worksheet
  // modified. Leaving it unchanged returns true without marking anything.
  nameExiting_ = true;
  if (typed.empty()) {
    // The old name is put back.
    editName_->setText(Q(worksheet_->Name));
    Error(QStringLiteral("Name field cannot be empty"));
    editName_->setFocus();
    nameExiting_ = false;
    return false;
  }
  worksheet_->Name = typed;
  worksheet_->Modified = true;
  RefreshCaption();
  nameExiting_ = false;
  return true;
}

// ---- Worksheet and rack grids (end)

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
    // The hint panel gets the bar's width minus every other panel's width, never less than 0: a
    // bar 800 wide with two icon panels of 20 gives it 760.
    int icons = 0;
    for (int i = 1; i < statusBar_->PanelCount(); ++i) icons += statusBar_->Panel(i).Width;
    statusBar_->SetPanelWidth(0, std::max(0, statusBar_->width() - icons));
  });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // This filter is installed on the application, so it sees every object's events. NameExit runs
  // when the name field loses focus or gets Return/Enter, but the event is not consumed and goes
  // on below.
  if (watched == editName_ && (event->type() == QEvent::FocusOut ||
                               (event->type() == QEvent::KeyPress &&
                                (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                 static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)))) {
    NameExit();
  }
  // Only key presses are handled further; everything else passes to the base filter.
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* target = qobject_cast<QWidget*>(watched);
  // Only keys aimed at widgets in this window count, so keys typed in dialogs (their own windows)
  // pass through untouched.
  if (!target || target->window() != this) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag is dropped, so keypad keys match the same shortcuts as the main keys.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  // Alt+1 to Alt+3 map to tabs 0 to 2; ShowPage ignores hidden tabs, so with no worksheet only
  // Alt+1 does anything. The key is consumed either way.
  if (mods == Qt::AltModifier && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_3) {
    ShowPage(key->key() - Qt::Key_1);
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_S) {
    SaveClick();
    return true;
  }
  if (mods == Qt::NoModifier && key->key() == Qt::Key_F7) {
    // Exactly the pad button: nothing while it is off (a run) or its page is not shown.
    QPushButton* pelk = FindButton("btnPelk");
    if (pages_->currentIndex() == kPageWorksheet && pelk && pelk->isEnabled()) PelkClick();
    return true;
  }
  if (mods == Qt::NoModifier && key->key() == Qt::Key_F1) {
    // The help context set on the focused widget or one of its parents wins; when none is found,
    // the current tab's context is used.
    const int context = ui::HelpContextOf(target);
    ui::THelp::Show(context ? context : helpContext_);
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_L) {
    PadlockClick();
    return true;
  }
  if (mods == Qt::ControlModifier && key->key() == Qt::Key_F1) {
    ShowAbout();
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
  // Runs once. Both the deferred timer and OpenRequested call it, and it is refused while the
  // window closes.
  if (started_ || closing_) return;
  started_ = true;
  // The splash is shown and painted at once, because the event loop does not run until StartUp
  // returns.
  splash_->show();
  splash_->repaint();  // painted at once; the window paints when its worksheet is in

  // The settings password store: clear the just-installed flag.
  TSettingsPasswordStore store(options_.Folders.Config);
  store.Load();
  const bool justInstalled = store.JustInstalled;
  // On the first start after installation, the flag is cleared and saved, and the settings are
  // saved with their defaults instead of being loaded.
  if (justInstalled) {
    store.JustInstalled = false;
    if (const std::string error = store.Save(); !error.empty()) Error(Q(error));
  }

  // A failure to make the data folders is reported but does not stop the start-up.
  if (const std::string error = MakeDataFolders(options_.Folders); !error.empty()) Error(Q(error));
  // A settings file that cannot be read leaves the defaults in place, after the error box.
  try {
    if (justInstalled) config_->Save();
    else config_->Load();
  } catch (const std::exception& e) {
    Error(QStringLiteral("The settings \"%1\" could not be read: %2\nThe defaults are used.")
              .arg(Q(config_->FileName()), QString::fromUtf8(e.what())));
  }

  // The run control, bound meanwhile; its failures arrive as events once the loop runs. The
  // firmware version comes later, from the worker's thread.
  worker_ = binding_.get();
  worker_->Start();
  WakeUp();  // events of the binding that came before the worker was taken
  SetLinkState(worker_->Snapshot().Link.Status);
  WorkerEvent(kEvIdle, 0, {});  // the window starts idle
  try {
    // On failure table_ stays null, and ComponentsClick passes that null table on to its dialog.
    table_ = std::make_unique<TPeriodicTable>(TPeriodicTable::BuiltIn());
  } catch (const std::exception& e) {
    Error(QStringLiteral("The element data could not be read: %1\nThe concentration calculator is not available.")
              .arg(QString::fromUtf8(e.what())));
  }

  delete splash_;
  splash_ = nullptr;

  // A worksheet named on the command line (or by OpenRequested) wins over the last one used.
  if (pendingName_.empty()) pendingName_ = config_->LastFileName;
  if (!pendingName_.empty()) LoadWorksheet(pendingName_);
  // What the load changed settles in posted events (a table's scroll bars come or go a turn
  // later, and the layouts follow): settled now, the first frame is the final one and is
  // painted once. Only those: the worker's reports wait for the loop as before.
  for (auto* area : findChildren<QAbstractScrollArea*>()) QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void TMainForm::ShowPage(int index) {
  // Indices out of range and hidden tabs are ignored, so the Setup and Worksheet tabs cannot be
  // shown without a worksheet.
  if (index < 0 || index >= pages_->count() || !pages_->isTabVisible(index)) return;
  pages_->setCurrentIndex(index);
  helpContext_ = kPageHelp[index];
}

void TMainForm::SetPagesShown(bool shown) {
  // The Setup and Worksheet tabs are hidden and disabled together, and Save follows them once the
  // filing page exists.
  for (int i : {kPageSetup, kPageWorksheet}) {
    pages_->setTabVisible(i, shown);
    pages_->setTabEnabled(i, shown);
  }
  pagesShown_ = shown;
  if (btnSave_) btnSave_->setEnabled(shown);
}

bool TMainForm::Error(const QString& text) {
  // Always returns false, so callers can write return Error(...) from a bool function.
  ui::ShowMsgBox(this, text, ui::mtError, 0, ui::mbOKOnly);
  return false;
}

bool TMainForm::LoadWorksheet(const std::string& fileName) {
  DebugLog("TMainForm.LoadWorksheet(" + fileName + ")");
  // The file is read into a new worksheet, so a failed load leaves the open worksheet and the
  // window untouched.
  auto fresh = std::make_unique<TWorksheet>(Lists());
  // The intermediate setting is copied before the file is read, since the worksheet is read with
  // it already set.
  if (config_) fresh->Intermediate = config_->Intermediate;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string failure;
  try {
    fresh->LoadFromFile(fileName);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  QApplication::restoreOverrideCursor();
  // The wait cursor is restored before the error box, so the box never appears under a busy
  // cursor.
  if (!failure.empty()) {
    return Error(QStringLiteral("Unable to load worksheet \"%1\":\n%2").arg(Q(fileName), Q(failure)));
  }
  // Read completely: only now does the open worksheet go (with none open, the window is
  // already as closing leaves it).
  if (worksheet_) CloseWorksheet();
  worksheet_ = std::move(fresh);
  // The link's platen follows the loaded worksheet only when the server is bound and the worker is
  // in mode 0, the only mode in which Start and the pad are allowed.
  if (worker_ && worker_->Link().Bound() && worker_->Mode() == 0) worker_->Link().SetPlatenType(worksheet_->GetPlatenId());
  // Rack types are resolved against Lists() after the switch above, and Modified is cleared after
  // that, so a freshly loaded worksheet starts unmodified.
  worksheet_->UpdateRackTypes();
  worksheet_->Modified = false;
  SetPagesShown(true);
  grids_->ShowWorksheet();
  RefreshAfterLists();
  ShowPage(kPageSetup);
  // The settings are written only when the last file actually changed.
  if (config_ && config_->LastFileName != worksheet_->FileName) {
    config_->LastFileName = worksheet_->FileName;
    SaveSettings();
  }
  emit worksheetLoaded(Q(worksheet_->FileName));
  return true;
}

bool TMainForm::SaveWorksheet() {
  // With no worksheet there is nothing to save, and false tells QuerySave the save did not happen.
  if (!worksheet_) return false;
  StoreProcedure(editMethodNotes_, worksheet_.get());  // rich text: an edit not yet stored
  const QString badName = QStringLiteral(
      "Worksheet name needs valid filename characters (invalid characters are <;>\"?:\\'*/,|)");
  // A name containing any character of kBadFileChars is refused, as is a name for which
  // GetFileName gives no file name, both with the same message.
  if (worksheet_->Name.find_first_of(kBadFileChars) != std::string::npos) return Error(badName);
  const auto fileName = worksheet_->GetFileName(options_.Folders.Worksheets);
  if (!fileName) return Error(badName);
  // The question comes only when saving to a different file that already exists; saving over the
  // worksheet's own file asks nothing.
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
  // The procedure is stored first, because an unstored edit is what can set Modified. True means
  // go on: nothing to save, the save succeeded, or No. Cancel and a failed save give false.
  StoreProcedure(editMethodNotes_, worksheet_.get());  // rich text: an edit not yet stored
  if (!worksheet_ || !worksheet_->Modified) return true;
  const int answer = ui::ShowMsgBox(this, QStringLiteral("Worksheet has been modified - save changes?"),
                                    ui::mtConfirmation, 0, ui::mbYesNoCancel);
  if (answer == ui::mrYes) return SaveWorksheet();
  return answer == ui::mrNo;
}

void TMainForm::CloseWorksheet() {
  // Order matters: the filing tab is shown first, then the table's open edit is dropped without
  // saving before the worksheet is freed, and then the grids show the empty state.
  if (pages_) ShowPage(kPageFiling);
  // The null checks let the destructor call this even when the grids or pages were never built.
  if (grids_) grids_->EndCellEditWithoutSaving();
  worksheet_.reset();
  if (grids_) grids_->ShowWorksheet();
  if (pages_) {
    SetPagesShown(false);
    RefreshFiling();
  }
}

bool TMainForm::CanClose() {
  // Closing waits until the focused field accepts being left, the worker lets the worksheet go,
  // and any changes are saved or dropped by the operator.
  if (!LeaveFocusedField()) return false;
  if (worker_ && !worker_->CanCloseWorksheet()) return false;
  return QuerySave();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; closing_ is set only once the close is certain.
  if (!CanClose()) {
    event->ignore();
    return;
  }
  closing_ = true;
  event->accept();
}

void TMainForm::ReloadWorksheet() {
  // Does nothing while closing or with no name pending. The worker and the save question each get
  // a veto before the new file is loaded.
  if (closing_ || pendingName_.empty()) return;
  if (worker_ && !worker_->CanCloseWorksheet()) return;
  if (!QuerySave()) return;
  LoadWorksheet(pendingName_);
}

void TMainForm::OpenRequested(const QString& path) {
  // The window is brought forward even when no path is given, as when a second launch only wants
  // it shown.
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
  if (path.isEmpty()) return;
  // Waits for the start-up and for any open dialog.
  ui::Busy().WhenIdle(this, [this, p = path.toStdString()] {
    if (!started_) StartUp();
    pendingName_ = p;
    ReloadWhenFree();
  });
}

void TMainForm::RefreshDetails() {
  // Before the filing page exists its edits are null; BuildFilingPage fills them when it makes
  // them.
  if (!btnLoad_) return;  // made later, from the worksheet open then
  TWorksheet* ws = worksheet_.get();
  editFilename_->setText(ws ? Q(ws->FileName) : QString());
  editComponents_->setText(ws ? Q(ws->GetComponentNames()) : QString());
  editSize_->setText(ws ? Q(ws->GetSizeText()) : QString());
  editCreatedDate_->setText(ws ? Q(ws->GetCreatedText()) : QString());
  editName_->setText(ws ? Q(ws->Name) : QString());
  editOperator_->setText(ws ? Q(ws->Operator) : QString());
  editComment_->setText(ws ? Q(ws->Comment) : QString());
  // Name, operator and comment are editable only with a worksheet open and outside worker mode 1,
  // the mode in which StopClick stops mixing.
  for (QLineEdit* e : {editName_, editOperator_, editComment_}) e->setEnabled(ws != nullptr && WorkerState().Mode != 1);
}

void TMainForm::RefreshFiling() {
  TWorksheet* ws = worksheet_.get();
  RefreshDetails();
  // The procedure follows the same rule as the detail fields: read-only with no worksheet and
  // during mode 1.
  editMethodNotes_->SetProcedure(ws ? ws->MethodNotes : std::string(), ws != nullptr && WorkerState().Mode != 1);  // rich text
  editEnabledPos_->setText(ws ? Q(ws->GetEnabledPositionsText()) : QString());
  editPlatenType_->setText(ws ? Q(ws->GetPlatenName()) : QString());
  // Both counts show 1 when no worksheet is open.
  editNumRacks_->setText(QString::number(ws ? ws->RackCount() : 1));
  editNumSolns_->setText(QString::number(ws ? ws->RowCount() : 1));
  RefreshCaption();
}

void TMainForm::RefreshCaption() {
  // Example: a worksheet named "Batch A" gives "Batch A - " followed by the program title; with
  // none open, "<No worksheet>" is shown instead.
  const QString name = worksheet_ ? Q(worksheet_->Name) : QStringLiteral("<No worksheet>");
  setWindowTitle(QStringLiteral("%1 - %2").arg(name, QLatin1String(ui::kProgramTitle)));
}

void TMainForm::SaveSettings() {
  // Failures only go to the debug log: this also runs from the destructor, where an error box
  // would be out of place.
  if (!config_ || !started_) return;  // not read yet: nothing of the operator's to keep
  try {
    config_->Save();
  } catch (const std::exception& e) {
    DebugLog(std::string("Settings not saved: ") + e.what());
  }
}

// ---- Settings lock

void TMainForm::LoadPassword() {
  // The stored form is turned back into the password held in memory; an empty result means no
  // password, and SetProtected is then called with false.
  TSettingsPasswordStore store(options_.Folders.Config);
  store.Load();
  password_ = UnscramblePassword(store.Password);
}

void TMainForm::SavePassword() {
  // The store is loaded again first, so that its other fields (such as the just-installed flag)
  // are saved unchanged with the new password.
  TSettingsPasswordStore store(options_.Folders.Config);
  store.Load();
  std::string stored, error;
  // If the password cannot be turned into its stored form, the error is shown and nothing is
  // written.
  if (!ScramblePassword(password_, stored, error)) {
    Error(Q(error));
    return;
  }
  store.Password = stored;
  if (const std::string failure = store.Save(); !failure.empty()) Error(Q(failure));
}

void TMainForm::SetProtected(bool on) {
  // The padlock frame follows the flag: 0 (locked) while protected, 1 (crossed) otherwise.
  protected_ = on;
  padlock_->SetImageIndex(on ? 0 : 1);
}

void TMainForm::PadlockClick() {
  // An unlocked, existing password is locked again by a single click, without any dialog.
  if (!protected_ && !password_.empty()) {
    SetProtected(true);
    return;
  }
  // Otherwise a dialog is needed: to set a first password (isNew) or to unlock. passwordPrompt_
  // replaces the standard dialogs when it is set.
  const bool isNew = password_.empty();
  // With the standard dialogs, protection ends up on only when a first password was just set.
  // Accepting them for an existing password unlocks, and leaving the password empty stays
  // unlocked.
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
  // With the hook: a new non-empty password is saved and locks; the right password unlocks; a
  // wrong one shows a message and stays locked. An empty new password changes nothing.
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
  // Any status outside 0 to 3 shows frame 0. ShowLinkState, by contrast, ignores such values.
  if (state < 0 || state > 3) state = 0;
  linkIcon_->SetImageIndex(state);
}

// ---- The run control's operator

void TMainForm::WakeUp() {
  // Queued, so CMEvents runs once control returns to the event loop, and only if a worker exists
  // by then.
  QMetaObject::invokeMethod(this, [this] {
    if (worker_) worker_->CMEvents();
  }, Qt::QueuedConnection);
}

void TMainForm::OnEvent(int code, int data, const std::string& text) { WorkerEvent(code, data, text); }

bool TMainForm::ShowPrompt(int mode, const std::string& text) {
  // CR LF pairs and lone CRs become LF, so the worker's texts break lines the same way on every
  // message box.
  QString message = Q(text);
  message.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  using namespace ui;
  // Mode selects the box: 0 OK/Cancel, 2 error, 4 Continue/Stop, 5 Stop only (always false), 6
  // Yes/No (true on Yes), anything else OK only. The others return true only when the box gives
  // mrOk.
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
  // True only when the operator accepts the checklist; every item and the notes are shown as
  // given.
  ui::TChecklistForm form(this);
  for (const std::string& item : items) form.AddItem(Q(item));
  form.SetNotes(Q(notes));
  return ui::RunModal(form) == QDialog::Accepted;
}

void TMainForm::ShowInformation(const std::string& text) {
  ui::ShowMsgBox(this, Q(text), ui::mtInformation, 0, ui::mbOKOnly);
}

QString TMainForm::StatusText() const {
  // A one-line summary, for example "visible=1 started=1 page=3 link=2 worksheet=C:/w.wks". The
  // page is counted from 1, and link is the link icon's current frame.
  return QStringLiteral("visible=%1 started=%2 page=%3 link=%4 worksheet=%5")
      .arg(isVisible() ? 1 : 0)
      .arg(started_ ? 1 : 0)
      .arg(pages_->currentIndex() + 1)
      .arg(linkIcon_ ? linkIcon_->ImageIndex() : 0)
      .arg(worksheet_ ? Q(worksheet_->FileName) : QString());
}

// ---- Commands

namespace {

// The colours of the platen views beside the shared ones (oplatencolours.h).
constexpr TColor kGreen = 0x008000, kWhite = 0xFFFFFF, kMixedTube = 0xFFFF00, kRed = 0x0000FF,
                 kDarkCyan = 0x808000;

// The plain rack colour and the light green for the row's other tubes are both blends of green and
// white, computed on each call.
TColor DefaultRackColour() { return BlendColors(kGreen, kWhite, 15); }
TColor LightGreen() { return BlendColors(kGreen, kWhite, 50); }

// Formats one int into a 256-byte buffer, cut off if longer: Fmt("Rack %d", 3) gives "Rack 3".
std::string Fmt(const char* format, int a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

// Leaves manual mode however the scope ends.
class TManualMode {
 public:
  // Puts the worker in manual mode for the scope's lifetime; the destructor calls UserStop even
  // when the scope ends by an exception. Copying is deleted so that UserStop runs just once.
  TManualMode(TWorker& worker, TWorksheet* worksheet, const std::string& caption) : worker_(worker) {
    worker_.UserStart(worksheet, caption);
  }
  ~TManualMode() { worker_.UserStop(); }
  TManualMode(const TManualMode&) = delete;
  TManualMode& operator=(const TManualMode&) = delete;

 private:
  TWorker& worker_;
};

// A message for an exception that escaped a command.
QString Why(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Shown by Guarded whenever a protected command is refused.
constexpr const char* kProtected =
    "This option is password protected - click status bar padlock icon for password access";

}  // namespace

// findChild searches every descendant and returns null when no button has the name, so every
// caller checks the result.
QPushButton* TMainForm::FindButton(const char* name) const { return findChild<QPushButton*>(QLatin1String(name)); }

IPelkLists* TMainForm::Lists() const {
  // Names resolve against the instrument's lists once the server is bound.
  if (worker_ && worker_->Link().Bound()) return &worker_->Link();
  // Before the binding, worksheets resolve rack and platen names against the window's own lists.
  return lists_.get();
}

void TMainForm::BuildWorkerPanel(QWidget* page3) {
  platen_ = new TDrawPlaten;
  platen_->setObjectName(QStringLiteral("platen"));
  platen_->setMinimumSize(320, 260);
  // A click on the platen view forwards only the rack and tube numbers to PlatenTubeClick.
  platen_->TubeClick = [this](QObject*, int, int rack, int tube) { PlatenTubeClick(rack, tube); };
  panelWorker_ = new QWidget;
  panelWorker_->setObjectName(QStringLiteral("panelWorker"));
  lblWorkerOp_ = new QLabel(QStringLiteral("Idle"));
  lblWorkerOp_->setObjectName(QStringLiteral("lblWorkerOp"));
  lblWorkerStatus_ = new QLabel;
  lblWorkerStatus_->setObjectName(QStringLiteral("lblWorkerStatus"));
  meterWorker_ = new TDWGauge;
  meterWorker_->setObjectName(QStringLiteral("meterWorker"));
  meterWorker_->setMinimumHeight(22);
  // Hidden until a run starts (kEvRunStarted) and hidden again on idle.
  meterWorker_->hide();
  auto* panel = new QVBoxLayout(panelWorker_);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(lblWorkerOp_);
  panel->addWidget(lblWorkerStatus_);
  panel->addWidget(meterWorker_);
  auto* side = new QVBoxLayout;
  side->addWidget(platen_, 1);
  side->addWidget(panelWorker_);
  auto* speechRow = new QHBoxLayout;
  auto* btnSpeechOn = Button("btnSpeechOn", "Speech");
  btnSpeechOn->setCheckable(true);
  btnSpeechOn->setToolTip(QStringLiteral("Speech on or off"));
  auto* btnSayAgain = Button("btnSayAgain", "Say again");
  btnSayAgain->setToolTip(QStringLiteral("Say the last message again (right button: the clipboard's text)"));
  // A right click on Say again speaks the clipboard's text; ConnectCommands connects that menu
  // request.
  btnSayAgain->setContextMenuPolicy(Qt::CustomContextMenu);
  speechRow->addWidget(btnSpeechOn);
  speechRow->addWidget(btnSayAgain);
  speechRow->addStretch();
  side->addLayout(speechRow);
  // page 3's layout at this point holds the worksheet table at index 0 and the run button row
  // after it.
  auto* l3 = qobject_cast<QBoxLayout*>(page3->layout());
  // The worksheet grid takes the room at the left; the view and the panel sit at the right.
  auto* middle = new QHBoxLayout;
  middle->setObjectName(QStringLiteral("page3Middle"));
  // The table is moved out of the page layout into the left side of a new row; if no table is
  // found, a stretch takes its place.
  QWidget* table = l3->count() > 0 ? l3->itemAt(0)->widget() : nullptr;
  if (table) {
    l3->removeWidget(table);
    middle->addWidget(table, 1);
  } else {
    middle->addStretch(1);
  }
  middle->addLayout(side);
  // The row goes in at index 0 with stretch 1, so it lies above the run buttons and takes the
  // spare height.
  l3->insertLayout(0, middle, 1);
  // Moving the active cell or refreshing the tables redraws the worksheet view; UpdatePlaten
  // ignores these while a run is on.
  grids_->OnActiveCellChanged = [this](int, int) { UpdatePlaten(kViewWorksheet); };
  grids_->OnRefreshed = [this] { UpdatePlaten(kViewWorksheet); };
}

void TMainForm::ConnectCommands() {
  // Connects a button's click only when a button with that name exists.
  auto on = [this](const char* name, void (TMainForm::*slot)()) {
    if (QPushButton* b = FindButton(name)) connect(b, &QPushButton::clicked, this, slot);
  };
  on("btnStart", &TMainForm::StartClick);
  on("btnStop", &TMainForm::StopClick);
  on("btnPelk", &TMainForm::PelkClick);
  on("btnComponents", &TMainForm::ComponentsClick);
  on("btnMixSettings", &TMainForm::MixSettingsClick);
  on("btnRackSettings", &TMainForm::RackSettingsClick);
  on("btnCustomRacks", &TMainForm::CustomRacksClick);
  on("btnCommPort", &TMainForm::CommPortClick);
  on("btnTasks", &TMainForm::TasksClick);
  on("btnHelp", &TMainForm::HelpClick);
  on("btnSpeechOn", &TMainForm::SpeechOnClick);
  on("btnSayAgain", &TMainForm::SayAgainClick);
  // Left click on Help shows the general help; right click shows the about box.
  if (QPushButton* help = FindButton("btnHelp")) {
    help->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(help, &QWidget::customContextMenuRequested, this, [this] { ShowAbout(); });
  }
  // The speech engine is made on demand here as well as in SpeechOnClick.
  if (QPushButton* again = FindButton("btnSayAgain")) {
    connect(again, &QWidget::customContextMenuRequested, this, [this] {
      if (!speech_) speech_ = std::make_unique<TSpeech>();
      speech_->Speak(QGuiApplication::clipboard()->text().toStdString());
    });
  }
  // These four are enabled here; during a run SetRunLocked turns them off again.
  for (const char* name : {"btnTasks", "btnComponents", "btnMixSettings", "btnRackSettings"}) {
    if (QPushButton* b = FindButton(name)) b->setEnabled(true);
  }
  if (QPushButton* b = FindButton("btnStop")) b->setEnabled(false);
  // The contexts are set on the page widgets, so F1 from any field on a page finds its page's help
  // through HelpContextOf.
  ui::SetHelpContext(pages_->widget(kPageFiling), kPageHelp[kPageFiling]);
  ui::SetHelpContext(pages_->widget(kPageSetup), kPageHelp[kPageSetup]);
  ui::SetHelpContext(pages_->widget(kPageWorksheet), kPageHelp[kPageWorksheet]);
}

bool TMainForm::EndEditGuard() {
  // Short-circuit: when the table refuses to end its cell edit, the focused field is not checked.
  return EndCellEdit() && LeaveFocusedField();
}

bool TMainForm::LeaveFocusedField() {
  // Focus outside this window, or no focus at all, has nothing to validate.
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !isAncestorOf(focused)) return true;
  // The page control passes its focus on to its tab bar: a focus already there has no field
  // to check, and setting it again would not move it.
  QWidget* pageFocus = pages_->focusProxy() ? pages_->focusProxy() : pages_;
  if (focused == pages_ || focused == pageFocus) return true;
  // Moving the focus makes the field's focus-out checks run (such as NameExit). If the field takes
  // the focus back, the command is refused.
  pages_->setFocus();
  return QApplication::focusWidget() != focused;
}

void TMainForm::ReportClick() {
  // Commands start only after pending edits are accepted, so the report sees them.
  if (!EndEditGuard()) return;
  if (!worksheet_) {
    Error(QStringLiteral("No worksheet loaded"));
    return;
  }
  if (reportCommand_) reportCommand_(*this);
}

bool TMainForm::Initialized(const char* what) {
  // Bound means the server's lists and forms can be used; otherwise an error box names the refused
  // action.
  if (worker_ && worker_->Link().Bound()) return true;
  Error(QStringLiteral("Pelk3 communications module not initialized. Unable to %1").arg(QLatin1String(what)));
  return false;
}

bool TMainForm::Guarded() const {
  // True means the command is refused: the message is shown and the caller returns. Unprotected
  // settings pass silently.
  if (!protected_) return false;
  ui::ShowMsgBox(const_cast<TMainForm*>(this), QLatin1String(kProtected), ui::mtInformation, 400, ui::mbOKOnly);
  return true;
}

void TMainForm::SaveClick() {
  // Ctrl+S comes here too, through eventFilter.
  if (!EndEditGuard()) return;
  SaveWorksheet();
}

void TMainForm::ExitClick() {
  // close() leads to closeEvent, which asks CanClose, so leaving fields and saving are checked
  // again there.
  if (!EndEditGuard()) return;
  close();
}

// ---- Worksheets

void TMainForm::NewWorksheet() {
  // The dialog starts from the defaults in the settings.
  ui::TNewWorksheetForm dlg(this);
  dlg.SetFields(Q(config_->NewName), Q(config_->NewOperator), Q(config_->NewComment), config_->NewNumSolns);
  if (ui::RunModal(dlg) != ui::mrOk) return;
  QString name, op, comment;
  int count = 0;
  dlg.GetFields(name, op, comment, count);
  // The open worksheet goes without a question; LoadClick has already called QuerySave.
  CloseWorksheet();
  auto ws = std::make_unique<TWorksheet>(Lists());
  ws->Intermediate = config_->Intermediate;
  ws->Name = name.toStdString();
  ws->Operator = op.toStdString();
  ws->Comment = comment.toStdString();
  // The row count is kept between 1 and kMaxRows: 0 becomes 1.
  ws->SetRowCount(std::clamp(count, 1, kMaxRows));
  // A new worksheet takes the platen the link currently uses, if any.
  if (worker_ && worker_->Link().CurrentPlaten()) ws->SetPlatenType(worker_->Link().CurrentPlaten());
  struct TNewRack {
    std::uint8_t id;
    const char* caption;
    int position;
  };
  // Five default racks: a rack type id, a description and a platen position each. A type id not
  // found in the lists leaves that rack's Guid as the new rack has it.
  static constexpr TNewRack kRacks[5] = {{90, "Source samples", 1},
                                         {90, "Target samples", 2},
                                         {21, "Source bulk standards", 3},
                                         {6, "Target standards and QC", 0},
                                         {11, "Source standard spikes", 4}};
  ws->SetRackCount(5);
  for (int i = 0; i < 5; ++i) {
    TRackNum* rack = ws->GetRack(i + 1);
    if (const TRackType* type = Lists()->RackTypes().FindById(kRacks[i].id)) rack->Guid = type->Guid();
    rack->Description = kRacks[i].caption;
    rack->Position = kRacks[i].position;
  }
  // The default mix settings; std::array gives zeros for entries not listed and refuses to compile
  // with too many.
  static constexpr std::array<std::int32_t, kMixSettingCount> kMix = {
      5, 10, 5, 120, 10, 15, 15, 1, 1, 10, 13, 9, 15, 13, 1, 5, 1, 5, 200, 140, 200, 50};
  ws->MixSettings = kMix;
  // Enabled positions come from the settings' defaults for new worksheets.
  for (int p = 0; p < kRackPositions; ++p) {
    ws->EnabledPositions[static_cast<std::size_t>(p)] = config_->NewEnablePos[static_cast<std::size_t>(p)] ? 1 : 0;
  }
  ws->UpdateRackTypes();
  worksheet_ = std::move(ws);
  // Marked modified so the new worksheet is offered for saving before it is closed.
  worksheet_->Modified = true;
  SetPagesShown(true);
  grids_->ShowWorksheet();
  RefreshAfterLists();
  ShowPage(kPageSetup);
}

std::string TMainForm::SelectWorksheet(const QString& caption) {
  // The folder is scanned again on each call, so files added since the last scan are listed.
  if (!files_) files_ = std::make_unique<TWorksheetFiles>();
  files_->Folder = options_.Folders.Worksheets;
  files_->Scan();
  // The sort-by-date flag is passed by pointer, so the dialog changes the setting directly.
  ui::TSelectWorksheetForm dlg(files_.get(), &config_->WorksheetsSortByDate, this);
  dlg.setWindowTitle(caption);
  dlg.SettingsProtected = protected_;
  // An empty string means cancelled or nothing selected.
  if (ui::RunModal(dlg) != ui::mrOk || !dlg.GetSelectedFile()) return {};
  return dlg.GetSelectedFile()->FileName;
}

void TMainForm::NewFromWorksheet() {
  // The template is loaded like any worksheet and then stripped. Clearing its file name and
  // LastFileName makes the next save create a new file rather than overwrite the template.
  const std::string file = SelectWorksheet(QStringLiteral("Select template"));
  if (file.empty() || !LoadWorksheet(file)) return;
  worksheet_->ResetForNewFile();
  worksheet_->FileName.clear();
  config_->LastFileName.clear();
  ui::TNewWorksheetForm dlg(this);
  dlg.SetFields(Q(config_->NewName), Q(worksheet_->Operator), Q(worksheet_->Comment), worksheet_->RowCount());
  // Cancelling the details dialog closes the template again, leaving no worksheet open.
  if (ui::RunModal(dlg) != ui::mrOk) {
    CloseWorksheet();
    return;
  }
  QString name, op, comment;
  int count = 0;
  dlg.GetFields(name, op, comment, count);
  worksheet_->Name = name.toStdString();
  worksheet_->Operator = op.toStdString();
  worksheet_->Comment = comment.toStdString();
  worksheet_->SetRowCount(std::clamp(count, 1, kMaxRows));
  worksheet_->Modified = true;
  SetPagesShown(true);
  grids_->ShowWorksheet();
  RefreshAfterLists();
  ShowPage(kPageSetup);
}

void TMainForm::LoadClick() {
  if (worker_ && !worker_->CanCloseWorksheet()) return;
  if (!QuerySave()) return;
  ui::TLoadWorksheetForm choice(this);
  // The choice dialog returns -1 for a new worksheet, -2 for one made from a template and -3 to
  // open a file; anything else does nothing.
  switch (ui::RunModal(choice)) {
    case -1: NewWorksheet(); break;
    case -2: NewFromWorksheet(); break;
    case -3:
      if (const std::string file = SelectWorksheet(QStringLiteral("Select worksheet")); !file.empty()) LoadWorksheet(file);
      break;
    default: break;
  }
}

// ---- The run

void TMainForm::StartClick() {
  // Start needs pending edits accepted, a worksheet, a bound server and an idle worker (mode 0).
  if (!EndEditGuard()) return;
  if (!worksheet_ || !Initialized("start worksheet mixing")) return;
  if (WorkerState().Mode != 0) return;
  ui::TStartMixForm dlg(this);
  const int result = ui::RunModal(dlg);
  // -1 mixes every unmixed row, -2 only the chosen ones; any other result cancels.
  if (result != -1 && result != -2) return;
  const bool all = result == -1;
  // Each row's selected flag is rewritten: rows already mixed are never selected. Otherwise, with
  // all chosen or the row chosen by RowChosen, it is selected.
  for (int r = 1; r <= worksheet_->RowCount(); ++r) {
    TSolnRow* row = worksheet_->GetRow(r);
    bool mix = false;
    if (!(row->Flags & kRowMixed)) mix = all || RowChosen(r);
    row->SetFlag(kRowSelected, mix);
  }
  worker_->MixStart(worksheet_.get());
}

void TMainForm::StopClick() {
  if (!worker_ || WorkerState().Mode != 1) return;
  ui::TStopMixForm dlg(this);
  const int result = ui::RunModal(dlg);
  // The dialog's two stop choices map to MixStop(true) and MixStop(false); any other result keeps
  // mixing.
  if (result == -1) worker_->MixStop(true);
  else if (result == -2) worker_->MixStop(false);
}

void TMainForm::PelkClick() {
  // The pad needs a bound server and an idle worker; F7 reaches this too, through eventFilter.
  if (!Initialized("start Pelk Control Pad")) return;
  if (WorkerState().Mode != 0) return;
  // The busy guard and manual mode last as long as the pad. Unwinding destroys TManualMode before
  // the catch body runs, so manual mode is left before the error box shows.
  ui::TBusyGuard busy;
  try {
    TManualMode manual(*worker_, worksheet_.get(), "Control Pad:");
    if (padRunner_) padRunner_(*this);
  } catch (const std::exception& e) {
    Error(Why(e));
  }
}

// ---- Setup

void TMainForm::ComponentsClick() {
  // Refused with no worksheet or during mode 1; the password applies only when the settings
  // protect component setup.
  if (!worksheet_ || WorkerState().Mode == 1) return;
  if (config_->ProtectComponentSetup && Guarded()) return;
  ui::TSolnComponentsForm dlg(this);
  dlg.Marker = Q(config_->Intermediate);
  dlg.Table = table_.get();
  dlg.NewName = Q(config_->ComponentName);
  dlg.NewConc = config_->ComponentConc;
  dlg.NewUnits = Q(config_->ComponentUnits);
  dlg.NewRackNum = config_->ComponentRackNum;
  // Racks are offered in rack number order, 1 to RackCount, each with its resolved type and
  // description.
  for (int n = 1; n <= worksheet_->RackCount(); ++n) {
    const TRackNum* rack = worksheet_->GetRack(n);
    dlg.AddRack(worksheet_->FindRackTypeByGuid(rack->Guid), Q(rack->Description));
  }
  for (int i = 0; i < worksheet_->ComponentCount(); ++i) dlg.AddComponent(*worksheet_->GetComponent(i));
  if (ui::RunModal(dlg) != ui::mrOk) return;
  // The dialog's list replaces every component of the worksheet; the tables are recomputed and the
  // worksheet table is shown.
  const std::vector<TSolnComponent> edited = dlg.Components();
  worksheet_->SetComponents(edited);
  worksheet_->Modified = true;
  RefreshAfterLists();
  ShowWorksheetGrid();
}

void TMainForm::MixSettingsClick() {
  if (!worksheet_ || WorkerState().Mode == 1) return;
  // Always password guarded, unlike Components and Tasks, which are guarded only when the settings
  // say so.
  if (Guarded()) return;
  ui::TPelkSettingsForm dlg(this);
  dlg.Settings = worksheet_->MixSettings;
  dlg.LoadControls();
  if (ui::RunModal(dlg) != ui::mrOk) return;
  dlg.StoreControls();
  worksheet_->MixSettings = dlg.Settings;
  worksheet_->Modified = true;
  grids_->ShowMixSettings();
}

void TMainForm::RackSettingsClick() {
  // Needs a worksheet and mode 0; the platens offered come from the bound link.
  if (!worksheet_ || WorkerState().Mode != 0) return;
  if (!Initialized("edit rack settings") || Guarded()) return;
  TPelk& link = worker_->Link();
  std::vector<const TPlatenType*> platens;
  for (const auto& [name, type] : link.FillPlatenStrings()) platens.push_back(type);
  ui::TRackSettingsForm dlg(platens, this);
  dlg.PlatenId = worksheet_->GetPlatenId();
  for (int p = 0; p < kRackPositions; ++p) dlg.Enabled[static_cast<std::size_t>(p)] = worksheet_->EnabledPositions[static_cast<std::size_t>(p)] != 0;
  if (ui::RunModal(dlg) != ui::mrOk) return;
  for (int p = 0; p < kRackPositions; ++p) worksheet_->EnabledPositions[static_cast<std::size_t>(p)] = dlg.Enabled[static_cast<std::size_t>(p)] ? 1 : 0;
  // The worksheet's platen changes only when the dialog returns one.
  if (dlg.Platen()) worksheet_->SetPlatenType(dlg.Platen());
  const std::int32_t platenId = worksheet_->GetPlatenId();
  // The link's lists are refilled, and then its platen is set to the worksheet's id, so later
  // lookups use the new lists.
  link.FillPlatenTypes();
  link.FillRackDefs();
  link.SetPlatenType(platenId);
  worksheet_->Modified = true;
  RefreshAfterLists();
  grids_->ShowRackGrid();
  grids_->ShowMixSettings();
}

void TMainForm::CustomRacksClick() {
  // IsReady reports its own error as a worker event, so nothing is shown here when it fails.
  if (WorkerState().Mode != 0) return;
  if (!Initialized("customize racks")) return;
  if (!worker_->Link().IsReady(0)) return;  // says why through its error event
  if (Guarded()) return;
  {
    // The inner scope ends the busy guard and manual mode before the lists are refilled. The
    // refill also runs when the wizard threw.
    ui::TBusyGuard busy;
    try {
      TManualMode manual(*worker_, worksheet_.get(), "Custom Rack:");
      if (serverForm_) serverForm_(*this, kFormCustomRacks);
    } catch (const std::exception& e) {
      Error(Why(e));
    }
  }
  // The lists are read again after the wizard, since it can change them. The platen is set again
  // when a worksheet is open, and the tables follow.
  TPelk& link = worker_->Link();
  link.FillPlatenTypes();
  link.FillRackDefs();
  if (worksheet_) link.SetPlatenType(worksheet_->GetPlatenId());
  RefreshAfterLists();
  grids_->ShowRackGrid();
}

void TMainForm::CommPortClick() {
  // The port form runs without manual mode; the port setting is read back afterwards even when the
  // form failed.
  if (WorkerState().Mode != 0) return;
  if (!Initialized("edit comm port settings")) return;
  {
    ui::TBusyGuard busy;
    try {
      if (serverForm_) serverForm_(*this, kFormPort);
    } catch (const std::exception& e) {
      Error(Why(e));
    }
  }
  worker_->Link().ReadComPortSetting();
  RefreshSampler();
}

void TMainForm::TasksClick() {
  // Refused with no worksheet or during mode 1; password guarded only when the settings protect
  // the task list.
  if (!worksheet_ || WorkerState().Mode == 1) return;
  if (config_->ProtectTaskList && Guarded()) return;
  ui::TTaskListForm dlg(this);
  // The dialog starts at the worksheet table's active row.
  dlg.DefaultRow = ActiveRow();
  dlg.SetTaskList(&worksheet_->Tasks);
  if (ui::RunModal(dlg) != ui::mrOk) return;
  dlg.StoreTaskList();
  worksheet_->Modified = true;
  RefreshAfterLists();
}

void TMainForm::HelpClick() { ui::THelp::Show(0); }

void TMainForm::ShowAbout() {
  ui::THelpAboutForm form(this);
  ui::RunModal(form);
}

void TMainForm::SpeechOnClick() {
  // Made on first use. The button is first set to the state asked for, then to the state actually
  // reached. Example: switching on when the engine fails leaves it unchecked, shows the error and
  // stores SpeechOn as false.
  if (!speech_) speech_ = std::make_unique<TSpeech>();
  QPushButton* button = FindButton("btnSpeechOn");
  if (button) button->setChecked(!speech_->Active());
  if (speech_->Active()) {
    speech_->Done();
  } else {
    speech_->Init();
    if (!speech_->Active()) Error(QStringLiteral("Unable to start speech engine - check your speech installation"));
  }
  if (button) button->setChecked(speech_->Active());
  config_->SpeechOn = speech_->Active();
}

void TMainForm::SayAgainClick() {
  // Repeats the last text only while speech is active; otherwise a click does nothing.
  if (speech_ && speech_->Active()) speech_->Speak(speech_->LastText());
}

void TMainForm::RefreshSampler() {
  // Shows the sampler fields: enabled positions and platen from the worksheet, port and versions
  // from the link, each blank when its source is missing.
  const TWorksheet* ws = worksheet_.get();
  editEnabledPos_->setText(ws ? Q(ws->GetEnabledPositionsText()) : QString());
  editPlatenType_->setText(ws ? Q(ws->GetPlatenName()) : QString());
  editComPort_->setText(worker_ ? Q(worker_->Link().ComPort) : QString());
  ShowDriverVersion();
}

// The full refresh after lists, racks or components changed: tables, filing fields, sampler fields
// and then the platen view.
void TMainForm::RefreshAfterLists() {
  RefreshAll();  // recomputes, redraws both tables and the platen view
  RefreshFiling();
  RefreshSampler();
  UpdatePlaten(kViewWorksheet);
}

// ---- Worker events

TRunSnapshot TMainForm::WorkerState() const {
  // The workerView_ hook wins when set; with neither hook nor worker, a default snapshot is
  // returned.
  if (workerView_) return workerView_();
  if (worker_) return worker_->Snapshot();
  return {};
}

void TMainForm::SetWorkerButtons(bool idle) {
  // Only these four follow idleness; Stop is set by WorkerEvent itself.
  for (const char* name : {"btnStart", "btnPelk", "btnCustomRacks", "btnCommPort"}) {
    if (QPushButton* b = FindButton(name)) b->setEnabled(idle);
  }
}

void TMainForm::SetRunLocked(bool running) {
  // Nothing the run reads may change under it.
  for (const char* name : {"btnLoad", "btnComponents", "btnMixSettings", "btnRackSettings", "btnTasks"}) {
    // Buttons whose dialogs would change what the run reads are off during the run; a button not
    // yet made is skipped by FindButton.
    if (QPushButton* b = FindButton(name)) b->setEnabled(!running);
  }
  // The grids are locked too, and runLocked_ remembers the state for a filing page made later.
  SetRunning(running);
  runLocked_ = running;
  if (!btnLoad_) return;  // made later, in this state
  const bool editable = worksheet_ != nullptr && !running;
  for (QLineEdit* e : {editName_, editOperator_, editComment_}) e->setEnabled(editable);
}

void TMainForm::WorkerEvent(int code, int value, const std::string& text) {
  // Each code updates only its own part of the window; unknown codes change nothing but are still
  // emitted below.
  switch (code) {
    case kEvIdle:
      // Going idle resets the run's display: gauge hidden, buttons back on, Stop off, labels
      // cleared, progress marks removed, worksheet view drawn.
      meterWorker_->hide();
      SetWorkerButtons(true);
      SetRunLocked(false);
      if (QPushButton* b = FindButton("btnStop")) b->setEnabled(false);
      lblWorkerOp_->setText(QStringLiteral("Idle"));
      lblWorkerStatus_->clear();
      progressCol_ = progressRow_ = 0;
      grids_->SetProgress(0, 0);
      UpdatePlaten(kViewWorksheet);
      DebugLog("Idle");
      break;
    case kEvRunStarted:
      meterWorker_->Clear();
      meterWorker_->SetCaption(QString());
      meterWorker_->show();
      SetWorkerButtons(false);
      SetRunLocked(true);
      if (QPushButton* b = FindButton("btnStop")) b->setEnabled(true);
      lblWorkerOp_->setText(QStringLiteral("Pelk Mixing:"));
      UpdatePlaten(kViewProgress);
      DebugLog("Mixing started");
      break;
    case kEvManualMode:
      lblWorkerOp_->setText(Q(WorkerState().ManualCaption));
      SetWorkerButtons(false);
      DebugLog("Control pad started");
      break;
    case kEvActionDone:
      lblWorkerStatus_->setText(Q(text));
      DebugLog("Control pad idle");
      break;
    case kEvProgress: {
      // The value packs the column in the low 16 bits and the row in the high 16 bits: 0x00030005
      // gives row 3, column 5.
      progressCol_ = value & 0xFFFF;
      progressRow_ = (value >> 16) & 0xFFFF;
      // The grid redraws the heading and row marked before, then the new ones.
      grids_->SetProgress(progressRow_, progressCol_);
      break;
    }
    case kEvRowMixed:
      // Only positive row numbers are redrawn; the worksheet is marked modified because the run
      // changed its rows.
      if (value > 0) GridWorksheet()->InvalidateRow(value);
      if (worksheet_) worksheet_->Modified = true;
      UpdatePlaten(kViewProgress);
      break;
    case kEvCounters: {
      const TRunSnapshot snap = WorkerState();
      const int total = snap.SolutionsToMix, done = snap.SolutionsMixed, current = snap.CurrentOrdinal;
      meterWorker_->Clear();
      meterWorker_->SetCaption(QString());
      // The gauge is rebuilt from the counters each time. With total 8, done 2 and current 3, the
      // mixed segment spans 0 to 0.25 and the current one 0.25 to 0.375, and the caption reads
      // "Mixed 2/8". With total 0 there are no segments, which avoids the division.
      if (total > 0) {
        meterWorker_->AddSegment(kMixedTube, Fmt("%d solutions mixed", done), 0.0, double(done) / total);
        if (current > 0) {
          meterWorker_->AddSegment(kDarkCyan, "Mixing in progress", double(current - 1) / total, double(current) / total);
        }
      }
      meterWorker_->SetCaption(QStringLiteral("Mixed %1/%2").arg(done).arg(total));
      break;
    }
    case kEvStatus: UpdatePlaten(kViewProgress); break;
    case kEvChecklistShown: UpdatePlaten(kViewSetup); break;
    case kEvChecklistClosed: UpdatePlaten(kViewSetupOff); break;
    case kEvRackChangeShown: UpdatePlaten(kViewRackChange); break;
    case kEvRackChangeClosed: UpdatePlaten(kViewRackChangeOff); break;
    // Code 300 is only written to the debug log.
    case 300:
      DebugLog("Debug: " + text);
      break;
    case kEvError:
      DebugLog("Error: " + text);
      ui::ShowMsgBox(this, Q(text), ui::mtError, 0, ui::mbOKOnly);
      break;
    case kEvStatusText:
      DebugLog("Status: " + text);
      lblWorkerStatus_->setText(Q(text));
      break;
    case kEvPosition:
      // Forwarded to the control pad while it is open; RunControlPad sets padPositionChanged_ only
      // for the pad's lifetime.
      if (padPositionChanged_) padPositionChanged_();
      break;
    case kEvHelp: {
      int context = 0;
      // Only these help values open a page; any other value shows nothing.
      switch (value) {
        case 111002: context = 315; break;
        case 111005: context = 310; break;
        case 111006: case 111007: context = 340; break;
        default: break;
      }
      if (context) ui::THelp::Show(context);
      break;
    }
    case kEvLinkStatus: ShowLinkState(WorkerState().Link.Status); break;
    default: break;
  }
  // Every event is emitted after it is handled, known or not, with the text turned into a QString.
  emit workerEventShown(code, value, Q(text));
}

void TMainForm::ShowLinkState(int state) {
  // Out-of-range statuses are ignored here, keeping the icon as it was; the versions are shown
  // again after every link status.
  if (state < 0 || state > 3) return;
  linkIcon_->SetImageIndex(state);
  ShowDriverVersion();
}

void TMainForm::ShowDriverVersion() {
  // Before the worker exists, both parts are blank: "[Driver v, Firmware ]".
  const std::string driver = worker_ ? worker_->Link().DriverVersion() : std::string();
  const std::string firmware = worker_ ? worker_->Link().FirmwareVersion() : std::string();
  editOstrel64_->setText(QStringLiteral("[Driver v%1, Firmware %2]").arg(Q(driver), Q(firmware)));
}

// ---- Platen views

void TMainForm::FreeAnimation() {
  // Dropping the animation stops it, and the view goes back from placement drawing to normal
  // drawing.
  animation_.reset();
  platen_->PlacementView = false;
}

void TMainForm::PlatenBase(const TRunSnapshot*) {
  // Every view starts here: tubes, legend, caption and overlay are cleared and the default colours
  // set again before any view draws.
  platen_->Clear();
  platen_->ClearLegend();
  platen_->SetCaption({});
  platen_->SetOverlayText({});
  platen_->DefTubeColor = kTubeGrey;
  platen_->DefRinseColor = kTubeGrey;
  platen_->FirstTubeColor = kFirstTube;
  platen_->DefRackColor = DefaultRackColour();
  if (!worksheet_) {
    platen_->update();
    return;
  }
  // The worksheet keeps the platen's id and name; its geometry is the instrument's.
  const TPlatenType* type = Lists() ? Lists()->FindPlatenId(worksheet_->GetPlatenId()) : nullptr;
  // The worksheet's own platen is the fallback when the lists do not know its id, so a worksheet
  // loaded before binding still draws.
  platen_->SetPlatenType(type ? type : &worksheet_->Platen(), kPlatenGrey);
  // Only enabled positions are drawn as usable, from the worksheet's flags.
  std::array<bool, kPlatenPositions> enabled{};
  for (int p = 0; p < kPlatenPositions; ++p) enabled[static_cast<std::size_t>(p)] = worksheet_->EnabledPositions[static_cast<std::size_t>(p)] != 0;
  platen_->SetEnabledPositions(enabled);
}

void TMainForm::UpdatePlaten(int view) {
  // The panel may not be built yet when early events arrive.
  if (!platen_) return;
  const TRunSnapshot snap = WorkerState();
  // Outside mode 1 the requested view is ignored and the worksheet view is drawn. In mode 1 a
  // worksheet view request matches no case and does nothing.
  if (snap.Mode != 1) {
    WorksheetView();
    return;
  }
  switch (view) {
    case kViewProgress: ProgressView(snap); break;
    case kViewRackChange: PlacementViews(snap, true); break;
    case kViewSetup: PlacementViews(snap, false); break;
    case kViewRackChangeOff:
    case kViewSetupOff:
      FreeAnimation();
      ProgressView(snap);
      break;
    default: break;
  }
}

void TMainForm::ProgressView(const TRunSnapshot& snap) {
  PlatenBase(&snap);
  if (!worksheet_) return;
  // StatusA and StatusB are the rack and tube under the probe; 0 and 0 mean the rinse station.
  const int probeRack = snap.StatusA, probeTube = snap.StatusB;
  for (int n = 1; n <= worksheet_->RackCount(); ++n) {
    const TRackType* type = worksheet_->FindRackTypeByGuid(worksheet_->GetRack(n)->Guid);
    if (!type) continue;
    // The rack under the probe gets a white ground; racks whose type is not found are skipped.
    platen_->SetRack(n, &type->Record(), Fmt("Rack %d", n), n == probeRack ? kWhite : DefaultRackColour());
  }
  for (int p = 0; p < kPlatenPositions; ++p) {
    // The snapshot's layout lists, per platen position, the rack standing there; 0 or less means
    // empty.
    if (const int rack = snap.Layout[static_cast<std::size_t>(p)]; rack > 0) platen_->SetRackPosition(rack, p, 2);
  }
  for (int r = 1; r <= worksheet_->RowCount(); ++r) {
    const TSolnRow* row = worksheet_->GetRow(r);
    if (row->Flags & kRowMixed) platen_->SetTubeColor(row->TargetRack, row->TargetTube, kMixedTube);
  }
  // The probe is marked after the mixed tubes, so its red wins on a mixed tube. At the rinse
  // station the rinse spot is red; a negative rack marks nothing.
  if (probeRack == 0 && probeTube == 0) platen_->SetRinseColor(kRed);
  else if (probeRack > 0) platen_->SetTubeColor(probeRack, probeTube, kRed);
  platen_->SetCaption(snap.StatusText);
  platen_->AddLegend(kMixedTube, "tube mixed");
  platen_->AddLegend(platen_->FirstTubeColor, "first tube in rack");
  platen_->AddLegend(kRed, "tube under probe");
  platen_->AutoPlaceRacks();
  platen_->update();
}

void TMainForm::MarkTube(int rack, int tube, bool selected, const std::string& caption) {
  // Rack numbers outside 1 to RackCount are ignored, which covers rows and components with no rack
  // set (0).
  if (rack < 1 || !worksheet_ || rack > worksheet_->RackCount()) return;
  // The rack is put at its worksheet position; a selected tube turns green with a white rack
  // ground and a caption, other tubes light green.
  platen_->SetRackPosition(rack, worksheet_->GetRack(rack)->Position, selected ? 2 : 1);
  platen_->SetTubeColor(rack, tube, selected ? kGreen : LightGreen());
  if (!selected) return;
  platen_->SetRackColor(rack, kWhite);
  // Example: caption "Sol'n 4: Target", rack 2 and tube 7 give "Sol'n 4: Target rack 2 tube 7";
  // tube 0 keeps just the caption.
  char buf[512];
  if (tube > 0) std::snprintf(buf, sizeof buf, "%s rack %d tube %d", caption.c_str(), rack, tube);
  else std::snprintf(buf, sizeof buf, "%s", caption.c_str());
  platen_->SetCaption(buf);
}

void TMainForm::WorksheetView() {
  // The worksheet view describes the active row: any animation is dropped, then racks, mixed tubes
  // and the row's tubes are drawn.
  FreeAnimation();
  PlatenBase(nullptr);
  if (!worksheet_) return;
  // The active column picks what is selected: columns before kColSourceRack select the target,
  // kColSourceRack to kColSourceVolume the source, and kColComponent + j component j.
  const int r = ActiveRow(), c = ActiveColumn();
  const TSolnRow* row = worksheet_->GetRow(r);
  if (row) {
    platen_->SetCaption(Fmt("Sol'n %d:", r));
    for (int n = 1; n <= worksheet_->RackCount(); ++n) {
      const TRackNum* rack = worksheet_->GetRack(n);
      const TRackType* type = worksheet_->FindRackTypeByGuid(rack->Guid);
      if (!type) continue;
      platen_->SetRack(n, &type->Record(), Fmt("Rack %d", n), DefaultRackColour());
      platen_->SetRackPosition(n, rack->Position, 0);
    }
    for (int m = 1; m <= worksheet_->RowCount(); ++m) {
      const TSolnRow* mixed = worksheet_->GetRow(m);
      if (mixed->Flags & kRowMixed) platen_->SetTubeColor(mixed->TargetRack, mixed->TargetTube, kMixedTube);
    }
    // The marks are drawn in order (target, source, components), so a tube shared by several gets
    // the colour of the last mark.
    MarkTube(row->TargetRack, row->TargetTube, c < kColSourceRack, Fmt("Sol'n %d: Target", r));
    MarkTube(row->SourceRack, row->SourceTube, c >= kColSourceRack && c <= kColSourceVolume, Fmt("Sol'n %d: Source", r));
    for (int j = 0; j < worksheet_->ComponentCount(); ++j) {
      const TSolnCol* cell = row->GetCol(j);
      // Components with neither a volume nor a value in this row are not drawn.
      if (!cell || (cell->Volume == 0 && cell->Value == 0)) continue;
      const TSolnComponent* comp = worksheet_->GetComponent(j);
      const bool selected = c == j + kColComponent;
      char caption[300];
      std::snprintf(caption, sizeof caption, "Sol'n %d: %s", r, comp->Name.c_str());
      MarkTube(comp->SourceRack, comp->SourceTube, selected, caption);
      // For a selected diluent the caption goes back to just the component's name, without rack
      // and tube.
      if (selected && comp->IsDiluent()) platen_->SetCaption(caption);
    }
  }
  platen_->AddLegend(platen_->FirstTubeColor, "first tube in rack");
  platen_->AddLegend(kGreen, "selected tube");
  platen_->AddLegend(LightGreen(), "other tubes used by row");
  platen_->AddLegend(kMixedTube, "tube mixed");
  platen_->AutoPlaceRacks();
  platen_->update();
}

// The racks needed before the run (setup) or at a rack change are drawn and a step animation is
// queued. Steps run in the order added; starting the animation replaces any earlier one, which
// FreeAnimation drops first.
void TMainForm::PlacementViews(const TRunSnapshot& snap, bool rackChange) {
  FreeAnimation();  // a new animation frees the one before
  PlatenBase(&snap);
  if (!worksheet_) return;
  for (int n = 1; n <= worksheet_->RackCount(); ++n) {
    const TRackType* type = worksheet_->FindRackTypeByGuid(worksheet_->GetRack(n)->Guid);
    if (!type) continue;
    platen_->SetRack(n, &type->Record(), Fmt("Rack %d", n), DefaultRackColour());
    platen_->SetTubeColor(n, 1, platen_->FirstTubeColor);
  }
  // The rack change legend adds red for the rack to remove; setup lists only racks to place.
  if (rackChange) {
    platen_->AddLegend(kRed, "rack to remove from sampler");
    platen_->AddLegend(kGreen, "rack to place on sampler");
  } else {
    platen_->AddLegend(kGreen, "rack to place on sampler");
  }
  platen_->AddLegend(platen_->FirstTubeColor, "first tube in rack");
  platen_->SetCaption(rackChange ? "Rack change" : "Racks needed to start mixing");
  platen_->PlacementView = true;
  platen_->UpdateLayout();

  // The animation drives the platen view; every step names a rack and the values it sets.
  animation_ = std::make_unique<TAnimation>();
  animation_->SetPlaten(platen_);
  animation_->SetInterval(50);
  // Helpers: rackStep makes a step for one rack, add queues it and overlay queues a text shown for
  // the given frames.
  auto rackStep = [](int rack) { return std::make_unique<TAnimationSetRack>(rack); };
  auto add = [this](std::unique_ptr<TAnimationBase> step) { animation_->AddStep(std::move(step)); };
  auto overlay = [&](const std::string& text, TColor colour, int frames) {
    auto step = std::make_unique<TAnimationSetOverlayText>();
    step->SetText(text, colour, frames);
    add(std::move(step));
  };
  // Setup: every planned rack is first put at (150, -300) in green, and the overlay text is shown;
  // then each rack in turn is brought to its position.
  if (!rackChange) {
    std::vector<std::pair<int, int>> planned;  // (position, rack)
    for (int p = 0; p < kPlatenPositions; ++p) {
      if (const int rack = snap.Planned[static_cast<std::size_t>(p)]; rack > 0) planned.emplace_back(p, rack);
    }
    // Planned racks are gathered in position order; snap.Planned lists a rack per position, and 0
    // or less means none.
    for (const auto& [p, rack] : planned) {
      auto s = rackStep(rack);
      s->SetColor(kGreen, 0);
      s->SetX(0, 150);
      s->SetY(0, -300);
      add(std::move(s));
    }
    // The \r characters split the overlay text into three lines; the empty text queued next
    // replaces it.
    overlay("Place\rracks\rhere", kFirstTube, 20);
    overlay("", kFirstTube, 1);
    // For each rack: raised in draw order, moved down to the position's y, then across to its x,
    // scaled to 1.2 and back to 1.0, and finally returned to draw order 0.
    for (const auto& [p, rack] : planned) {
      const auto x = static_cast<float>(platen_->PositionX(p)), y = static_cast<float>(platen_->PositionY(p));
      auto a = rackStep(rack);
      a->SetColor(kGreen, 0);
      a->SetDrawOrder(1);
      a->SetY(15, y);
      add(std::move(a));
      auto b = rackStep(rack);
      b->SetX(15, x);
      b->SetY(15, y);
      add(std::move(b));
      auto g = rackStep(rack);
      g->SetScale(3, 1.2f);
      add(std::move(g));
      auto d = rackStep(rack);
      d->SetScale(3, 1.0f);
      d->SetColor(0, 3);
      add(std::move(d));
      auto n = rackStep(rack);
      n->SetDrawOrder(0);
      add(std::move(n));
    }
    overlay("", kFirstTube, 10);
  } else {
    // Rack change: the snapshot gives the position, the rack to remove and the rack to place;
    // values of 0 or less skip that part.
    const int pos = snap.RackChangePosition, remove = snap.RackChangeRemove, place = snap.RackChangePlace;
    // Every rack on the platen is first put at its position, so the change is shown against the
    // current layout.
    for (int p = 0; p < kPlatenPositions; ++p) {
      const int rack = snap.Layout[static_cast<std::size_t>(p)];
      if (rack <= 0) continue;
      auto s = rackStep(rack);
      s->SetX(0, static_cast<float>(platen_->PositionX(p)));
      s->SetY(0, static_cast<float>(platen_->PositionY(p)));
      s->SetColor(0, 0);
      s->SetDrawOrder(0);
      add(std::move(s));
    }
    // The rack to place waits at (150, -300) in green, drawn above the others until it moves in.
    if (place > 0) {
      auto s = rackStep(place);
      s->SetColor(kGreen, 0);
      s->SetX(0, 150);
      s->SetY(0, -300);
      s->SetDrawOrder(1);
      add(std::move(s));
    }
    // The rack to remove grows and turns red, shrinks back, and then slides out to (150, 250).
    if (remove > 0) {
      auto grow = rackStep(remove);
      grow->SetDrawOrder(1);
      grow->SetScale(3, 1.2f);
      grow->SetColor(kRed, 3);
      add(std::move(grow));
      auto back = rackStep(remove);
      back->SetScale(3, 1.0f);
      add(std::move(back));
      auto slideX = rackStep(remove);
      slideX->SetX(15, 150);
      add(std::move(slideX));
      auto slideY = rackStep(remove);
      slideY->SetY(15, 250);
      add(std::move(slideY));
    }
    // The new rack moves in only when a target position is given (0 or more): down, then across, a
    // short grow and shrink, then back to draw order 0.
    if (place > 0 && pos >= 0) {
      auto y = rackStep(place);
      y->SetColor(kGreen, 0);
      y->SetY(15, static_cast<float>(platen_->PositionY(pos)));
      add(std::move(y));
      auto x = rackStep(place);
      x->SetX(15, static_cast<float>(platen_->PositionX(pos)));
      add(std::move(x));
      auto grow = rackStep(place);
      grow->SetScale(3, 1.2f);
      add(std::move(grow));
      auto back = rackStep(place);
      back->SetScale(3, 1.0f);
      back->SetColor(0, 3);
      add(std::move(back));
      auto normal = rackStep(place);
      normal->SetDrawOrder(0);
      add(std::move(normal));
    }
    overlay("", kFirstTube, 15);
  }
  animation_->Start();
}

// The standard pad runner, held in padRunner_ and called by PelkClick while manual mode is on. The
// pad context is the link, the settings, the worksheet, the window's platen view and padOpened_.
void TMainForm::RunControlPad(TMainForm& window) {
  auto link = MakeWorkerPadLink(*window.worker_);
  TPelkForm pad(&window, {link.get(), window.config_.get(), window.worksheet_.get(), window.platen_, &window.padOpened_});
  // The worker's position events reach the pad only while it is open. TForget clears the callback
  // when this scope ends, even by an exception, so WorkerEvent never calls a destroyed pad.
  window.padPositionChanged_ = [&pad] { pad.UpdatePlaten(); };
  struct TForget {
    TMainForm& w;
    ~TForget() { w.padPositionChanged_ = nullptr; }
  } forget{window};
  pad.Execute();
}

void TMainForm::ShowServerForm(TMainForm& window, int form) {
  // kFormPort shows the server's comms setup form, and any other value its custom rack wizard,
  // both parented to this window.
  ostrel64::IForms* forms = window.worker_ ? window.worker_->Link().Forms() : nullptr;
  if (!forms) throw EPelkError("The sampler server offers no forms");
  const auto parent = static_cast<platform::com::OLE_HANDLE>(window.winId());
  platform::com::LONG_PTR handle = 0;
  platform::com::VARIANT_BOOL result = platform::com::VARIANT_FALSE;
  // Failures are thrown as EPelkError, which the calling command catches and shows in an error
  // box.
  const platform::com::HRESULT hr = form == kFormPort
                                        ? forms->ShowCOMMSSetupForm(parent, platform::com::VARIANT_FALSE, &handle)
                                        : forms->ShowCustomPRWizardForm(parent, platform::com::VARIANT_FALSE, &handle, &result);
  if (platform::com::FAILED(hr)) {
    char code[32];
    // The HRESULT is shown as eight hex digits, for example "0x00000001".
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw EPelkError(std::string("The sampler server's form failed (") + code + ")");
  }
}

// Reloads only once the worker has left mode 2; until then it retries every 20 ms, each retry also
// waiting until no dialog is busy.
void TMainForm::ReloadWhenFree() {
  // Manual mode is still being left just after the pad or a server form closed.
  if (worker_ && worker_->Mode() == 2) {
    QTimer::singleShot(20, this, [this] { ui::Busy().WhenIdle(this, [this] { ReloadWhenFree(); }); });
    return;
  }
  ReloadWorksheet();
}

// Both read the worksheet table's active cell; PlatenTubeClick and WorksheetView use them.
int TMainForm::ActiveRow() const { return GridWorksheet()->ActiveRow(); }
int TMainForm::ActiveColumn() const { return GridWorksheet()->ActiveCol(); }

void TMainForm::SetActiveCell(int row, int column) {
  // Asking for the cell already active does nothing.
  if (row == ActiveRow() && column == ActiveColumn()) return;
  GridWorksheet()->SetActiveCell(row, column);  // the view follows the active cell
  // A grid move to the requested cell redraws the view through OnActiveCellChanged. The explicit
  // redraw runs only when the grid ended on a different cell.
  if (row != ActiveRow() || column != ActiveColumn()) UpdatePlaten(kViewWorksheet);
}

bool TMainForm::RowChosen(int row) const {
  grid::TGrdTable* table = GridWorksheet();
  // With no selection, only the active row is chosen. Otherwise, a row is chosen when any of its
  // cells from column 1 up to the last component column is selected.
  if (!table->HaveSelection()) return row == ActiveRow();
  // The last column checked is kColComponent + ComponentCount - 1; with no worksheet, components
  // are not counted.
  const int columns = worksheet_ ? worksheet_->ComponentCount() + kColComponent : kColComponent;
  for (int c = 1; c < columns; ++c) {
    if (table->IsCellSelected(row, c)) return true;
  }
  return false;
}

void TMainForm::PlatenTubeClick(int rack, int tube) {
  if (!worksheet_ || WorkerState().Mode == 1) return;
  const int active = ActiveRow();
  // Returns the column to activate for a row: the target tube column when rack and tube are the
  // row's target, the source tube column when they are its source, 0 otherwise.
  auto match = [&](int r) -> int {
    const TSolnRow* row = worksheet_->GetRow(r);
    if (!row) return 0;
    if (row->TargetRack == rack && row->TargetTube == tube) return kColTargetTube;
    if (row->SourceRack == rack && row->SourceTube == tube) return kColSourceTube;
    return 0;
  };
  // The active row is tried first, so clicking one of its own tubes only moves within it.
  if (const int col = match(active)) {
    SetActiveCell(active, col);
    return;
  }
  // Then the other rows in order; the first match wins.
  for (int r = 1; r <= worksheet_->RowCount(); ++r) {
    if (r == active) continue;
    if (const int col = match(r)) {
      SetActiveCell(r, col);
      return;
    }
  }
  // Last, component source tubes: the active row stays and the component's column becomes active.
  // A click matching nothing changes nothing.
  for (int j = 0; j < worksheet_->ComponentCount(); ++j) {
    const TSolnComponent* comp = worksheet_->GetComponent(j);
    if (comp->SourceRack == rack && comp->SourceTube == tube) {
      SetActiveCell(active, j + kColComponent);
      return;
    }
  }
}


}  // namespace mixora::app
