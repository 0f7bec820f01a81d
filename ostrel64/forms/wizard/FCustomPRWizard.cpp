/*
 * Builds and runs a three-page editor: page one lists platens, page two lists and draws the
 * selected platen's rack positions, and page three lists racks. The constructor copies the
 * editable records out of the shared sampler metrics into the wizard's own lists, keeping shared
 * pointers to the built-in ones. Most selections and edits end in EnableDisable, which recomputes
 * which buttons apply. Saving goes through a store built from the same metrics, and Finished asks
 * about each unsaved record before closing. The entry points keep the wizard in one static slot,
 * show it modal or embedded, and close it when the sampler stack loses its driver.
 */
#include "ostrel64/forms/wizard/FCustomPRWizard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/UWizardEdits.h"
#include "ostrel64/forms/uInternationaliseString.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/forms/widgets/UFormRoute.h"
#include "ostrel64/forms/wizard/FPlatenRackName.h"
#include "ostrel64/forms/wizard/FRackSetup.h"
#include "ostrel64/forms/wizard/UWizardPrompts.h"
#include "ostrel64/racks/widgets/UCustomPlaten.h"
#include "ostrel64/server/USamplerForms.h"

namespace ostrel64 {

namespace {
// Help context number handed to HelpCallbackProc when Help is clicked.
constexpr int kWizardHelpContext = 7;  // shcCustomPlatenRackWizard
}  // namespace

namespace {

// Turns a short-string record field into a QString; list labels, titles and prompts all go through
// it.
QString Name(const TShortString& s) { return QString::fromStdString(ShortStringText(s)); }

// A function-local static, so every entry point shares the same slot and showing again replaces
// the wizard rather than adding a second one.
TFormSlot<TCustomPRWizard>& WizardSlot() {
  static TFormSlot<TCustomPRWizard> slot;
  return slot;
}

}  // namespace

// The pages are laid out first, then every button is wired, and only then are the lists filled and
// the first page shown, because filling and selecting fire the selection handlers.
TCustomPRWizard::TCustomPRWizard(QWidget* parent, TvAutosamplerMetrics& metrics, TJogMachine machine)
    : TMainBaseForm(parent), mMetrics(metrics), mStore(metrics), mMachine(std::move(machine)) {
  setObjectName(QStringLiteral("CustomPRWizard"));
  setWindowTitle(WizardText(SWizCustomPlatenAndCustomRack, "Custom Platen and Custom Rack Editor"));
  Heading = new QLabel(this);
  QFont bold = Heading->font();
  bold.setBold(true);
  Heading->setFont(bold);
  SubHeading = new QLabel(this);
  Comment = new QLabel(this);
  Comment->setWordWrap(true);
  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  WizardPageControl = new QStackedWidget(this);
  // autoDefault is off, so Enter in a list does not press whichever button last had focus.
  auto button = [this](int id, const char* fallback, const char* name) {
    auto* b = new QPushButton(WizardText(id, fallback), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };

  // Page 1: platens.
  auto* page1 = new QWidget;
  auto* p1 = new QGridLayout(page1);
  PlatenListView = new QListWidget(page1);
  PlatenListView->setObjectName(QStringLiteral("PlatenListView"));
  AddPlatenBtn = button(SWizAdd, "&Add...", "AddPlatenBtn");
  CopyPlatenBtn = button(SWizCopy, "&Copy...", "CopyPlatenBtn");
  EditPlatenBtn = button(SWizRename, "R&ename...", "EditPlatenBtn");
  RemovePlatenBtn = button(SWizRemove, "&Remove", "RemovePlatenBtn");
  p1->addWidget(new QLabel(WizardText(SWizPlatenName, "Platen Name"), page1), 0, 0);
  p1->addWidget(PlatenListView, 1, 0, 5, 1);
  int r = 1;
  for (QPushButton* b : {AddPlatenBtn, CopyPlatenBtn, EditPlatenBtn, RemovePlatenBtn}) p1->addWidget(b, r++, 1);
  WizardPageControl->addWidget(page1);

  // Page 2: rack positions.
  auto* page2 = new QWidget;
  auto* p2 = new QGridLayout(page2);
  RackPosListView = new QTreeWidget(page2);
  RackPosListView->setObjectName(QStringLiteral("RackPosListView"));
  RackPosListView->setHeaderLabels({WizardText(SWizPos, "Pos#"), WizardText(SWizXMm, "X (mm)"), WizardText(SWizYMm, "Y (mm)")});
  RackPosListView->setRootIsDecorated(false);
  AddPadPosBtn = button(SWizAdd2, "Add", "AddPadPosBtn");
  EditPadBtn = button(SWizEdit2, "Edit", "EditPadBtn");
  RemovePadBtn = button(SWizRemove, "&Remove", "RemovePadBtn");
  MoveUpPadBtn = button(SWizMoveUp, "Move Up", "MoveUpPadBtn");
  MoveDnPadBtn = button(SWizMoveDown, "Move Down", "MoveDnPadBtn");
  GoToBtn = button(SJogGoTo, "&Go to...", "GoToBtn");
  auto* platenPanel = new QWidget(page2);
  platenPanel->setObjectName(QStringLiteral("PlatenPanel"));
  platenPanel->setFixedSize(216, 216);
  mPlaten = new TCustomPlaten(platenPanel);
  mPlaten->setObjectName(QStringLiteral("PlatenDrawing"));
  mPlaten->setFixedSize(200, 200);
  mPlaten->DesignMode = true;
  mPlaten->SetShowRacks(false);
  mPlaten->SetPlatenOrRack(true);
  mPlaten->SetXAxisOffset(metrics.GetPlatenXOriginOffset());
  mPlaten->SetYAxisOffset(metrics.GetPlatenYOriginOffset());
  mPlaten->SetPictureFolder(metrics.GetSamplerDataDir());
  // Shows the pointer's coordinates on the status line: the metrics' axis offset is subtracted,
  // then the value is scaled by 1000 and rounded, so x = 0.1234 with offset 0 shows as 123.
  // GetString may replace the format with its translation.
  mPlaten->OnCursorMove = [this](TCustomPlaten&, Qt::KeyboardModifiers, float x, float y) {
    std::string t = "x : %1   y : %2";
    GetString(SWizX1Y2, t);
    ShowStatusMessage(QString::fromStdString(t)
                          .replace("%1", QString::number(std::lround((x - mMetrics.mXAxisOffset) * 1000)))
                          .replace("%2", QString::number(std::lround((y - mMetrics.mYAxisOffset) * 1000))),
                      false);
  };
  p2->addWidget(RackPosListView, 0, 0, 6, 1);
  r = 0;
  for (QPushButton* b : {AddPadPosBtn, EditPadBtn, RemovePadBtn, MoveUpPadBtn, MoveDnPadBtn, GoToBtn}) p2->addWidget(b, r++, 1);
  p2->addWidget(platenPanel, 0, 2, 6, 1);
  WizardPageControl->addWidget(page2);

  // Page 3: racks.
  auto* page3 = new QWidget;
  auto* p3 = new QGridLayout(page3);
  RackNameListView = new QTreeWidget(page3);
  RackNameListView->setObjectName(QStringLiteral("RackNameListView"));
  RackNameListView->setHeaderLabels({WizardText(SWizRackName, "Rack Name"), WizardText(SRackEdRackDescription, " Rack Description ")});
  RackNameListView->setRootIsDecorated(false);
  AddRackBtn = button(SWizAdd2, "Add", "AddRackBtn");
  CopyRackBtn = button(SWizCopy, "&Copy...", "CopyRackBtn");
  RenameRackBtn = button(SWizRename, "R&ename...", "RenameRackBtn");
  EditRackBtn = button(SWizEdit2, "Edit", "EditRackBtn");
  RemoveRackBtn = button(SWizRemove, "&Remove", "RemoveRackBtn");
  SaveRackBtn = button(SWizSaveRack, "Save Rack", "SaveRackBtn");
  p3->addWidget(RackNameListView, 0, 0, 6, 1);
  r = 0;
  for (QPushButton* b : {AddRackBtn, CopyRackBtn, RenameRackBtn, EditRackBtn, RemoveRackBtn, SaveRackBtn}) p3->addWidget(b, r++, 1);
  WizardPageControl->addWidget(page3);

  HelpBtn = button(SWizHelp, "Help", "HelpBtn");
  // The fixed context number opens the wizard's help topic, whatever page is showing.
  connect(HelpBtn, &QPushButton::clicked, this, [] { HelpCallbackProc(kWizardHelpContext); });
  SaveBtn = button(SWizSave, "Save", "SaveBtn");
  BackBtn = button(SWizBack, "< &Back", "BackBtn");
  NextBtn = button(SWizNext, "&Next >", "NextBtn");
  CancelBtn = button(SWizCancel, "Cancel", "CancelBtn");
  auto* main = new QVBoxLayout(this);
  main->addWidget(Heading);
  main->addWidget(SubHeading);
  main->addWidget(Comment);
  main->addWidget(WizardPageControl, 1);
  main->addWidget(StatusLabel);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HelpBtn);
  bottom->addWidget(SaveBtn);
  bottom->addStretch();
  bottom->addWidget(BackBtn);
  bottom->addWidget(NextBtn);
  bottom->addWidget(CancelBtn);
  main->addLayout(bottom);
  resize(640, 480);

  connect(AddPlatenBtn, &QPushButton::clicked, this, &TCustomPRWizard::AddPlaten);
  connect(CopyPlatenBtn, &QPushButton::clicked, this, &TCustomPRWizard::CopyPlaten);
  connect(EditPlatenBtn, &QPushButton::clicked, this, &TCustomPRWizard::RenamePlaten);
  connect(RemovePlatenBtn, &QPushButton::clicked, this, &TCustomPRWizard::RemovePlaten);
  // currentRowChanged drives SelectPlaten, so each setCurrentRow elsewhere also updates
  // mCurrentPlaten, the title and the positions.
  connect(PlatenListView, &QListWidget::currentRowChanged, this, &TCustomPRWizard::SelectPlaten);
  PlatenListView->setFixedWidth(kPlatenListWidth);
  // Both filters feed eventFilter: the scroll bar one for the width change, the viewport one for
  // double-clicks.
  PlatenListView->verticalScrollBar()->installEventFilter(this);
  PlatenListView->viewport()->installEventFilter(this);
  RackPosListView->setFixedWidth(kPositionListWidth);
  for (int column = 0; column < 3; ++column) RackPosListView->setColumnWidth(column, column == 0 ? 40 : 46);
  RackPosListView->verticalScrollBar()->installEventFilter(this);
  // Only the two name lists get double-click handling; the position list's viewport has no filter.
  RackNameListView->viewport()->installEventFilter(this);
  connect(AddPadPosBtn, &QPushButton::clicked, this, &TCustomPRWizard::AddPosition);
  connect(EditPadBtn, &QPushButton::clicked, this, &TCustomPRWizard::EditPosition);
  connect(RemovePadBtn, &QPushButton::clicked, this, &TCustomPRWizard::RemovePosition);
  connect(MoveUpPadBtn, &QPushButton::clicked, this, [this] { MovePosition(-1); });
  connect(MoveDnPadBtn, &QPushButton::clicked, this, [this] { MovePosition(+1); });
  connect(GoToBtn, &QPushButton::clicked, this, &TCustomPRWizard::GoToPosition);
  // SelectedPosition is 1-based, with 0 for none, and the highlight call takes that value.
  connect(RackPosListView, &QTreeWidget::itemSelectionChanged, this, [this] {
    mPlaten->HighlightPad(true, SelectedPosition());
    EnableDisable();
  });
  connect(AddRackBtn, &QPushButton::clicked, this, &TCustomPRWizard::AddRack);
  connect(CopyRackBtn, &QPushButton::clicked, this, &TCustomPRWizard::CopyRack);
  connect(RenameRackBtn, &QPushButton::clicked, this, &TCustomPRWizard::RenameRack);
  connect(EditRackBtn, &QPushButton::clicked, this, &TCustomPRWizard::EditRack);
  connect(RemoveRackBtn, &QPushButton::clicked, this, &TCustomPRWizard::RemoveRack);
  connect(SaveRackBtn, &QPushButton::clicked, this, &TCustomPRWizard::SaveRackClick);
  connect(RackNameListView, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QTreeWidgetItem* item = RackNameListView->currentItem();
    // The rack list's row maps straight to mRackList, whose order FillLists and the add and remove
    // methods keep in step with the widget.
    SelectRack(item != nullptr ? RackNameListView->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1);
  });
  connect(SaveBtn, &QPushButton::clicked, this, &TCustomPRWizard::SaveClick);
  connect(BackBtn, &QPushButton::clicked, this, &TCustomPRWizard::Back);
  connect(NextBtn, &QPushButton::clicked, this, &TCustomPRWizard::Next);
  // Cancel rejects at once, skipping the save questions that Finished asks.
  connect(CancelBtn, &QPushButton::clicked, this, &TCustomPRWizard::reject);

