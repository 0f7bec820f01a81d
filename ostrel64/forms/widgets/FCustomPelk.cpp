#include "ostrel64/forms/widgets/FCustomPelk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <utility>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/widgets/FSampleListForm.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/forms/widgets/UFormRoute.h"
#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/racks/widgets/UCustomPlaten.h"
#include "ostrel64/racks/widgets/UGridRack.h"
#include "ostrel64/racks/widgets/uCustomRack.h"
#include "ostrel64/racks/widgets/USolutionLegend.h"
#include "ostrel64/sequencer/USolutionSequence.h"
#include "ostrel64/server/USamplerActionThread.h"

namespace ostrel64 {

namespace {

// The only form slot. SamplerForm() and every entry point reach the open form through it.
TFormSlot<TfrmCustomPelk> gSamplerForm;
// Hooks a client may set. When gMessageBox is empty, Ask falls back to QMessageBox; when a dialog
// in gDialogs is empty, its button only reports that it is not available.
TFormMessageBox gMessageBox;
TSetupFormDialogs gDialogs;
// A manual-control form is open: the sequencer's rack hook sends rack types.
std::atomic<TOstrel6xRS232Sampler*> gManualControlDriver{nullptr};
// gStack may be replaced by stackChanged on any thread. Readers copy it or compare against it only
// while holding this lock.
std::mutex gStackLock;
TSamplerStackView gStack;

// The platen type the form treats as the microplate platen. It narrows the rack lists in Init and
// triggers the rack swaps in ChangePlatenType.
constexpr int kMicroplatePlaten = 2;
constexpr int kDilutionUse = SEQUENCE_RACKUSE_DILUTION;
constexpr const char* kOfflineHint = "The autosampler is offline.  Check the power is on and cables are connected.";

QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}
// QSpinBox pulls its value into the new range, so a spin built with a low end of 1 starts at 1.
QSpinBox* Spin(int lo, int hi, QWidget* parent, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setRange(lo, hi);
  s->setObjectName(QString::fromLatin1(name));
  return s;
}

// Shows or hides a control of the form. A control that is not hidden is shown already, or
// will be with the form: showing it again would only lay it out once more.
void SetControlShown(QWidget* w, bool shown) {
  if (shown && !w->isHidden()) return;
  w->setVisible(shown);
}

// The severity of a renumbering check's text: none, warnings, or errors when a line says so.
int SeverityOf(const std::string& text) {
  // "" gives 0. "Warning A\nError B" gives 2, because one line begins with "Error". A text whose
  // lines begin with anything else, including lowercase "error", gives 1. CloseQuery reads the
  // result to block or question an OK.
  if (text.empty()) return 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Error", 0) == 0 || line.rfind("ERROR", 0) == 0) return 2;
  return 1;
}

}  // namespace

void SetFormMessageBox(TFormMessageBox box) { gMessageBox = std::move(box); }
void SetSetupFormDialogs(TSetupFormDialogs dialogs) { gDialogs = std::move(dialogs); }

// The order matters. Controls are built before anything enables or hides them, read-only is known
// before the style setup disables controls, and Init runs last, once the backups, the driver state
// and the listeners are in place.
TfrmCustomPelk::TfrmCustomPelk(QWidget* parent, TvFormType style, const TSamplerStackView& stack)
    : TMainBaseForm(parent), mStyle(style), mStack(stack), mState(SamplerFormState()) {
  setObjectName(QStringLiteral("frmCustomPelk"));
  // Any style value above ftLoadingGuide is run as the setup style.
  if (mStyle > ftLoadingGuide) mStyle = ftSetup;
  // The form holds its own copy of the dilution parameters only when the state has them and does
  // not take them from the ini. The Mix parameters button edits this copy.
  if (!mState.UseIniForDilnParams && mState.HasDilnParams) mDilnParams = mState.DilnParams;
  mCtx.clientApplication = static_cast<int>(mState.ClientApplication);
  // When no rack uses are registered, the sample use stands in as the first.
  mCtx.firstRegisteredUse = gRackUses.empty() ? SEQUENCE_RACKUSE_SAMPLE : gRackUses.front().Use;
  // At least one rack, even if the model reports none.
  if (mStack.Metrics) mCtx.racksWithExtension = std::max(1, mStack.Metrics->NumberOfRacks(true));
  BuildControls();
  EnableOptionsButton();
  // Read-only when the worksheet is locked or the sequencer reports its data as read-only.
  mbWSIsReadOnly = mState.CurrentWorksheetLocked || (mStack.Sequencer && mStack.Sequencer->SSO_ReadOnly());
  mTneTotalVolume->setEnabled(false);
  mTneMaximumDilution->setEnabled(false);
  mTneNumberDilutionTubes->setEnabled(false);
  mBtnPrime->setEnabled(false);
  // A model without a description, or no model at all, gives the caption "Sampler".
  QString caption = mStack.Metrics ? QString::fromStdString(mStack.Metrics->FSamplerDescription) : QString();
  if (caption.isEmpty()) caption = QStringLiteral("Sampler");
  setWindowTitle(caption);
  switch (mStyle) {
    case ftGoto: SetupForGotoTubeStyle(); break;
    case ftLoadingGuide: SetupForLoadingGuideStyle(); break;
    default: SetupForRackSetupStyle(); break;
  }
  // The movement is made first because SetupAutosamplerImage converts pixel positions through it.
  // Once that method has computed the real zero positions, the rest position is set again from
  // them.
  mPositionMovement = std::make_unique<TPositionMovement>(HORIZ_ZERO, VERT_ZERO);
  SetupAutosamplerImage();
  mPositionMovement->SetRestPosition(HORIZ_ZERO, VERT_ZERO);
  mPositionMovement->SetMovementSpeed(1);
  // On each timer tick the movement moves the probe frame to the point it has reached.
  mPositionMovement->SetPicture([this](int left, int top) { mShpProbe->move(left, top); });
  // The down-height spin is capped at the model's greatest down height, never below 0.
  if (mStack.Metrics) mNedProbeDownHeight->setMaximum(std::max(0, mStack.Metrics->GetMaxDownHeightForCurrentSamplerType()));
  if (TvSequence* seq = Sequence()) {
    // A full copy of the sequence taken before any edit. Undo Settings, Cancel and a "No" at the
    // warnings question all copy it back.
    mBackupSequence = std::make_unique<TvSequence>(mStack.Metrics);
    CopySeqData(*seq, *mBackupSequence);
  }
  // The driver's platen type at opening, which RestoreAfterCancel puts back.
  if (mStack.Driver) mBackupPlatenType = mStack.Driver->GetPlatenType();
  // Only the loading guide follows the sequencer's next tray. SetSampleList uses the tray to map a
  // platen rack to a sequence rack.
  mCurrentVirtualTray = mStyle == ftLoadingGuide && mStack.Sequencer ? mStack.Sequencer->SSO_GetNextTray() : 1;
  if (mStack.Driver) {
    // Driver notices arrive in OnDriverNotice. The initial online and ready states are read here
    // so that the first AutosamplerReady call sees them.
    ListenToDriver(TDriverNoticeSources::Of(*mStack.Driver));
    mOnline = mStack.Driver->GetSamplerOnlineState();
    TSamplerState state;
    mStack.Driver->GetSamplerState(state);
    mReady = state.fSamplerReady;
  }
  if (mStack.ActionThread) {
    // Hears each action of the thread end (on the thread) and counts it off here.
    mActionEars = std::make_unique<TFormListeners>(
        TDriverNoticeSources{.commandComplete = &mStack.ActionThread->DoMeWhenDone}, [this](TDriverNotice) {
          // The notice is raised on the action thread. ActionDone runs on the GUI thread, queued
          // there, because it touches the widgets and the action count.
          QMetaObject::invokeMethod(this, [this] { ActionDone(); }, Qt::QueuedConnection);
        });
  }
  // Only a manual-control form publishes its driver, for SetSamplerRacks; the destructor withdraws
  // it.
  if (mStyle == ftGoto) gManualControlDriver = mStack.Driver;
  Init();
}

TfrmCustomPelk::~TfrmCustomPelk() {
  // DestroyForm: every hook this form set goes with it (the listeners with the base form).
  if (mTmrShape) mTmrShape->stop();
  if (mStyle == ftGoto) gManualControlDriver = nullptr;
  mActionEars.reset();
  StopListening();
}

// The count goes up before the action is posted, so a completion that arrives at once still finds
// the action counted. Without an action thread the action is neither counted nor posted.
void TfrmCustomPelk::QueueAction(const std::function<void(TSamplerThread&)>& post) {
  if (!mStack.ActionThread) return;
  ++mActionsQueued;
  post(*mStack.ActionThread);
}

// Buttons come back only when the last queued action ends. For example, MoveProbeToSelectedTube
// queues two actions: the first completion leaves 1, so nothing is re-enabled; the second reads
// the driver's ready state and calls AutosamplerReady(true).
void TfrmCustomPelk::ActionDone() {
  if (mActionsQueued > 0) --mActionsQueued;
  if (mActionsQueued > 0) return;
  if (mStack.Driver) {
    TSamplerState state;
    mStack.Driver->GetSamplerState(state);
    mReady = state.fSamplerReady;
  }
  AutosamplerReady(true);
}

// The sequencer's sequence when there is a sequencer, otherwise the global setup sequence, which
// may be null.
TvSequence* TfrmCustomPelk::Sequence() const {
  if (mStack.Sequencer) return &mStack.Sequencer->Sequence();
  return gSetupSequence;
}

void TfrmCustomPelk::DialogMissing(const QString& what) {
  Ask(QStringLiteral("%1 are not available in this build of the server.").arg(what), TFormQuestion::Information);
}

// Information boxes answer Ok. For a question, any button other than Yes or No, including closing
// the box, counts as Cancel.
TFormAnswer TfrmCustomPelk::Ask(const QString& text, TFormQuestion kind) {
  if (gMessageBox) return gMessageBox(this, text, kind);
  if (kind == TFormQuestion::Information) {
    QMessageBox::information(this, windowTitle(), text);
    return TFormAnswer::Ok;
  }
  const auto b = QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  return b == QMessageBox::Yes ? TFormAnswer::Yes : b == QMessageBox::No ? TFormAnswer::No : TFormAnswer::Cancel;
}

