/*
 * Edits one rack record in a three-tab dialog: style, tube layout and tube location. The form
 * works on the caller's record by reference and keeps a copy taken at construction, which reject()
 * writes back. LoadRackDetailsIntoForm fills the widgets from the record, and
 * SaveRackDetailsFromForm writes them back; the latter runs before each calculation, tab change,
 * probe dialog and OK. Tube positions are taught through ShowSamplerCtrl, which exchanges
 * coordinates with this form as millimetre text in SamplerCtrlMemory. The picture strip follows
 * whichever box the mouse or focus is in, and Save hands the record to the caller's save function.
 */
#include "ostrel64/forms/wizard/FRackSetup.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/UWizardEdits.h"
#include "ostrel64/forms/uInternationaliseString.h"
#include "ostrel64/forms/wizard/UWizardPrompts.h"
#include "ostrel64/racks/widgets/UCustomPlaten.h"
#include "ostrel64/server/USamplerForms.h"

// Q_INIT_RESOURCE has to be called outside any namespace, hence this wrapper; it runs in the
// constructor before any picture is loaded.
static void InitRackEditorPictures() { Q_INIT_RESOURCE(rackeditor_pictures); }

namespace ostrel64 {

namespace {
constexpr int kRackSetupHelpContext = 5;  // shcRackSetup
}  // namespace

namespace {
// A tube counts as taught only when neither coordinate holds the unused sentinel.
bool TubeSet(const TvTUBERECORD& t) { return t.fltXPos != UNUSED_POSITION_X && t.fltYPos != UNUSED_POSITION_X; }
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(min, max);
  return s;
}
}  // namespace