  // FillLists must come before ShowPage and the first selection. The final EnableDisable covers an
  // empty platen list, where no row-change signal fires.
  FillLists();
  // Notices are only heard when there is a driver; OnDriverNotice then refreshes the buttons on
  // online changes.
  if (mMachine.driver != nullptr) ListenToDriver(TDriverNoticeSources::Of(*mMachine.driver));
  ShowPage(0);
  if (PlatenListView->count() > 0) PlatenListView->setCurrentRow(0);
  EnableDisable();
}

TCustomPRWizard::~TCustomPRWizard() = default;

// Widens the platen and position lists by 16 pixels while their vertical scroll bars are shown,
// and narrows them again on hide, so the bar takes extra room instead of the columns. In the
// platen and rack name lists, a double-click renames the row under the pointer or adds a new entry
// on empty space. A handled double-click returns true so the list does not act on it too.
bool TCustomPRWizard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PlatenListView->verticalScrollBar() &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    PlatenListView->setFixedWidth(event->type() == QEvent::Show ? kPlatenListWidth + 16 : kPlatenListWidth);
  } else if (watched == RackPosListView->verticalScrollBar() &&
             (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    RackPosListView->setFixedWidth(event->type() == QEvent::Show ? kPositionListWidth + 16 : kPositionListWidth);
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    // The point is in viewport coordinates, which is what itemAt expects, because the filter sits
    // on the viewport.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // On an empty place: Add; on a row: Rename that row.
    if (watched == PlatenListView->viewport()) {
      if (QListWidgetItem* item = PlatenListView->itemAt(at)) {
        PlatenListView->setCurrentItem(item);
        RenamePlaten();
      } else {
        AddPlaten();
      }
      return true;
    }
    if (watched == RackNameListView->viewport()) {
      if (QTreeWidgetItem* item = RackNameListView->itemAt(at)) {
        RackNameListView->setCurrentItem(item);
        RenameRack();
      } else {
        AddRack();
      }
      return true;
    }
  }
  return TMainBaseForm::eventFilter(watched, event);
}

