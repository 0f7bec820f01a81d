// The main window's two worksheet tables and the fields around them: the rack table of the
// Setup page and the solution table of the Worksheet page, bound to the open worksheet
// through its cell texts (which also check and explain every cell), their pop-up menus,
// the clipboard, AutoFill, inserting and deleting rows and racks, the number-of-racks and
// number-of-solutions fields, the mix-settings display and the cell hints. The tables keep
// no data: every cell is read from and written to the worksheet.
//
//   TMainGrids grids(window);              // owned by the main window
//   grids.Build(page2Layout, page3Layout);
//   grids.ShowWorksheet();                 // after a worksheet was loaded or closed
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mixora/grid/GrdTCCBx.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/grid/ccells.h"

class QAction;
class QGridLayout;
class QLineEdit;
class QMenu;
class QTabBar;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace mixora {
class TWorksheet;
class TRackTypes;
}  // namespace mixora

namespace mixora::grid {
class TGrdController;
}

namespace mixora::app {

class TMainForm;

// What a paste or an edit of many cells did: how many pieces their cells refused and the
// first refusal's message.
struct TPasteOutcome {
  int stored = 0;
  int refused = 0;
  std::string firstMessage;
};

// The clipboard text as lines of TAB-separated pieces. A line ends at CR LF, LF or a lone
// CR; a line end at the very end starts no further line. Empty text gives no lines.
std::vector<std::vector<std::string>> SplitClipboardText(const std::string& text);

class TMainGrids : public QObject {
  Q_OBJECT
 public:
  explicit TMainGrids(TMainForm& window);
  ~TMainGrids() override;

  // Places the rack table (with editNumRacks) on the Setup page and the solution table
  // (with editNumSolns and its tool buttons) on the Worksheet page.
  QWidget* BuildRackGrid(QLineEdit* editNumRacks);
  QWidget* BuildWorksheetGrid(QLineEdit* editNumSolns);
  QWidget* BuildMixSettings();

  grid::TGrdTable* Racks() const { return gridRacks_; }
  grid::TGrdTable* Solutions() const { return gridWorksheet_; }
  QMenu* WorksheetMenu() const { return menuWorksheet_; }
  QMenu* RacksMenu() const { return menuRacks_; }
  QTabBar* MixSettingsTabs() const { return tabsMixSettings_; }
  QTableWidget* MixSettingsGrid() const { return gridMixSettings_; }
  // The items of the rack table's type drop-down (the instrument's rack types).
  const std::vector<std::string>& RackTypeItems() const;

  // ---- Showing the worksheet
  // Row and column counts, widths and cells of both tables and the count fields, from the
  // open worksheet (or empty without one).
  void ShowWorksheet();
  void ShowWorksheetGrid();
  void ShowRackGrid();
  void ShowMixSettings();
  // The worksheet recomputes its racks, totals and rows and checks its rack positions; both
  // tables and the platen view are redrawn.
  void RefreshAll();

  // Ends an open in-place edit in either table, saving its value; false when the value was
  // refused (the editor stays open).
  bool EndCellEdit();
  // Closes an open in-place edit without saving (the worksheet is about to go).
  void EndCellEditWithoutSaving();
  // During a run the tables and the count fields are read-only and the commands that
  // change the worksheet are off.
  void SetRunning(bool running);
  bool Running() const { return running_; }

  // ---- Commands (menus, tool buttons and keys)
  void WorksheetCopy();
  void WorksheetCut();
  void WorksheetClear();
  TPasteOutcome WorksheetPaste();
  void WorksheetAutoFill();
  void WorksheetInsertRows();
  void WorksheetDeleteRows();
  void WorksheetUnmixRows();
  void WorksheetDisplayMode(int mode);  // 0 volume, 2 concentration, 4 percentage, 6 fraction
  void RacksCopy();
  void RacksCut();
  void RacksClear();
  TPasteOutcome RacksPaste();
  void RacksInsert();
  void RacksDelete();
  // True when cells other than the active cell alone are selected.
  bool HasSelection(grid::TGrdTable& grid) const;
  // Makes the pop-up menu's display items fit the active column (runs before it opens).
  void PrepareWorksheetMenu();

  // The selection as text: selected cells' texts, the code-8 character for the others of
  // the bounding rectangle, TAB between cells, CR LF between rows; `clear` empties them.
  std::string WorksheetSelectionToText(bool produceText, bool clear);
  std::string RackSelectionToText(bool produceText, bool clear);
  // Pastes a text as the clipboard paste does.
  TPasteOutcome PasteWorksheetText(const std::string& text);
  TPasteOutcome PasteRackText(const std::string& text);

