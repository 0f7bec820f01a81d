/*
 * Builds and drives the Setup page's rack table, the Worksheet page's solution table and the
 * mix-settings list for TMainForm, reading and writing each cell value through the window's open
 * worksheet instead of keeping cell values here. Each table is bound by handler lambdas:
 * OnGetCellData records the row and column about to be painted, edited or saved in a shared cell
 * record, and the cell types' text handlers then read, check and store that cell through the
 * worksheet. Copy and cut turn the selection's bounding rectangle into tab- and CR LF-separated
 * text, and paste tiles such text back, counting stored and refused values. The count fields, the
 * Delete key and the cell hints go through one event filter installed on the two line edits, the
 * tables and their viewports. A running flag makes the tables and fields read-only, and most
 * changes end with RefreshAll, which recomputes the worksheet and redraws both tables.
 */
#include "mixora/app/fmaingrids.h"
#include "mixora/app/oqstring.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "mixora/app/fmain.h"
#include "mixora/grid/core/GrdCtrl.h"
#include "mixora/services/odebuglog.h"
#include "mixora/ui/FInsertRacks.h"
#include "mixora/ui/FInsertSolns.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fbase.h"
#include "mixora/worksheet/OAutoFill.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::app {

using grid::TGrdCellAttributes;
using grid::TGrdCellDataPurpose;
using grid::TGrdComboCellData;
using grid::TGrdCustomTable;
using grid::TGrdTable;
using grid::TGrdTblAccess;
using grid::TRect;

namespace {

// Stands for a cell inside the selection's bounding rectangle that was not itself selected; Paste
// skips any piece equal to it, so copied text pasted back leaves those cells as they were instead
// of emptying them.
constexpr char kSkipPiece[] = "\b";  // a cell of the rectangle that was not selected
constexpr grid::TColor kCellRed = 0x0000FF;
constexpr grid::TColor kTeal = 0x808000;
constexpr grid::TColor kCellWhite = 0xFFFFFF;
constexpr grid::TColor kTasksDue = 0x80FFFF;
constexpr grid::TColor kMixed = 0xFFFF00;
constexpr grid::TColor kMixedText = 0xC0C0C0;
// Widths of the columns from kColTargetRack up to the first component column, looked up in
// ShowWorksheetGrid by column minus kColTargetRack.
constexpr int kTubeWidths[6] = {40, 40, 44, 40, 40, 44};

// The worksheet's texts break lines with CR (or CR LF); the screen with LF.
QString ScreenText(const std::string& s) {
  QString t = Q(s);
  // CR LF is replaced before the lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
  t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

// A heading's two lines, as the heading cell breaks them.
std::string HeadingText(std::string text) {
  // Each CR becomes LF in place, so the length of the text does not change.
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

// The focus has really gone elsewhere: not back in the table or its editor, and no message
// box (such as the one refusing the edited value) is open.
bool FocusLeft(const QWidget& table) {
  // While a modal box is open the focus is elsewhere only for the box's sake, so the table must
  // not treat that as being left.
  if (QApplication::activeModalWidget() != nullptr) return false;
  const QWidget* f = QApplication::focusWidget();
  // No focused widget at all also counts as the focus having left the table.
  return f == nullptr || (f != &table && !table.isAncestorOf(f));
}

bool HasTip(const std::vector<TTip>& tips, int column) {
  // True when any tip in the list names this column; the attribute handlers use it to colour only
  // the cells a tip points at.
  return std::any_of(tips.begin(), tips.end(), [column](const TTip& t) { return t.Column == column; });
}

void Error(QWidget* owner, const QString& text) {
  // An error box with a single OK button; its result is not needed, so it is dropped.
  ui::ShowMsgBox(owner, text, ui::mtError, 0, ui::mbOKOnly);
}

QAction* Item(QMenu* menu, const char* name, const char* caption) {
  auto* a = menu->addAction(QString::fromLatin1(caption));
  // The object name lets the action be found by name, as the window does with its other controls.
  a->setObjectName(QLatin1String(name));
  return a;
}

// Shows the key in the menu without making it a second binding beside the table's own.
void ShowKey(QAction* action, const QKeySequence& key) {
  // With the widget context the shortcut is active only while the menu itself has the focus, so
  // Ctrl+C, Ctrl+X, Ctrl+V and Delete in the table still reach the table's clipboard handlers and
  // the Delete filter below.
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
}

}  // namespace

// Splits text into lines at CR, LF or CR LF and each line into pieces at tabs; empty text gives no
// lines and every line has at least one piece. Example: "a\tb\r\nc" gives {"a","b"} and {"c"};
// "a\n" gives just {"a"}; "a\n\nb" gives {"a"}, {""} and {"b"}; a lone "\t" gives one line of two
// empty pieces.
std::vector<std::vector<std::string>> SplitClipboardText(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  if (text.empty()) return lines;
  // Starting each line with one empty piece makes a tab add the next piece and a line without tabs
  // still yield one piece.
  std::vector<std::string> line(1);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\t') {
      line.emplace_back();
      ++i;
    } else if (c == '\r' || c == '\n') {
      // A CR followed by LF is stepped over as one line end; a CR or LF on its own ends the line
      // by itself.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      lines.push_back(std::move(line));
      line.assign(1, std::string());
      // Without this return a text ending in a line end would add one more line holding a single
      // empty piece.
      if (i == text.size()) return lines;  // a final line end starts no further line
    } else {
      line.back() += c;
      ++i;
    }
  }
  // The last line, which had no line end after it.
  lines.push_back(std::move(line));
  return lines;
}

TMainGrids::TMainGrids(TMainForm& window) : window_(window) {
  // The controller is created with the window as its parent, and both tables are attached to it
  // when they are built.
  controller_ = new grid::TGrdController(&window);
  controller_->setObjectName(QStringLiteral("GrdController1"));
}

// Before deleting each table any open edit is dropped without storing, and the handlers that
// capture this object or read its cell records are cleared, so nothing the table does while it is
// destroyed calls back into this object; the member cell objects are destroyed only after this
// body has run.
TMainGrids::~TMainGrids() {
  // The tables go before the cells they paint with and the handlers that point here.
  for (TGrdTable* g : {gridRacks_, gridWorksheet_}) {
    if (!g) continue;
    g->StopEditing(false);
    g->OnGetCellData = nullptr;
    g->OnGetCellAttributes = nullptr;
    g->OnDoneEdit = nullptr;
    g->OnActiveCellChanged = nullptr;
    g->OnSizeCellEditor = nullptr;
    g->OnAfterExit = nullptr;
    g->removeEventFilter(this);
    g->viewport()->removeEventFilter(this);
    delete g;
  }
  gridRacks_ = gridWorksheet_ = nullptr;
}

// The window owns the worksheet; it is null while none is open, which is why nearly every handler
// and command checks it first.
TWorksheet* TMainGrids::Ws() const { return window_.Worksheet(); }

TRackTypes* TMainGrids::LinkRackTypes() const {
  // The instrument's list once the server is bound; the worksheet's racks name its types.
  IPelkLists* lists = window_.Lists();
  // Without the lists the type column's drop-down stays empty (see FillRackLists).
  return lists ? &lists->RackTypes() : nullptr;
}

// ---------------------------------------------------------------- building