// Builds the wizard's own platen and rack lists, then the widget rows in the same order, so row i
// of a widget, element i of its list and element i of mBuiltInPlaten always refer to the same
// record.
void TCustomPRWizard::FillLists() {
  for (std::size_t i = 0; i < mMetrics.mPlatenTypeList.size(); ++i) {
    const auto& p = mMetrics.mPlatenTypeList[i];
    if (!p) continue;
    // Records whose baseType is not 1 are copied, so edits stay in the wizard until saved. Those
    // with baseType 1 are shared with the metrics and flagged built-in, and the one numbered 2 is
    // left out.
    if (p->baseType != 1) {
      mPlatenList.push_back(std::make_shared<TCustomPlatenRec>(*p));
      mBuiltInPlaten.push_back(false);
    } else if (p->Number != 2) {
      mPlatenList.push_back(p);
      mBuiltInPlaten.push_back(true);
      // A new platen's default position comes only from a built-in platen at index 0; otherwise
      // mDefaultX and mDefaultY keep their initial values.
      if (i == 0) {
        mDefaultX = p->positions[0].x;
        mDefaultY = p->positions[0].y;
      }
    }
  }
  // Rack slot 0 is never listed. Racks not in the native grid style are copied; native ones are
  // shared, except type 96, which is left out.
  for (std::size_t i = 1; i < mMetrics.maiRackMetrics.size(); ++i) {
    const auto& rack = mMetrics.maiRackMetrics[i];
    if (!rack) continue;
    if (rack->gridStyle != GRID_STYLE_NATIVE) mRackList.push_back(std::make_shared<TSamplerRackRec>(*rack));
    else if (rack->RackTypeID != 96) mRackList.push_back(rack);
  }
  for (const auto& p : mPlatenList) PlatenListView->addItem(Name(p->Name));
  for (const auto& rack : mRackList)
    RackNameListView->addTopLevelItem(new QTreeWidgetItem({Name(rack->Name), Name(rack->description)}));
}

std::vector<TCustomPlatenRec*> TCustomPRWizard::Platens() const {
  std::vector<TCustomPlatenRec*> out;
  for (const auto& p : mPlatenList) out.push_back(p.get());
  return out;
}
std::vector<TSamplerRackRec*> TCustomPRWizard::Racks() const {
  std::vector<TSamplerRackRec*> out;
  for (const auto& r : mRackList) out.push_back(r.get());
  return out;
}
std::vector<std::string> TCustomPRWizard::PlatenNames() const {
  std::vector<std::string> out;
  for (const auto& p : mPlatenList) out.push_back(ShortStringText(p->Name));
  return out;
}
std::vector<std::string> TCustomPRWizard::RackNames() const {
  std::vector<std::string> out;
  for (const auto& r : mRackList) out.push_back(ShortStringText(r->Name));
  return out;
}
// Takes the wizard's racks and then every rack in the metrics, including slot 0 and those not
// listed. A number may appear twice; the joined list is what AddRack and CopyRack pass to
// GetUniqueNumber.
std::vector<int> TCustomPRWizard::RackNumbers() const {
  std::vector<int> out;
  for (const auto& r : mRackList) out.push_back(r->RackTypeID);
  for (const auto& r : mMetrics.maiRackMetrics)
    if (r) out.push_back(r->RackTypeID);
  return out;
}
// Built the same way as RackNumbers, from the wizard's platens and then every platen in the
// metrics.
std::vector<int> TCustomPRWizard::PlatenNumbers() const {
  std::vector<int> out;
  for (const auto& p : mPlatenList) out.push_back(p->Number);
  for (const auto& p : mMetrics.mPlatenTypeList)
    if (p) out.push_back(p->Number);
  return out;
}