  // ---- Fields (on leaving them or on Enter); true when the value was taken
  bool NumRacksExit();
  bool NumSolnsExit();

  // The row being mixed and the column in progress (0: none), shown in the run colours.
  void SetProgress(int row, int column);

  // Called when the active cell of the solution table changes (the platen view follows).
  std::function<void(int row, int col)> OnActiveCellChanged;
  // Called at the end of RefreshAll (the platen view is redrawn).
  std::function<void()> OnRefreshed;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TCellRef {
    int row = 0, col = 0;
    grid::TGrdComboCellData combo;
  };
  TWorksheet* Ws() const;
  TRackTypes* LinkRackTypes() const;
  void BindRackGrid();
  void BindWorksheetGrid();
  void FillRackLists();
  void ShowRefused(const TPasteOutcome& outcome);
  void Modified();
  void RefreshFiling();
  bool GuardIdle() const;
  // Selected cells' bounding rectangle (rows from 1, columns from 1); false without any.
  bool SelectionBounds(grid::TGrdTable& grid, int& top, int& left, int& bottom, int& right) const;
  std::string SelectionToText(grid::TGrdTable& grid, bool produceText, bool clear,
                              const std::function<std::string(int, int)>& get,
                              const std::function<void(int, int)>& clearCell);
  TPasteOutcome Paste(grid::TGrdTable& grid, const std::string& text, bool onlySelected,
                      const std::function<bool(int, int, const std::string&, std::string&)>& store);
  std::vector<int> RowsOfSelection(grid::TGrdTable& grid) const;
  bool CountFieldExit(QLineEdit* edit, int max, bool racks);
  void CopyToClipboard(const std::string& text);
  std::string ClipboardText() const;
  void UpdateHint(grid::TGrdTable& grid, int x, int y, bool racks);

  TMainForm& window_;
  grid::TGrdController* controller_ = nullptr;
  grid::TGrdTable* gridRacks_ = nullptr;
  grid::TGrdTable* gridWorksheet_ = nullptr;
  QTableWidget* gridMixSettings_ = nullptr;
  QTabBar* tabsMixSettings_ = nullptr;
  QLineEdit* editNumRacks_ = nullptr;
  QLineEdit* editNumSolns_ = nullptr;
  // Cells of the tables (owned here).
  std::unique_ptr<grid::TGrdTCColHead> racksHead_, worksheetHead_;
  std::unique_ptr<grid::TGrdTCString2> racksNumber_, gridRacks3_, worksheetNumber_,
      gridWorksheetEdit_, gridWorksheetEditRight_, gridWorksheetReadOnly_;
  std::unique_ptr<grid::TGrdTCComboBox> gridRacks1_, gridRacks2_;
  std::vector<const void*> rackTypeItems_;  // the TRackType of each item of gridRacks1
  std::vector<int> positionItems_;          // the position of each item of gridRacks2
  TCellRef racksCell_, worksheetCell_;
  int rowInProgress_ = 0, columnInProgress_ = 0;
  bool rackComboSaving_ = false;
  QMenu *menuWorksheet_ = nullptr, *menuRacks_ = nullptr;
  QAction *miWorksheetInsertRows_ = nullptr, *miWorksheetDeleteRows_ = nullptr,
          *miWorksheetUnmixRow_ = nullptr, *miWorksheetAutoFill_ = nullptr,
          *miWorksheetCut_ = nullptr, *miWorksheetCopy_ = nullptr, *miWorksheetPaste_ = nullptr,
          *miWorksheetClear_ = nullptr, *miWorksheetDisplaySep_ = nullptr,
          *miWorksheetDisplayVolume_ = nullptr, *miWorksheetDisplayConc_ = nullptr,
          *miWorksheetDisplayPercent_ = nullptr, *miWorksheetDisplayFraction_ = nullptr;
  QAction *miRacksInsert_ = nullptr, *miRacksDelete_ = nullptr, *miRacksCut_ = nullptr,
          *miRacksCopy_ = nullptr, *miRacksPaste_ = nullptr, *miRacksClear_ = nullptr;
  std::vector<QWidget*> worksheetButtons_;
  std::vector<int> mixSettingIds_;
  bool running_ = false;
  bool inFieldExit_ = false;
};

}  // namespace mixora::app