QWidget* TMainGrids::BuildRackGrid(QLineEdit* editNumRacks) {
  // The window owns this field; the grids only watch it, so that leaving it or pressing Enter runs
  // NumRacksExit through eventFilter.
  editNumRacks_ = editNumRacks;
  editNumRacks_->installEventFilter(this);

  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  // The table is a child of the returned box, so whoever places the box also owns the table.
  gridRacks_ = new TGrdTable(box);
  gridRacks_->setObjectName(QStringLiteral("gridRacks"));
  gridRacks_->SetController(controller_);
  gridRacks_->SetAccess(TGrdTblAccess::otxNormal);
  gridRacks_->SetOptions(grid::otoMouseDragSelect | grid::otoNoRowResizing);
  // Four columns: the locked number column 0, then the two drop-down columns filled with rack
  // types and positions, then the free-text description; row 0 is the locked heading row.
  gridRacks_->SetColCount(4);
  gridRacks_->SetLockedRows(1);
  gridRacks_->SetLockedCols(1);
  gridRacks_->Rows().SetRowHeight(0, 30);

  racksHead_ = std::make_unique<grid::TGrdTCColHead>();
  racksHead_->UseWordWrap = true;
  racksNumber_ = std::make_unique<grid::TGrdTCString2>();
  racksNumber_->SetAccess(TGrdTblAccess::otxReadOnly);
  gridRacks1_ = std::make_unique<grid::TGrdTCComboBox>();
  gridRacks1_->setObjectName(QStringLiteral("gridRacks1"));
  // Drop-down-list style lets the operator only choose an entry; the entries come from
  // FillRackLists.
  gridRacks1_->Style = grid::TComboBoxStyle::csDropDownList;
  gridRacks1_->DropDownCount = 16;
  gridRacks2_ = std::make_unique<grid::TGrdTCComboBox>();
  gridRacks2_->setObjectName(QStringLiteral("gridRacks2"));
  gridRacks2_->Style = grid::TComboBoxStyle::csDropDownList;
  gridRacks2_->DropDownCount = 12;
  gridRacks3_ = std::make_unique<grid::TGrdTCString2>();
  gridRacks3_->setObjectName(QStringLiteral("gridRacks3"));
  // The description editor takes at most 25 characters.
  gridRacks3_->SetMaxLength(25);
  gridRacks_->SetLockedRowsCell(racksHead_.get());
  gridRacks_->Columns().SetDefaultCell(0, racksNumber_.get());
  gridRacks_->Columns().SetDefaultCell(1, gridRacks1_.get());
  gridRacks_->Columns().SetDefaultCell(2, gridRacks2_.get());
  gridRacks_->Columns().SetDefaultCell(3, gridRacks3_.get());
  const int widths[4] = {40, 200, 60, 200};
  for (int c = 0; c < 4; ++c) gridRacks_->Columns().SetWidth(c, widths[c]);
  // Only the heading row until ShowRackGrid sets the limit to the rack count plus one.
  gridRacks_->SetRowLimit(1);
  // The handlers set here belong to the cell objects made above, so binding must come after them.
  BindRackGrid();

  menuRacks_ = new QMenu(gridRacks_);
  menuRacks_->setObjectName(QStringLiteral("menuRacks"));
  miRacksInsert_ = Item(menuRacks_, "miRacksInsert", "&Insert Racks...");
  miRacksDelete_ = Item(menuRacks_, "miRacksDelete", "&Delete Racks...");
  menuRacks_->addSeparator();
  miRacksCut_ = Item(menuRacks_, "miRacksCut", "Cu&t");
  miRacksCopy_ = Item(menuRacks_, "miRacksCopy", "&Copy");
  miRacksPaste_ = Item(menuRacks_, "miRacksPaste", "&Paste");
  miRacksClear_ = Item(menuRacks_, "miRacksClear", "C&lear");
  ShowKey(miRacksCut_, QKeySequence(Qt::CTRL | Qt::Key_X));
  ShowKey(miRacksCopy_, QKeySequence(Qt::CTRL | Qt::Key_C));
  ShowKey(miRacksPaste_, QKeySequence(Qt::CTRL | Qt::Key_V));
  ShowKey(miRacksClear_, QKeySequence(Qt::Key_Delete));
  // Each menu item calls the same command as the table's own keys, so both routes go through the
  // same guards.
  connect(miRacksInsert_, &QAction::triggered, this, &TMainGrids::RacksInsert);
  connect(miRacksDelete_, &QAction::triggered, this, &TMainGrids::RacksDelete);
  connect(miRacksCut_, &QAction::triggered, this, &TMainGrids::RacksCut);
  connect(miRacksCopy_, &QAction::triggered, this, &TMainGrids::RacksCopy);
  connect(miRacksPaste_, &QAction::triggered, this, [this] { RacksPaste(); });
  connect(miRacksClear_, &QAction::triggered, this, &TMainGrids::RacksClear);
  gridRacks_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu opens at the right-click position, mapped from the table's coordinates to the screen.
  connect(gridRacks_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    menuRacks_->popup(gridRacks_->mapToGlobal(p));
  });

  auto* countRow = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Number of &racks:"));
  // The buddy makes Alt+R put the focus in the count field.
  label->setBuddy(editNumRacks_);
  countRow->addWidget(label);
  countRow->addWidget(editNumRacks_);
  countRow->addStretch();
  layout->addLayout(countRow);
  layout->addWidget(gridRacks_, 1);
  return box;
}

QWidget* TMainGrids::BuildWorksheetGrid(QLineEdit* editNumSolns) {
  // The window owns this field as well; FocusOut and Enter in it run NumSolnsExit through
  // eventFilter.
  editNumSolns_ = editNumSolns;
  editNumSolns_->installEventFilter(this);

  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  gridWorksheet_ = new TGrdTable(box);
  gridWorksheet_->setObjectName(QStringLiteral("gridWorksheet"));
  gridWorksheet_->SetController(controller_);
  gridWorksheet_->SetAccess(TGrdTblAccess::otxNormal);
  gridWorksheet_->SetOptions(grid::otoMouseDragSelect | grid::otoNoRowResizing);
  // Only the fixed columns before the first component until ShowWorksheetGrid adds one column per
  // component and assigns each column its cell type.
  gridWorksheet_->SetColCount(kColComponent);
  gridWorksheet_->SetLockedRows(1);
  gridWorksheet_->SetLockedCols(1);
  gridWorksheet_->Rows().SetRowHeight(0, 30);

  worksheetHead_ = std::make_unique<grid::TGrdTCColHead>();
  worksheetHead_->UseWordWrap = true;
  worksheetNumber_ = std::make_unique<grid::TGrdTCString2>();
  worksheetNumber_->SetAccess(TGrdTblAccess::otxReadOnly);
  gridWorksheetEdit_ = std::make_unique<grid::TGrdTCString2>();
  gridWorksheetEdit_->setObjectName(QStringLiteral("gridWorksheetEdit"));
  // The description editor takes at most 20 characters, the right-aligned value cells at most 10.
  gridWorksheetEdit_->SetMaxLength(20);
  gridWorksheetEditRight_ = std::make_unique<grid::TGrdTCString2>();
  gridWorksheetEditRight_->setObjectName(QStringLiteral("gridWorksheetEditRight"));
  gridWorksheetEditRight_->SetAdjust(grid::TGrdTblAdjust::otaCenterRight);
  gridWorksheetEditRight_->SetMaxLength(10);
  gridWorksheetReadOnly_ = std::make_unique<grid::TGrdTCString2>();
  gridWorksheetReadOnly_->setObjectName(QStringLiteral("gridWorksheetReadOnly"));
  // Right-aligned and read-only; ShowWorksheetGrid gives these cells to the diluent component
  // columns.
  gridWorksheetReadOnly_->SetAccess(TGrdTblAccess::otxReadOnly);
  gridWorksheetReadOnly_->SetAdjust(grid::TGrdTblAdjust::otaCenterRight);
  gridWorksheet_->SetLockedRowsCell(worksheetHead_.get());
  BindWorksheetGrid();

  menuWorksheet_ = new QMenu(gridWorksheet_);
  menuWorksheet_->setObjectName(QStringLiteral("menuWorksheet"));
  miWorksheetInsertRows_ = Item(menuWorksheet_, "miWorksheetInsertRows", "&Insert Rows...");
  miWorksheetDeleteRows_ = Item(menuWorksheet_, "miWorksheetDeleteRows", "&Delete Rows...");
  miWorksheetUnmixRow_ = Item(menuWorksheet_, "miWorksheetUnmixRow", "&Reset Row Mix Status...");
  miWorksheetAutoFill_ = Item(menuWorksheet_, "miWorksheetAutoFill", "&AutoFill");
  menuWorksheet_->addSeparator();
  miWorksheetCut_ = Item(menuWorksheet_, "miWorksheetCut", "Cu&t");
  miWorksheetCopy_ = Item(menuWorksheet_, "miWorksheetCopy", "&Copy");
  miWorksheetPaste_ = Item(menuWorksheet_, "miWorksheetPaste", "&Paste");
  miWorksheetClear_ = Item(menuWorksheet_, "miWorksheetClear", "C&lear");
  ShowKey(miWorksheetCut_, QKeySequence(Qt::CTRL | Qt::Key_X));
  ShowKey(miWorksheetCopy_, QKeySequence(Qt::CTRL | Qt::Key_C));
  ShowKey(miWorksheetPaste_, QKeySequence(Qt::CTRL | Qt::Key_V));
  ShowKey(miWorksheetClear_, QKeySequence(Qt::Key_Delete));
  // The separator and the four display items are kept so that PrepareWorksheetMenu can show only
  // those that fit the active column before each popup.
  miWorksheetDisplaySep_ = menuWorksheet_->addSeparator();
  miWorksheetDisplayVolume_ = Item(menuWorksheet_, "miWorksheetDisplayVolume", "Display &volume");
  miWorksheetDisplayConc_ = Item(menuWorksheet_, "miWorksheetDisplayConc", "Display &concentration");
  miWorksheetDisplayPercent_ = Item(menuWorksheet_, "miWorksheetDisplayPercent", "Display target &percentage");
  miWorksheetDisplayFraction_ = Item(menuWorksheet_, "miWorksheetDisplayFraction", "Display target &fraction");
  // Checkable so that PrepareWorksheetMenu can tick the units kind the active component uses.
  for (QAction* a : {miWorksheetDisplayVolume_, miWorksheetDisplayConc_, miWorksheetDisplayPercent_,
                     miWorksheetDisplayFraction_})
    a->setCheckable(true);
  connect(miWorksheetInsertRows_, &QAction::triggered, this, &TMainGrids::WorksheetInsertRows);
  connect(miWorksheetDeleteRows_, &QAction::triggered, this, &TMainGrids::WorksheetDeleteRows);
  connect(miWorksheetUnmixRow_, &QAction::triggered, this, &TMainGrids::WorksheetUnmixRows);
  connect(miWorksheetAutoFill_, &QAction::triggered, this, &TMainGrids::WorksheetAutoFill);
  connect(miWorksheetCut_, &QAction::triggered, this, &TMainGrids::WorksheetCut);
  connect(miWorksheetCopy_, &QAction::triggered, this, &TMainGrids::WorksheetCopy);
  connect(miWorksheetPaste_, &QAction::triggered, this, [this] { WorksheetPaste(); });
  connect(miWorksheetClear_, &QAction::triggered, this, &TMainGrids::WorksheetClear);
  // Each display item hands its units kind to WorksheetDisplayMode, which applies it to the
  // component in the active column.
  connect(miWorksheetDisplayVolume_, &QAction::triggered, this, [this] { WorksheetDisplayMode(kUnitsVolume); });
  connect(miWorksheetDisplayConc_, &QAction::triggered, this,
          [this] { WorksheetDisplayMode(kUnitsConcentration); });
  connect(miWorksheetDisplayPercent_, &QAction::triggered, this, [this] { WorksheetDisplayMode(kUnitsPercent); });
  connect(miWorksheetDisplayFraction_, &QAction::triggered, this, [this] { WorksheetDisplayMode(kUnitsRatio); });
  gridWorksheet_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gridWorksheet_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Runs before every popup, so the display items shown and ticked follow the column of the
    // grid's active cell.
    PrepareWorksheetMenu();
    menuWorksheet_->popup(gridWorksheet_->mapToGlobal(p));
  });

  auto* tools = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Number of &solutions:"));
  label->setBuddy(editNumSolns_);
  tools->addWidget(label);
  tools->addWidget(editNumSolns_);
  // Tool buttons that trigger the same actions as the menu; each is kept in worksheetButtons_ so
  // that SetRunning can disable it together with the actions.
  const std::pair<const char*, QAction*> buttons[] = {{"btnWorksheetInsertRows", miWorksheetInsertRows_},
                                                      {"btnWorksheetDeleteRows", miWorksheetDeleteRows_},
                                                      {"btnWorksheetClear", miWorksheetClear_},
                                                      {"btnWorksheetAutoFill", miWorksheetAutoFill_}};
  for (const auto& [name, action] : buttons) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    // The caption comes from the action's text without the accelerator and the dots: "&Insert
    // Rows..." becomes "Insert Rows".
    b->setText(action->text().remove(QLatin1Char('&')).remove(QLatin1String("...")));
    b->setToolTip(b->text());
    connect(b, &QToolButton::clicked, action, &QAction::trigger);
    tools->addWidget(b);
    worksheetButtons_.push_back(b);
  }
  tools->addStretch();
  layout->addLayout(tools);
  layout->addWidget(gridWorksheet_, 1);
  return box;
}