// page indexes the three text arrays with no range check; Next and Back keep it within 0 to 2.
// Page 1 rebuilds the positions and selects the first one if none is current, and page 2 selects
// the first rack in the same way.
void TCustomPRWizard::ShowPage(int page) {
  WizardPageControl->setCurrentIndex(page);
  static const int headings[] = {SWiz1DefineASamplerPlaten, SWiz2DefineThePlatenS, SWiz3DefineASamplerRack};
  static const int subs[] = {SWizAddEditOrRemoveA, SWizSpecifyAllAvailableRackPositions, SWizAddEditOrRemoveA2};
  static const int comments[] = {SWizAPlatenIsTheArea, SWizToDefineARackPosition, SWizARackIsDesignedBy};
  Heading->setText(WizardText(headings[page], ""));
  SubHeading->setText(WizardText(subs[page], ""));
  Comment->setText(WizardText(comments[page], ""));
  // On the last page Next reads Finished, matching Next(), which saves and closes there.
  NextBtn->setText(page == 2 ? WizardText(SWizFinished, "&Finished") : WizardText(SWizNext, "&Next >"));
  if (page == 1) {
    UpdatePadPositions();
    if (RackPosListView->topLevelItemCount() > 0 && RackPosListView->currentItem() == nullptr)
      RackPosListView->setCurrentItem(RackPosListView->topLevelItem(0));
  }
  if (page == 2 && RackNameListView->currentItem() == nullptr && RackNameListView->topLevelItemCount() > 0)
    RackNameListView->setCurrentItem(RackNameListView->topLevelItem(0));
  EnableDisable();
}

void TCustomPRWizard::Next() {
  // On the last page, Next asks about each unsaved record and then closes instead of advancing.
  if (Page() == 2) {
    SavePlatenRackFiles();
    close();
    return;
  }
  ShowPage(Page() + 1);
}

void TCustomPRWizard::Back() {
  if (Page() > 0) ShowPage(Page() - 1);
}

void TCustomPRWizard::SelectPlaten(int row) {
  // A row of -1 (empty list or after a removal) or beyond the list clears the selection. mDefault
  // marks a built-in platen (baseType 1), which locks every editing button.
  mCurrentPlaten = row >= 0 && row < static_cast<int>(mPlatenList.size()) ? mPlatenList[row].get() : nullptr;
  mDefault = mCurrentPlaten != nullptr && mCurrentPlaten->baseType == 1;
  setWindowTitle(mCurrentPlaten != nullptr
                     ? Name(mCurrentPlaten->Name) + " - " + WizardText(SWizCustomPlatenAndCustomRack, "")
                     : WizardText(SWizCustomPlatenAndCustomRack, ""));
  UpdatePadPositions();
  EnableDisable();
}

void TCustomPRWizard::SelectRack(int row) {
  mCurrentRack = row >= 0 && row < static_cast<int>(mRackList.size()) ? mRackList[row].get() : nullptr;
  // Racks in the native grid style are the built-in ones and cannot be edited, renamed or removed.
  mDefaultRack = mCurrentRack != nullptr && mCurrentRack->gridStyle == GRID_STYLE_NATIVE;
  EnableDisable();
}

// Returns the 1-based position of the current row only while it is also selected, since a current
// item can stay after being deselected. The third row selected gives 3; no selection gives 0.
int TCustomPRWizard::SelectedPosition() const {
  const QTreeWidgetItem* item = RackPosListView->currentItem();
  return item != nullptr && item->isSelected()
             ? RackPosListView->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) + 1
             : 0;
}

// Rebuilds the position list and the drawing from the current platen, so any change to its
// positions shows only after this runs. The selection is read before clear() erases it and is put
// back only if still in range: keep 4 with three rows left leaves nothing selected.
void TCustomPRWizard::UpdatePadPositions() {
  const int keep = SelectedPosition();
  RackPosListView->clear();
  mPlaten->ClearPads();
  if (mCurrentPlaten == nullptr) return;
  const bool rotate = mMetrics.mRotate;
  // With rotation set in the metrics, the drawing gets the platen's length as its width and its
  // width as its length.
  mPlaten->SetPlatenWidth(rotate ? mCurrentPlaten->mLength : mCurrentPlaten->mWidth);
  mPlaten->SetPlatenLength(rotate ? mCurrentPlaten->mWidth : mCurrentPlaten->mLength);
  mPlaten->SetPlatenName(ShortStringText(mCurrentPlaten->Name));
  mPlaten->SetPlatenBMP(ShortStringText(mCurrentPlaten->Name));  // "<name>.BMP" in any case, else the defaults
  // The pads are added between BeginPlatenChange and EndPlatenChange, then ResizePlaten is called.
  mPlaten->BeginPlatenChange();
  // Only the listed positions are shown: the list gets mm values through TenthsToMm, and the
  // drawing gets the stored value divided by 10000.
  const int n = ListedRackPositions(*mCurrentPlaten);
  for (int k = 1; k <= n; ++k) {
    const TPlatenPosition& pos = mCurrentPlaten->positions[k - 1];
    RackPosListView->addTopLevelItem(new QTreeWidgetItem(
        {QString::number(k), QString::number(TenthsToMm(pos.x)), QString::number(TenthsToMm(pos.y))}));
    mPlaten->AddPads(static_cast<float>(pos.x) / 10000.0f, static_cast<float>(pos.y) / 10000.0f);
  }
  mPlaten->EndPlatenChange();
  mPlaten->ResizePlaten();
  if (keep > 0 && keep <= n) RackPosListView->setCurrentItem(RackPosListView->topLevelItem(keep - 1));
}