// The rack is edited in place through the reference, and mCurrentRackOrig holds the snapshot that
// Cancel restores.
TRackSetupForm::TRackSetupForm(QWidget* parent, const std::string& caption, TJogMachine machine, TSamplerRackRec& rack,
                               TRackSetupArgs args, TSaveRackFunction save)
    : TBaseForm(parent),
      mMachine(std::move(machine)),
      mCurrentRack(rack),
      mCurrentRackOrig(rack),
      mArgs(args),
      mSave(std::move(save)) {
  setObjectName(QStringLiteral("RackSetupForm"));
  setWindowTitle(QString::fromStdString(caption) + " - " + WizardText(SRackEdRackSetup, "Rack Setup"));
  Pages = new QTabWidget(this);

  // Rack Style.
  auto* style = new QWidget;
  auto* styleLayout = new QGridLayout(style);
  auto* desBox = new QGroupBox(WizardText(SRackEdRackDescription, " Rack Description "), style);
  RackDesMemo = new QLineEdit(desBox);
  RackDesMemo->setObjectName(QStringLiteral("RackDesMemo"));
  RackDesMemo->setMaxLength(255);
  (new QVBoxLayout(desBox))->addWidget(RackDesMemo);
  // Buttons and texts are paired by position, so each texts list must be at least as long as its
  // buttons list. Each box gets its own button group, so only one radio per box can be checked.
  auto radios = [](QGroupBox* box, std::initializer_list<QRadioButton**> buttons, std::initializer_list<QString> texts) {
    auto* l = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    auto t = texts.begin();
    for (QRadioButton** b : buttons) {
      *b = new QRadioButton(*t++, box);
      group->addButton(*b);
      l->addWidget(*b);
    }
  };
  auto* typeBox = new QGroupBox(WizardText(SRackEdRackType, " Rack Type "), style);
  radios(typeBox, {&RegularRadio, &CustomRadio}, {WizardText(SRackEdRegular, "Regular"), WizardText(SRackEdCustom, "Custom")});
  auto* patternBox = new QGroupBox(WizardText(SRackEdTubePattern, " Tube Pattern "), style);
  radios(patternBox, {&PatternRegular, &PatternOdd, &PatternEven, &PatternOffset},
         {WizardText(SRackEdRegular, "Regular"), WizardText(SRackEdOdd, "Odd"), WizardText(SRackEdEven, "Even"), WizardText(SRackEdOffset, "Offset")});
  auto* directionBox = new QGroupBox(WizardText(SRackEdStaggerDirection, " Stagger Direction "), style);
  radios(directionBox, {&DirectionX, &DirectionY}, {WizardText(SRackEdXAxis, "X Axis"), WizardText(SRackEdYAxis, "Y Axis")});
  auto* numberingBox = new QGroupBox(WizardText(SRackEdTubeNumbering, " Tube Numbering "), style);
  radios(numberingBox, {&Horizontal, &Vertical}, {WizardText(SRackEdHorizontal, "Horizontal"), WizardText(SRackEdVertical, "Vertical")});
  // The check box is hidden, but its state is still loaded from the record, and clicking it is
  // wired to InvertClick.
  InvertCheckBox = new QCheckBox(QStringLiteral("Invert Tube Stagger"), directionBox);
  InvertCheckBox->setObjectName(QStringLiteral("InvertCheckBox"));
  directionBox->layout()->addWidget(InvertCheckBox);
  InvertCheckBox->hide();
  RegularRadio->setChecked(true);
  PatternRegular->setChecked(true);
  DirectionX->setChecked(true);
  Horizontal->setChecked(true);
  styleLayout->addWidget(desBox, 0, 0, 1, 2);
  styleLayout->addWidget(typeBox, 1, 0);
  styleLayout->addWidget(patternBox, 1, 1);
  styleLayout->addWidget(directionBox, 2, 0);
  styleLayout->addWidget(numberingBox, 2, 1);
  StyleIllustration = new QLabel(style);
  StyleIllustration->setObjectName(QStringLiteral("StyleIllustration"));
  StyleIllustration->setMinimumSize(4 * 100, 80);
  styleLayout->addWidget(StyleIllustration, 3, 0, 1, 2);
  // The tags 1 to 5 of the style page are what IllustrationNames and MakeActivePanel switch on.
  // Tag 1, the description, has no pictures.
  mBoxes = {{desBox, 0, 1}, {typeBox, 0, 2}, {directionBox, 0, 3}, {patternBox, 0, 4}, {numberingBox, 0, 5}};
  Pages->addTab(style, WizardText(SRackEdRackStyle, "Rack Style"));

  // Tube Layout.
  auto* layoutPage = new QWidget;
  auto* lay = new QGridLayout(layoutPage);
  // A range of 1 to 1 is only a placeholder here; the real width and length limits are set near
  // the end of the constructor, from the platen arguments.
  WidthEdit = Spin(layoutPage, "WidthEdit", 1, 1);
  LengthEdit = Spin(layoutPage, "LengthEdit", 1, 1);
  ColsTrxNumericEdit = Spin(layoutPage, "ColsTrxNumericEdit", 1, 100);
  RowsTrxNumericEdit = Spin(layoutPage, "RowsTrxNumericEdit", 1, 100);
  DiameterEdit = Spin(layoutPage, "DiameterEdit", 0, 100);
  VolumeEdit = Spin(layoutPage, "VolumeEdit", 0, 1000);
  const std::pair<QString, QSpinBox*> rows[] = {
      {WizardText(SRackEdWidthXMm, "Width \"X\" mm"), WidthEdit},
      {WizardText(SRackEdLengthYMm, "Length \"Y\" mm"), LengthEdit},
      {WizardText(SRackEdNumberOfTubesInX, "Number of tubes in \"X\" axis"), ColsTrxNumericEdit},
      {WizardText(SRackEdNumberOfTubesInY, "Number of tubes in \"Y\" axis"), RowsTrxNumericEdit},
      {WizardText(SRackEdTubeDiameterODMm, "Tube Diameter OD mm"), DiameterEdit},
      {WizardText(SRackEdTubeVolumeML, "Tube Volume mL"), VolumeEdit}};
  int r = 0;
  for (const auto& [label, spin] : rows) {
    lay->addWidget(new QLabel(label, layoutPage), r, 0);
    lay->addWidget(spin, r++, 1);
    // Only the two count spins run the odd-count check, and it runs before Changed, so the dirty
    // flag and enabling see the corrected value.
    connect(spin, &QSpinBox::editingFinished, this, [this, spin = spin] {
      if (spin == ColsTrxNumericEdit || spin == RowsTrxNumericEdit) CheckOddCount();
      Changed();
    });
  }
  LayoutIllustration = new QLabel(layoutPage);
  LayoutIllustration->setObjectName(QStringLiteral("LayoutIllustration"));
  LayoutIllustration->setMinimumSize(100, 80);
  lay->addWidget(LayoutIllustration, 0, 2, r, 1);
  // The three boxes of the page: dimensions, counts, tube size.
  const std::pair<int, int> boxRows[] = {{0, 2}, {2, 4}, {4, 6}};
  // Rows 0–1 get tag 1, rows 2–3 tag 2 and rows 4–5 tag 3. The event filter reads the tag, and on
  // page 1 it becomes DIMENSION_0 to DIMENSION_2.
  for (int tag = 1; tag <= 3; ++tag) {
    for (int row = boxRows[tag - 1].first; row < boxRows[tag - 1].second; ++row) {
      QWidget* spin = lay->itemAtPosition(row, 1)->widget();
      spin->setProperty("illustrationTag", tag);
      spin->installEventFilter(this);
    }
  }
  Pages->addTab(layoutPage, WizardText(SRackEdTubeLayout, "Tube Layout"));

  // Tube Location.
  auto* location = new QWidget;
  auto* loc = new QGridLayout(location);
  const QStringList columns = {WizardText(SRackEdTube, "Tube"), WizardText(SRackEdXMm, "X (mm)"), WizardText(SRackEdYMm, "Y (mm)")};
  FirstLastList = new QTreeWidget(location);
  FirstLastList->setObjectName(QStringLiteral("FirstLastList"));
  FirstLastList->setHeaderLabels(columns);
  FirstLastList->setRootIsDecorated(false);
  FirstLastList->addTopLevelItem(new QTreeWidgetItem({WizardText(SRackEdFirst, "First"), "", ""}));
  FirstLastList->addTopLevelItem(new QTreeWidgetItem({WizardText(SRackEdLast, "Last"), "", ""}));
  TubeList = new QTreeWidget(location);
  TubeList->setObjectName(QStringLiteral("TubeList"));
  TubeList->setHeaderLabels(columns);
  TubeList->setRootIsDecorated(false);
  TubeList->setFixedWidth(kTubeListWidth);
  for (int column = 0; column < 3; ++column) TubeList->setColumnWidth(column, column == 0 ? 40 : 46);
  // Watching the scroll bar's show and hide lets the event filter widen the fixed-width list by 16
  // so the columns are not covered.
  TubeList->verticalScrollBar()->installEventFilter(this);
  auto button = [&](int id, const char* fallback, const char* name) {
    auto* b = new QPushButton(WizardText(id, fallback), this);
    b->setObjectName(QString::fromLatin1(name));
    // With auto-default off, a focused tool button does not take Enter away from OK, which is the
    // only default button.
    b->setAutoDefault(false);
    return b;
  };
  EditFirstLastButton = button(SRackEdEdit, "&Edit...", "EditFirstLastButton");
  CalcTubePosButton = button(SRackEdCalculate, "&Calculate", "CalcTubePosButton");
  AddTubeBtn = button(SRackEdAdd, "&Add...", "AddTubeBtn");
  EditTubeBtn = button(SRackEdEdit, "&Edit...", "EditTubeBtn");
  RemoveTubeBtn = button(SRackEdRemove, "&Remove", "RemoveTubeBtn");
  GoToBtn = button(SJogGoTo, "&Go to...", "GoToBtn");
  MoveUpBtn = button(SRackEdMoveUp, "Move Up", "MoveUpBtn");
  MoveDownBtn = button(SRackEdMoveDown, "Move Down", "MoveDownBtn");
  auto* positionsBox = new QGroupBox(WizardText(SRackEdTubePositions, " Tube Positions "), location);
  auto* pl = new QVBoxLayout(positionsBox);
  pl->addWidget(FirstLastList);
  pl->addWidget(EditFirstLastButton);
  pl->addWidget(CalcTubePosButton);
  auto* coordsBox = new QGroupBox(WizardText(SRackEdTubeCoOrdinates, " Tube Co-ordinates "), location);
  auto* cl = new QGridLayout(coordsBox);
  cl->addWidget(TubeList, 0, 0, 6, 1);
  int b = 0;
  for (QPushButton* p : {AddTubeBtn, EditTubeBtn, RemoveTubeBtn, GoToBtn, MoveUpBtn, MoveDownBtn}) cl->addWidget(p, b++, 1);
  auto* rackPanel = new QWidget(location);
  rackPanel->setObjectName(QStringLiteral("RackPanel"));
  rackPanel->setFixedSize(216, 216);
  // The drawing shows the single rack in design mode, without other racks, and with the rack's own
  // width and length as its extent.
  mRack = new TCustomPlaten(rackPanel);
  mRack->setObjectName(QStringLiteral("RackDrawing"));
  mRack->setFixedSize(200, 200);
  mRack->DesignMode = true;
  mRack->SetShowRacks(false);
  mRack->SetPlatenOrRack(false);
  StatusLabel = new QLabel(location);
  // The drawing reports positions in its own units; times 1000 gives whole millimetres, the same
  // scale the spin boxes use.
  mRack->OnCursorMove = [this](TCustomPlaten&, Qt::KeyboardModifiers, float x, float y) {
    std::string t = "x : %1   y : %2";
    GetString(SRackEdX1Y2, t);
    StatusLabel->setText(QString::fromStdString(t)
                             .replace("%1", QString::number(std::lround(x * 1000)))
                             .replace("%2", QString::number(std::lround(y * 1000))));
  };
  loc->addWidget(positionsBox, 0, 0);
  loc->addWidget(coordsBox, 1, 0);
  loc->addWidget(rackPanel, 0, 1, 2, 1);
  loc->addWidget(StatusLabel, 2, 0, 1, 2);
  Pages->addTab(location, WizardText(SRackEdTubeLocation, "Tube Location"));

  HelpBtn = button(SRackEdHelp, "Help", "HelpBtn");
  connect(HelpBtn, &QPushButton::clicked, this, [] { HelpCallbackProc(kRackSetupHelpContext); });
  SaveBtn = button(SWizSave, "Save", "SaveBtn");
  OKBtn = button(SRackEdOK, "OK", "OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = button(SRackEdCancel, "Cancel", "CancelBtn");
  auto* main = new QVBoxLayout(this);
  main->addWidget(Pages);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(HelpBtn);
  bottom->addStretch();
  bottom->addWidget(SaveBtn);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  main->addLayout(bottom);

  connect(RegularRadio, &QRadioButton::clicked, this, &TRackSetupForm::RackTypeClick);
  connect(CustomRadio, &QRadioButton::clicked, this, &TRackSetupForm::RackTypeClick);
  for (QRadioButton* p : {PatternRegular, PatternOdd, PatternEven, PatternOffset, DirectionX, DirectionY, Horizontal, Vertical})
    connect(p, &QRadioButton::clicked, this, [this] {
      DirectionX->setEnabled(!PatternRegular->isChecked());
      DirectionY->setEnabled(!PatternRegular->isChecked());
      Changed();
    });
  connect(RackDesMemo, &QLineEdit::textEdited, this, &TRackSetupForm::Changed);
  connect(InvertCheckBox, &QCheckBox::clicked, this, &TRackSetupForm::InvertClick);
  InitRackEditorPictures();
  for (const Box& b : mBoxes) {
    b.box->installEventFilter(this);
    for (QWidget* child : b.box->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  // Switching tabs clears the bold box and illustration and stores the form into the record. The
  // location tab is then rebuilt from the record, so it reflects edits made on the other tabs.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int page) {
    MakeActivePanel(page, 0);
    SaveRackDetailsFromForm();
    if (page == 2) {
      UpdateTubePositions();
      EnableDisable();
    }
  });
  connect(EditFirstLastButton, &QPushButton::clicked, this, &TRackSetupForm::TeachFirstLast);
  connect(CalcTubePosButton, &QPushButton::clicked, this, &TRackSetupForm::Calculate);
  connect(AddTubeBtn, &QPushButton::clicked, this, &TRackSetupForm::AddTubeClick);
  connect(EditTubeBtn, &QPushButton::clicked, this, &TRackSetupForm::EditTubeClick);
  connect(RemoveTubeBtn, &QPushButton::clicked, this, &TRackSetupForm::RemoveTubeClick);
  connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveTube(-1); });
  connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveTube(+1); });
  connect(GoToBtn, &QPushButton::clicked, this, &TRackSetupForm::GoToClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TRackSetupForm::SaveClick);
  // The form is stored into the record before accepting, so the caller's record holds the final
  // state.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    SaveRackDetailsFromForm();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &TRackSetupForm::reject);
  connect(TubeList, &QTreeWidget::itemSelectionChanged, this, [this] {
    mRack->HighlightTube(true, SelectedTube());
    EnableDisable();
  });
  connect(FirstLastList, &QTreeWidget::itemSelectionChanged, this, &TRackSetupForm::EnableDisable);

  // The rack may extend from its offset to the platen's far edge. Example: platenMaxX 0.3 and
  // rackOffsetX 0.05 give a 250 mm maximum width. The minimum of 1 keeps the range valid when the
  // offset reaches the edge.
  const int maxW = std::max(1, static_cast<int>(std::lround((mArgs.platenMaxX - mArgs.rackOffsetX) * 1000)));
  const int maxL = std::max(1, static_cast<int>(std::lround((mArgs.platenMaxY - mArgs.rackOffsetY) * 1000)));
  WidthEdit->setRange(1, maxW);
  LengthEdit->setRange(1, maxL);
  // With no driver attached, no notices arrive, and the go-to button depends only on the online
  // callback.
  if (mMachine.driver != nullptr) ListenToDriver(TDriverNoticeSources::Of(*mMachine.driver));
  LoadRackDetailsIntoForm();
  UpdateTubePositions();
  FirstLastList->setCurrentItem(FirstLastList->topLevelItem(0));
  // canUpdate is set only now, so Changed and InvertClick leave the record's dirty flag alone
  // until construction is done.
  canUpdate = true;
  EnableDisable();
}