// One tab per setting group of the worksheet class; changing the tab refills the two-column list
// through ShowMixSettings, and the list cannot be edited or selected.
QWidget* TMainGrids::BuildMixSettings() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  tabsMixSettings_ = new QTabBar;
  tabsMixSettings_->setObjectName(QStringLiteral("tabsMixSettings"));
  for (int g = 0; g < TWorksheet::GetSettingGroupCount(); ++g)
    tabsMixSettings_->addTab(Q(TWorksheet::GetSettingGroup(g).Name));
  // The headers are hidden before there are columns: a header measures its sections (in a
  // bold font of its own) as soon as it has any, shown or not.
  gridMixSettings_ = new QTableWidget;
  gridMixSettings_->setObjectName(QStringLiteral("gridMixSettings"));
  gridMixSettings_->horizontalHeader()->hide();
  gridMixSettings_->verticalHeader()->hide();
  gridMixSettings_->setColumnCount(2);
  // The height of every row, although the vertical header is hidden.
  gridMixSettings_->verticalHeader()->setDefaultSectionSize(16);
  gridMixSettings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridMixSettings_->setSelectionMode(QAbstractItemView::NoSelection);
  gridMixSettings_->setColumnWidth(0, 135);
  gridMixSettings_->horizontalHeader()->setStretchLastSection(true);
  connect(tabsMixSettings_, &QTabBar::currentChanged, this, [this] { ShowMixSettings(); });
  layout->addWidget(tabsMixSettings_);
  layout->addWidget(gridMixSettings_, 1);
  return box;
}

// ---------------------------------------------------------------- rack table

void TMainGrids::BindRackGrid() {
  // The table calls OnGetCellData before it paints, edits or saves a cell. The handler records the
  // row and column in racksCell_, which the text handlers read right afterwards, and for the two
  // drop-down columns it looks up the list index of the rack's type or position in the item
  // vectors FillRackLists filled.
  TGrdTable& g = *gridRacks_;
  g.OnGetCellData = [this](TGrdCustomTable&, int row, int col, void*& data, TGrdCellDataPurpose purpose) {
    racksCell_.row = row;
    racksCell_.col = col;
    data = row == 0 ? nullptr : &racksCell_;  // the heading cell shows its own texts
    TWorksheet* ws = Ws();
    if (!ws || row < 1) return;
    const TRackNum* rack = ws->GetRack(row);
    if (!rack) return;
    TGrdComboCellData& combo = racksCell_.combo;
    if (col == kRackColType || col == kRackColPosition) {
      data = &combo;
      // racksCell_ is shared by every cell, so the index is reset to -1 each time; otherwise a
      // cell with no matching entry would show the previous cell's choice.
      combo.ItemIndex = -1;
      // On save the table puts the chosen index into the record handed out here; the flag tells
      // OnDoneEdit that such an index is waiting to be written to the rack.
      if (purpose == TGrdCellDataPurpose::forSave) {
        rackComboSaving_ = true;
        return;
      }
      if (col == kRackColType) {
        for (std::size_t i = 0; i < rackTypeItems_.size(); ++i) {
          const auto* rt = static_cast<const TRackType*>(rackTypeItems_[i]);
          const TRackGuid guid = rt->Guid();
          // Rack types are matched by comparing the bytes of their GUIDs; the first equal entry
          // wins, and with none the index stays -1.
          if (std::memcmp(guid.data(), rack->Guid.data(), guid.size()) == 0) {
            combo.ItemIndex = static_cast<int>(i);
            break;
          }
        }
        // Only an edit of a rack whose type is not in the list is logged; painting such a cell is
        // not.
        if (combo.ItemIndex < 0 && purpose == TGrdCellDataPurpose::forEdit) DebugLog("invalid rack type");
      } else {
        // Positions are matched by value; a position not in the list leaves the index at -1.
        const auto at = std::find(positionItems_.begin(), positionItems_.end(), rack->Position);
        if (at != positionItems_.end()) combo.ItemIndex = static_cast<int>(at - positionItems_.begin());
      }
    }
  };
  // One reader for the number column and the description column; both read the cell that
  // OnGetCellData recorded just before.
  auto text = [this](grid::TGrdTCString&, const void*) -> std::string {
    TWorksheet* ws = Ws();
    return ws ? ws->GetRackCellText(racksCell_.row, racksCell_.col) : std::string();
  };
  racksNumber_->OnDataToText = text;
  gridRacks3_->OnDataToText = text;
  // Emptied here; ShowWorksheet fills the headings from row 0 of the worksheet's rack texts.
  racksHead_->Headings.clear();
  g.OnGetCellAttributes = [this](TGrdCustomTable& t, int row, int col, TGrdCellAttributes& attrs) {
    TWorksheet* ws = Ws();
    // Selected cells keep the selection colours, and the heading row is never coloured here.
    if (!ws || row < 1 || t.IsCellSelected(row, col)) return;
    const TRackNum* rack = ws->GetRack(row);
    if (!rack) return;
    // A rack with any tip turns its number cell red, and each other cell turns red only when a tip
    // names its column.
    if ((col == 0 && !rack->Tips.empty()) || (col > 0 && HasTip(rack->Tips, col))) attrs.Color = kCellRed;
  };
  gridRacks3_->OnIsTextValid = [this](grid::TGrdTCString&, const std::string& text) {
    TWorksheet* ws = Ws();
    if (!ws) return false;
    std::string message;
    // The text is checked against the table's active cell, which is the one being edited; a
    // refusal shows the worksheet's message, or a general one when it gave none, and returns
    // false.
    if (ws->CheckRackCellText(gridRacks_->ActiveRow(), gridRacks_->ActiveCol(), message, text)) return true;
    Error(&window_, Q(message.empty() ? std::string("This value cannot be stored here") : message));
    return false;
  };
  gridRacks3_->OnTextToData = [this](grid::TGrdTCString&, const std::string& text, void*) {
    if (TWorksheet* ws = Ws()) {
      // Stores through the recorded cell and marks the worksheet modified even when the text did
      // not change.
      ws->SetRackCellText(racksCell_.row, racksCell_.col, text);
      ws->Modified = true;
    }
  };
  // Runs when an edit ends but acts only after a drop-down save. An index outside the list stores
  // an empty GUID or kPosUndefined; then the worksheet recomputes its rack types and checks
  // positions, and the row is repainted.
  g.OnDoneEdit = [this](TGrdCustomTable&, int row, int col) {
    TWorksheet* ws = Ws();
    if (!ws || !rackComboSaving_) return;
    // Cleared first, so that a later edit of the description column is not taken for a drop-down
    // save.
    rackComboSaving_ = false;
    TRackNum* rack = ws->GetRack(row);
    if (!rack) return;
    const int index = racksCell_.combo.ItemIndex;
    if (col == kRackColType) {
      if (index >= 0 && index < static_cast<int>(rackTypeItems_.size()))
        rack->Guid = static_cast<const TRackType*>(rackTypeItems_[static_cast<std::size_t>(index)])->Guid();
      else
        rack->Guid = TRackGuid{};
    } else if (col == kRackColPosition) {
      rack->Position = index >= 0 && index < static_cast<int>(positionItems_.size())
                           ? positionItems_[static_cast<std::size_t>(index)]
                           : kPosUndefined;
    }
    ws->UpdateRackTypes();
    ws->CheckRackPositions();
    Modified();
    gridRacks_->InvalidateRow(row);
  };
  g.OnSizeCellEditor = [](TGrdCustomTable&, int, int col, TRect& r, grid::TGrdTblEditorStyle&) {
    if (col == kRackColType || col == kRackColPosition) {
      // The drop-down editor is 3 pixels wider on each side and 2 taller: a cell from 100 to 160
      // gets an editor from 97 to 163.
      r = {r.Left - 3, r.Top, r.Right + 3, r.Bottom + 2};
    } else if (col == kRackColDescription) {
      // The description editor keeps its size and is moved 2 pixels right and down.
      r = {r.Left + 2, r.Top + 2, r.Right + 2, r.Bottom + 2};
    }
  };
  // The table's own copy, cut and paste keys run the same commands as the context menu.
  g.OnClipboardCopy = [this](TGrdCustomTable&) { RacksCopy(); };
  g.OnClipboardCut = [this](TGrdCustomTable&) { RacksCut(); };
  g.OnClipboardPaste = [this](TGrdCustomTable&) { RacksPaste(); };
  // When the focus has really left the table, any open edit is saved; a refused value stops here,
  // otherwise the worksheet is recomputed and redrawn, except during a run.
  g.OnAfterExit = [this](grid::TGrdBase&) {
    if (!FocusLeft(*gridRacks_)) return;
    if (!gridRacks_->StopEditing(true)) return;
    if (Ws() && !running_) RefreshAll();
  };
  g.installEventFilter(this);
  g.viewport()->installEventFilter(this);
  // Mouse tracking on the table and its viewport makes MouseMove reach eventFilter without a
  // button held, so the hint follows the cell under the cursor.
  g.setMouseTracking(true);
  g.viewport()->setMouseTracking(true);
}