// Position 1 can never be edited, removed or moved, and position 2 cannot move up, so the first
// position always stays first. With three positions and row 2 selected, Edit, Remove and Move Down
// are on and Move Up is off. Add stays on while there are fewer than NUM_PLATEN_POSITIONS rows.
void TCustomPRWizard::EnableDisable() {
  const bool platen = mCurrentPlaten != nullptr;
  CopyPlatenBtn->setEnabled(platen);
  EditPlatenBtn->setEnabled(platen && !mDefault);
  RemovePlatenBtn->setEnabled(platen && !mDefault);
  const bool rack = mCurrentRack != nullptr;
  CopyRackBtn->setEnabled(rack);
  EditRackBtn->setEnabled(rack && !mDefaultRack);
  RenameRackBtn->setEnabled(rack && !mDefaultRack);
  RemoveRackBtn->setEnabled(rack && !mDefaultRack);
  const int n = RackPosListView->topLevelItemCount();
  const int sel = SelectedPosition();
  AddPadPosBtn->setEnabled(platen && !mDefault && n < NUM_PLATEN_POSITIONS);
  EditPadBtn->setEnabled(sel > 0 && !mDefault && sel != 1);
  RemovePadBtn->setEnabled(sel > 0 && !mDefault && sel != 1);
  MoveUpPadBtn->setEnabled(sel > 1 && !mDefault && sel != 2);
  MoveDnPadBtn->setEnabled(sel > 0 && sel < n && !mDefault && sel != 1);
  // Go to needs a selected position, plus either no online check on the machine or an online
  // sampler.
  GoToBtn->setEnabled(sel > 0 && (!mMachine.online || mMachine.online()));
  SaveBtn->setEnabled(platen && mCurrentPlaten->dirty != 0 && !mDefault);
  SaveRackBtn->setEnabled(rack && mCurrentRack->dirty != 0);
  BackBtn->setEnabled(Page() > 0);
  // Page 0 needs a platen row, page 1 a selected position, and the last page's Finished is always
  // on.
  NextBtn->setEnabled(Page() == 0 ? PlatenListView->currentRow() >= 0 : Page() == 1 ? sel > 0 : true);
}

// The jog and rack dialogs keep probe moves within these platen limits and the sampler type's
// maximum down height.
TJogLimits TCustomPRWizard::PlatenLimits() const {
  TJogLimits l;
  l.maxX = mMetrics.GetPlatenMaxX();
  l.maxY = mMetrics.GetPlatenMaxY();
  l.maxZ = static_cast<float>(mMetrics.GetMaxDownHeightForCurrentSamplerType());
  return l;
}

void TCustomPRWizard::SetProbePosition(bool show, float x, float y) { mPlaten->SetProbePosition(show, x, y); }

void TCustomPRWizard::ShowStatusMessage(const QString& text, bool beep) {
  StatusLabel->setText(text);
  if (beep) WizardPrompts().Beep();
}

// A failure is shown twice: on the status line with a beep, and in a warning dialog.
void TCustomPRWizard::ReportSaveFailure(const std::string& why) {
  ShowStatusMessage(QString::fromStdString(why), true);
  WizardPrompts().Warn(this, QString::fromStdString(why));
}

// The store fills `why` on failure; the bool lets callers tell whether the record was written.
bool TCustomPRWizard::SavePlaten(TCustomPlatenRec& platen) {
  std::string why;
  if (!mStore.SavePlaten(platen, &why)) {
    ReportSaveFailure(why);
    return false;
  }
  return true;
}

bool TCustomPRWizard::SaveRack(TSamplerRackRec& rack) {
  std::string why;
  if (!mStore.SaveRack(rack, &why)) {
    ReportSaveFailure(why);
    return false;
  }
  return true;
}

// Asks about each unsaved platen that is not built-in, then each unsaved rack, naming the kind and
// the .cbp or .crk file. A "no" leaves that record unsaved, and a failed save is reported while
// the loop goes on.
void TCustomPRWizard::SavePlatenRackFiles() {
  std::string t = "%1 \"%2\" has been modified.  Do you want to save the changes?";
  GetString(SWiz12HasBeenModified, t);
  const QString question = QString::fromStdString(t);
  for (const auto& p : mPlatenList) {
    if (p->baseType == 1 || p->dirty == 0) continue;
    if (WizardPrompts().Ask(this, QString(question).replace("%1", WizardText(SWizRackLayout, "Rack Layout"))
                                      .replace("%2", Name(p->Name) + ".cbp")))
      SavePlaten(*p);
  }
  for (const auto& r : mRackList) {
    if (r->dirty == 0) continue;
    if (WizardPrompts().Ask(this, QString(question).replace("%1", WizardText(SWizRack, "Rack")).replace("%2", Name(r->Name) + ".crk")))
      SaveRack(*r);
  }
}

// ---- page 1 ----------------------------------------------------------------------------

void TCustomPRWizard::AddPlaten() {
  // The dialog gets the existing names and returns nothing when cancelled. The new platen is sized
  // from the metrics, starts at the default position and gets a number from the store.
  const auto name = ShowPlatenRackNameNewDlg(PlatenNames(), this, WizardText(SWizSamplerPlatenName, "Sampler Platen Name").toStdString());
  if (!name) return;
  const int number = mStore.GetUniqueNumber(false, PlatenNumbers());
  mPlatenList.push_back(std::make_shared<TCustomPlatenRec>(NewCustomPlaten(
      *name, number, mMetrics.GetPlatenXSize(), mMetrics.GetPlatenYSize(), mDefaultX, mDefaultY)));
  mBuiltInPlaten.push_back(false);
  PlatenListView->addItem(QString::fromStdString(*name));
  // Selecting the new last row fires currentRowChanged, which makes the new platen current.
  PlatenListView->setCurrentRow(PlatenListView->count() - 1);
}

void TCustomPRWizard::CopyPlaten() {
  if (mCurrentPlaten == nullptr) return;
  const auto name = ShowPlatenRackNameCopyDlg(PlatenNames(), this, ShortStringText(mCurrentPlaten->Name));
  if (!name) return;
  const int number = mStore.GetUniqueNumber(false, PlatenNumbers());
  // The copy carries the current platen's data under the new name and number, and is never
  // built-in, even when the source was.
  mPlatenList.push_back(std::make_shared<TCustomPlatenRec>(ostrel64::CopyPlaten(*mCurrentPlaten, *name, number)));
  mBuiltInPlaten.push_back(false);
  PlatenListView->addItem(QString::fromStdString(*name));
  PlatenListView->setCurrentRow(PlatenListView->count() - 1);
}