void TRackSetupForm::LoadRackDetailsIntoForm() {
  // mLoading makes Changed return at once while the widgets are set programmatically.
  mLoading = true;
  const TSamplerRackRec& rack = mCurrentRack;
  RackDesMemo->setText(QString::fromStdString(ShortStringText(rack.description)));
  // A style other than regular or custom leaves the radio as the constructor set it.
  if (rack.gridStyle == GRID_STYLE_REGULAR) RegularRadio->setChecked(true);
  if (rack.gridStyle == GRID_STYLE_CUSTOM) CustomRadio->setChecked(true);
  ShowRegularBoxes(!CustomRadio->isChecked());
  if (rack.tubeIncrement == TUBE_INCREMENT_X) Horizontal->setChecked(true);
  if (rack.tubeIncrement == TUBE_INCREMENT_Y) Vertical->setChecked(true);
  switch (rack.staggeredTubes) {
    case STAGGERED_NONE: PatternRegular->setChecked(true); break;
    case STAGGERED_FIRST_ROW_X: PatternOdd->setChecked(true); DirectionX->setChecked(true); break;
    case STAGGERED_SECOND_ROW_X: PatternEven->setChecked(true); DirectionX->setChecked(true); break;
    case STAGGERED_FIRST_COL_Y: PatternOdd->setChecked(true); DirectionY->setChecked(true); break;
    case STAGGERED_SECOND_COL_Y: PatternEven->setChecked(true); DirectionY->setChecked(true); break;
    case STAGGERED_OFFSET_X: PatternOffset->setChecked(true); DirectionX->setChecked(true); break;
    case STAGGERED_OFFSET_Y: PatternOffset->setChecked(true); DirectionY->setChecked(true); break;
    default: break;
  }
  DirectionX->setEnabled(!PatternRegular->isChecked());
  DirectionY->setEnabled(!PatternRegular->isChecked());
  WidthEdit->setValue(TenthsToMm(rack.width));
  LengthEdit->setValue(TenthsToMm(rack.length));
  DiameterEdit->setValue(TenthsToMm(rack.TubeDiameter));
  // A zero count is shown as 1 because the count spins cannot go below 1.
  ColsTrxNumericEdit->setValue(rack.NumberOfColumns == 0 ? 1 : rack.NumberOfColumns);
  RowsTrxNumericEdit->setValue(rack.NumberOfRows == 0 ? 1 : rack.NumberOfRows);
  VolumeEdit->setValue(rack.TubeVolume);
  InvertCheckBox->setChecked(rack.inverted != 0);
  const TvTUBERECORD* ends[] = {&rack.firstTube, &rack.lastTube};
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* item = FirstLastList->topLevelItem(i);
    // Untaught ends are shown blank. EnableDisable reads those blanks to disable Calculate, and
    // SaveRackDetailsFromForm then leaves those ends alone.
    item->setText(1, TubeSet(*ends[i]) ? QString::number(TenthsToMm(ends[i]->fltXPos)) : QString());
    item->setText(2, TubeSet(*ends[i]) ? QString::number(TenthsToMm(ends[i]->fltYPos)) : QString());
  }
  mLoading = false;
}