// The captions of the type drop-down, in the same order as rackTypeItems_.
const std::vector<std::string>& TMainGrids::RackTypeItems() const { return gridRacks1_->Items(); }

// Rebuilds both drop-down lists together with rackTypeItems_ and positionItems_ in the same order,
// so list index i always means item i in the data and done-edit handlers. Without the lists the
// type list is empty; without a worksheet the position list is empty.
void TMainGrids::FillRackLists() {
  rackTypeItems_.clear();
  positionItems_.clear();
  std::vector<std::string> types, positions;
  if (TRackTypes* list = LinkRackTypes()) {
    for (const auto& [caption, rt] : list->FillStrings()) {
      types.push_back(caption);
      rackTypeItems_.push_back(rt);
    }
  }
  if (TWorksheet* ws = Ws()) {
    for (const auto& [name, position] : ws->FillRackPositions()) {
      positions.push_back(name);
      positionItems_.push_back(position);
    }
  }
  gridRacks1_->SetItems(std::move(types));
  gridRacks2_->SetItems(std::move(positions));
}

// Redraw is switched off while the open edit is dropped without saving, the drop-down lists are
// rebuilt and the rows are set to the rack count plus the heading: 3 racks give a row limit of 4,
// no worksheet gives only the heading and an empty count field.
void TMainGrids::ShowRackGrid() {
  TWorksheet* ws = Ws();
  gridRacks_->SetAllowRedraw(false);
  gridRacks_->StopEditing(false);
  FillRackLists();
  gridRacks_->SetRowLimit(ws ? ws->RackCount() + 1 : 1);
  editNumRacks_->setText(ws ? QString::number(ws->RackCount()) : QString());
  gridRacks_->InvalidateTable();
  gridRacks_->SetAllowRedraw(true);
}

// ---------------------------------------------------------------- solution table

void TMainGrids::BindWorksheetGrid() {
  // Every cell of the solution table goes through worksheetCell_, and the four cell types share
  // the same read, check and store handlers, so columns differ only in editor length, alignment
  // and access.
  TGrdTable& g = *gridWorksheet_;
  g.OnGetCellData = [this](TGrdCustomTable&, int row, int col, void*& data, TGrdCellDataPurpose) {
    worksheetCell_.row = row;
    worksheetCell_.col = col;
    data = row == 0 ? nullptr : &worksheetCell_;  // the heading cell shows its own texts
  };
  auto text = [this](grid::TGrdTCString&, const void*) -> std::string {
    TWorksheet* ws = Ws();
    return ws ? ws->GetCellText(worksheetCell_.row, worksheetCell_.col) : std::string();
  };
  auto valid = [this](grid::TGrdTCString&, const std::string& t) {
    TWorksheet* ws = Ws();
    if (!ws) return false;
    std::string message;
    if (ws->CheckCellText(gridWorksheet_->ActiveRow(), gridWorksheet_->ActiveCol(), t, message)) return true;
    Error(&window_, Q(message.empty() ? std::string("This value cannot be stored here") : message));
    return false;
  };
  auto store = [this](grid::TGrdTCString&, const std::string& t, void*) {
    // The worksheet is marked modified only when SetCellText reports that it stored the text.
    if (TWorksheet* ws = Ws(); ws && ws->SetCellText(worksheetCell_.row, worksheetCell_.col, t)) ws->Modified = true;
  };
  for (grid::TGrdTCString2* cell : {worksheetNumber_.get(), gridWorksheetEdit_.get(),
                                    gridWorksheetEditRight_.get(), gridWorksheetReadOnly_.get()}) {
    cell->OnDataToText = text;
    cell->OnIsTextValid = valid;
    cell->OnTextToData = store;
  }
  // The first rule that applies wins: selected cells, the heading of the column in progress, red
  // for tips, the tasks colour in the number column, the row in progress, then mixed rows outside
  // the number column. A mixed row with a tip in column 3 therefore shows column 3 red and its
  // other cells in the mixed colours.
  g.OnGetCellAttributes = [this](TGrdCustomTable& t, int row, int col, TGrdCellAttributes& attrs) {
    TWorksheet* ws = Ws();
    if (!ws || t.IsCellSelected(row, col)) return;
    if (row == 0) {
      if (col >= 1 && col == columnInProgress_) {
        attrs.Color = kTeal;
        attrs.FontColor = kCellWhite;
      }
      return;
    }
    const TSolnRow* r = ws->GetRow(row);
    if (!r) return;
    if (!r->Tips.empty() && (col == 0 || HasTip(r->Tips, col))) {
      attrs.Color = kCellRed;
      return;
    }
    // The number cell of a row after which the worksheet's tasks report themselves due gets the
    // tasks colour.
    if (col == 0 && ws->Tasks.TasksDueAfterRow(row, ws->RowCount(), nullptr)) {
      attrs.Color = kTasksDue;
      return;
    }
    if (row == rowInProgress_) {
      attrs.Color = kTeal;
      attrs.FontColor = kCellWhite;
    } else if (col >= 1 && (r->Flags & kRowMixed) != 0) {
      attrs.Color = kMixed;
      attrs.FontColor = kMixedText;
    }
  };
  // Refreshes whenever the worksheet is marked modified, so once any change has set that flag each
  // later edit end also recomputes and redraws.
  g.OnDoneEdit = [this](TGrdCustomTable&, int, int) {
    TWorksheet* ws = Ws();
    if (ws && ws->Modified) RefreshAll();
  };
  g.OnSizeCellEditor = [](TGrdCustomTable&, int, int, TRect& r, grid::TGrdTblEditorStyle&) {
    // Each editor of this table keeps its size and moves 2 pixels right and down.
    r = {r.Left + 2, r.Top + 2, r.Right + 2, r.Bottom + 2};
  };
  g.OnActiveCellChanged = [this](TGrdCustomTable&, int row, int col) {
    // Forwarded to the window's callback, when one is set.
    if (OnActiveCellChanged) OnActiveCellChanged(row, col);
  };
  g.OnClipboardCopy = [this](TGrdCustomTable&) { WorksheetCopy(); };
  g.OnClipboardCut = [this](TGrdCustomTable&) { WorksheetCut(); };
  g.OnClipboardPaste = [this](TGrdCustomTable&) { WorksheetPaste(); };
  // Unlike the rack table, a refused value pulls the focus back into the table, and no refresh
  // runs here because OnDoneEdit already did it.
  g.OnAfterExit = [this](grid::TGrdBase&) {
    if (!FocusLeft(*gridWorksheet_)) return;
    if (!gridWorksheet_->StopEditing(true)) gridWorksheet_->setFocus();
  };
  g.installEventFilter(this);
  g.viewport()->installEventFilter(this);
  g.setMouseTracking(true);
  g.viewport()->setMouseTracking(true);
}