// Builds every control and connects the handlers. Fixed sizes keep the platen drawing, the legend
// and the probe picture at the pixel sizes the geometry code assumes.
void TfrmCustomPelk::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mTopPanel = new QWidget(this);
  mTopPanel->setObjectName(QStringLiteral("TopPanel"));
  mTopPanel->setFixedSize(650, 417);
  mBottomPanel = new QWidget(this);
  mBottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  outer->addWidget(mTopPanel);
  outer->addWidget(mBottomPanel);

  // Top panel: the platen drawing, the legend, the pages.
  auto* top = new QHBoxLayout(mTopPanel);
  auto* left = new QVBoxLayout();
  mGrpRacks = new QWidget(mTopPanel);
  mGrpRacks->setObjectName(QStringLiteral("grpRacks"));
  mGrpRacks->setFixedSize(260, 330);
  mPlaten = new TCustomPlaten(mGrpRacks);
  mPlaten->setObjectName(QStringLiteral("Platen"));
  mPlaten->setGeometry(0, 0, 260, 330);
  mTubeLegendPanel = new QWidget(mTopPanel);
  mTubeLegendPanel->setObjectName(QStringLiteral("mTubeLegendPanel"));
  mTubeLegendPanel->setFixedSize(260, 60);
  mTubeLegend = new TSolutionLegend(mTubeLegendPanel);
  mTubeLegend->setGeometry(0, 0, 260, 60);
  left->addWidget(mGrpRacks);
  left->addWidget(mTubeLegendPanel);
  top->addLayout(left);

  mPgeMain = new QStackedWidget(mTopPanel);
  top->addWidget(mPgeMain, 1);

  // Setup page.
  // Each page joins the stack before it is filled: the first becomes the current page, and
  // showing a full page would lay it out once more than the form's own showing does.
  mTabSetup = new QWidget(mPgeMain);
  mPgeMain->addWidget(mTabSetup);
  auto* setup = new QVBoxLayout(mTabSetup);
  auto* sys = new QGroupBox(QStringLiteral(" System "), mTabSetup);
  mGrpSystem = sys;
  auto* sysL = new QVBoxLayout(sys);
  mResetPanel = new QWidget(sys);
  auto* resetL = new QHBoxLayout(mResetPanel);
  mUndoChangesBtn = Button(QStringLiteral("&Undo Settings"), mResetPanel, "undoChangesBtn");
  mResetSettingsBtn = Button(QStringLiteral("Reset &Settings"), mResetPanel, "resetSettingsBtn");
  resetL->addWidget(mUndoChangesBtn);
  resetL->addWidget(mResetSettingsBtn);
  mRinsePanel = new QWidget(sys);
  auto* rinseL = new QHBoxLayout(mRinsePanel);
  mChkRinse = new QCheckBox(QStringLiteral("Sample + &Rinse"), mRinsePanel);
  mRinseTimeEdit = Spin(0, 100, mRinsePanel, "rinseTimeEdit");
  mSampleTimeEdit = Spin(0, 100, mRinsePanel, "sampleTimeEdit");
  rinseL->addWidget(mChkRinse);
  rinseL->addWidget(mRinseTimeEdit);
  rinseL->addWidget(mSampleTimeEdit);
  sysL->addWidget(mResetPanel);
  sysL->addWidget(mRinsePanel);
  setup->addWidget(sys);
  auto* dil = new QGroupBox(QStringLiteral(" Dilution Setup "), mTabSetup);
  mDilutionGroupBox = dil;
  auto* dilL = new QHBoxLayout(dil);
  // Total volume 1 to 125 and maximum dilution 1 to 200. EnableDilutions later sets the maximum
  // dilution range per client.
  mTneTotalVolume = Spin(1, 125, dil, "tneTotalVolume");
  mTneMaximumDilution = Spin(1, 200, dil, "tneMaximumDilution");
  mTneNumberDilutionTubes = Spin(0, 9999, dil, "tneNumberDilutionTubes");
  mBtnMixParams = Button(QStringLiteral("Mix parameters"), dil, "btnMixParams");
  for (QWidget* w : {static_cast<QWidget*>(mTneTotalVolume), static_cast<QWidget*>(mTneMaximumDilution),
                     static_cast<QWidget*>(mTneNumberDilutionTubes), static_cast<QWidget*>(mBtnMixParams)})
    dilL->addWidget(w);
  setup->addWidget(dil);
  auto* props = new QGroupBox(QStringLiteral(" Rack Properties "), mTabSetup);
  auto* propsL = new QVBoxLayout(props);
  mCboStandardRackType = new QComboBox(props);
  mCboStandardRackType->setObjectName(QStringLiteral("cboStandardRackType"));
  mCboSampleRackType = new QComboBox(props);
  mCboSampleRackType->setObjectName(QStringLiteral("cboSampleRackType"));
  mLblRackUse = new QLabel(QStringLiteral("Rack Use"), props);
  mCboRackUse = new QComboBox(props);
  mCboRackUse->setObjectName(QStringLiteral("cboRackUse"));
  mNedStartingTube = Spin(1, 9999, props, "nedStartingTube");
  for (QWidget* w : {static_cast<QWidget*>(mCboStandardRackType), static_cast<QWidget*>(mCboSampleRackType),
                     static_cast<QWidget*>(mLblRackUse), static_cast<QWidget*>(mCboRackUse),
                     static_cast<QWidget*>(mNedStartingTube)})
    propsL->addWidget(w);
  setup->addWidget(props);
  auto* plat = new QGroupBox(QStringLiteral(" Platen Type"), mTabSetup);
  auto* platL = new QHBoxLayout(plat);
  mCboPlatenType = new QComboBox(plat);
  mCboPlatenType->setObjectName(QStringLiteral("cboPlatenType"));
  platL->addWidget(mCboPlatenType);
  setup->addWidget(plat);
  auto* seqBox = new QGroupBox(QStringLiteral("Rack Sequence"), mTabSetup);
  mGrpRackSequence = seqBox;
  auto* seqL = new QHBoxLayout(seqBox);
  mBtnPrevRacks = Button(QStringLiteral("<<"), seqBox, "BtnPrevRacks");
  mPlatenEdit = Spin(0, 100, seqBox, "PlatenEdit");
  mBtnNextRacks = Button(QStringLiteral(">>"), seqBox, "BtnNextRacks");
  seqL->addWidget(mBtnPrevRacks);
  seqL->addWidget(mPlatenEdit);
  seqL->addWidget(mBtnNextRacks);
  setup->addWidget(seqBox);

  // Manual control page.
  mTabGotoTube = new QWidget(mPgeMain);
  mPgeMain->addWidget(mTabGotoTube);
  auto* gotoL = new QVBoxLayout(mTabGotoTube);
  mLblOnline = new QLabel(QStringLiteral("Sampler Offline"), mTabGotoTube);
  mLblOnline->setObjectName(QStringLiteral("lblAutosamplerOnlineStatus"));
  gotoL->addWidget(mLblOnline);
  auto* grpGoto = new QGroupBox(QStringLiteral(" Goto Tube "), mTabGotoTube);
  auto* grpGotoL = new QHBoxLayout(grpGoto);
  // The tube spin starts at 0 to 0. UpdateRackAndTubeEditRanges gives it the selected rack's
  // range.
  mNedRack = Spin(0, 9, grpGoto, "nedRack");
  mNedTube = Spin(0, 0, grpGoto, "nedTube");
  mBtnProbeGotoTube = Button(QStringLiteral("&Goto Tube"), grpGoto, "btnProbeGotoTube");
  grpGotoL->addWidget(new QLabel(QStringLiteral("&Rack"), grpGoto));
  grpGotoL->addWidget(mNedRack);
  grpGotoL->addWidget(new QLabel(QStringLiteral("T&ube"), grpGoto));
  grpGotoL->addWidget(mNedTube);
  grpGotoL->addWidget(mBtnProbeGotoTube);
  gotoL->addWidget(grpGoto);
  auto* grpOther = new QWidget(mTabGotoTube);
  auto* otherL = new QHBoxLayout(grpOther);
  mBtnProbeAlign = Button(QStringLiteral("&Align Probe"), grpOther, "btnProbeAlign");
  mBtnProbeRinse = Button(QStringLiteral("Ri&nse"), grpOther, "btnProbeRinse");
  mBtnProbeStopRinse = Button(QStringLiteral("&Stop rinse"), grpOther, "btnProbeStopRinse");
  mBtnProbePark = Button(QStringLiteral("&Park"), grpOther, "btnProbePark");
  mBtnPrime = Button(QStringLiteral("Prime Diluter"), grpOther, "btnPrime");
  for (QPushButton* b : {mBtnProbeAlign, mBtnProbeRinse, mBtnProbeStopRinse, mBtnProbePark, mBtnPrime}) otherL->addWidget(b);
  gotoL->addWidget(grpOther);
  // The probe picture.
  mPanel1 = new QWidget(mTabGotoTube);
  mPanel1->setObjectName(QStringLiteral("Panel1"));
  mPanel1->setFixedSize(340, 120);
  // Makes one filled rectangle of the probe picture inside mPanel1, coloured by a Qt colour name.
  auto shape = [this](const char* name, QRect r, const char* colour) {
    auto* f = new QFrame(mPanel1);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(r);
    // A palette, not a style sheet: a style sheet costs every opening a style of its own.
    QPalette fill = f->palette();
    fill.setColor(QPalette::Window, QColor(QString::fromLatin1(colour)));
    f->setPalette(fill);
    f->setAutoFillBackground(true);
    return f;
  };
  // Body 40 wide at x 0, arm 300 wide from x 40 at y 20, probe 6 by 60 at x 50.
  // SetupAutosamplerImage derives the probe's travel limits from these rectangles.
  mShpBody = shape("shpBody", QRect(0, 20, 40, 100), "gray");
  shape("shpBase", QRect(0, 110, 340, 10), "darkgray");
  mShpArm = shape("shpArm", QRect(40, 20, 300, 12), "silver");
  mShpProbe = shape("shpProbe", QRect(50, 0, 6, 60), "black");
  mShpProbe->raise();
  auto* heightRow = new QHBoxLayout();
  mBtnProbeUp = Button(QStringLiteral("Up"), mTabGotoTube, "btnProbeUp");
  mBtnProbeDown = Button(QStringLiteral("Down"), mTabGotoTube, "btnProbeDown");
  mNedProbeDownHeight = Spin(0, 100, mTabGotoTube, "nedProbeDownHeight");
  heightRow->addWidget(mBtnProbeUp);
  heightRow->addWidget(mBtnProbeDown);
  heightRow->addWidget(new QLabel(QStringLiteral("Down &height"), mTabGotoTube));
  heightRow->addWidget(mNedProbeDownHeight);
  heightRow->addWidget(new QLabel(QStringLiteral("(mm)"), mTabGotoTube));
  gotoL->addWidget(mPanel1);
  gotoL->addLayout(heightRow);

  // Bottom panel.
  auto* bottom = new QVBoxLayout(mBottomPanel);
  mChangeRacksPrompt = new QLabel(mBottomPanel);
  mChangeRacksPrompt->hide();
  bottom->addWidget(mChangeRacksPrompt);
  bottom->addWidget(new QLabel(QStringLiteral("Configuration Problems :"), mBottomPanel));
  mLbxProblems = new QListWidget(mBottomPanel);
  mLbxProblems->setObjectName(QStringLiteral("lbxProblems"));
  mLbxProblems->setFixedHeight(60);
  bottom->addWidget(mLbxProblems);
  auto* buttons = new QHBoxLayout();
  mBtnOptions = Button(QStringLiteral("Options"), mBottomPanel, "btnOptions");
  mBtnOptions->hide();
  mBtnSpeedParams = Button(QStringLiteral("Speed parameters"), mBottomPanel, "btnSpeedParams");
  mBtnOk = Button(QStringLiteral("OK"), mBottomPanel, "BtnOk");
  mBtnOk->setDefault(true);
  mBtnCancel = Button(QStringLiteral("Cancel"), mBottomPanel, "BtnCancel");
  mBtnHelp = Button(QStringLiteral("Help"), mBottomPanel, "BtnHelp");
  for (QPushButton* b : {mBtnOptions, mBtnSpeedParams, mBtnOk, mBtnCancel, mBtnHelp}) buttons->addWidget(b);
  bottom->addLayout(buttons);

  mTmrShape = new QTimer(this);
  // Ticks every 50 ms to step the probe animation. Init starts the timer; the destructor and
  // StackGone stop it.
  mTmrShape->setInterval(50);
  connect(mTmrShape, &QTimer::timeout, this, [this] { mPositionMovement->DoTimerTick(); });

  // Handlers.
  connect(mBtnOk, &QPushButton::clicked, this, [this] {
    // done() and CloseQuery read this flag to tell OK from every other way of closing.
    mbOKButtonWasPressed = true;
    accept();
  });
  connect(mBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(mBtnHelp, &QPushButton::clicked, this, [] { HelpCallbackProc(0); });
  connect(mBtnOptions, &QPushButton::clicked, this, [this] {
    QPointer<TfrmCustomPelk> self(this);
    RaiseOptionsClick();  // a client may close the form from its sink
    // Renumbers with no rack, tube or type given, and only if the form survived the client's sink.
    if (self) SolutionsRenumber(-1, -1, -1);
  });
  connect(mBtnSpeedParams, &QPushButton::clicked, this, [this] {
    if (!gDialogs.speedParameters) return DialogMissing(QStringLiteral("Speed parameters"));
    gDialogs.speedParameters(this, mStack.Driver);
  });
  connect(mBtnMixParams, &QPushButton::clicked, this, [this] {
    if (!gDialogs.mixParameters) return DialogMissing(QStringLiteral("Mix parameters"));
    // Without a form-held copy, the dialog gets a default store and the form keeps nothing from
    // it.
    if (!mDilnParams) return gDialogs.mixParameters(this, mStack.Driver, TDiluterParamsStore{});
    QPointer<TfrmCustomPelk> self(this);
    // The dialog edits a local copy, which is taken over only if the form still exists afterwards.
    TDilutorParameters edited = *mDilnParams;
    gDialogs.mixParameters(this, mStack.Driver, TDiluterParamsStore{.useIni = false, .record = &edited});
    if (!self) return;  // the client closed the form meanwhile
    mDilnParams = edited;
    // A modal form runs inside the client's call: the record it lent gets the edits.
    if (isWindow())
      ChangeSamplerFormState([&](TSamplerFormState& f) {
        // The shared state gets the edits only when it does not take its parameters from the ini.
        if (!f.UseIniForDilnParams) f.DilnParams = edited;
      });
  });
  connect(mUndoChangesBtn, &QPushButton::clicked, this, [this] {
    // Puts the sequence back as it was at opening, then reloads every control from it.
    if (TvSequence* seq = Sequence(); seq && mBackupSequence) CopySeqData(*mBackupSequence, *seq);
    Init();
  });
  connect(mResetSettingsBtn, &QPushButton::clicked, this, [this] {
    if (TvSequence* seq = Sequence()) {
      // Every solution loses its rack. Rack 1 becomes type 10 with the calibration-standards use,
      // and every other sequence rack becomes type 21 with the sample use.
      for (int i = 1; i <= seq->SolutionList().GetSolutionCount(); ++i) seq->SolutionList().Solution(i)->bRack = UNASSIGNED_RACK;
      for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS; ++r) {
        TvSAMPLERRACK& raw = seq->Data().GetPelkRack(r)->RawRack();
        raw.bType = r == 1 ? 10 : 21;
        raw.bRackUse = r == 1 ? SEQUENCE_RACKUSE_CAL_STDS : SEQUENCE_RACKUSE_SAMPLE;
      }
    }
    Init();
  });
  // ShowGroup clamps the group, so >> on the last group and << on the first leave it where it is.
  connect(mBtnNextRacks, &QPushButton::clicked, this, [this] { ShowGroup(mCtx.shownGroup + 1); });
  connect(mBtnPrevRacks, &QPushButton::clicked, this, [this] { ShowGroup(mCtx.shownGroup - 1); });
  // The internal-update flag stops a value the code itself sets from changing the group a second
  // time.
  connect(mPlatenEdit, &QSpinBox::valueChanged, this, [this](int v) {
    if (!mbInternalUpdate) ShowGroup(v);
  });
  // Ignores programmatic changes and an empty combo (index -1), then applies the chosen entry's
  // type number.
  auto typeChosen = [this](QComboBox* combo) {
    if (mbInternalUpdate || combo->currentIndex() < 0) return;
    ChooseRackType(combo->currentData().toInt());
  };
  // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so filling the
  // combos does not change racks.
  connect(mCboStandardRackType, &QComboBox::activated, this, [typeChosen, this] { typeChosen(mCboStandardRackType); });
  connect(mCboSampleRackType, &QComboBox::activated, this, [typeChosen, this] { typeChosen(mCboSampleRackType); });
  connect(mCboRackUse, &QComboBox::activated, this, [this] {
    if (!mbInternalUpdate && mCboRackUse->currentIndex() >= 0) ChooseRackUse(mCboRackUse->currentData().toInt());
  });
  connect(mNedStartingTube, &QSpinBox::valueChanged, this, [this](int v) {
    if (!mbInternalUpdate) StartingTubeChanged(v);
  });
  // The filter catches Enter in the starting tube (see eventFilter).
  mNedStartingTube->installEventFilter(this);
  // For each selected rack at a grouped position with t tubes, the last min(n, t) tubes become
  // dilution tubes. For example, n 3 on a 10-tube rack gives tubes 8 to 10, n 15 gives 1 to 10,
  // and n 0 clears both ends to 0. The renumber starts at the last such rack's first dilution tube
  // with solution type 36.
  connect(mTneNumberDilutionTubes, &QSpinBox::valueChanged, this, [this](int n) {
    if (mbInternalUpdate || !mPlaten) return;
    int lastPos = -1, lastFirst = 0;
    for (const auto& rack : mPlaten->RackList()) {
      if (!rack || !rack->Selected()) continue;
      const int p = rack->Position();
      if (p < 1 || p > kGroupPositions) continue;
      const int t = mStack.Metrics ? mStack.Metrics->NumberOfTubes(rack->RackType()) : rack->NumTubes();
      TGroupedRackPlaten& e = mGroupedRackPlatenArray.At(mCtx.shownGroup, p);
      const int m = std::min(n, std::max(t, 0));
      e.firstDilutionTube = n != 0 && m > 0 ? t - m + 1 : 0;
      e.lastDilutionTube = n != 0 && m > 0 ? t : 0;
      lastPos = p;
      lastFirst = e.firstDilutionTube;
    }
    if (lastPos > 0) SolutionsRenumber(lastPos, lastFirst, 36);
  });
  // Clears the selection, rebuilds pads and rack controls for the new platen type, gives the racks
  // their types, redraws the tubes, then renumbers everything with type 99999.
  connect(mCboPlatenType, &QComboBox::activated, this, [this] {
    if (mbInternalUpdate || mCboPlatenType->currentIndex() < 0) return;
    mPlaten->ClearRackSelection();
    ChangePlatenType(mCboPlatenType->currentData().toInt());
    CreateRacks();
    RefillTubesWithNewRackAndTubePositions();
    SolutionsRenumber(-1, -1, 99999);
  });

  // Manual control.
  connect(mBtnProbeGotoTube, &QPushButton::clicked, this, [this] { MoveProbeToSelectedTube(); });
  // Each move button disables the controls first, then queues the instrument command, then starts
  // the matching animation. The buttons return only when ActionDone sees the queue empty.
  connect(mBtnProbeUp, &QPushButton::clicked, this, [this] {
    AutosamplerReady(false);
    QueueAction([](TSamplerThread& t) { t.ProbeUp(); });
    mPositionMovement->DoVerticalMoveUP();
  });
  connect(mBtnProbeDown, &QPushButton::clicked, this, [this] {
    AutosamplerReady(false);
    // The down height is captured when the button is pressed, not when the thread runs the action.
    QueueAction([h = mNedProbeDownHeight->value()](TSamplerThread& t) { t.ProbeDown(h); });
    mPositionMovement->DoVerticalMoveDown(VERT_MAX);
  });
  connect(mBtnProbePark, &QPushButton::clicked, this, [this] {
    AutosamplerReady(false);
    QueueAction([](TSamplerThread& t) { t.Park(); });
    mPositionMovement->DoVerticalMoveUP();
    mPositionMovement->DoHorizantalMove(HORIZ_ZERO);
  });
  // With the rinse queued, AutosamplerReady(true) still keeps the controls off. When the action
  // ends, ActionDone turns on only Stop rinse, because mDoingRinse is set.
  connect(mBtnProbeRinse, &QPushButton::clicked, this, [this] {
    mDoingRinse = true;
    QueueAction([](TSamplerThread& t) { t.Rinse(); });
    mPositionMovement->DoVerticalMoveUP();
    mPositionMovement->DoHorizantalMove(HORIZ_ZERO);
    mPositionMovement->DoVerticalMoveDown(VERT_MAX);
    AutosamplerReady(true);
  });
  connect(mBtnProbeStopRinse, &QPushButton::clicked, this, [this] {
    mDoingRinse = false;
    mBtnProbeStopRinse->setEnabled(false);
    QueueAction([](TSamplerThread& t) { t.EndRinse(); });
    AutosamplerReady(true);
  });
  connect(mBtnProbeAlign, &QPushButton::clicked, this, [this] {
    AutosamplerReady(false);
    QueueAction([](TSamplerThread& t) { t.Align(); });
    mPositionMovement->DoVerticalMoveUP();
    mPositionMovement->DoHorizantalMove(HORIZ_ZERO);
  });
  connect(mBtnPrime, &QPushButton::clicked, this, [this] {
    // In simulate mode nothing is queued: a one-second timer re-enables the controls instead.
    // Otherwise the prime is queued, and the button comes back through ActionDone.
    mBtnPrime->setEnabled(false);
    if (mStack.Driver && mStack.Driver->SimulateMode()) {
      QTimer::singleShot(1000, this, [this] { AutosamplerReady(true); });
      return;
    }
    QueueAction([](TSamplerThread& t) { t.PrimeTheDilutor(3); });
  });
  // Selects the rack at the edit's index and re-ranges the tube edit for it.
  connect(mNedRack, &QSpinBox::valueChanged, this, [this](int) {
    if (mbInternalUpdate) return;
    mPlaten->ClearRackSelection();
    mPlaten->SetSelectedRackIndex(mNedRack->value());
    UpdateRackAndTubeEditRanges();
  });
  // Selects the tube on the platen and re-evaluates the move buttons, since Goto Tube depends on
  // the tube.
  connect(mNedTube, &QSpinBox::valueChanged, this, [this](int v) {
    if (mbInternalUpdate) return;
    mPlaten->SetSelectedTubeIndex(v);
    AutosamplerReady(true);
  });

  // The platen forwards presses and releases on its racks to RackMouseDown and RackMouseUp.
  mPlaten->Rack_MouseDown = [this](TvGridRack& rack, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint p) {
    RackMouseDown(rack, b, p);
  };
  mPlaten->Rack_MouseUp = [this](TvGridRack& rack, Qt::MouseButton b, Qt::KeyboardModifiers, QPoint) {
    RackMouseUp(rack, b);
  };
}

