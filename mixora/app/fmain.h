// The operator's main window: three pages (Filing, Setup, Worksheet), the status bar with the
// settings padlock and the instrument link icon, and the worksheet that is open. It owns the
// program's long-lived objects (settings, the worksheet, its files) and answers the run
// control's prompts with the message box and the checklist.
//
//   mixora::app::TMainForm window({mixora::app::DataFolders(), args});
//   window.show();   // the start-up runs from the event loop
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "mixora/app/odatafolders.h"
#include "mixora/run/opelk.h"
#include "mixora/run/oworker.h"
#include "mixora/run/orunoperator.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace mixora {
class TAnimation;
class TDWGauge;
class TDrawPlaten;
class TSpeech;
class TWorksheetFiles;
class TCmdLine;
class TConfig;
class TPelkLists;
class TPeriodicTable;
class TWorker;
class TWorksheet;
}  // namespace mixora

namespace mixora::grid {
class TGrdTable;
}

namespace mixora::ui {
class THelpAboutForm;
class THintStatusBar;
class THintStatusBarIcon;
}  // namespace mixora::ui
// rich text of the procedure
namespace mixora::ui {
class TProcedureEdit;
}  // namespace mixora::ui

namespace mixora::app {

class TMainGrids;

struct TMainOptions {
  TDataFolders Folders;
  std::vector<std::string> Args;  // the command line without the program
  // Where the run control finds the sampler server; empty fields take the installed ones.
  TServerSource Server = {};
  // Called once, before the window makes its first widget (the start waits there for what it
  // reads meanwhile).
  std::function<void()> BeforeWidgets = {};
  // The Filing page's controls are made when that page is first shown, or a moment after the
  // window first painted, instead of with the window (the program's start mostly opens a
  // worksheet on the Setup page, and shows sooner without them).
  bool FilingPageLater = false;
};

class TMainForm : public QMainWindow, public IRunOperator {
  Q_OBJECT
 public:
  static constexpr int kPageFiling = 0, kPageSetup = 1, kPageWorksheet = 2;