// Sets the columns and rows from the worksheet with redraw off: the fixed columns, then one per
// component, and the row count plus the heading. With 3 components and 10 rows the table gets
// kColComponent + 3 columns and a row limit of 11; without a worksheet it keeps the fixed columns,
// no rows, an empty count field and the active cell at (1, 1).
void TMainGrids::ShowWorksheetGrid() {
  TWorksheet* ws = Ws();
  TGrdTable& g = *gridWorksheet_;
  g.SetAllowRedraw(false);
  g.StopEditing(false);
  if (!ws) {
    editNumSolns_->setText(QString());
    g.SetActiveCell(1, 1);
    g.SetRowLimit(0);
    g.SetColCount(kColComponent);
  } else {
    editNumSolns_->setText(QString::number(ws->RowCount()));
    g.SetColCount(ws->ComponentCount() + kColComponent);
    g.SetRowLimit(ws->RowCount() + 1);
  }
  // The cell types and widths are assigned after the column count on every call, so columns added
  // for new components get theirs too.
  g.Columns().SetDefaultCell(kColNumber, worksheetNumber_.get());
  g.Columns().SetWidth(kColNumber, 44);
  g.Columns().SetDefaultCell(kColDescription, gridWorksheetEdit_.get());
  g.Columns().SetWidth(kColDescription, 130);
  for (int c = kColTargetRack; c < kColComponent; ++c) {
    g.Columns().SetDefaultCell(c, gridWorksheetEditRight_.get());
    g.Columns().SetWidth(c, kTubeWidths[c - kColTargetRack]);
  }
  if (ws) {
    for (int i = 0; i < ws->ComponentCount(); ++i) {
      // Diluent columns get the read-only cell and width 40; the other components are editable and
      // 58 wide.
      const bool share = ws->GetComponent(i)->IsDiluent();
      g.Columns().SetDefaultCell(kColComponent + i,
                                 share ? gridWorksheetReadOnly_.get() : gridWorksheetEditRight_.get());
      g.Columns().SetWidth(kColComponent + i, share ? 40 : 58);
    }
  }
  // The headings come from the worksheet.
  worksheetHead_->ShowLetters = false;
  worksheetHead_->Headings.clear();
  // One heading per column from the worksheet's row 0 texts, or empty headings without a
  // worksheet.
  for (int c = 0; c < g.GetColCount(); ++c)
    worksheetHead_->Headings.push_back(ws ? HeadingText(ws->GetCellText(0, c)) : std::string());
  g.InvalidateTable();
  g.SetAllowRedraw(true);
}

// Clears the list, then shows one row per member of the selected group with two captions from the
// worksheet. Before the list is built nothing happens; with no worksheet or no tab chosen (index
// -1) the list stays empty.
void TMainGrids::ShowMixSettings() {
  if (!gridMixSettings_) return;
  TWorksheet* ws = Ws();
  const int group = tabsMixSettings_->currentIndex();
  gridMixSettings_->setRowCount(0);
  if (!ws || group < 0) return;
  const TSettingGroup g = TWorksheet::GetSettingGroup(group);
  gridMixSettings_->setRowCount(static_cast<int>(g.Members.size()));
  for (int i = 0; i < static_cast<int>(g.Members.size()); ++i) {
    const int id = g.Members[static_cast<std::size_t>(i)];
    gridMixSettings_->setItem(i, 0, new QTableWidgetItem(Q(ws->GetSettingCaption(id, 0))));
    gridMixSettings_->setItem(i, 1, new QTableWidgetItem(Q(ws->GetSettingCaption(id, 1))));
  }
}

// The whole display after a worksheet change: rack headings from the worksheet's rack texts of row
// 0, both tables, the mix settings, and the running state again, so that the count fields'
// read-only state follows whether a worksheet is now open.
void TMainGrids::ShowWorksheet() {
  racksHead_->ShowLetters = false;
  racksHead_->Headings.clear();
  for (int c = 0; c < 4; ++c) racksHead_->Headings.push_back(Ws() ? HeadingText(Ws()->GetRackCellText(0, c)) : std::string());
  ShowRackGrid();
  ShowWorksheetGrid();
  ShowMixSettings();
  SetRunning(running_);
}

// Does nothing without a worksheet; otherwise recomputes the run state and rack positions under a
// wait cursor, which is set and restored as a pair, redraws both tables and tells the window
// through OnRefreshed.
void TMainGrids::RefreshAll() {
  TWorksheet* ws = Ws();
  if (!ws) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ws->ResetRunState();
  ws->CheckRackPositions();
  QApplication::restoreOverrideCursor();
  gridRacks_->InvalidateTable();
  gridWorksheet_->InvalidateTable();
  if (OnRefreshed) OnRefreshed();
}

// Marks the row and column the run is at; zero or less means none. The old marks are repainted
// before the new ones, and the same position twice returns at once.
void TMainGrids::SetProgress(int row, int column) {
  if (row == rowInProgress_ && column == columnInProgress_) return;
  if (rowInProgress_ > 0) gridWorksheet_->InvalidateRow(rowInProgress_);
  if (columnInProgress_ > 0) gridWorksheet_->InvalidateColumnHeading(columnInProgress_);
  rowInProgress_ = row;
  columnInProgress_ = column;
  if (row > 0) gridWorksheet_->InvalidateRow(row);
  if (column > 0) gridWorksheet_->InvalidateColumnHeading(column);
}

// ---------------------------------------------------------------- common helpers

void TMainGrids::Modified() {
  if (TWorksheet* ws = Ws()) ws->Modified = true;
}

// The Filing page's details follow row and rack counts, so commands that change them call this.
void TMainGrids::RefreshFiling() { window_.RefreshFiling(); }

// Editing commands run only with a worksheet open and no run in progress.
bool TMainGrids::GuardIdle() const { return Ws() != nullptr && !running_; }

// Saves any open edit, the rack table first; the first refused value returns false and the
// solution table is then not touched.
bool TMainGrids::EndCellEdit() {
  for (TGrdTable* g : {gridRacks_, gridWorksheet_}) {
    if (g && g->InEditingState() && !g->StopEditing(true)) return false;
  }
  return true;
}

// Drops any open edit of either table without storing it.
void TMainGrids::EndCellEditWithoutSaving() {
  for (TGrdTable* g : {gridRacks_, gridWorksheet_}) {
    if (g) g->StopEditing(false);
  }
}

void TMainGrids::SetRunning(bool running) {
  if (running && !running_) {
    for (TGrdTable* g : {gridRacks_, gridWorksheet_}) {
      // On entering a run each open edit is saved, and a refused value is dropped instead, so no
      // editor stays open on a table that becomes read-only.
      if (g && !g->StopEditing(true)) g->StopEditing(false);
    }
  }
  running_ = running;
  const TGrdTblAccess access = running ? TGrdTblAccess::otxReadOnly : TGrdTblAccess::otxNormal;
  for (TGrdTable* g : {gridRacks_, gridWorksheet_}) {
    if (g) g->SetAccess(access);
  }
  for (QLineEdit* e : {editNumRacks_, editNumSolns_}) {
    // The count fields are also read-only while no worksheet is open.
    if (e) e->setReadOnly(running || !Ws());
  }
  // Both Copy items are left out, so copying still works during a run.
  for (QAction* a : {miWorksheetInsertRows_, miWorksheetDeleteRows_, miWorksheetUnmixRow_, miWorksheetAutoFill_,
                     miWorksheetCut_, miWorksheetPaste_, miWorksheetClear_, miWorksheetDisplayVolume_,
                     miWorksheetDisplayConc_, miWorksheetDisplayPercent_, miWorksheetDisplayFraction_,
                     miRacksInsert_, miRacksDelete_, miRacksCut_, miRacksPaste_, miRacksClear_}) {
    if (a) a->setEnabled(!running);
  }
  for (QWidget* b : worksheetButtons_) b->setEnabled(!running);
}