// Manual-control style. A locked worksheet disables every probe control and the rack drawing, and
// adds "Control Disabled" to the caption.
void TfrmCustomPelk::SetupForGotoTubeStyle() {
  mPgeMain->setCurrentWidget(mTabGotoTube);
  setWindowTitle(windowTitle() + QStringLiteral(" - ") + QStringLiteral("Manual Control"));
  if (mState.CurrentWorksheetLocked) {
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + QStringLiteral("Control Disabled"));
    for (QWidget* w : {static_cast<QWidget*>(mNedProbeDownHeight), static_cast<QWidget*>(mNedRack),
                       static_cast<QWidget*>(mNedTube), static_cast<QWidget*>(mBtnProbeGotoTube),
                       static_cast<QWidget*>(mBtnProbeAlign), static_cast<QWidget*>(mBtnProbeRinse),
                       static_cast<QWidget*>(mBtnProbeStopRinse), static_cast<QWidget*>(mBtnProbePark),
                       static_cast<QWidget*>(mBtnPrime)})
      w->setEnabled(false);
    mGrpRacks->setEnabled(false);
  }
  // This style has no Cancel, options, change prompt or problems list, only OK and Speed
  // parameters.
  mBtnCancel->hide();
  mTubeLegendPanel->setEnabled(false);
  mBtnSpeedParams->show();
  mBtnOptions->hide();
  mChangeRacksPrompt->hide();
  mLbxProblems->hide();
}