void TRackSetupForm::SaveRackDetailsFromForm() {
  TSamplerRackRec& rack = mCurrentRack;
  SetShortStringLossy(rack.description, RackDesMemo->text().toStdString());
  rack.gridStyle = RegularRadio->isChecked() ? GRID_STYLE_REGULAR : CustomRadio->isChecked() ? GRID_STYLE_CUSTOM : GRID_STYLE_NATIVE;
  if (Horizontal->isChecked()) rack.tubeIncrement = TUBE_INCREMENT_X;
  if (Vertical->isChecked()) rack.tubeIncrement = TUBE_INCREMENT_Y;
  const bool x = DirectionX->isChecked();
  // The pattern and direction pair folds back into the one stagger code, mirroring the switch in
  // LoadRackDetailsIntoForm. Direction is ignored for Regular.
  if (PatternRegular->isChecked()) rack.staggeredTubes = STAGGERED_NONE;
  else if (PatternOdd->isChecked()) rack.staggeredTubes = x ? STAGGERED_FIRST_ROW_X : STAGGERED_FIRST_COL_Y;
  else if (PatternEven->isChecked()) rack.staggeredTubes = x ? STAGGERED_SECOND_ROW_X : STAGGERED_SECOND_COL_Y;
  else if (PatternOffset->isChecked()) rack.staggeredTubes = x ? STAGGERED_OFFSET_X : STAGGERED_OFFSET_Y;
  // The record stores ten times the millimetre value. Example: a 120 mm width is stored as 1200
  // and drawn as 1200 / 10000 = 0.12.
  rack.width = WidthEdit->value() * 10;
  rack.length = LengthEdit->value() * 10;
  // The casts cannot overflow because the count spins stop at 100.
  rack.NumberOfColumns = static_cast<std::int16_t>(ColsTrxNumericEdit->value());
  rack.NumberOfRows = static_cast<std::int16_t>(RowsTrxNumericEdit->value());
  rack.TubeDiameter = DiameterEdit->value() * 10;
  rack.TubeVolume = VolumeEdit->value();
  TvTUBERECORD* ends[] = {&rack.firstTube, &rack.lastTube};
  for (int i = 0; i < 2; ++i) {
    const QTreeWidgetItem* item = FirstLastList->topLevelItem(i);
    const auto tx = MmTextToTenths(item->text(1).toStdString());
    const auto ty = MmTextToTenths(item->text(2).toStdString());
    // An end whose text is blank or does not parse keeps its previous coordinates in the record.
    if (!tx || !ty) continue;
    ends[i]->fltXPos = *tx;
    ends[i]->fltYPos = *ty;
    // Each taught end takes the current diameter and volume, so a later calculation sees the
    // present tube size.
    ends[i]->fltXDiameter = static_cast<float>(rack.TubeDiameter);
    ends[i]->fltVolume = static_cast<float>(rack.TubeVolume);
  }
}