// Nothing when all values were stored. Otherwise one box: with 3 refused it reads "3 values were
// not stored; the first:" followed by the first refusal's message, or a general message when that
// one was empty.
void TMainGrids::ShowRefused(const TPasteOutcome& outcome) {
  if (outcome.refused == 0) return;
  const QString first = ScreenText(outcome.firstMessage.empty() ? std::string("This value cannot be stored here")
                                                                : outcome.firstMessage);
  Error(&window_, outcome.refused == 1
                      ? QStringLiteral("1 value was not stored:\n%1").arg(first)
                      : QStringLiteral("%1 values were not stored; the first:\n%2").arg(outcome.refused).arg(first));
}

void TMainGrids::CopyToClipboard(const std::string& text) {
  QApplication::clipboard()->setText(Q(text));
}

std::string TMainGrids::ClipboardText() const {
  return QApplication::clipboard()->text().toStdString();
}

// Scans every cell except the heading row and number column and returns the bounding rectangle of
// the selected ones: cells (2,1) and (4,3) give top 2, left 1, bottom 4, right 3. Without any, the
// outputs are an empty rectangle (bottom and right -1) and the result is false.
bool TMainGrids::SelectionBounds(TGrdTable& g, int& top, int& left, int& bottom, int& right) const {
  top = left = 0;
  bottom = right = -1;
  if (!g.HaveSelection()) return false;
  const int rows = g.GetRowLimit(), cols = g.GetColCount();
  bool any = false;
  for (int c = 1; c < cols; ++c) {
    for (int r = 1; r < rows; ++r) {
      if (!g.IsCellSelected(r, c)) continue;
      if (!any) {
        top = bottom = r;
        left = right = c;
        any = true;
      }
      top = std::min(top, r);
      bottom = std::max(bottom, r);
      left = std::min(left, c);
      right = std::max(right, c);
    }
  }
  // The active cell alone is where the cursor is, not a selection.
  if (any && top == bottom && left == right && top == g.ActiveRow() && left == g.ActiveCol()) return false;
  return any;
}

bool TMainGrids::HasSelection(grid::TGrdTable& g) const {
  int top, left, bottom, right;
  return SelectionBounds(g, top, left, bottom, right);
}

// Walks the selection's rectangle, or only the active cell when there is none. Rows are joined
// with CR LF and cells with tabs; an unselected cell inside the rectangle gives kSkipPiece and is
// not cleared. Example: cells (1,1), (1,2) and (2,2) selected give "A\tB\r\n\b\tD". With
// produceText false the result is empty and only the clearing happens.
std::string TMainGrids::SelectionToText(TGrdTable& g, bool produceText, bool clear,
                                        const std::function<std::string(int, int)>& get,
                                        const std::function<void(int, int)>& clearCell) {
  int top, left, bottom, right;
  const bool selection = SelectionBounds(g, top, left, bottom, right);
  if (!selection) {
    top = bottom = g.ActiveRow();
    left = right = g.ActiveCol();
  }
  std::string text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const bool taken = !selection || g.IsCellSelected(r, c);
      if (produceText) text += taken ? get(r, c) : std::string(kSkipPiece);
      if (clear && taken) clearCell(r, c);
      if (produceText && c < right) text += '\t';
    }
    if (produceText && r < bottom) text += "\r\n";
  }
  return text;
}

// Tiles the split text from the selection's top-left, or the active cell without a selection. With
// a selection each line repeats across until it passes the right edge, and lines cycle down to the
// bottom row; without one each line is pasted once. Example: "1\t2" into rows 1 to 3, columns 1 to
// 4 gives 1 2 1 2 in each of the three rows. Each refusal is counted.
TPasteOutcome TMainGrids::Paste(TGrdTable& g, const std::string& text, bool onlySelected,
                                const std::function<bool(int, int, const std::string&, std::string&)>& store) {
  TPasteOutcome outcome;
  const auto lines = SplitClipboardText(text);
  // Empty text pastes nothing and reports nothing stored or refused.
  if (lines.empty()) return outcome;
  int top, left, bottom, right;
  const bool selection = SelectionBounds(g, top, left, bottom, right);
  if (!selection) {
    top = bottom = g.ActiveRow();
    left = right = g.ActiveCol();
  }
  const int rowLimit = g.GetRowLimit(), colCount = g.GetColCount();
  // Pastes one line from a column and returns the column after its last piece; pieces falling
  // outside the table's data cells are skipped but still move the column on.
  auto pasteLine = [&](const std::vector<std::string>& line, int row, int col) {
    for (const std::string& piece : line) {
      const bool inside = row >= 1 && row < rowLimit && col >= 1 && col < colCount;
      // With onlySelected and a selection, unselected cells are skipped; kSkipPiece pieces never
      // store anything.
      if (inside && piece != kSkipPiece && (!selection || !onlySelected || g.IsCellSelected(row, col))) {
        std::string message;
        if (store(row, col, piece, message)) {
          ++outcome.stored;
        } else {
          // Only the first refusal's message is kept for ShowRefused.
          if (outcome.refused == 0) outcome.firstMessage = message;
          ++outcome.refused;
        }
      }
      ++col;
    }
    return col;
  };
  std::size_t index = 0;
  int row = top;
  while (row < rowLimit) {
    const auto& line = lines[index];
    int col = pasteLine(line, row, left);
    // The same line again across the rest of the selection.
    while (selection && col <= right) col = pasteLine(line, row, col);
    // Above the bottom row the lines wrap back to the first; at or below it the next line is taken
    // and pasting stops once the lines run out, so lines beyond the selection's height carry on
    // below it until they or the table end.
    if (selection && row < bottom) {
      index = index + 1 < lines.size() ? index + 1 : 0;
    } else if (++index >= lines.size()) {
      break;
    }
    ++row;
  }
  return outcome;
}

// Without a selection, the active row when it is a data row; otherwise each row with any selected
// cell, column 0 included, once and in ascending order.
std::vector<int> TMainGrids::RowsOfSelection(TGrdTable& g) const {
  std::vector<int> rows;
  if (!HasSelection(g)) {
    if (g.ActiveRow() >= 1 && g.ActiveRow() < g.GetRowLimit()) rows.push_back(g.ActiveRow());
    return rows;
  }
  for (int r = 1; r < g.GetRowLimit(); ++r) {
    for (int c = 0; c < g.GetColCount(); ++c) {
      if (g.IsCellSelected(r, c)) {
        rows.push_back(r);
        break;
      }
    }
  }
  return rows;
}

// ---------------------------------------------------------------- solution table commands

std::string TMainGrids::WorksheetSelectionToText(bool produceText, bool clear) {
  // Reads or empties the solution table's selection through the worksheet; clearing refreshes only
  // when some cell actually changed.
  TWorksheet* ws = Ws();
  if (!ws) return {};
  bool changed = false;
  const std::string text = SelectionToText(
      *gridWorksheet_, produceText, clear, [ws](int r, int c) { return ws->GetCellText(r, c); },
      [ws, &changed](int r, int c) { changed = ws->SetCellText(r, c, "") || changed; });
  if (clear && changed) {
    ws->Modified = true;
    RefreshAll();
  }
  return text;
}

void TMainGrids::WorksheetCopy() {
  // Copy needs no idle guard, so it also works during a run.
  if (gridWorksheet_->InEditingState()) return;  // the editor copies its own text
  if (Ws()) CopyToClipboard(WorksheetSelectionToText(true, false));
}

void TMainGrids::WorksheetCut() {
  // While a cell is being edited the command does nothing, leaving cut, clear and paste to the
  // editor.
  if (!GuardIdle() || gridWorksheet_->InEditingState()) return;
  CopyToClipboard(WorksheetSelectionToText(true, true));
}

void TMainGrids::WorksheetClear() {
  if (!GuardIdle() || gridWorksheet_->InEditingState()) return;
  WorksheetSelectionToText(false, true);
}