// The loading guide shows the setup page but disables the platen, rack type and rack use combos,
// so the operator can only look.
void TfrmCustomPelk::SetupForLoadingGuideStyle() {
  mPgeMain->setCurrentWidget(mTabSetup);
  for (QWidget* w : {static_cast<QWidget*>(mCboPlatenType), static_cast<QWidget*>(mCboStandardRackType),
                     static_cast<QWidget*>(mCboSampleRackType), static_cast<QWidget*>(mCboRackUse)})
    w->setEnabled(false);
  setWindowTitle(windowTitle() + QStringLiteral(" - ") + QStringLiteral("Loading Guide"));
  mBtnSpeedParams->hide();
  mBtnOptions->hide();
  mChangeRacksPrompt->setText(QStringLiteral("Please load the sampler as shown"));
  mChangeRacksPrompt->show();
  mTubeLegendPanel->setEnabled(false);
}

// Setup style. Read-only disables every editing control and OK.
void TfrmCustomPelk::SetupForRackSetupStyle() {
  mPgeMain->setCurrentWidget(mTabSetup);
  setWindowTitle(windowTitle() + QStringLiteral(" - ") + QStringLiteral("Setup page"));
  if (mbWSIsReadOnly) {
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + QStringLiteral("Read Only"));
    for (QWidget* w : {static_cast<QWidget*>(mCboPlatenType), static_cast<QWidget*>(mCboStandardRackType),
                       static_cast<QWidget*>(mCboSampleRackType), static_cast<QWidget*>(mCboRackUse),
                       static_cast<QWidget*>(mTubeLegendPanel), static_cast<QWidget*>(mBtnMixParams),
                       static_cast<QWidget*>(mBtnSpeedParams), static_cast<QWidget*>(mBtnOk),
                       static_cast<QWidget*>(mNedStartingTube)})
      w->setEnabled(false);
  }
  mBtnSpeedParams->show();
  EnableOptionsButton();
  mChangeRacksPrompt->hide();
}

// Client application 0 hides rack use and rinse, and shows the system group and reset panel only
// in setup style. Client 1 hides rinse and reset. Client 2 also hides the rack sequence and, in
// setup style, Speed parameters. Any other client hides sequence, rinse and reset.
void TfrmCustomPelk::DoClientSpecificThings() {
  switch (mCtx.clientApplication) {
    case 0:
      mLblRackUse->hide();
      mCboRackUse->hide();
      SetControlShown(mGrpSystem, mStyle == ftSetup);
      SetControlShown(mResetPanel, mStyle == ftSetup);
      mRinsePanel->hide();
      break;
    case 1:
      mRinsePanel->hide();
      mResetPanel->hide();
      break;
    case 2:
      mGrpRackSequence->hide();
      mRinsePanel->hide();
      mResetPanel->hide();
      if (mStyle == ftSetup) mBtnSpeedParams->hide();
      break;
    default:
      mGrpRackSequence->hide();
      mRinsePanel->hide();
      mResetPanel->hide();
      break;
  }
}

// Reloads the whole form from the sequence and the model. It runs with mbInternalUpdate set, so
// that filling the controls triggers no handler; the flag is cleared before the calls that may
// renumber.
void TfrmCustomPelk::Init() {
  mbInternalUpdate = true;
  mNedProbeDownHeight->setValue(0);
  SamplerStateUpdated(mOnline);
  TvSequence* seq = Sequence();
  // A model that cannot extend racks forces the sequence's extension flag off before the grouped
  // array is built from it.
  if (seq && mStack.Metrics && !mStack.Metrics->HasCapabilityToExtendRack()) seq->Data().SetRackExtensionFitted(false);
  mCtx.shownGroup = 1;
  // The standards rack position comes from sequence rack 1, kept within 1 to kGroupPositions.
  mCtx.standardsRackPos = seq ? std::clamp(seq->Data().GetPelkRack(1)->Position(), 1, kGroupPositions) : 1;
  if (seq) SetGroupedRackPlatenArray(mGroupedRackPlatenArray, seq->Data(), mCtx);
  else ClearGroupedRackPlatenArray(mGroupedRackPlatenArray, mCtx);
  // The grouped array may report no platens. ShowGroup and the platen spin need at least one.
  if (mCtx.numPlatens < 1) mCtx.numPlatens = 1;

  // Lists the operator chooses from.
  mCboPlatenType->clear();
  mCboStandardRackType->clear();
  mCboSampleRackType->clear();
  mCboRackUse->clear();
  if (TvAutosamplerMetrics* m = mStack.Metrics) {
    for (int i = 0; i < m->GetNumberOfPlatenTypesAvailible(); ++i) {
      const int t = m->GetPlatenType(i);
      if (m->PlatenTypeIsValid(t)) mCboPlatenType->addItem(QString::fromStdString(m->DescriptionOfPlatenType(t)), t);
    }
    // With the microplate platen on the driver, only sample type 96 and standard types 6, 10 and
    // 11 are offered.
    const bool micro = mStack.Driver && mStack.Driver->GetPlatenType() == kMicroplatePlaten;
    // Both type combos start with the type 0 entry. CreatePopupMenus and UpdateAllRackFields rely
    // on that first entry.
    for (QComboBox* c : {mCboStandardRackType, mCboSampleRackType}) c->addItem(QString::fromStdString(m->NameOfRack(0)), 0);
    for (int i = 0; i < m->GetTOTALNumberOfSampleRackTypesAvailable(); ++i) {
      const int t = m->GetSampleRackType(i);
      if (t > 0 && m->RackTypeIsValid(t) && (!micro || t == 96))
        mCboSampleRackType->addItem(QString::fromStdString(m->NameOfRack(t)), t);
    }
    // The standard list ends at its first non-positive type, and at 64 entries at most.
    for (int i = 0; i < 64; ++i) {
      const int t = m->GetStandardRackType(i);
      if (t <= 0) break;
      if (m->RackTypeIsValid(t) && (!micro || t == 6 || t == 10 || t == 11))
        mCboStandardRackType->addItem(QString::fromStdString(m->NameOfRack(t)), t);
    }
  }
  for (const TRackUse& use : gRackUses) {
    // The dilution use is listed only while dilution is enabled. EnableDilutions adds or removes
    // it later.
    if (use.Use == kDilutionUse && !mState.DilutionEnable) continue;
    mCboRackUse->addItem(QString::fromStdString(use.Description), use.Use);
  }
  // Built after the combos are filled, because the type menu copies their entries.
  CreatePopupMenus();
  const int driverPlaten = mStack.Driver ? mStack.Driver->GetPlatenType() : 0;
  // findData gives -1 when the driver's platen type is not listed, which leaves the combo with no
  // selection.
  mCboPlatenType->setCurrentIndex(mCboPlatenType->findData(driverPlaten));
  // Set before ChangePlatenType, so Init's own call sees no microplate transition and swaps
  // neither the samples list nor the rack types.
  mLastPlatenWasMicroplate = driverPlaten == kMicroplatePlaten;
  if (mStack.Metrics) {
    mPlaten->SetXAxisOffset(mStack.Metrics->GetPlatenXOriginOffset());
    mPlaten->SetYAxisOffset(mStack.Metrics->GetPlatenYOriginOffset());
  }
  mPlaten->SetHideTubeSelection(mStyle == ftSetup);
  ChangePlatenType(driverPlaten);
  mPlatenEdit->setRange(0, 100);
  mPlatenEdit->setValue(1);
  CreateRacks();
  if (mStack.Metrics) {
    mTubeLegend->AddSolutionTypeList(mStack.Metrics->SolutionTypeList());
  }
  mTmrShape->start();
  if (mStack.Sequencer) {
    mChkRinse->setChecked(mStack.Sequencer->SSO_RinseBetweenSolutions());
    mRinseTimeEdit->setValue(mStack.Sequencer->Sampler() ? mStack.Sequencer->Sampler()->RinseTime()
                                                         : mStack.Sequencer->SSO_RinseTime());
    mSampleTimeEdit->setValue(mStack.Sequencer->SSO_SampleTime());
  }
  // From here on, the handlers react again; the following calls may renumber and redraw.
  mbInternalUpdate = false;
  if (mStyle == ftGoto) UpdateRackAndTubeEditRanges();
  EnableDilutions();
  DoClientSpecificThings();
  HighlightFirstSampleRack();
  SolutionsRenumber(-1, -1, -1);
  RefillTubesWithNewRackAndTubePositions();
  if (mStyle != ftSetup) AutosamplerReady(true);
}

// A platen the model has a record for takes its name, size and pads from the record. Otherwise the
// pads come from the model's rack positions, up to kGroupPositions. Positions are divided by 10000
// into the floats AddPads takes, so a stored 4050 gives 0.405.
void TfrmCustomPelk::ChangePlatenType(int type) {
  TCustomPlatenRec record{};
  const bool known = mStack.Metrics && mStack.Metrics->GetPlatenInfo(type, record);
  // The driver is told only when its platen type differs.
  if (mStack.Driver && mStack.Driver->GetPlatenType() != type) mStack.Driver->SetPlatenType(type);
  mPlaten->BeginPlatenChange();
  mPlaten->ClearPads();
  if (known) {
    mPlaten->SetPlatenName(ShortStringText(record.Name));
    // Built-in platens keep their size in the geometry, not in the record.
    const bool sized = record.mWidth > 0 && record.mLength > 0;
    SetPlatenSize(sized || !mStack.Metrics ? record.mWidth : mStack.Metrics->GetPlatenWidth(type),
                  sized || !mStack.Metrics ? record.mLength : mStack.Metrics->GetPlatenLength(type));
    for (const auto& pos : record.positions) {
      // An x of -23 ends the record's position list.
      if (pos.x == -23) break;
      mPlaten->AddPads(static_cast<float>(pos.x) / 10000.0f, static_cast<float>(pos.y) / 10000.0f);
    }
  } else if (mStack.Metrics) {
    for (int n = 1; n <= mStack.Metrics->GetNumberOfRacksOnPlaten(type) && n <= kGroupPositions; ++n) {
      int x = 0, y = 0;
      if (mStack.Metrics->GetRackPosition(type, n, x, y))
        mPlaten->AddPads(static_cast<float>(x) / 10000.0f, static_cast<float>(y) / 10000.0f);
    }
    SetPlatenSize(mStack.Metrics->GetPlatenWidth(type), mStack.Metrics->GetPlatenLength(type));
  }
  mPlaten->EndPlatenChange();
  mPlaten->ResizePlaten();  // makes the racks anew: CreateRacks gives them their types after
  mPlaten->SetShowRacks(true);  // the first time, after the platen has its size: made once
  const bool micro = type == kMicroplatePlaten;
  // The model's samples list is switched only on a change between microplate and other platens.
  if (mStack.Metrics && micro != mLastPlatenWasMicroplate) mStack.Metrics->ChangeSamplesList(micro);
  // Skipped during Init. On a switch to the microplate platen, every fitted rack past position 1
  // in group 1 that is not type 96 becomes 96. On a switch away, position 2 becomes 21 and the
  // other fitted positions past 1 become 0. Group 1 is made the shown group first.
  if (!mbInternalUpdate && micro != mLastPlatenWasMicroplate) {
    // Every rack past the first takes the microplate rack, or back the ordinary sample rack.
    for (int p = 2; p <= kGroupPositions; ++p) {
      mCtx.shownGroup = 1;
      TGroupedRackPlaten& e = mGroupedRackPlatenArray.At(1, p);
      if (micro && e.rackType != 0 && e.rackType != 96) ChangeRackType(mGroupedRackPlatenArray, mCtx, p, 96);
      if (!micro && e.rackType != 0) ChangeRackType(mGroupedRackPlatenArray, mCtx, p, p == 2 ? 21 : 0);
    }
  }
  mLastPlatenWasMicroplate = micro;
}