void TCustomPRWizard::RenamePlaten() {
  // Built-in platens cannot be renamed; the double-click path also reaches this guard.
  if (mCurrentPlaten == nullptr || mDefault) return;
  const auto name = ShowPlatenRackNameEditDlg(PlatenNames(), this, ShortStringText(mCurrentPlaten->Name));
  if (!name) return;
  SetShortStringLossy(mCurrentPlaten->Name, *name);
  mCurrentPlaten->dirty = 1;
  PlatenListView->currentItem()->setText(QString::fromStdString(*name));
  // SelectPlaten again refreshes the window title, which carries the platen's name, and the Save
  // button now that the platen is dirty.
  SelectPlaten(PlatenListView->currentRow());
}

void TCustomPRWizard::RemovePlaten() {
  const int row = PlatenListView->currentRow();
  // A built-in platen cannot be removed; the row must exist because the same index is erased from
  // both lists and the widget.
  if (mCurrentPlaten == nullptr || mDefault || row < 0) return;
  std::string t = "Are you sure you want to delete platen \"%1\"?  All rack position information will be lost and cannot be undone.";
  GetString(SWizAreYouSureYouWant, t);
  if (!WizardPrompts().Ask(this, QString::fromStdString(t).replace("%1", Name(mCurrentPlaten->Name)))) return;
  mStore.RemovePlaten(*mCurrentPlaten);
  // mCurrentPlaten is cleared before the erase, which may free the record it points to.
  mCurrentPlaten = nullptr;
  mPlatenList.erase(mPlatenList.begin() + row);
  mBuiltInPlaten.erase(mBuiltInPlaten.begin() + row);
  delete PlatenListView->takeItem(row);
  // Whatever row the list left current after takeItem becomes the new selection, or none when the
  // list is empty.
  SelectPlaten(PlatenListView->currentRow());
}

// ---- page 2 ----------------------------------------------------------------------------

void TCustomPRWizard::AddPosition() {
  if (mCurrentPlaten == nullptr || mDefault) return;
  TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  // The dialog edits the shared control memory, so a new position starts from "100" in both
  // fields; on accept the fields are read back from that memory.
  memory.SampX = "100";
  memory.SampY = "100";
  if (!ShowSamplerCtrl(this, WizardText(SWizAdd2, "Add").toStdString(), mMachine, PlatenLimits(),
                       [this](bool s, float x, float y) { SetProbePosition(s, x, y); }))
    return;
  const auto x = MmTextToTenths(memory.SampX);
  const auto y = MmTextToTenths(memory.SampY);
  // Text that does not parse, or a position AddRackPosition refuses, leaves the platen unchanged.
  if (!x || !y || !AddRackPosition(*mCurrentPlaten, *x, *y)) return;
  UpdatePadPositions();
  RackPosListView->setFocus();
  // After the rebuild, the new position is the last row, so it is selected.
  RackPosListView->setCurrentItem(RackPosListView->topLevelItem(RackPosListView->topLevelItemCount() - 1));
  EnableDisable();
}

void TCustomPRWizard::EditPosition() {
  const int k = SelectedPosition();
  // k <= 1 also excludes position 1, in line with EnableDisable.
  if (mCurrentPlaten == nullptr || mDefault || k <= 1) return;
  TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  // The dialog starts from the row's mm text, columns 1 and 2, rather than from the stored values.
  memory.SampX = RackPosListView->topLevelItem(k - 1)->text(1).toStdString();
  memory.SampY = RackPosListView->topLevelItem(k - 1)->text(2).toStdString();
  if (!ShowSamplerCtrl(this, WizardText(SWizEdit2, "Edit").toStdString(), mMachine, PlatenLimits(),
                       [this](bool s, float x, float y) { SetProbePosition(s, x, y); }))
    return;
  const auto x = MmTextToTenths(memory.SampX);
  const auto y = MmTextToTenths(memory.SampY);
  if (!x || !y) return;
  SetRackPosition(*mCurrentPlaten, k, *x, *y);
  UpdatePadPositions();
  EnableDisable();
}

void TCustomPRWizard::RemovePosition() {
  const int k = SelectedPosition();
  // Position 1 cannot be removed, the same rule EnableDisable applies.
  if (mCurrentPlaten == nullptr || mDefault || k <= 1) return;
  std::string t = "Are you sure you want to delete rack Position X:%1, Y:%2?";
  GetString(SWizAreYouSureYouWant3, t);
  const QTreeWidgetItem* row = RackPosListView->topLevelItem(k - 1);
  if (!WizardPrompts().Ask(this, QString::fromStdString(t).replace("%1", row->text(1)).replace("%2", row->text(2)))) return;
  DeleteRackPosition(*mCurrentPlaten, k);
  UpdatePadPositions();
  EnableDisable();
}

void TCustomPRWizard::MovePosition(int delta) {
  const int k = SelectedPosition();
  if (mCurrentPlaten == nullptr || mDefault || k == 0) return;
  // delta is -1 or +1. With k = 3 and delta -1, positions 3 and 2 swap and row index 1, which is
  // position 2, becomes current, so the selection follows the moved entry.
  if (SwapRackPositions(*mCurrentPlaten, k, k + delta)) {
    UpdatePadPositions();
    RackPosListView->setCurrentItem(RackPosListView->topLevelItem(k + delta - 1));
  }
  mCurrentPlaten->dirty = 1;
  EnableDisable();
}

void TCustomPRWizard::GoToPosition() {
  const int k = SelectedPosition();
  if (k == 0 || !mMachine.goToXY) return;
  const QTreeWidgetItem* row = RackPosListView->topLevelItem(k - 1);
  // Sends the sampler type's maximum down height with the row's X and Y columns read as integers.
  mMachine.goToXY(mMetrics.GetMaxDownHeightForCurrentSamplerType(), row->text(1).toInt(), row->text(2).toInt());
}

// ---- page 3 ----------------------------------------------------------------------------