void TRackSetupForm::Changed() {
  if (mLoading) return;
  // On the style page, the active box's pictures are redrawn so that the frame follows the newly
  // checked radio.
  if (Pages->currentIndex() == 0 && mActivePanel > 0) MakeActivePanel(0, mActivePanel);
  if (canUpdate) mCurrentRack.dirty = 1;
  // The tube diameter is capped by the larger rack side. Example: width 120 and length 80 allow at
  // most 120.
  DiameterEdit->setMaximum(std::max(WidthEdit->value(), LengthEdit->value()));
  EnableDisable();
}

// Returns true when it had to correct the count. An X stagger checks the row count and a Y stagger
// the column count; an even value warns and is replaced by OddCount's result.
bool TRackSetupForm::CheckOddCount() {
  if (PatternRegular->isChecked()) return false;
  QSpinBox* count = DirectionX->isChecked() ? RowsTrxNumericEdit : ColsTrxNumericEdit;
  if (count->value() % 2 != 0) return false;
  std::string t = "There must be an odd number of tubes along the %1 in a %2 staggered rack";
  GetString(SRackEdThereMustBeAnOdd, t);
  const QString along = DirectionX->isChecked() ? WizardText(SRackEdYAxis, "Y Axis") : WizardText(SRackEdXAxis, "X Axis");
  const QString stagger = DirectionX->isChecked() ? WizardText(SRackEdXAxis, "X Axis") : WizardText(SRackEdYAxis, "Y Axis");
  WizardPrompts().Warn(this, QString::fromStdString(t).replace("%1", along).replace("%2", stagger));
  count->setValue(OddCount(count->value()));
  return true;
}

// A custom rack hides the pattern, direction and numbering boxes. The counts are locked because
// custom tubes are added one by one.
void TRackSetupForm::ShowRegularBoxes(bool regular) {
  for (QWidget* box : {PatternRegular->parentWidget(), DirectionX->parentWidget(), Horizontal->parentWidget()})
    box->setVisible(regular);
  ColsTrxNumericEdit->setEnabled(regular);
  RowsTrxNumericEdit->setEnabled(regular);
}

// The flag goes into the record before the form is stored. A regular rack with both ends taught is
// recalculated at once, and Calculate does its own enabling.
void TRackSetupForm::InvertClick(bool checked) {
  mCurrentRack.inverted = checked ? 1 : 0;
  if (canUpdate) mCurrentRack.dirty = 1;
  SaveRackDetailsFromForm();
  if (RegularRadio->isChecked() && TubeSet(mCurrentRack.firstTube) && TubeSet(mCurrentRack.lastTube)) {
    Calculate();
    return;
  }
  EnableDisable();
}