void TfrmCustomPelk::SetPlatenSize(float width, float length) {
  // A platen record's width is its extent along the instrument's X and its length along Y.
  // The drawing runs X up and Y across, so with the model's rotated axes its width (across)
  // is the record's length and its length (up) the record's width.
  if (mStack.Metrics && mStack.Metrics->Rotate()) std::swap(width, length);
  mPlaten->SetPlatenWidth(width);
  mPlaten->SetPlatenLength(length);
}

// Rack control index i is grouped position i + 1. Controls past kGroupPositions are left as they
// are, and the types come from the shown group, clamped to 1 to kGroupCount.
void TfrmCustomPelk::CreateRacks() {
  if (!mPlaten) return;
  const int g = std::clamp(mCtx.shownGroup, 1, kGroupCount);
  for (int i = 0; i < mPlaten->RackCount(); ++i) {
    TvGridRack* rack = mPlaten->GetRack(i);
    if (!rack) continue;
    const int p = i + 1;
    if (p > kGroupPositions) continue;
    const TGroupedRackPlaten& e = mGroupedRackPlatenArray.At(g, p);
    try {
      // A platen's rack controls draw their tubes from the rack's record: the type number
      // alone leaves them an empty outline with nothing to click.
      TSamplerRackRec record{};
      auto* custom = qobject_cast<TvCustomRack*>(rack);
      // A custom rack control gets the model's whole rack record when the model knows the type;
      // any other control gets only the number.
      if (custom && mStack.Metrics && mStack.Metrics->GetRackInfo(e.rackType, record)) custom->SetRackType(record);
      else rack->SetRackType(e.rackType);
      // A rack of type 0 keeps whatever use it had; only a fitted rack gets the array's use.
      if (e.rackType != 0) rack->SetRackUse(e.rackUse);
    } catch (const std::exception&) {
      // A type or use the geometry does not know is drawn as an empty rack.
    }
    const std::string label = mStack.Metrics ? mStack.Metrics->GetAutosamplerRackLabelFromPosition(p) : std::to_string(p);
    // A label that does not start with a digit is shown as "0", so "A" and "" both appear as "0".
    const bool numeric = !label.empty() && label.front() >= '0' && label.front() <= '9';
    rack->SetLabel(numeric ? label : std::string(1, '0'));
  }
  mPlaten->ResizeRacks();
  mPlaten->update();
}

// Clears every rack's tubes, then colours the tube of each solution that has a tube and a rack. A
// solution's rack b maps to the shown group's position whose seqPosition is b; for example, rack 3
// goes to the position with seqPosition 3. For client 1, solutions on sequence rack 1 and all
// calibrations go to the standards position instead.
void TfrmCustomPelk::RefillTubesWithNewRackAndTubePositions() {
  TvSequence* seq = Sequence();
  if (!mPlaten || !seq) return;
  for (int i = 0; i < mPlaten->RackCount(); ++i)
    if (TvGridRack* r = mPlaten->GetRack(i)) r->ClearTubes();
  const int g = std::clamp(mCtx.shownGroup, 1, kGroupCount);
  const TvSolList& list = seq->SolutionList();
  for (int i = 1; i <= list.GetSolutionCount(); ++i) {
    const TvSolutionViewRecord& s = *list.Solution(i);
    if (s.Tube == 0 || s.bRack == UNASSIGNED_RACK) continue;
    int position = 0;
    const int seqRack = static_cast<int>(s.bRack) - 1;
    if (mCtx.clientApplication == 1 &&
        (seqRack == 0 || (mStack.Metrics && mStack.Metrics->IsACalibration(s.bType)))) {
      position = mCtx.standardsRackPos;
    } else {
      for (int p = 1; p <= kGroupPositions && position == 0; ++p)
        if (mGroupedRackPlatenArray.At(g, p).seqPosition - 1 == seqRack) position = p;
    }
    // Solutions whose position is not on this platen, or whose tube number exceeds the rack's
    // tubes, are not drawn.
    if (position < 1 || position > mPlaten->RackCount()) continue;
    TvGridRack* rack = mPlaten->GetRack(position - 1);
    if (!rack || s.Tube > rack->NumTubes()) continue;
    const TColor colour = mStack.Metrics ? mStack.Metrics->TubeColourFromSolId(s.bType) : 0;
    rack->SetTubeColor(s.Tube, static_cast<TColourValue>(colour));
  }
  mPlaten->update();
}

// Selects the first fitted rack whose use may hold samples and that has tubes. When none
// qualifies, the selection is left as it was.
void TfrmCustomPelk::HighlightFirstSampleRack() {
  for (int i = 0; i < mPlaten->RackCount(); ++i) {
    TvGridRack* r = mPlaten->GetRack(i);
    if (r && r->RackType() != 0 && RackCanContainSampleSolutions(r->RackUse()) && r->NumTubes() > 0) {
      SelectRackByIndex(i);
      return;
    }
  }
}

void TfrmCustomPelk::SelectRackByIndex(int index) {
  if (index < 0 || index >= mPlaten->RackCount()) return;
  mPlaten->ClearRackSelection();
  mPlaten->SetSelectedRackIndex(index);
  UpdateAllRackFields();
}

// Loads the combos and edits from the first selected rack, all under the internal-update flag.
// Positions 1 and 5 are standards positions: they show the standard type combo, and every other
// position shows the sample combo.
void TfrmCustomPelk::UpdateAllRackFields() {
  TvGridRack* first = mPlaten->GetFirstSelectedRack();
  if (!first) return;
  const bool saved = mbInternalUpdate;
  mbInternalUpdate = true;
  const int p = first->Position();
  const bool standards = p == 1 || p == 5;
  mCboStandardRackType->setVisible(standards);
  mCboSampleRackType->setVisible(!standards);
  QComboBox* shown = standards ? mCboStandardRackType : mCboSampleRackType;
  (standards ? mCboSampleRackType : mCboStandardRackType)->setCurrentIndex(-1);
  shown->setCurrentIndex(shown->findData(first->RackType()));
  mCboRackUse->setCurrentIndex(mCboRackUse->findData(first->RackUse()));
  PopGridRackPopup();
  if (mStyle != ftGoto && p >= 1 && p <= kGroupPositions) {
    const int tubes = std::max(1, first->NumTubes());
    mNedStartingTube->setRange(1, tubes);
    TGroupedRackPlaten& e = mGroupedRackPlatenArray.At(mCtx.shownGroup, p);
    // The stored starting tube is kept within the rack's tubes. For example, 12 on a 10-tube rack
    // becomes 10; that is stored and renumbered from tube 10, after the flag has been restored.
    const int clamped = std::clamp(e.startingTube, 1, tubes);
    mNedStartingTube->setValue(clamped);
    mTneNumberDilutionTubes->setMaximum(std::max(0, first->NumTubes()));
    // The count spans the stored dilution tubes, so tubes 8 to 10 give 3, and no first tube gives
    // 0.
    mTneNumberDilutionTubes->setValue(e.firstDilutionTube == 0 ? 0 : e.lastDilutionTube - e.firstDilutionTube + 1);
    if (clamped != e.startingTube) {
      e.startingTube = clamped;
      mbInternalUpdate = saved;
      SolutionsRenumber(p, clamped, 1);
      return;
    }
  }
  mbInternalUpdate = saved;
}

// The menu and its two submenus are made once. Each call clears their actions and deletes the old
// action groups before refilling them. mSeparatorIndex is the index of the first standard entry.
// For example, a sample combo of type 0 plus three types gives entry 0, a separator at 1, samples
// at 2 to 4, a separator at 5 and standards from 6.
void TfrmCustomPelk::CreatePopupMenus() {
  if (mPopGridRack == nullptr) {
    mPopGridRack = new QMenu(this);
    mPopGridRack->setObjectName(QStringLiteral("popGridRack"));
    mPopRackTypeSub = mPopGridRack->addMenu(QStringLiteral("Rack &Type"));
    mPopRackTypeSub->setObjectName(QStringLiteral("popGridRack_RackTypeSub"));
    mPopRackUseSub = mPopGridRack->addMenu(QStringLiteral("Rack &Use"));
    mPopRackUseSub->setObjectName(QStringLiteral("popGridRack_RackUseSub"));
    connect(mPopGridRack, &QMenu::aboutToShow, this, &TfrmCustomPelk::PopGridRackPopup);
    connect(mPopRackTypeSub, &QMenu::aboutToShow, this, &TfrmCustomPelk::MarkSelectedRackType);
    connect(mPopRackUseSub, &QMenu::aboutToShow, this, &TfrmCustomPelk::MarkSelectedRackUse);
  }
  for (QMenu* m : {mPopRackTypeSub, mPopRackUseSub}) {
    m->clear();
    qDeleteAll(m->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
  }
  // Type 0, a separator, the sample types, a separator, the standard types: the lists of
  // the two type combos, whose first entry is type 0.
  auto* types = new QActionGroup(mPopRackTypeSub);
  const auto addType = [&](const QComboBox* combo, int i) {
    QAction* a = mPopRackTypeSub->addAction(combo->itemText(i));
    a->setData(combo->itemData(i));
    a->setCheckable(true);
    types->addAction(a);
    // The entry number is the action's index among the submenu's actions, which is how
    // RackChangeType finds it again.
    const int entry = static_cast<int>(mPopRackTypeSub->actions().size()) - 1;
    connect(a, &QAction::triggered, this, [this, entry] { RackChangeType(entry); });
  };
  if (mCboSampleRackType->count() > 0) addType(mCboSampleRackType, 0);
  mPopRackTypeSub->addSeparator();
  for (int i = 1; i < mCboSampleRackType->count(); ++i) addType(mCboSampleRackType, i);
  if (mCboSampleRackType->count() > 1) {
    mPopRackTypeSub->addSeparator();
    mSeparatorIndex = static_cast<int>(mPopRackTypeSub->actions().size());
  }
  for (int i = 1; i < mCboStandardRackType->count(); ++i) addType(mCboStandardRackType, i);

  auto* uses = new QActionGroup(mPopRackUseSub);
  for (const TRackUse& use : gRackUses) {
    QAction* a = mPopRackUseSub->addAction(QString::fromStdString(use.Description));
    a->setData(use.Use);
    a->setCheckable(true);
    // The dilution use's action is made but hidden while dilution is disabled.
    a->setVisible(use.Use != kDilutionUse || mState.DilutionEnable);
    uses->addAction(a);
    connect(a, &QAction::triggered, this, [this, code = use.Use] {
      // The fields are refreshed only when the use was accepted.
      if (ChooseRackUse(code)) UpdateAllRackFields();
    });
  }
  if (mPlaten) mPlaten->SetRack_PopupMenu(mPopGridRack);
}

// Rack use may change only in writable setup style with exactly one fitted rack selected. Rack
// type may change in writable setup style, or in writable manual control for client 2.
void TfrmCustomPelk::PopGridRackPopup() {
  TvGridRack* first = mPlaten ? mPlaten->GetFirstSelectedRack() : nullptr;
  const bool setup = !mbWSIsReadOnly && mStyle == ftSetup;
  const bool useOk = setup && first && mPlaten->SelectedRackCount() < 2 && first->RackType() != 0;
  mPopRackUseSub->menuAction()->setEnabled(useOk);
  mCboRackUse->setEnabled(useOk);
  const bool typeOk = setup || (!mbWSIsReadOnly && mStyle == ftGoto && mCtx.clientApplication == 2);
  mPopRackTypeSub->menuAction()->setEnabled(typeOk);
  mCboStandardRackType->setEnabled(typeOk);
  mCboSampleRackType->setEnabled(typeOk);
  if (!first) return;
  const int p = first->Position();
  const bool standards = p == 1 || p == 5;
  // Standard entries only for a standards position, sample entries only for the others.
  const QList<QAction*> entries = mPopRackTypeSub->actions();
  // Entry 0, type 0, is left as it is. With mSeparatorIndex 0, every other entry counts as
  // standard, so only the standards positions 1 and 5 can choose them.
  for (int i = 1; i < entries.size(); ++i) {
    if (entries[i]->isSeparator()) continue;
    const bool isStandard = mSeparatorIndex > 0 ? i >= mSeparatorIndex : true;
    entries[i]->setEnabled(isStandard == standards);
  }
}

// Searches from the first entry when a sample entry was last chosen, otherwise from the standard
// entries. A type listed under both headings is therefore checked under the heading last used.
void TfrmCustomPelk::MarkSelectedRackType() {
  if (!mPlaten || mPlaten->SelectedRackCount() != 1) return;
  const int type = mPlaten->GetFirstSelectedRack()->RackType();
  const QList<QAction*> entries = mPopRackTypeSub->actions();
  for (int i = mSampleWasClicked ? 0 : mSeparatorIndex; i < entries.size(); ++i) {
    if (!entries[i]->isSeparator() && entries[i]->data().toInt() == type) {
      entries[i]->setChecked(true);
      return;
    }
  }
}

void TfrmCustomPelk::MarkSelectedRackUse() {
  if (!mPlaten || mPlaten->SelectedRackCount() != 1) return;
  const int use = mPlaten->GetFirstSelectedRack()->RackUse();
  for (QAction* a : mPopRackUseSub->actions()) {
    if (a->data().toInt() == use) {
      a->setChecked(true);
      return;
    }
  }
}

void TfrmCustomPelk::RackChangeType(int entry) {
  const QList<QAction*> entries = mPopRackTypeSub->actions();
  if (entry < 0 || entry >= entries.size()) return;
  mRackTag = entries[entry]->data().toInt();
  // A refused type (see ChooseRackType) leaves the fields and the heading memory as they were.
  if (!ChooseRackType(mRackTag)) return;
  // A type listed under both headings counts as the first of its entries.
  int first = entry;
  for (int i = 0; i < entry; ++i)
    if (!entries[i]->isSeparator() && entries[i]->data().toInt() == mRackTag) {
      first = i;
      break;
    }
  // For example, with standards starting at 6, a type chosen at entry 8 that also sits at entry 3
  // counts as entry 3, so it is remembered as a sample choice.
  mSampleWasClicked = mSeparatorIndex == 0 || first < mSeparatorIndex;
  UpdateAllRackFields();
}

bool TfrmCustomPelk::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the starting tube applies the value there and then; it does not close the form.
  if (watched == mNedStartingTube && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      mNedStartingTube->interpretText();
      if (!mbInternalUpdate && mNedStartingTube->isEnabled()) StartingTubeChanged(mNedStartingTube->value());
      return true;
    }
  }
  return TMainBaseForm::eventFilter(watched, event);
}