void TCustomPRWizard::AddRack() {
  std::string why;
  // A number of 0 means the store had none to give, and `why` holds its reason.
  const int number = mStore.GetUniqueNumber(true, RackNumbers(), &why);
  if (number == 0) {
    WizardPrompts().Warn(this, QString::fromStdString(why));
    return;
  }
  // The rack is made with the default name first, and its own name is offered in the dialog.
  // Cancelling there drops the rack before it is listed.
  auto rack = std::make_shared<TSamplerRackRec>(NewCustomRack(WizardText(SWizDefaultRackName, "Default Rack Name").toStdString(), number));
  const auto name = ShowPlatenRackNameNewDlg(RackNames(), this, ShortStringText(rack->Name));
  if (!name) return;
  SetShortStringLossy(rack->Name, *name);
  TRackSetupArgs args;
  args.platenMaxX = mMetrics.GetPlatenMaxX();
  args.platenMaxY = mMetrics.GetPlatenMaxY();
  args.maxDownHeight = static_cast<float>(mMetrics.GetMaxDownHeightForCurrentSamplerType());
  // Positions the rack at the selected platen position, or at position 1 when none is selected, if
  // the current platen lists it; otherwise the offset stays at its default.
  const int pos = std::max(1, SelectedPosition());
  if (mCurrentPlaten != nullptr && pos <= ListedRackPositions(*mCurrentPlaten)) {
    args.rackOffsetX = static_cast<float>(mCurrentPlaten->positions[pos - 1].x) / 10000.0f;
    args.rackOffsetY = static_cast<float>(mCurrentPlaten->positions[pos - 1].y) / 10000.0f;
  }
  args.rotate = mMetrics.mRotate;
  const bool ok = ShowRackSetupForm(this, WizardText(SWizAdd2, "Add").toStdString(), mMachine, *rack, args,
                                    [this](TSamplerRackRec& r, std::string* e) {
                                      if (mStore.SaveRack(r, e)) return true;
                                      return false;
                                    });
  // A rack the editor saved stays, even when the editor was then cancelled.
  if (!ok && mStore.SavedRackName(*rack).empty()) return;
  mRackList.push_back(rack);
  RackNameListView->addTopLevelItem(new QTreeWidgetItem({Name(rack->Name), Name(rack->description)}));
  RackNameListView->setCurrentItem(RackNameListView->topLevelItem(RackNameListView->topLevelItemCount() - 1));
}

void TCustomPRWizard::CopyRack() {
  if (mCurrentRack == nullptr) return;
  std::string why;
  const int number = mStore.GetUniqueNumber(true, RackNumbers(), &why);
  if (number == 0) {
    WizardPrompts().Warn(this, QString::fromStdString(why));
    return;
  }
  const auto name = ShowPlatenRackNameCopyDlg(RackNames(), this, ShortStringText(mCurrentRack->Name));
  if (!name) return;
  auto rack = std::make_shared<TSamplerRackRec>(ostrel64::CopyRack(*mCurrentRack, *name, number));
  mRackList.push_back(rack);
  RackNameListView->addTopLevelItem(new QTreeWidgetItem({Name(rack->Name), Name(rack->description)}));
  RackNameListView->setCurrentItem(RackNameListView->topLevelItem(RackNameListView->topLevelItemCount() - 1));
}

void TCustomPRWizard::RenameRack() {
  if (mCurrentRack == nullptr || mDefaultRack) return;
  const auto name = ShowPlatenRackNameEditDlg(RackNames(), this, ShortStringText(mCurrentRack->Name));
  if (!name) return;
  SetShortStringLossy(mCurrentRack->Name, *name);
  mCurrentRack->dirty = 1;
  RackNameListView->currentItem()->setText(0, QString::fromStdString(*name));
  EnableDisable();
}

void TCustomPRWizard::EditRack() {
  if (mCurrentRack == nullptr || mDefaultRack) return;
  // The rack's offset comes from the selected platen position, or from position 1, or stays 0 when
  // the current platen does not list it.
  float px = 0, py = 0;
  const int pos = std::max(1, SelectedPosition());
  if (mCurrentPlaten != nullptr && pos <= ListedRackPositions(*mCurrentPlaten)) {
    px = static_cast<float>(mCurrentPlaten->positions[pos - 1].x) / 10000.0f;
    py = static_cast<float>(mCurrentPlaten->positions[pos - 1].y) / 10000.0f;
  }
  const float w = static_cast<float>(mCurrentRack->width) / 10000.0f;
  const float l = static_cast<float>(mCurrentRack->length) / 10000.0f;
  // Refuses when the rack would reach past the platen from that offset: with max X 0.3, offset
  // 0.25 and width 0.1, the room left is 0.05 < 0.1, so the warning shows.
  if (mMetrics.GetPlatenMaxX() - px < w || mMetrics.GetPlatenMaxY() - py < l) {
    WizardPrompts().Warn(this, WizardText(SWizTheSelectedRackIsToo, ""));
    return;
  }
  TRackSetupArgs args;
  args.platenMaxX = mMetrics.GetPlatenMaxX();
  args.platenMaxY = mMetrics.GetPlatenMaxY();
  args.maxDownHeight = static_cast<float>(mMetrics.GetMaxDownHeightForCurrentSamplerType());
  args.rackOffsetX = px;
  args.rackOffsetY = py;
  args.rotate = mMetrics.mRotate;
  // The dialog's result is not checked; the description column is refreshed either way, since the
  // editor may have saved or changed the record.
  ShowRackSetupForm(this, WizardText(SWizEdit2, "Edit").toStdString(), mMachine, *mCurrentRack, args,
                    [this](TSamplerRackRec& r, std::string* e) { return mStore.SaveRack(r, e); });
  if (QTreeWidgetItem* item = RackNameListView->currentItem()) item->setText(1, Name(mCurrentRack->description));
  EnableDisable();
}

void TCustomPRWizard::RemoveRack() {
  QTreeWidgetItem* item = RackNameListView->currentItem();
  if (mCurrentRack == nullptr || mDefaultRack || item == nullptr) return;
  std::string t = "Are you sure you want to delete rack \"%1\"?  All tube position information will be lost and cannot be undone.";
  GetString(SWizAreYouSureYouWant2, t);
  if (!WizardPrompts().Ask(this, QString::fromStdString(t).replace("%1", Name(mCurrentRack->Name)))) return;
  // The row is taken from the widget item, so the same index is erased from mRackList and the
  // widget.
  const int row = RackNameListView->indexOfTopLevelItem(item);
  mStore.RemoveRack(*mCurrentRack);
  mCurrentRack = nullptr;
  mRackList.erase(mRackList.begin() + row);
  delete RackNameListView->takeTopLevelItem(row);
  const QTreeWidgetItem* now = RackNameListView->currentItem();
  // The rack that is current after the removal, if any, becomes the selection.
  SelectRack(now != nullptr ? RackNameListView->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(now)) : -1);
}