void TRackSetupForm::RackTypeClick() {
  const bool regular = RegularRadio->isChecked();
  ShowRegularBoxes(regular);
  // A type switch always resets both counts to 1. Switching to regular also drops any stagger from
  // the radio and the record.
  ColsTrxNumericEdit->setValue(1);
  RowsTrxNumericEdit->setValue(1);
  if (regular) {
    PatternRegular->setChecked(true);
    mCurrentRack.staggeredTubes = STAGGERED_NONE;
  }
  Changed();
}

// Returns a 1-based index, and 0 when there is no current item or the current item is not
// selected.
int TRackSetupForm::SelectedTube() const {
  const QTreeWidgetItem* item = TubeList->currentItem();
  return item != nullptr && item->isSelected() ? TubeList->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) + 1 : 0;
}

void TRackSetupForm::UpdateTubePositions() {
  // The selection is remembered by index, because clear() destroys the items.
  const int keep = SelectedTube();
  TubeList->clear();
  // With rotate set, width and length are swapped for the drawing only; the record keeps its own
  // orientation.
  mRack->SetPlatenWidth(static_cast<float>(mArgs.rotate ? mCurrentRack.length : mCurrentRack.width) / 10000.0f);
  mRack->SetPlatenLength(static_cast<float>(mArgs.rotate ? mCurrentRack.width : mCurrentRack.length) / 10000.0f);
  mRack->ClearTubes();
  // The clamp keeps a corrupt or negative count within the tubes array.
  const int n = std::clamp<int>(mCurrentRack.NumberOfTubes, 0, MAX_NUMBER_TUBES);
  for (int k = 1; k <= n; ++k) {
    const TvTUBERECORD& t = mCurrentRack.tubes[k - 1];
    TubeList->addTopLevelItem(new QTreeWidgetItem(
        {QString::number(k), QString::number(TenthsToMm(t.fltXPos)), QString::number(TenthsToMm(t.fltYPos))}));
    mRack->AddTubes(static_cast<float>(t.fltXPos) / 10000.0f, static_cast<float>(t.fltYPos) / 10000.0f,
                    t.fltXDiameter / 10000.0f);
  }
  mRack->ResizePlaten();
  if (keep > 0 && keep <= n) TubeList->setCurrentItem(TubeList->topLevelItem(keep - 1));
}

void TRackSetupForm::EnableDisable() {
  const int sel = SelectedTube();
  const int n = TubeList->topLevelItemCount();
  MoveUpBtn->setEnabled(sel > 1);
  MoveDownBtn->setEnabled(sel > 0 && sel < n);
  RemoveTubeBtn->setEnabled(sel > 0);
  EditTubeBtn->setEnabled(sel > 0);
  // Go to is allowed when there is no online callback, or when it reports online.
  GoToBtn->setEnabled(sel > 0 && (!mMachine.online || mMachine.online()));
  SaveBtn->setEnabled(mCurrentRack.dirty != 0);
  // Only the X column is tested; a taught end always fills both columns.
  const bool ends = !FirstLastList->topLevelItem(0)->text(1).isEmpty() && !FirstLastList->topLevelItem(1)->text(1).isEmpty();
  const bool custom = CustomRadio->isChecked();
  // Calculate needs both ends and a regular rack. Add works for custom racks, or for regular racks
  // once the ends are taught.
  CalcTubePosButton->setEnabled(!custom && ends);
  AddTubeBtn->setEnabled(custom || ends);
  EditFirstLastButton->setEnabled(FirstLastList->currentItem() != nullptr && !custom);
}

// The limits are rack-local, in drawing units: the stored size divided by 10000, plus the offsets
// that place the rack on the platen.
TJogLimits TRackSetupForm::TubeLimits() const {
  TJogLimits l;
  l.maxX = static_cast<float>(mCurrentRack.width) / 10000.0f;
  l.maxY = static_cast<float>(mCurrentRack.length) / 10000.0f;
  l.maxZ = mArgs.maxDownHeight;
  l.rackOffsetX = mArgs.rackOffsetX;
  l.rackOffsetY = mArgs.rackOffsetY;
  return l;
}

void TRackSetupForm::SetProbePosition(bool show, float x, float y) { mRack->SetProbePosition(show, x, y); }

// Returns false and warns when CalculateTubes gives a non-empty reason; the record may have been
// changed by the save of the form.
bool TRackSetupForm::Calculate() {
  SaveRackDetailsFromForm();
  if (const std::string why = CalculateTubes(mCurrentRack); !why.empty()) {
    WizardPrompts().Warn(this, QString::fromStdString(why));
    return false;
  }
  UpdateTubePositions();
  EnableDisable();
  return true;
}

void TRackSetupForm::TeachFirstLast() {
  QTreeWidgetItem* row = FirstLastList->currentItem();
  if (row == nullptr) return;
  SaveRackDetailsFromForm();
  TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  // Blank coordinates are passed as "0" so the probe dialog starts from a parseable value.
  memory.SampX = row->text(1).isEmpty() ? "0" : row->text(1).toStdString();
  memory.SampY = row->text(2).isEmpty() ? "0" : row->text(2).toStdString();
  if (!ShowSamplerCtrl(this, WizardText(SRackEdEdit2, "Edit").toStdString(), mMachine, TubeLimits(),
                       [this](bool s, float x, float y) { SetProbePosition(s, x, y); }))
    return;
  row->setText(1, QString::fromStdString(memory.SampX));
  row->setText(2, QString::fromStdString(memory.SampY));
  // The taught text is stored back into the end record. A regular rack with both ends is then
  // recalculated silently, and a failed calculation leaves the list as it was.
  SaveRackDetailsFromForm();
  mCurrentRack.dirty = 1;
  if (RegularRadio->isChecked() && TubeSet(mCurrentRack.firstTube) && TubeSet(mCurrentRack.lastTube)) {
    if (CalculateTubes(mCurrentRack).empty()) UpdateTubePositions();
  }
  EnableDisable();
}