// Stores the new starting tube for the shown group and renumbers from it with solution type 1.
void TfrmCustomPelk::StartingTubeChanged(int value) {
  TvGridRack* first = mPlaten->GetFirstSelectedRack();
  if (!first) return;
  const int p = first->Position();
  if (p < 1 || p > kGroupPositions) return;
  mGroupedRackPlatenArray.At(mCtx.shownGroup, p).startingTube = value;
  SolutionsRenumber(p, value, 1);
}

// Choosing type 0 asks IsNotFittedAllowed about the first selected rack, and a refusal is shown
// and returns false. Otherwise, each selected position, collected before any change, gets the
// type, is sent to the driver in manual control (0-based, fitted types only), is redrawn and is
// renumbered with type 99999.
bool TfrmCustomPelk::ChooseRackType(int type) {
  TvGridRack* first = mPlaten->GetFirstSelectedRack();
  const int position = first ? first->Position() : 0;
  if (type == 0) {
    if (const std::string no = IsNotFittedAllowed(mGroupedRackPlatenArray, mCtx, position); !no.empty()) {
      Ask(QString::fromStdString(no), TFormQuestion::Information);
      return false;
    }
  }
  std::vector<int> positions;
  for (const auto& rack : mPlaten->RackList())
    if (rack && rack->Selected()) positions.push_back(rack->Position());
  for (const int p : positions) {
    ChangeRackType(mGroupedRackPlatenArray, mCtx, p, type);
    if (mStyle == ftGoto && type != 0 && mStack.Driver) mStack.Driver->SetRackType(p - 1, type);
    CreateRacks();
    SolutionsRenumber(p - 1, -1, 99999);
  }
  return true;
}

bool TfrmCustomPelk::ChooseRackUse(int use) {
  TvGridRack* first = mPlaten->GetFirstSelectedRack();
  const int position = first ? first->Position() : 0;
  // Whether the use is allowed is checked only for the first selected rack's position, and a
  // refusal changes no rack.
  if (const std::string no = IsRackUseAllowed(mGroupedRackPlatenArray, mCtx, position, use); !no.empty()) {
    Ask(QString::fromStdString(no), TFormQuestion::Information);
    return false;
  }
  std::vector<int> positions;
  for (const auto& rack : mPlaten->RackList())
    if (rack && rack->Selected()) positions.push_back(rack->Position());
  for (const int p : positions) {
    ChangeRackUse(mGroupedRackPlatenArray, mCtx, p, use);
    CreateRacks();
    SolutionsRenumber(p - 1, -1, 99999);
  }
  return true;
}

// Clamps to 1 to numPlatens; for example, group 5 of 3 shows 3. Racks, tubes and the highlighted
// rack are rebuilt only when the group actually changes. The spin is synced under the flag, so its
// handler does not call back here.
void TfrmCustomPelk::ShowGroup(int group) {
  const int last = std::max(1, mCtx.numPlatens);
  const int g = std::clamp(group, 1, last);
  const bool changed = g != mCtx.shownGroup;
  mCtx.shownGroup = g;
  if (changed) {
    CreateRacks();
    RefillTubesWithNewRackAndTubePositions();
    HighlightFirstSampleRack();
  }
  if (mPlatenEdit->value() != g) {
    const bool saved = mbInternalUpdate;
    mbInternalUpdate = true;
    mPlatenEdit->setValue(g);
    mbInternalUpdate = saved;
  }
}

// The grouped array is always written into the sequence data. False comes back when there is no
// sequence, no sequencer or the worksheet is read-only; true otherwise, whether or not the
// sequencer asked for a reload.
bool TfrmCustomPelk::SolutionsRenumber(int rack, int tube, int solutionType) {
  TvSequence* seq = Sequence();
  if (!seq) return false;
  UpdateSequenceDataPelkRack(mGroupedRackPlatenArray, seq->Data(), mCtx);
  if (!mStack.Sequencer || mbWSIsReadOnly) return false;
  std::string errors;
  // The tube is passed 0-based, so tube 5 goes as 4, and -1 stays -1 for "no tube".
  const bool reload = mStack.Sequencer->SolutionsRenumber(rack, tube < 0 ? -1 : tube - 1, solutionType, 0, errors,
                                                         mStack.Metrics, seq);
  mErrorSeverity = SeverityOf(errors);
  // The problems list and the racks change only when the sequencer reports a reload. Then the
  // array is rebuilt from the sequence, and the shown group is kept, clamped to the new platen
  // count.
  if (reload) {
    HandleRenumErrors(errors, true);
    const int shown = mCtx.shownGroup;
    SetGroupedRackPlatenArray(mGroupedRackPlatenArray, seq->Data(), mCtx);
    mCtx.shownGroup = std::clamp(shown, 1, std::max(1, mCtx.numPlatens));
    CreateRacks();
    RefillTubesWithNewRackAndTubePositions();
  }
  return true;
}

void TfrmCustomPelk::HandleRenumErrors(const std::string& errors, bool clear) {
  if (clear) mLbxProblems->clear();
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) mLbxProblems->addItem(QString::fromStdString(line));
  // Errors turn the list magenta, warnings give it the button colour, and no problems give it the
  // ordinary base colour.
  const QColor colour = mErrorSeverity == 2 ? QColor(255, 0, 255)
                        : mErrorSeverity == 1 ? palette().color(QPalette::Button)
                                              : palette().color(QPalette::Base);
  QPalette list = mLbxProblems->palette();
  list.setColor(QPalette::Base, colour);
  mLbxProblems->setPalette(list);
}

// An exception from the sequencer is shown as a message, and any later setters are skipped.
void TfrmCustomPelk::WriteRinseOptions() {
  if (!mStack.Sequencer) return;
  try {
    mStack.Sequencer->SetSSO_RinseBetweenSolutions(mChkRinse->isChecked());
    mStack.Sequencer->SetSSO_RinseTime(mRinseTimeEdit->value());
    if (mStack.Sequencer->Sampler()) mStack.Sequencer->Sampler()->SetRinseTime(mRinseTimeEdit->value());
    mStack.Sequencer->SetSSO_SampleTime(mSampleTimeEdit->value());
  } catch (const std::exception& e) {
    Ask(QString::fromStdString(e.what()), TFormQuestion::Information);
  }
}

// Copies the backup sequence back and puts back the driver's platen type. The model's samples list
// follows when that type changes between microplate and other platens.
void TfrmCustomPelk::RestoreAfterCancel() {
  TvSequence* seq = Sequence();
  if (seq && mBackupSequence) CopySeqData(*mBackupSequence, *seq);
  if (mStack.Driver && mStack.Driver->GetPlatenType() != mBackupPlatenType) {
    mStack.Driver->SetPlatenType(mBackupPlatenType);
    const bool micro = mBackupPlatenType == kMicroplatePlaten;
    if (mStack.Metrics && micro != mLastPlatenWasMicroplate) mStack.Metrics->ChangeSamplesList(micro);
    mLastPlatenWasMicroplate = micro;
  }
}

// Every close (OK, Cancel, the close box, a client's close): true when the form may go.
bool TfrmCustomPelk::CloseQuery() {
  // While a manual-control move is running, no close goes through. The OK flag is cleared so that
  // a later close is not taken as OK.
  if (!mCanCloseForm) {
    mbOKButtonWasPressed = false;
    return false;
  }
  // Only a writable setup form closed with OK applies anything. Errors block the close, and
  // warnings ask first.
  if (mStyle == ftSetup && mbOKButtonWasPressed && !mbWSIsReadOnly) {
    if (mErrorSeverity == 2) {
      Ask(QStringLiteral("The Autosampler setup cannot be updated whilst Configuration Errors remain."),
          TFormQuestion::Information);
      mbOKButtonWasPressed = false;
      return false;
    }
    if (mErrorSeverity == 1) {
      const TFormAnswer a =
          Ask(QStringLiteral("Configuration warnings still remain.\rUpdate autosampler setup anyway?"), TFormQuestion::YesNoCancel);
      if (a == TFormAnswer::Cancel) {
        mbOKButtonWasPressed = false;
        return false;
      }
      if (a == TFormAnswer::No) {
        // "No" applies nothing: the sequence goes back to what it was and the show says false.
        mbOKButtonWasPressed = false;
        RestoreAfterCancel();
        return true;
      }
    }
    // The audit compares the backup with the current sequence. Without a model, types, uses and
    // solution types are written as numbers.
    if (mStack.Sequencer && mBackupSequence) {
      TAuditSource src;
      src.backup = mBackupSequence.get();
      src.current = Sequence();
      TvAutosamplerMetrics* m = mStack.Metrics;
      src.describeType = [m](int t) { return m ? m->DescriptionOfRackType(t) : std::to_string(t); };
      src.describeUse = [m](int u) { return m ? m->DescriptionOfRackUse(u) : std::to_string(u); };
      src.solutionTypeName = [m](int t) {
        if (m)
          for (int i = 0; i < m->SolutionTypeList().Count(); ++i)
            if (m->SolutionTypeList().GetItem(i).Id == t) return m->SolutionTypeList().GetItem(i).Name;
        return std::to_string(t);
      };
      src.auditMode = mStack.Sequencer->SSO_CFR();
      for (const std::string& line : SetupAuditLines(src)) mStack.Sequencer->SSO_AddToAuditLog(line);
    }
    WriteRinseOptions();
    ChangeSamplerFormState([&](TSamplerFormState& f) {
      f.TotalVolume = mTneTotalVolume->value();
      f.MaximumDilution = mTneMaximumDilution->value();
    });
    return true;
  }
  // A setup form closed any other way puts the sequence and platen back. The other styles leave
  // them as they are.
  if (mStyle == ftSetup) RestoreAfterCancel();
  return true;
}