// Every piece is checked and then stored, and only selected cells take one when there is a
// selection. The table is redrawn in any case, but the worksheet is recomputed only when something
// was stored; refusals are reported last.
TPasteOutcome TMainGrids::PasteWorksheetText(const std::string& text) {
  TWorksheet* ws = Ws();
  if (!GuardIdle() || text.empty()) return {};
  const TPasteOutcome outcome =
      Paste(*gridWorksheet_, text, true, [ws](int r, int c, const std::string& piece, std::string& message) {
        if (!ws->CheckCellText(r, c, piece, message)) return false;
        return ws->SetCellText(r, c, piece);
      });
  if (outcome.stored > 0) {
    ws->Modified = true;
    RefreshAll();
  }
  gridWorksheet_->InvalidateTable();
  ShowRefused(outcome);
  return outcome;
}

TPasteOutcome TMainGrids::WorksheetPaste() {
  if (!GuardIdle() || gridWorksheet_->InEditingState()) return {};
  return PasteWorksheetText(ClipboardText());
}

void TMainGrids::WorksheetAutoFill() {
  // GuardIdle below makes sure the worksheet is there before it is used.
  TWorksheet* ws = Ws();
  // Needs a real selection; the active cell alone fills nothing. An open edit is saved first, and
  // a refused value stops the command.
  if (!GuardIdle() || !HasSelection(*gridWorksheet_)) return;
  if (!gridWorksheet_->StopEditing(true)) return;
  TGrdTable& g = *gridWorksheet_;
  TPasteOutcome outcome;
  // Column by column, the texts of the selected cells from top to bottom are handed to TAutoFill;
  // a column it does not fill is skipped, and only texts it changed are checked and stored.
  for (int c = 1; c < g.GetColCount(); ++c) {
    std::vector<int> rows;
    std::vector<std::string> texts;
    for (int r = 1; r < g.GetRowLimit(); ++r) {
      if (!g.IsCellSelected(r, c)) continue;
      rows.push_back(r);
      texts.push_back(ws->GetCellText(r, c));
    }
    if (rows.empty()) continue;
    TAutoFill fill;
    if (c == kColDescription) fill.DefaultText = "Sample 1";
    const std::vector<std::string> before = texts;
    if (!fill.Fill(texts)) continue;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (texts[i] == before[i]) continue;
      std::string message;
      if (ws->CheckCellText(rows[i], c, texts[i], message) && ws->SetCellText(rows[i], c, texts[i])) {
        ++outcome.stored;
      } else {
        if (outcome.refused == 0) outcome.firstMessage = message;
        ++outcome.refused;
      }
    }
  }
  if (outcome.stored > 0) {
    ws->Modified = true;
    RefreshAll();
  }
  ShowRefused(outcome);
}

// The dialog offers the active row limited to 1 to row count plus one: with 10 rows an active row
// of 15 is offered as 11. The count is cut to the rows still free below kMaxRows, and nothing
// happens when none are.
void TMainGrids::WorksheetInsertRows() {
  TWorksheet* ws = Ws();
  if (!GuardIdle()) return;
  ui::TInsertSolnsForm dlg(&window_);
  const int active = std::clamp(gridWorksheet_->ActiveRow(), 1, ws->RowCount() + 1);
  dlg.SetFields(active, 1, ws->RowCount() + 1);
  if (ui::RunModal(dlg) != ui::mrOk) return;
  int first = 0, count = 0;
  dlg.GetFields(first, count);
  count = std::min(count, kMaxRows - ws->RowCount());
  if (count <= 0) return;
  gridWorksheet_->StopEditing(false);
  // Rows inserted after the last row are added at the end.
  if (first > ws->RowCount()) ws->SetRowCount(ws->RowCount() + count);
  else ws->InsertRows(first, count);
  ws->Modified = true;
  RefreshAll();
  RefreshFiling();
  ShowWorksheetGrid();
}

// Asks first, naming the count of highlighted rows or the single row number. Rows are deleted from
// the bottom up, so deleting row 5 before row 2 keeps row 2's number valid.
void TMainGrids::WorksheetDeleteRows() {
  TWorksheet* ws = Ws();
  if (!GuardIdle()) return;
  const std::vector<int> rows = RowsOfSelection(*gridWorksheet_);
  if (rows.empty()) return;
  const QString question = HasSelection(*gridWorksheet_)
                               ? QStringLiteral("Delete the %1 highlighted solution rows?").arg(rows.size())
                               : QStringLiteral("Delete solution row %1?").arg(rows.front());
  if (ui::ShowMsgBox(&window_, question, ui::mtConfirmation, 0, ui::mbOKCancel) != ui::mrOk) return;
  gridWorksheet_->StopEditing(false);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) ws->DeleteRows(*it, 1);
  ws->Modified = true;
  RefreshAll();
  RefreshFiling();
  ShowWorksheetGrid();
}

// After the confirmation, clears the mixed flag of the selected rows and always of the active row
// too; a row listed twice is skipped the second time because its flag is already clear. Only rows
// that were mixed are repainted and mark the worksheet modified.
void TMainGrids::WorksheetUnmixRows() {
  TWorksheet* ws = Ws();
  if (!GuardIdle()) return;
  const QString question = QStringLiteral(
      "If repeating preparation of these solutions:\n\n   1.  Ensure adequate source volumes are present.\n\n"
      "   2. Ensure the target test tubes are empty.\n\nClear the mix highlight for the selected rows?");
  if (ui::ShowMsgBox(&window_, question, ui::mtConfirmation, 0, ui::mbYesNo) != ui::mrYes) return;
  std::vector<int> rows = RowsOfSelection(*gridWorksheet_);
  rows.push_back(gridWorksheet_->ActiveRow());
  gridWorksheet_->SetAllowRedraw(false);
  for (int r : rows) {
    TSolnRow* row = ws->GetRow(r);
    if (!row || (row->Flags & kRowMixed) == 0) continue;
    row->SetFlag(kRowMixed, false);
    gridWorksheet_->InvalidateRow(r);
    ws->Modified = true;
  }
  gridWorksheet_->SetAllowRedraw(true);
}

// All display items start hidden and are shown only when the active column holds a component.
// Diluents offer volume, percentage and fraction; other components offer volume and concentration,
// the latter enabled only outside a run and with a bulk concentration above zero. Volume is ticked
// when no other kind is in use.
void TMainGrids::PrepareWorksheetMenu() {
  for (QAction* a : {miWorksheetDisplaySep_, miWorksheetDisplayVolume_, miWorksheetDisplayConc_,
                     miWorksheetDisplayPercent_, miWorksheetDisplayFraction_})
    a->setVisible(false);
  TWorksheet* ws = Ws();
  const int col = gridWorksheet_->ActiveCol();
  const TSolnComponent* comp = ws ? ws->GetComponent(col - kColComponent) : nullptr;
  if (!comp) return;
  miWorksheetDisplaySep_->setVisible(true);
  miWorksheetDisplayVolume_->setVisible(true);
  const int mode = comp->UnitsKind();
  if (comp->IsDiluent()) {
    miWorksheetDisplayPercent_->setVisible(true);
    miWorksheetDisplayFraction_->setVisible(true);
    miWorksheetDisplayPercent_->setChecked(mode == kUnitsPercent);
    miWorksheetDisplayFraction_->setChecked(mode == kUnitsRatio);
    miWorksheetDisplayVolume_->setChecked(mode != kUnitsPercent && mode != kUnitsRatio);
  } else {
    miWorksheetDisplayConc_->setVisible(true);
    miWorksheetDisplayConc_->setEnabled(!running_ && comp->BulkConc > 0);
    miWorksheetDisplayConc_->setChecked(mode == kUnitsConcentration);
    miWorksheetDisplayVolume_->setChecked(mode != kUnitsConcentration);
  }
}

// Sets the units kind of the active column's component, then reads that column's heading again
// from the worksheet; the heading list is first sized to the column count so the index is valid.
void TMainGrids::WorksheetDisplayMode(int mode) {
  TWorksheet* ws = Ws();
  if (!GuardIdle()) return;
  const int col = gridWorksheet_->ActiveCol();
  TSolnComponent* comp = ws->GetComponent(col - kColComponent);
  if (!comp) return;
  gridWorksheet_->SetAllowRedraw(false);
  comp->SetUnitsKind(mode);
  worksheetHead_->Headings.resize(static_cast<std::size_t>(gridWorksheet_->GetColCount()));
  worksheetHead_->Headings[static_cast<std::size_t>(col)] = HeadingText(ws->GetCellText(0, col));
  gridWorksheet_->InvalidateColumn(col);
  gridWorksheet_->InvalidateColumnHeading(col);
  gridWorksheet_->SetAllowRedraw(true);
}

// ---------------------------------------------------------------- rack table commands