// Saves the current rack after a confirmation, built-in or not, then refreshes the buttons.
void TCustomPRWizard::SaveRackClick() {
  if (mCurrentRack == nullptr) return;
  std::string t = "Are you sure you want to save changes to %1 \"%2\"?";
  GetString(SWizAreYouSureYouWant5, t);
  if (!WizardPrompts().Ask(this, QString::fromStdString(t).replace("%1", WizardText(SWizRack, "Rack"))
                                     .replace("%2", Name(mCurrentRack->Name) + ".crk")))
    return;
  SaveRack(*mCurrentRack);
  EnableDisable();
}

// Saves the current platen after a confirmation; built-in platens are never saved from here.
void TCustomPRWizard::SaveClick() {
  if (mCurrentPlaten == nullptr || mDefault) return;
  std::string t = "Are you sure you want to save changes to %1 \"%2\"?";
  GetString(SWizAreYouSureYouWant5, t);
  if (!WizardPrompts().Ask(this, QString::fromStdString(t).replace("%1", WizardText(SWizRackLayout, "Rack Layout"))
                                     .replace("%2", Name(mCurrentPlaten->Name) + ".cbp")))
    return;
  SavePlaten(*mCurrentPlaten);
  EnableDisable();
}

// Only online changes matter here, because Go to depends on whether the sampler is online.
void TCustomPRWizard::OnDriverNotice(const TDriverNotice& notice) {
  if (notice.kind == TDriverNoticeKind::OnlineChange) EnableDisable();
}

// ---- entry points -----------------------------------------------------------------------

bool ShowCustomPRWizard(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal, std::intptr_t& form) {
  // Without metrics in the current stack there is nothing to edit, so this throws before any
  // widget is made.
  const TSamplerStackView stack = FormRoute().Stack();
  if (stack.Metrics == nullptr) throw EFormHostError("the wizard needs the sampler's geometry, and there is none");
  TvAutosamplerMetrics& metrics = *stack.Metrics;
  TJogMachine machine = JogMachineOf(sampler, stack.ActionThread, &metrics);
  // keepAlive holds the stack's owner, so the machine keeps it alive while the wizard uses it.
  machine.keepAlive = stack.Owner;
  // The loop level is recorded before showing; CloseWizardOfGoneStack compares the current level
  // with it to tell when it may delete the wizard.
  const int level = QThread::currentThread()->loopLevel();
  const TShowOutcome outcome = WizardSlot().Show(parent, nonModal, [&](QWidget* owner) {
    auto* wizard = new TCustomPRWizard(owner, metrics, machine);
    wizard->SetShownAtLoopLevel(level);
    return wizard;
  });
  form = outcome.formId;
  // form gets the slot's form id (0 for a modal show); the bool is the slot's accepted flag only
  // for a non-modal show and always false for a modal one.
  return nonModal ? outcome.accepted : false;
}

void CloseCustomPRWizard() {
  TCustomPRWizard* wizard = WizardSlot().Get();
  // A modal wizard is rejected, not closed through the slot, so its blocking show can return and
  // clean up.
  if (wizard != nullptr && wizard->isModal()) {
    wizard->reject();  // the modal show returns and deletes it
    return;
  }
  WizardSlot().Close();
}

namespace {

// Closes the wizard when the stack it works on is no longer the sampler object's (a new one
// may have come meanwhile; its wizard stays). A dialog the wizard runs is cancelled first and
// the wizard goes once the event loop is back at its own level (a modal wizard's loop, or the
// loop an embedded one was shown from).
void CloseWizardOfGoneStack() {
  // Does nothing while the wizard's driver is still the stack's driver. Its own loop level is the
  // one recorded at show, plus one for a modal wizard's own loop. At or below that level it closes
  // at once; otherwise it rejects the visible dialogs the wizard opened and tries again on the
  // next pass of the event loop.
  TCustomPRWizard* wizard = WizardSlot().Get();
  if (wizard == nullptr) return;
  const TSamplerStackView now = FormRoute().Stack();
  if (now.Driver != nullptr && now.Driver == wizard->Machine().driver) return;
  // Shown from level 0 as a modal, the wizard's own level is 1, so a rack dialog running at level
  // 2 is rejected first and the close waits until it returns.
  const int ownLevel = wizard->ShownAtLoopLevel() + (wizard->isModal() ? 1 : 0);
  if (QThread::currentThread()->loopLevel() <= ownLevel) {
    CloseCustomPRWizard();
    return;
  }
  for (QDialog* dialog : wizard->findChildren<QDialog*>())
    if (dialog->isVisible()) dialog->reject();
  // The retry is queued on qApp rather than the wizard, so it still runs if the wizard is deleted
  // before then.
  QTimer::singleShot(0, qApp, &CloseWizardOfGoneStack);
}

}  // namespace

// Returns the current wizard, or null when the slot is empty.
TCustomPRWizard* CustomPRWizard() { return WizardSlot().Get(); }

// Registers the wizard's show and close entry points with the route, plus a hook for stack
// changes.
void PlugCustomPRWizard() {
  FormRoute().PlugWizard({.show = &ShowCustomPRWizard,
                          .close = &CloseCustomPRWizard,
                          .stackChanged = [](const TSamplerStackView& stack) {
                            // Only a stack without a driver can leave the wizard's driver gone;
                            // with no application there are no widgets to close.
                            if (stack.Driver != nullptr || qApp == nullptr) return;
                            if (QThread::currentThread() == qApp->thread()) {
                              CloseWizardOfGoneStack();
                            } else {
                              // Stack changes may come from other threads, so the close is queued
                              // to the application's thread.
                              QMetaObject::invokeMethod(qApp, &CloseWizardOfGoneStack, Qt::QueuedConnection);
                            }
                          }});
}

}  // namespace ostrel64