// mClosing stops a nested done() while the base class closes. Any result other than Accepted
// clears the OK flag. The result passed on comes from the flag, so a "No" at the warnings question
// closes as Rejected.
void TfrmCustomPelk::done(int result) {
  if (mClosing) return;
  if (result != QDialog::Accepted) mbOKButtonWasPressed = false;
  if (!CloseQuery()) return;
  mClosing = true;
  TMainBaseForm::done(mbOKButtonWasPressed ? QDialog::Accepted : QDialog::Rejected);
  mClosing = false;
  // An embedded form goes when it closes; the host's slot forgets it.
  if (parentWidget() && !isWindow()) deleteLater();
}

// Alt with a digit selects the rack of that index, and Alt+S selects rack 0. Indexes beyond the
// platen's racks are ignored by SelectRackByIndex.
void TfrmCustomPelk::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::AltModifier) {
    const int key = event->key();
    int index = -1;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) index = key - Qt::Key_0;
    if (key == Qt::Key_S) index = 0;
    if (index >= 0) {
      SelectRackByIndex(index);
      return;
    }
  }
  TMainBaseForm::keyPressEvent(event);
}

void TfrmCustomPelk::EmbedInto(QWidget& client) {
  setWindowFlags(Qt::Widget);
  EmbedByTopPanel(client, *mTopPanel, mBottomPanel);
}

// Zeroing the count and dropping the listeners means no late completion can change the form after
// this.
void TfrmCustomPelk::StackGone() {
  // Nothing waits for the instrument any more: the form may close whatever it was doing.
  mCanCloseForm = true;
  mBusy = false;
  mActionsQueued = 0;
  mActionEars.reset();
  StopListening();
  if (mTmrShape) mTmrShape->stop();
}

// A master disable makes IsSamplerReady false, which turns every probe control off but still lets
// the form close.
void TfrmCustomPelk::EnableDisableForm(bool enable) {
  mbMasterDisable = !enable;
  AutosamplerReady(true);
}

// Rereads the shared state each time, so the client can change the button between calls.
void TfrmCustomPelk::EnableOptionsButton() {
  mState = SamplerFormState();
  mBtnOptions->setVisible(mState.OptionsButtonUsed && mStyle == ftSetup);
  mBtnOptions->setEnabled(mState.OptionsButtonEnabled);
}

// Only a writable setup form follows the dilution switch. The dilution use is added to or removed
// from the rack use combo to match. Client 2 allows a maximum dilution of 100 to 10000, and every
// other client 1 to 200.
void TfrmCustomPelk::EnableDilutions() {
  if (mStyle != ftSetup || mbWSIsReadOnly) return;
  mState = SamplerFormState();
  const bool on = mState.DilutionEnable;
  mTneTotalVolume->setEnabled(on);
  mTneMaximumDilution->setEnabled(on);
  mTneNumberDilutionTubes->setEnabled(on);
  const int at = mCboRackUse->findData(kDilutionUse);
  if (on && at < 0) {
    for (const TRackUse& use : gRackUses)
      if (use.Use == kDilutionUse) mCboRackUse->addItem(QString::fromStdString(use.Description), use.Use);
  } else if (!on && at >= 0) {
    mCboRackUse->removeItem(at);
  }
  mTneMaximumDilution->setRange(mCtx.clientApplication == 2 ? 100 : 1, mCtx.clientApplication == 2 ? 10000 : 200);
}

// The rack is 1-based here, while the platen's index is 0-based.
void TfrmCustomPelk::SelectRackTube(int rack, int tube) {
  if (!mPlaten->IsValidRackTubeIndex(rack - 1, tube)) return;
  mPlaten->ClearRackSelection();
  mPlaten->SetSelectedRackIndex(rack - 1);
  mPlaten->SetSelectedTubeIndex(tube);
  UpdateAllRackFields();
}

// Outside manual control the form always reports online and ready.
bool TfrmCustomPelk::IsSamplerOnline() const { return mStyle != ftGoto || mOnline; }
bool TfrmCustomPelk::IsSamplerReady() const { return mStyle != ftGoto || (mReady && !mbMasterDisable); }

// Any change of online state ends the rinse mode, and being offline shows the label in red with a
// hint.
void TfrmCustomPelk::SamplerStateUpdated(bool online) {
  mDoingRinse = false;
  mOnline = online;
  QPalette text = mLblOnline->palette();
  text.setColor(QPalette::WindowText, online ? palette().color(QPalette::WindowText) : QColor(Qt::red));
  mLblOnline->setPalette(text);
  if (online) {
    mLblOnline->setText(QStringLiteral("Sampler Online"));
    mLblOnline->setToolTip(QString());
  } else {
    mLblOnline->setText(QStringLiteral("Sampler Offline"));
    mLblOnline->setToolTip(QString::fromLatin1(kOfflineHint));
  }
}

// Outside manual control the form may always close, and OK is live unless the worksheet is
// read-only. In manual control the controls are live only when the form is ready, nothing is
// running or queued, and the sampler is online, ready and not locked. Closing is allowed even
// while busy when the worksheet is locked or read-only, the form is master-disabled or the sampler
// is offline.
void TfrmCustomPelk::AutosamplerReady(bool ready) {
  if (mStyle != ftGoto) {
    mCanCloseForm = true;
    mBtnOk->setEnabled(!mbWSIsReadOnly);
    mBtnCancel->setEnabled(true);
    return;
  }
  const bool locked = mState.CurrentWorksheetLocked;
  // Off from the moment a move is queued until the thread has run every action the form
  // queued: an action of several commands (end the rinse, go to the tube, probe down) is not
  // done when its first command is.
  const bool enabled = ready && !mBusy && mActionsQueued == 0 && IsSamplerOnline() && IsSamplerReady() && !locked;
  mCanCloseForm = enabled || locked || mbWSIsReadOnly || mbMasterDisable || !IsSamplerOnline();
  mBtnOk->setEnabled(mCanCloseForm);
  mBtnCancel->setEnabled(mCanCloseForm);
  const bool moves = enabled && !mDoingRinse;
  mBtnProbeStopRinse->setEnabled(enabled && mDoingRinse);
  mBtnProbeRinse->setEnabled(moves);
  const int rackIndex = mPlaten->GetSelectedRackIndex();
  const int tube = mPlaten->GetSelectedTubeIndex();
  // Goto Tube needs a selected rack and a tube of at least 1, or tube 0 on rack index 0.
  mBtnProbeGotoTube->setEnabled(moves && rackIndex >= 0 && (tube >= 1 || (tube == 0 && rackIndex == 0)));
  // The Align button is hidden for autosampler type 3.
  mBtnProbeAlign->setVisible(!mStack.Metrics || mStack.Metrics->AutoSamplerType() != 3);
  for (QPushButton* b : {mBtnProbeAlign, mBtnProbePark, mBtnProbeDown, mBtnProbeUp}) b->setEnabled(moves);
  const bool diluter = mStack.Driver && (mStack.Driver->Dilutor_IsConnected() || mStack.Driver->SimulateMode());
  // Prime needs a connected diluter or simulate mode.
  mBtnPrime->setEnabled(moves && diluter);
}

void TfrmCustomPelk::OnDriverNotice(const TDriverNotice& notice) {
  switch (notice.kind) {
    case TDriverNoticeKind::OnlineChange:
      if (mStack.Driver) {
        TSamplerState state;
        mStack.Driver->GetSamplerState(state);
        mReady = state.fSamplerReady;
      }
      SamplerStateUpdated(notice.value != 0);
      // On going online, the sequence's rack types are sent to the driver. SetSamplerRacks does
      // this only while a manual-control form has published its driver.
      if (notice.value != 0 && Sequence()) SetSamplerRacks(*Sequence());
      AutosamplerReady(true);
      break;
    case TDriverNoticeKind::ErrorOccurred:
      Ask(QString::fromStdString(notice.text), TFormQuestion::Information);
      break;
    case TDriverNoticeKind::CommandStart:
      mBusy = true;
      AutosamplerReady(false);
      break;
    case TDriverNoticeKind::CommandComplete:
      mBusy = false;
      if (mStack.Driver) {
        TSamplerState state;
        mStack.Driver->GetSamplerState(state);
        mReady = state.fSamplerReady;
      }
      AutosamplerReady(true);
      break;
  }
}

// Queues the end of any rinse and then the move, as two actions, so the controls stay off until
// both have run. The animation gets every rack's layout and the 1-based rack number.
void TfrmCustomPelk::MoveProbeToSelectedTube() {
  if (!IsSamplerReady()) return;
  const int rackIndex = mPlaten->GetSelectedRackIndex();
  const int tube = mPlaten->GetSelectedTubeIndex();
  if (rackIndex < 0 || !(tube >= 1 || (tube == 0 && rackIndex == 0))) return;
  AutosamplerReady(false);
  QueueAction([](TSamplerThread& t) { t.EndRinse(); });
  QueueAction([rackIndex, tube, h = mNedProbeDownHeight->value()](TSamplerThread& t) { t.GoToTube(rackIndex, tube, h); });
  mDoingRinse = false;
  mPositionMovement->DoVerticalMoveUP();
  std::vector<TProbeRackInfo> racks;
  for (int i = 0; i < mPlaten->RackCount(); ++i) {
    TvGridRack* r = mPlaten->GetRack(i);
    racks.push_back(r ? TProbeRackInfo{r->RackType(), r->Rows(), r->Columns(), r->CountTubesInRowsFirst()}
                      : TProbeRackInfo{});
  }
  mPositionMovement->MoveProbeToTube(rackIndex + 1, tube, racks, HORIZ_ZERO, HORIZ_MAX, HORIZ_NORMAL_RACKS);
}

void TfrmCustomPelk::UpdateRackAndTubeEditRanges() {
  const bool saved = mbInternalUpdate;
  mbInternalUpdate = true;
  // The rack edit runs from 0 to one less than the model's rack count with the extension, or the
  // platen's count without a model.
  mNedRack->setMaximum(std::max(0, (mStack.Metrics ? mStack.Metrics->NumberOfRacks(true) : mPlaten->RackCount()) - 1));
  TvGridRack* rack = mPlaten->GetRack(mNedRack->value());
  const int most = rack ? rack->NumTubes() : 0;
  // Rack 0 allows tube 0, and other racks start at 1. A rack with no tubes allows only 0; for
  // example, a 48-tube rack at index 2 gives 1 to 48.
  mNedTube->setRange(most == 0 ? 0 : (mNedRack->value() == 0 ? 0 : 1), most);
  mbInternalUpdate = saved;
  if (!mbInternalUpdate) {
    mPlaten->SetSelectedTubeIndex(mNedTube->value());
    AutosamplerReady(true);
  }
}