std::string TMainGrids::RackSelectionToText(bool produceText, bool clear) {
  TWorksheet* ws = Ws();
  if (!ws) return {};
  if (!gridRacks_->StopEditing(true)) return {};
  bool changed = false;
  const std::string text = SelectionToText(
      *gridRacks_, produceText, clear, [ws](int r, int c) { return ws->GetRackCellText(r, c); },
      [ws, &changed](int r, int c) { changed = ws->SetRackCellText(r, c, "") || changed; });
  if (clear && changed) {
    ws->UpdateRackTypes();
    ws->Modified = true;
    RefreshAll();
  }
  return text;
}

void TMainGrids::RacksCopy() {
  if (Ws()) CopyToClipboard(RackSelectionToText(true, false));
}

void TMainGrids::RacksCut() {
  if (!GuardIdle()) return;
  CopyToClipboard(RackSelectionToText(true, true));
}

void TMainGrids::RacksClear() {
  if (!GuardIdle()) return;
  RackSelectionToText(false, true);
}

// Unlike the solution table, all cells of the rectangle take a piece, not just selected ones. The
// worksheet's rack check takes the message before the text, the reverse of CheckCellText.
TPasteOutcome TMainGrids::PasteRackText(const std::string& text) {
  TWorksheet* ws = Ws();
  if (!GuardIdle() || text.empty()) return {};
  if (!gridRacks_->StopEditing(true)) return {};
  const TPasteOutcome outcome =
      Paste(*gridRacks_, text, false, [ws](int r, int c, const std::string& piece, std::string& message) {
        if (!ws->CheckRackCellText(r, c, message, piece)) return false;
        return ws->SetRackCellText(r, c, piece);
      });
  if (outcome.stored > 0) {
    ws->UpdateRackTypes();
    ws->Modified = true;
    RefreshAll();
  }
  gridRacks_->InvalidateTable();
  ShowRefused(outcome);
  return outcome;
}

TPasteOutcome TMainGrids::RacksPaste() { return PasteRackText(ClipboardText()); }

// As WorksheetInsertRows, with the rack count and kMaxRacks.
void TMainGrids::RacksInsert() {
  TWorksheet* ws = Ws();
  if (!GuardIdle()) return;
  ui::TInsertRacksForm dlg(&window_);
  const int active = std::clamp(gridRacks_->ActiveRow(), 1, ws->RackCount() + 1);
  dlg.SetFields(active, 1, ws->RackCount() + 1);
  if (ui::RunModal(dlg) != ui::mrOk) return;
  int first = 0, count = 0;
  dlg.GetFields(first, count);
  count = std::min(count, kMaxRacks - ws->RackCount());
  if (count <= 0) return;
  gridRacks_->StopEditing(false);
  if (first > ws->RackCount()) ws->SetRackCount(ws->RackCount() + count);
  else ws->InsertRacks(first, count);
  ws->Modified = true;
  RefreshAll();
  RefreshFiling();
  ShowRackGrid();
}

// As WorksheetDeleteRows, bottom up, but with both tables shown again afterwards.
void TMainGrids::RacksDelete() {
  TWorksheet* ws = Ws();
  if (!GuardIdle()) return;
  const std::vector<int> rows = RowsOfSelection(*gridRacks_);
  if (rows.empty()) return;
  const QString question = HasSelection(*gridRacks_)
                               ? QStringLiteral("Delete the %1 highlighted rack rows?").arg(rows.size())
                               : QStringLiteral("Delete the current rack row?");
  if (ui::ShowMsgBox(&window_, question, ui::mtConfirmation, 0, ui::mbOKCancel) != ui::mrOk) return;
  gridRacks_->StopEditing(false);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) ws->DeleteRacks(*it, 1);
  ws->Modified = true;
  RefreshAll();
  RefreshFiling();
  ShowRackGrid();
  ShowWorksheetGrid();
}

// ---------------------------------------------------------------- count fields

bool TMainGrids::CountFieldExit(QLineEdit* edit, int max, bool racks) {
  TWorksheet* ws = Ws();
  if (!ws || running_ || inFieldExit_) return true;
  const int current = racks ? ws->RackCount() : ws->RowCount();
  const QString typed = edit->text().trimmed();
  // Digits only: no sign, no fraction, no decimal comma; at most five of them.
  bool digits = !typed.isEmpty() && typed.size() <= 5;
  for (QChar ch : typed) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  const int value = digits ? typed.toInt() : 0;
  if (digits && value == current) {
    edit->setText(QString::number(current));
    return true;
  }
  // The error box and the focus changes below send FocusOut to this field again; the flag makes
  // those nested calls return at once, and the small guard clears it on every return.
  inFieldExit_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inFieldExit_};
  // Outside 1 to max the field shows the current count again, the error is shown and the field
  // takes the focus back with its text selected.
  if (!digits || value < 1 || value > max) {
    edit->setFocus();
    edit->setText(QString::number(current));
    Error(&window_, QStringLiteral("Number of %1 must be a whole number within range 1 to %2")
                        .arg(racks ? QStringLiteral("racks") : QStringLiteral("solutions"))
                        .arg(max));
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  if (value < current) {
    const QString question = QStringLiteral("This will reduce the number of %1 from %2 to %3")
                                 .arg(racks ? QStringLiteral("racks") : QStringLiteral("solutions"))
                                 .arg(current)
                                 .arg(value);
    // Cancel on a reduction puts back the current count and returns false without moving the
    // focus.
    if (ui::ShowMsgBox(&window_, question, ui::mtConfirmation, 0, ui::mbOKCancel) != ui::mrOk) {
      edit->setText(QString::number(current));
      return false;
    }
  }
  // The open edit of the affected table is dropped before the count changes, then the worksheet is
  // recomputed and that table shown again.
  if (racks) {
    gridRacks_->StopEditing(false);
    ws->SetRackCount(value);
  } else {
    gridWorksheet_->StopEditing(false);
    ws->SetRowCount(value);
  }
  ws->Modified = true;
  RefreshAll();
  RefreshFiling();
  if (racks) ShowRackGrid();
  else ShowWorksheetGrid();
  return true;
}

// The two count fields with their own upper limits.
bool TMainGrids::NumRacksExit() { return CountFieldExit(editNumRacks_, kMaxRacks, true); }
bool TMainGrids::NumSolnsExit() { return CountFieldExit(editNumSolns_, kMaxRows, false); }

// ---------------------------------------------------------------- keys, leaving fields, hints

void TMainGrids::UpdateHint(TGrdTable& g, int x, int y, bool racks) {
  int row = -1, col = -1;
  const int region = g.CalcRowColFromXY(x, y, row, col);
  std::string text;
  if (TWorksheet* ws = Ws(); ws && (region == grid::rgMain || region == grid::rgLocked) && row >= 0 && col >= 0) {
    text = racks ? ws->GetRackHint(row, col) : ws->GetCellHint(row, col);
  }
  g.setToolTip(ScreenText(text));
}

// Handles the two count fields and, for each table, the Delete key, hint updates and tooltips;
// everything else goes on to the default handling.
bool TMainGrids::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == editNumRacks_ || watched == editNumSolns_) {
    const bool isRacks = watched == editNumRacks_;
    if (type == QEvent::FocusOut) {
      if (isRacks) NumRacksExit();
      else NumSolnsExit();
    } else if (type == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Enter runs the same check as leaving the field and is consumed so it goes no further; the
      // check's result is not needed here.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (isRacks) NumRacksExit();
        else NumSolnsExit();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
  for (TGrdTable* g : {gridRacks_, gridWorksheet_}) {
    if (!g) continue;
    const bool isRacks = g == gridRacks_;
    if (watched == g && type == QEvent::KeyPress && !g->InEditingState()) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Delete without modifiers, and only while no cell is being edited, clears the selection or
      // the active cell.
      if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        if (isRacks) RacksClear();
        else WorksheetClear();
        return true;
      }
    }
    if (watched == g->viewport()) {
      // Keeps the tooltip text in step with the cell under the cursor.
      if (type == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        UpdateHint(*g, p.x(), p.y(), isRacks);
      } else if (type == QEvent::ToolTip) {
        // The hint belongs to the cell under the cursor and is shown again in another cell.
        auto* help = static_cast<QHelpEvent*>(event);
        UpdateHint(*g, help->pos().x(), help->pos().y(), isRacks);
        int row = -1, col = -1;
        g->CalcRowColFromXY(help->pos().x(), help->pos().y(), row, col);
        const QString text = g->toolTip();
        if (text.isEmpty()) {
          QToolTip::hideText();
        } else {
          QRect rect;
          // The tooltip is tied to the cell's rectangle, so it is hidden once the cursor leaves
          // that cell; when the cell has no rectangle the rectangle stays empty.
          if (const auto r = g->CellRect(row, col)) rect = QRect(r->Left, r->Top, r->Right - r->Left, r->Bottom - r->Top);
          QToolTip::showText(help->globalPos(), text, g->viewport(), rect);
        }
        // Consumed so that the default handling does not show the tooltip a second time.
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace mixora::app