void TRackSetupForm::AddTubeClick() {
  SaveRackDetailsFromForm();
  TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  memory.SampX = "0";
  memory.SampY = "0";
  // For a full rack, the warning text comes from AddTube itself, called before the probe dialog
  // would open.
  if (mCurrentRack.NumberOfTubes >= MAX_NUMBER_TUBES) {
    WizardPrompts().Warn(this, QString::fromStdString(AddTube(mCurrentRack, 0, 0)));
    return;
  }
  if (!ShowSamplerCtrl(this, WizardText(SRackEdAdd2, "Add").toStdString(), mMachine, TubeLimits(),
                       [this](bool s, float x, float y) { SetProbePosition(s, x, y); }))
    return;
  const auto x = MmTextToTenths(memory.SampX);
  const auto y = MmTextToTenths(memory.SampY);
  // Text that does not parse drops the new tube without a message.
  if (!x || !y) return;
  if (const std::string why = AddTube(mCurrentRack, *x, *y); !why.empty()) {
    WizardPrompts().Warn(this, QString::fromStdString(why));
    return;
  }
  UpdateTubePositions();
  // The new tube is the last item, and it is selected so it shows highlighted on the drawing.
  TubeList->setCurrentItem(TubeList->topLevelItem(TubeList->topLevelItemCount() - 1));
  EnableDisable();
}

void TRackSetupForm::EditTubeClick() {
  const int k = SelectedTube();
  if (k == 0) return;
  TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  memory.SampX = TubeList->topLevelItem(k - 1)->text(1).toStdString();
  memory.SampY = TubeList->topLevelItem(k - 1)->text(2).toStdString();
  if (!ShowSamplerCtrl(this, WizardText(SRackEdEdit2, "Edit").toStdString(), mMachine, TubeLimits(),
                       [this](bool s, float x, float y) { SetProbePosition(s, x, y); }))
    return;
  const auto x = MmTextToTenths(memory.SampX);
  const auto y = MmTextToTenths(memory.SampY);
  if (!x || !y) return;
  // Only X and Y change; the tube keeps its earlier diameter and volume.
  mCurrentRack.tubes[k - 1].fltXPos = *x;
  mCurrentRack.tubes[k - 1].fltYPos = *y;
  mCurrentRack.dirty = 1;
  UpdateTubePositions();
  EnableDisable();
}

void TRackSetupForm::RemoveTubeClick() {
  const int k = SelectedTube();
  if (k == 0) return;
  std::string t = "OK to remove Tube position X:%1, Y:%2?";
  GetString(SRackEdOKToRemoveTubePosition, t);
  const QTreeWidgetItem* row = TubeList->topLevelItem(k - 1);
  // The prompt quotes the millimetre coordinates shown in the list, not the stored values.
  if (!WizardPrompts().Ask(this, QString::fromStdString(t).replace("%1", row->text(1)).replace("%2", row->text(2)))) return;
  RemoveTube(mCurrentRack, k);
  UpdateTubePositions();
  EnableDisable();
}

void TRackSetupForm::MoveTube(int delta) {
  const int k = SelectedTube();
  if (k == 0) return;
  // The rack is marked dirty even when SwapTubes refuses the move, for example at either end of
  // the list.
  mCurrentRack.dirty = 1;
  if (SwapTubes(mCurrentRack, k, k + delta)) {
    UpdateTubePositions();
    // The selection follows the moved tube. Example: k 3 with delta -1 swaps tubes 3 and 2 and
    // selects item index 1, which is tube 2.
    TubeList->setCurrentItem(TubeList->topLevelItem(k + delta - 1));
  }
  EnableDisable();
}

void TRackSetupForm::GoToClick() {
  const int k = SelectedTube();
  if (k == 0 || !mMachine.goToXY) return;
  const QTreeWidgetItem* row = TubeList->topLevelItem(k - 1);
  // The list shows rack-local millimetres, so the rack offset is added in millimetres. Example:
  // offset 0.05 and tube X 12 give 62.
  const int x = static_cast<int>(std::lround(mArgs.rackOffsetX * 1000)) + row->text(1).toInt();
  const int y = static_cast<int>(std::lround(mArgs.rackOffsetY * 1000)) + row->text(2).toInt();
  // The Z target is the last Z held in SamplerCtrlMemory, rounded to a whole number.
  mMachine.goToXY(static_cast<int>(std::lround(QString::fromStdString(SamplerCtrlMemory().SampZ).toDouble())), x, y);
}

void TRackSetupForm::SaveClick() {
  SaveRackDetailsFromForm();
  std::string t = "Are you sure you want to save changes to %1 \"%2\"?";
  GetString(SWizAreYouSureYouWant5, t);
  const QString text = QString::fromStdString(t)
                           .replace("%1", WizardText(SWizRack, "Rack"))
                           .replace("%2", QString::fromStdString(ShortStringText(mCurrentRack.Name) + ".crk"));
  if (!WizardPrompts().Ask(this, text)) return;
  std::string why;
  // Without a save function the else branch runs, so the snapshot moves forward as if the rack
  // were saved.
  if (mSave && !mSave(mCurrentRack, &why)) {
    WizardPrompts().Warn(this, QString::fromStdString(why));
  } else {
    mCurrentRackOrig = mCurrentRack;  // Cancel now gives back what was saved
  }
  EnableDisable();
}