void TfrmCustomPelk::SetupAutosamplerImage() {
  const TPositionMovement& m = *mPositionMovement;
  // The raw pixel inputs are 0 + 40 + 8 = 48 for the left rest, 40 + 300 - 8 - 6 = 326 for the far
  // end, 20 - (60 - 12 - 8) = -20 for the top and 20 - 8 = 12 for the lowest point. The
  // normal-racks point lies a sixth of the way from the left rest to the far end.
  HORIZ_ZERO = m.MatchNewPositionWithSpeed(mShpBody->x() + mShpBody->width() + 8);
  HORIZ_MAX = m.MatchNewPositionWithSpeed(mShpArm->x() + mShpArm->width() - 8 - mShpProbe->width());
  HORIZ_NORMAL_RACKS = m.MatchNewPositionWithSpeed((HORIZ_MAX - HORIZ_ZERO) / 6 + HORIZ_ZERO);
  VERT_ZERO = m.MatchNewPositionWithSpeed(mShpArm->y() - (mShpProbe->height() - mShpArm->height() - 8));
  VERT_MAX = m.MatchNewPositionWithSpeed(mShpArm->y() - 8);
  mShpProbe->move(HORIZ_ZERO, VERT_ZERO);
}

// A press passes the clicked rack and tube to the host. In manual control the rack and tube edits
// follow the click. A right click on a tube in the loading guide opens that rack's sample list,
// except for client 2.
void TfrmCustomPelk::RackMouseDown(TvGridRack& rack, Qt::MouseButton button, QPoint point) {
  const int index = mPlaten->IndexOfRack(&rack);
  const int tube = mPlaten->GetSelectedTubeIndex();
  if (index >= 0 && tube >= 0) SamperForm_SelectRackTube(index, tube);
  if (mStyle == ftGoto) {
    // The edits follow the click; the tube clicked stays the platen's selection (the edits'
    // own handlers would select the tube the edit held before).
    const bool saved = mbInternalUpdate;
    mbInternalUpdate = true;
    mNedRack->setValue(std::max(0, index));
    UpdateRackAndTubeEditRanges();
    mNedTube->setValue(tube);
    mbInternalUpdate = saved;
    AutosamplerReady(true);
  }
  UpdateAllRackFields();
  // The sample list opens for the rack clicked.
  if (mStyle == ftLoadingGuide && button == Qt::RightButton && tube > 0 && mCtx.clientApplication != 2)
    SetSampleList(index, rack.mapTo(this, point));
}

// Does nothing on a read-only worksheet. In setup style a left click on a tube applies the
// legend's chosen solution type: a sample or calibration makes the tube the starting tube, and a
// dilution (when enabled) counts the tubes from it to the last. For example, tube 8 of 10 sets 3
// dilution tubes. In manual control a left click moves the probe.
void TfrmCustomPelk::RackMouseUp(TvGridRack& rack, Qt::MouseButton button) {
  if (mbWSIsReadOnly) return;
  if (mStyle == ftSetup && button == Qt::LeftButton) {
    const int tube = mPlaten->GetSelectedTubeIndex();
    const int p = rack.Position();
    if (tube > 0 && p >= 1 && mStack.Metrics) {
      const int type = mTubeLegend->GetSelectedSolutionType();
      if (mStack.Metrics->IsASample(type) || mStack.Metrics->IsACalibration(type)) {
        mNedStartingTube->setValue(std::max(1, tube));
      } else if (mStack.Metrics->IsADilution(type) && mState.DilutionEnable) {
        mTneNumberDilutionTubes->setValue(rack.NumTubes() - tube + 1);
      }
    }
  }
  if (mStyle == ftGoto && button == Qt::LeftButton) MoveProbeToSelectedTube();
}

// Only one list is kept per rack, so a second request brings back the open one. Rack 0's list
// opens at the screen origin, and the others open at the click.
TSampleListForm* TfrmCustomPelk::SetSampleList(int rack, QPoint at) {
  if (rack < 0) return nullptr;
  if (auto it = OpenSampleLists.find(rack); it != OpenSampleLists.end() && it->second) return it->second.data();
  auto* list = new TSampleListForm(this);
  list->setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  list->SetZoneNumber(rack);
  list->move(rack == 0 ? QPoint(0, 0) : mapToGlobal(at));
  list->resize(std::max(60, mGrpRacks->width() / 4), std::max(60, mGrpRacks->height() / 2));
  list->OnClose = [this](TSampleListForm& f) { OpenSampleLists.erase(f.ZoneNumber()); };
  int perTray = 1;
  if (mStack.Metrics) perTray = std::max(1, mStack.Metrics->NumberOfRacks(Sequence() && Sequence()->Data().RackExtensionFitted()));
  // Maps the platen rack to a sequence rack through the current tray. For example, rack 2 on tray
  // 3 with 10 racks per tray is sequence rack 23.
  const int seqRack = rack + (mCurrentVirtualTray - 1) * perTray + 1;
  if (TvSequence* seq = Sequence())
    for (const std::string& line : seq->SolutionList().FindSolutionsOnRack(seqRack))
      list->TheListBox()->addItem(QString::fromStdString(line));
  OpenSampleLists[rack] = list;
  list->show();
  return list;
}

// Counts only lists that still exist. The map's pointers become null once their forms are deleted.
int TfrmCustomPelk::OpenSampleListCount() const {
  int n = 0;
  for (const auto& [rack, list] : OpenSampleLists) n += list ? 1 : 0;
  return n;
}

// --- Entry points ---------------------------------------------------------------------

TfrmCustomPelk* SamplerForm() { return gSamplerForm.Get(); }

// Refuses to show a second form over a modal one. The stack is copied under the lock, and the
// model's page-showing flag is set for the time the form is up. A modal show returns only after
// the form has closed, so the flag is cleared here; for a non-modal show it is cleared in
// CloseCustomPelkEditorForm.
bool ShowCustomPelkEditorForm(std::intptr_t parentWnd, bool nonModal, bool styleIsSetup, bool styleIsLoadingGuide,
                              std::intptr_t& form) {
  form = 0;
  if (const std::string problem = FormCallProblem(parentWnd, nonModal); !problem.empty()) throw EFormHostError(problem);
  // A second show closes the open form first; that cannot be done while a modal one runs.
  if (TfrmCustomPelk* open = gSamplerForm.Get(); open && open->isModal())
    throw EFormHostError("the sampler setup form is open modally; close it before showing it again");
  TSamplerStackView stack;
  {
    std::lock_guard lock(gStackLock);
    stack = gStack;
  }
  if (stack.Metrics) stack.Metrics->mbCustomAutosamplerPageIsShowing = true;
  const TvFormType style = styleIsSetup ? ftSetup : styleIsLoadingGuide ? ftLoadingGuide : ftGoto;
  const TShowOutcome outcome = gSamplerForm.Show(parentWnd, nonModal, [&](QWidget* parent) {
    return new TfrmCustomPelk(parent, style, stack);
  });
  form = outcome.formId;
  if (!nonModal && stack.Metrics) stack.Metrics->mbCustomAutosamplerPageIsShowing = false;
  return outcome.accepted;
}

// A modal form is only rejected, and the running modal show returns and deletes it. Any other form
// is closed through the slot, and the page-showing flag is cleared.
void CloseCustomPelkEditorForm() {
  if (TfrmCustomPelk* f = gSamplerForm.Get()) {
    if (f->isModal()) {
      f->reject();  // the modal show returns and deletes it
      return;
    }
  }
  gSamplerForm.Close();
  std::lock_guard lock(gStackLock);
  if (gStack.Metrics) gStack.Metrics->mbCustomAutosamplerPageIsShowing = false;
}

// Sends the sequence's rack types to the manual-control driver, but only while that driver is
// online. Each position is sent once, by the first sequence rack placed there, and positions go to
// the driver 0-based.
void SetSamplerRacks(TvSequence& sequence) {
  TOstrel6xRS232Sampler* driver = gManualControlDriver.load();
  if (!driver || !driver->GetSamplerOnlineState()) return;
  bool done[kGroupPositions + 1] = {};
  for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS; ++r) {
    const TvAutoSamplerRack* rack = sequence.Data().GetPelkRack(r);
    const int p = rack->Position();
    if (p < 1 || p > kGroupPositions || done[p]) continue;
    done[p] = true;
    driver->SetRackType(p - 1, rack->RackType());
  }
}

namespace {

// Closes the form when the stack it works on is no longer the sampler object's (a new stack
// may have come meanwhile; its form stays).
void CloseFormOfGoneStack() {
  TfrmCustomPelk* f = gSamplerForm.Get();
  if (f == nullptr) return;
  {
    std::lock_guard lock(gStackLock);
    // The form stays only when the current stack has a driver and it is the form's own.
    if (gStack.Driver != nullptr && gStack.Driver == f->StackView().Driver) return;
  }
  f->StackGone();
  CloseCustomPelkEditorForm();
}

}  // namespace

// Hands the form route every call it makes on the setup form. Calls that need a form do nothing
// when none is open.
void PlugSetupForm() {
  TFormRoute::TSetupFormCalls calls;
  calls.show = [](std::intptr_t parent, bool nonModal, bool configure, bool loadingGuide, std::intptr_t& form) {
    return ShowCustomPelkEditorForm(parent, nonModal, configure, loadingGuide, form);
  };
  calls.close = [] { CloseCustomPelkEditorForm(); };
  calls.exists = [] { return gSamplerForm.Exists(); };
  calls.enableDisable = [](bool on) {
    if (auto* f = gSamplerForm.Get()) f->EnableDisableForm(on);
  };
  calls.enableOptionsButton = [] {
    if (auto* f = gSamplerForm.Get()) f->EnableOptionsButton();
  };
  calls.enableDilutions = [] {
    if (auto* f = gSamplerForm.Get()) f->EnableDilutions();
  };
  calls.selectRackTube = [](int rack, int tube) {
    if (auto* f = gSamplerForm.Get()) f->SelectRackTube(rack, tube);
  };
  // No open form counts as closable.
  calls.mayClose = [] {
    auto* f = gSamplerForm.Get();
    return !f || f->CanCloseForm();
  };
  calls.probeHeightText = [] {
    auto* f = gSamplerForm.Get();
    return f ? f->NedProbeDownHeight()->text().toStdString() : std::string();
  };
  calls.setProbeHeightText = [](const std::string& text) {
    if (auto* f = gSamplerForm.Get()) {
      bool ok = false;
      // Text that does not parse as an integer leaves the height as it was.
      const int v = QString::fromStdString(text).toInt(&ok);
      if (ok) f->NedProbeDownHeight()->setValue(v);
    }
  };
  calls.stackChanged = [](const TSamplerStackView& stack) {
    {
      std::lock_guard lock(gStackLock);
      gStack = stack;
    }
    // Each new sequencer gets the hook that sends rack types when its sequence changes.
    if (stack.Sequencer) stack.Sequencer->SetSamplerRacks = [](TvSequence& seq) { SetSamplerRacks(seq); };
    // The stack the open form works on is going: the form goes, on the GUI thread. Off it the
    // close is queued there; the form's view keeps the stack alive until it has gone.
    if (stack.Driver || qApp == nullptr) return;
    // A stack without a driver means the open form's stack is gone. On the GUI thread the form
    // closes now; from any other thread the close is queued to the GUI thread.
    if (QThread::currentThread() == qApp->thread()) {
      CloseFormOfGoneStack();
    } else {
      QMetaObject::invokeMethod(qApp, &CloseFormOfGoneStack, Qt::QueuedConnection);
    }
  };
  FormRoute().PlugSetupForm(std::move(calls));
}

}  // namespace ostrel64