  explicit TMainForm(TMainOptions options, QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---- Start-up: runs from the event loop after creation unless called first (the program
  // calls it before it shows the window). Once.
  void StartUp();
  bool Started() const { return started_; }

  // ---- Pages
  QTabWidget* Pages() const { return pages_; }
  // Makes a page active when its tab shows; the help context follows.
  void ShowPage(int index);
  int HelpContext() const { return helpContext_; }

  // ---- Worksheets
  TWorksheet* Worksheet() const { return worksheet_.get(); }
  // Reads the file completely, then closes the open worksheet and shows the new one; a file
  // that cannot be read leaves the open worksheet as it was and says why. True when loaded.
  bool LoadWorksheet(const std::string& fileName);
  // True when saved (or nothing to save is not a success: false without a worksheet).
  bool SaveWorksheet();
  // True when the caller may go on: nothing to save, saved, or the operator said No.
  bool QuerySave();
  void CloseWorksheet();
  // The pending worksheet after the close checks and the save question.
  void ReloadWorksheet();
  // Another start handed over a path (empty: only come to the front). Runs once the
  // program is no longer busy with a dialog.
  void OpenRequested(const QString& path);
  // The close checks of the window and the Exit button: the worker, then the save question.
  bool CanClose();
  // The Load command.
  void LoadClick();

  // ---- Commands of the buttons and keys
  // Ends an open in-place edit, saving its value; false when the value is refused (the
  // command that asked then stops). Ctrl+S, Start, Exit and Report call it first.
  bool EndEditGuard();
  // "&Report...": the edit guard, then "No worksheet loaded" without a worksheet, else the
  // report command (replaceable; nothing until one is set).
  using TReportCommand = std::function<void(TMainForm&)>;
  void SetReportCommand(TReportCommand command) { reportCommand_ = std::move(command); }
  void ReportClick();

  // The worksheet commands of the Load button's dialog.
  void NewWorksheet();
  void NewFromWorksheet();
  // The worksheet browser with a caption; the chosen file, or empty on Cancel.
  std::string SelectWorksheet(const QString& caption);
  void SaveClick();   // btnSave and Ctrl+S: the edit guard, then the save
  void ExitClick();   // btnClose: the edit guard, then the close checks
  void StartClick();
  void StopClick();
  void PelkClick();   // btnPelk and F7
  void ComponentsClick();
  void MixSettingsClick();
  void RackSettingsClick();
  void CustomRacksClick();
  void CommPortClick();
  void TasksClick();
  void HelpClick();
  void ShowAbout();
  void SpeechOnClick();
  void SayAgainClick();

  // The control pad, shown modally while the worker is in manual mode (replaceable).
  using TPadRunner = std::function<void(TMainForm&)>;
  void SetPadRunner(TPadRunner runner) { padRunner_ = std::move(runner); }
  // The server's forms (port form, custom-rack wizard): a failing call throws. Replaceable
  // so that a form's failure can be shown.
  using TServerForm = std::function<void(TMainForm&, int form)>;
  static constexpr int kFormPort = 0, kFormCustomRacks = 1;
  void SetServerForm(TServerForm call) { serverForm_ = std::move(call); }

  // ---- Worker events, status panel and platen views
  // The worker's event callback (100 to 306); called on this window's thread.
  void WorkerEvent(int code, int value, const std::string& text);
  static constexpr int kViewWorksheet = 0, kViewProgress = 1, kViewRackChange = 2,
                       kViewRackChangeOff = 3, kViewSetup = 4, kViewSetupOff = 5;
  void UpdatePlaten(int view);
  void ShowLinkState(int state);
  void ShowDriverVersion();
  // What the window knows of the worker: a copy taken under the worker's lock (a test may
  // put its own source in place of the worker's).
  TRunSnapshot WorkerState() const;
  using TWorkerView = std::function<TRunSnapshot()>;
  void SetWorkerView(TWorkerView view) { workerView_ = std::move(view); }
  TDrawPlaten* Platen() const { return platen_; }
  TDWGauge* Meter() const { return meterWorker_; }
  TAnimation* Animation() const { return animation_.get(); }
  int ProgressColumn() const { return progressCol_; }
  int ProgressRow() const { return progressRow_; }
  // The worksheet grid's active cell (row from 1, column from 0) and a click on a tube.
  int ActiveRow() const;
  int ActiveColumn() const;
  void SetActiveCell(int row, int column);
  void PlatenTubeClick(int rack, int tube);

  // ---- Settings lock and link state
  bool SettingsProtected() const { return protected_; }
  void PadlockClick();
  // Asked for a password: `current` empty asks for a new one. Returns false on Cancel.
  using TPasswordPrompt = std::function<bool(bool newPassword, std::string& password)>;
  void SetPasswordPrompt(TPasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }
  const std::string& Password() const { return password_; }
  void SetLinkState(int state);
  ui::THintStatusBarIcon* Padlock() const { return padlock_; }
  ui::THintStatusBarIcon* LinkIcon() const { return linkIcon_; }
  ui::THintStatusBar* StatusBar() const { return statusBar_; }

  // ---- The run control's operator (called on this window's thread)
  // WakeUp comes from the worker's thread and queues the draining of its events here.
  void WakeUp() override;
  void OnEvent(int code, int data, const std::string& text) override;
  bool ShowPrompt(int mode, const std::string& text) override;
  bool ShowChecklist(const std::vector<std::string>& items, const std::string& notes) override;
  void ShowInformation(const std::string& text) override;
  // The run control, made at start-up (null before).
  TWorker* Worker() const { return worker_.get(); }
  // The element data of the concentration calculator, loaded at start-up (null before, or
  // when the program's own data is damaged).
  const TPeriodicTable* PeriodicTable() const { return table_.get(); }

  // ---- Worksheet and rack grids (begin)
  // The rack table of the Setup page and the solution table of the Worksheet page.
  grid::TGrdTable* GridRacks() const;
  grid::TGrdTable* GridWorksheet() const;
  TMainGrids& Grids() const { return *grids_; }
  // Ends an open in-place edit of either table, saving its value; false when the value was
  // refused (the command that asked must stop).
  bool EndCellEdit();
  // During a run the tables and the count fields are read-only.
  void SetRunning(bool running);
  // The worksheet recomputes and checks itself; the tables and the platen view are redrawn.
  void RefreshAll();
  // Rows and columns of the solution table after a change of rows or components.
  void ShowWorksheetGrid();
  // ---- Worksheet and rack grids (end)

  TConfig& Config() const { return *config_; }
  const TDataFolders& Folders() const { return options_.Folders; }
  // "visible=<0|1> started=<0|1> page=<n> link=<icon frame> worksheet=<path>": what another
  // start (or a test) may ask about.
  QString StatusText() const;

 signals:
  void worksheetLoaded(const QString& fileName);
  // A worker event the window has shown (after WorkerEvent did its part).
  void workerEventShown(int code, int value, const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPages();
  void BuildStatusBar();
  void LoadPassword();
  void SavePassword();
  void SetProtected(bool on);
  void RefreshFiling();
  void RefreshCaption();
  void SetPagesShown(bool shown);
  void SaveSettings();
  bool Error(const QString& text);
  // Moves the focus from the focused field to the page control, so that the field checks
  // its value; false when the field kept the focus (it refused its value).
  bool LeaveFocusedField();

  TMainOptions options_;
  std::unique_ptr<TCmdLine> cmdLine_;
  std::unique_ptr<TConfig> config_;
  std::unique_ptr<TPelkLists> lists_;
  std::unique_ptr<TPeriodicTable> table_;  // before the worker: outlives it
  std::unique_ptr<TWorksheet> worksheet_;
  std::unique_ptr<TWorker> worker_;  // after the worksheet: destroyed first
  // The run control being made (it binds the server) while the pages are built; StartUp
  // takes it into worker_.
  std::future<std::unique_ptr<TWorker>> binding_;
  std::string pendingName_;
  std::string password_;
  bool protected_ = false;
  bool started_ = false;
  bool closing_ = false;
  int helpContext_ = 183;
  TPasswordPrompt passwordPrompt_;
  void BuildWorkerPanel(QWidget* page3);
  void ConnectCommands();
  void SetWorkerButtons(bool idle);
  void SetRunLocked(bool running);
  bool Initialized(const char* what);
  bool Guarded() const;
  void RefreshSampler();
  void RefreshAfterLists();
  void FreeAnimation();
  void PlatenBase(const TRunSnapshot* snap);
  void ProgressView(const TRunSnapshot& snap);
  void WorksheetView();
  void PlacementViews(const TRunSnapshot& snap, bool rackChange);
  void MarkTube(int rack, int tube, bool selected, const std::string& caption);
  IPelkLists* Lists() const;
  QPushButton* FindButton(const char* name) const;
  bool RowChosen(int row) const;
  void ReloadWhenFree();
  static void ShowServerForm(TMainForm& window, int form);

  TReportCommand reportCommand_;
  TPadRunner padRunner_ = &TMainForm::RunControlPad;
  TServerForm serverForm_ = &TMainForm::ShowServerForm;
  std::function<void()> padPositionChanged_;  // the open pad redraws its platen
  bool padOpened_ = false;
  static void RunControlPad(TMainForm& window);
  TWorkerView workerView_;
  std::unique_ptr<TSpeech> speech_;
  std::unique_ptr<TWorksheetFiles> files_;
  std::unique_ptr<TAnimation> animation_;
  int progressCol_ = 0, progressRow_ = 0;
  TDrawPlaten* platen_ = nullptr;
  TDWGauge* meterWorker_ = nullptr;
  QWidget* panelWorker_ = nullptr;
  QLabel *lblWorkerOp_ = nullptr, *lblWorkerStatus_ = nullptr;

  // ---- Worksheet and rack grids (begin)
  friend class TMainGrids;
  void BuildRackGrid(QWidget* page2);
  void BuildWorksheetGrid(QWidget* page3);
  bool NameExit();
  bool nameExiting_ = false;
  std::unique_ptr<TMainGrids> grids_;
  // ---- Worksheet and rack grids (end)

  QTabWidget* pages_ = nullptr;
  // The Filing page: its controls (none until made) and the states the window gave them.
  void BuildFilingPage();
  void RefreshDetails();
  static constexpr int kFilingPageLaterMs = 100;
  QWidget* page1_ = nullptr;
  bool filingQueued_ = false, pagesShown_ = false, runLocked_ = false;
  QPushButton *btnLoad_ = nullptr, *btnSave_ = nullptr, *btnClose_ = nullptr;
  QLineEdit *editFilename_ = nullptr, *editComponents_ = nullptr, *editSize_ = nullptr,
            *editCreatedDate_ = nullptr, *editName_ = nullptr, *editOperator_ = nullptr,
            *editComment_ = nullptr;
  ui::TProcedureEdit* editMethodNotes_ = nullptr;  // rich text of the procedure
  QLineEdit *editEnabledPos_ = nullptr, *editPlatenType_ = nullptr, *editComPort_ = nullptr,
            *editOstrel64_ = nullptr, *editNumRacks_ = nullptr, *editNumSolns_ = nullptr;
  ui::THintStatusBar* statusBar_ = nullptr;
  ui::THintStatusBarIcon* padlock_ = nullptr;
  ui::THintStatusBarIcon* linkIcon_ = nullptr;
  ui::THelpAboutForm* splash_ = nullptr;
};

// The status-bar pictures: the padlock (frame 0 locked, 1 unlocked) and the link (frames 0
// to 3: offline, busy, online, moving).
QPixmap PadlockImages();
QPixmap LinkImages();

}  // namespace mixora::app