void TRackSetupForm::reject() {
  // The caller's record gets back the construction snapshot, or the last saved state, discarding
  // unsaved edits.
  mCurrentRack = mCurrentRackOrig;
  TBaseForm::reject();
}

QStringList TRackSetupForm::IllustrationNames(int page, int tag) const {
  // Page 1 maps tags 1 to 3 to DIMENSION_0 to DIMENSION_2. On page 0, the stagger and numbering
  // pictures depend on the checked direction. Example: tag 4 with Y checked gives NONE,
  // Y-AXIS_ODD, Y-AXIS_EVEN and Y-AXIS_OFFSET.
  if (page == 1) return tag >= 1 && tag <= 3 ? QStringList{QStringLiteral("DIMENSION_%1").arg(tag - 1)} : QStringList{};
  const QString axis = DirectionY->isChecked() ? QStringLiteral("Y-AXIS_") : QStringLiteral("X-AXIS_");
  switch (tag) {
    case 2: return {"REGULAR", "CUSTOM"};
    case 3: return {"X-AXIS_DIRECTION", "Y-AXIS_DIRECTION"};
    case 4: return {"NONE", axis + "ODD", axis + "EVEN", axis + "OFFSET"};
    case 5: return {axis + "HORIZONTAL", axis + "VERTICAL"};
    default: return {};
  }
}

void TRackSetupForm::MakeActivePanel(int page, int tag) {
  // Tag 0 clears every box's bold and empties the illustration, because no names match it.
  mActivePanel = tag;
  for (const Box& b : mBoxes) {
    QFont f = b.box->font();
    f.setBold(b.page == page && b.tag == tag);
    b.box->setFont(f);
  }
  const QStringList names = IllustrationNames(page, tag);
  QLabel* target = page == 1 ? LayoutIllustration : StyleIllustration;
  if (names.isEmpty()) {
    target->clear();
    return;
  }
  // The checked button's picture gets a lowered frame.
  int checked = -1;
  if (page == 0) {
    // This table is indexed by tag, so its order must follow the tags in mBoxes: 2 type, 3
    // direction, 4 pattern, 5 numbering.
    const std::vector<std::vector<QRadioButton*>> buttons = {
        {}, {}, {RegularRadio, CustomRadio}, {DirectionX, DirectionY},
        {PatternRegular, PatternOdd, PatternEven, PatternOffset}, {Horizontal, Vertical}};
    const auto& group = buttons[static_cast<std::size_t>(tag)];
    for (std::size_t i = 0; i < group.size(); ++i)
      if (group[i]->isChecked()) checked = static_cast<int>(i);
  }
  // Each picture gets a 100-pixel slot on an 80-pixel strip filled with the window colour. The
  // checked button's slot gets the frame.
  QPixmap sheet(names.size() * 100, 80);
  sheet.fill(palette().color(QPalette::Window));
  QPainter painter(&sheet);
  for (int i = 0; i < names.size(); ++i) {
    const QPixmap picture(QStringLiteral(":/ostrel64/rackeditor/") + names[i]);
    painter.drawPixmap(i * 100 + 2, 4, picture);
    if (i == checked) {
      painter.setPen(QPen(Qt::darkGray, 2));
      painter.drawRect(i * 100 + 1, 3, picture.width() + 2, picture.height() + 2);
    }
  }
  painter.end();
  target->setPixmap(sheet);
}

bool TRackSetupForm::eventFilter(QObject* watched, QEvent* event) {
  // The tube list widens by 16 while its scroll bar shows and shrinks back when it hides; the
  // event is still passed on.
  if (watched == TubeList->verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    TubeList->setFixedWidth(event->type() == QEvent::Show ? kTubeListWidth + 16 : kTubeListWidth);
    return TBaseForm::eventFilter(watched, event);
  }
  if (event->type() == QEvent::Enter || event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
    // The spins on the layout page carry their tag as a property. Other watched widgets are
    // matched to the style box that is, or contains, them.
    if (const QVariant tag = watched->property("illustrationTag"); tag.isValid()) {
      MakeActivePanel(1, tag.toInt());
    } else {
      for (const Box& b : mBoxes) {
        if (watched == b.box || b.box->isAncestorOf(qobject_cast<QWidget*>(watched))) {
          MakeActivePanel(b.page, b.tag);
          break;
        }
      }
    }
  }
  return TBaseForm::eventFilter(watched, event);
}

void TRackSetupForm::OnDriverNotice(const TDriverNotice& notice) {
  // An online change can enable or disable Go to; driver errors are shown over this form.
  if (notice.kind == TDriverNoticeKind::OnlineChange) EnableDisable();
  else if (notice.kind == TDriverNoticeKind::ErrorOccurred) WizardPrompts().Warn(this, QString::fromStdString(notice.text));
}

// Returns true only for OK; the caller's record then holds the form's values. Cancel restores the
// snapshot.
bool ShowRackSetupForm(QWidget* parent, const std::string& caption, const TJogMachine& machine, TSamplerRackRec& rack,
                       const TRackSetupArgs& args, TSaveRackFunction save) {
  TRackSetupForm form(parent, caption, machine, rack, args, std::move(save));
  return WizardPrompts().Exec(form) == QDialog::Accepted;
}

}  // namespace ostrel64
