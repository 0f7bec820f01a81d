/*
 * Builds and runs the probe-jogging dialog. JogMachineOf wraps a driver, action thread and metrics
 * into optional functions, and the form calls only those, so a part that is absent just makes its
 * buttons do nothing. Every move (typed Go to, arrow button or held Alt+arrow) goes through
 * TranslatePoint or GotoPoint. These convert the rack-relative mm point to sampler metres, refuse
 * unreachable points, and switch the move buttons off until the machine's move-done callback
 * brings them back through the event loop. OK writes the fields back into the shared memory.
 */
#include "ostrel64/forms/wizard/FSamplerCtrl.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include <cmath>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/uInternationaliseString.h"
#include "ostrel64/forms/wizard/UWizardPrompts.h"
#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/server/USamplerActionThread.h"
#include "ostrel64/server/USamplerForms.h"

namespace ostrel64 {

namespace {
// Passed to HelpCallbackProc by the Help button.
constexpr int kJogHelpContext = 2;  // shcManualControl
}  // namespace

namespace {
int FieldValue(const QLineEdit* e) { return static_cast<int>(std::lround(e->text().toDouble())); }
}  // namespace

// Any of the three may be null; only the functions whose source is given are filled in. Without a
// thread, for example, goToXY stays empty, and GotoPoint then updates the fields without moving
// anything.
TJogMachine JogMachineOf(TOstrel6xRS232Sampler* driver, TSamplerThread* thread, const TvAutosamplerMetrics* metrics) {
  TJogMachine m;
  m.driver = driver;
  if (driver != nullptr) {
    m.isPositionPossible = [driver](float x, float y) { return driver->IsPositionPossible(x, y); };
    m.online = [driver] { return driver->GetSamplerOnlineState(); };
  }
  if (metrics != nullptr) {
    m.toSamplerCoords = [metrics](float& x, float& y) { metrics->ConvertSysCoordsToSamplerCoords(x, y); };
    m.swappedAxes = metrics->Rotate();
  }
  if (thread != nullptr) {
    m.goToXY = [thread](int h, int x, int y) { thread->GoToXY(h, 1, 1, x, y); };
    m.probeUp = [thread] { thread->ProbeUp(); };
    m.probeDown = [thread](int h) { thread->ProbeDown(h); };
    m.align = [thread] { thread->Align(); };
    // Registers f in the thread's DoMeWhenDone list and returns a remover that captures the id, so
    // the form can unregister in its destructor.
    m.whenMoveDone = [thread](std::function<void()> f) -> std::function<void()> {
      const auto id = thread->DoMeWhenDone.Add(std::move(f));
      return [thread, id] { thread->DoMeWhenDone.Remove(id); };
    };
  }
  return m;
}

TSamplerCtrlForm::TSamplerCtrlForm(QWidget* parent, const std::string& caption, TJogMachine machine,
                                   TJogLimits limits, std::function<void(bool, float, float)> setProbePosition)
    : TBaseForm(parent), mMachine(std::move(machine)), mLimits(limits), mSetProbePosition(std::move(setProbePosition)) {
  setObjectName(QStringLiteral("SamplerCtrlForm"));
  setWindowTitle(WizardText(SJogMoveSamplerProbe, "Move Sampler Probe") + " - " + QString::fromStdString(caption));
  // Start values come from the shared memory, so the dialog reopens where it was left on the last
  // OK.
  const TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  auto edit = [this](const std::string& text, const char* name) {
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(QString::fromLatin1(name));
    // Filtered so that Alt+arrow typed inside an edit reaches the jog handlers instead of the text
    // cursor.
    e->installEventFilter(this);
    return e;
  };
  XNumericEdit = edit(memory.SampX, "XNumericEdit");
  YNumericEdit = edit(memory.SampY, "YNumericEdit");
  ProbeHeightNumericEdit = edit(memory.SampZ, "ProbeHeightNumericEdit");
  auto button = [this](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // Auto-default off so Enter in a field presses only OK, the one default button.
    b->setAutoDefault(false);
    return b;
  };
  GotoButton = button(WizardText(SJogGoTo, "&Go to..."), "GotoButton");
  ProbeUpButton = button(WizardText(SJogProbeUp, "Probe &Up"), "ProbeUpButton");
  ProbeDownButton = button(WizardText(SJogProbeDown, "Probe &Down"), "ProbeDownButton");
  UpButton = button(QStringLiteral("\u2191"), "UpButton");
  DownButton = button(QStringLiteral("\u2193"), "DownButton");
  LeftButton = button(QStringLiteral("\u2190"), "LeftButton");
  RightButton = button(QStringLiteral("\u2192"), "RightButton");
  ResetBtn = button(WizardText(SWizReset, "&Reset"), "ResetBtn");
  OKBtn = button(WizardText(SJogOK, "OK"), "OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = button(WizardText(SJogCancel, "Cancel"), "CancelBtn");
  HelpButton = button(WizardText(SJogHelp, "Help"), "HelpButton");
  connect(HelpButton, &QPushButton::clicked, this, [] { HelpCallbackProc(kJogHelpContext); });
  CRadio = new QRadioButton(WizardText(SJogCoarse, "&Coarse"), this);
  FRadio = new QRadioButton(WizardText(SJogFine, "&Fine"), this);
  FRadio->setChecked(memory.SampFine);
  CRadio->setChecked(!memory.SampFine);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(WizardText(SJogX, "&X"), this), 0, 0);
  grid->addWidget(XNumericEdit, 0, 1);
  grid->addWidget(new QLabel(WizardText(SJogMm, "mm"), this), 0, 2);
  grid->addWidget(new QLabel(WizardText(SJogY, "&Y"), this), 1, 0);
  grid->addWidget(YNumericEdit, 1, 1);
  grid->addWidget(new QLabel(WizardText(SJogMm, "mm"), this), 1, 2);
  grid->addWidget(new QLabel(WizardText(SJogProbeDownHeight, "Probe Down Height:"), this), 2, 0);
  grid->addWidget(ProbeHeightNumericEdit, 2, 1);
  grid->addWidget(new QLabel(WizardText(SJogMm, "mm"), this), 2, 2);
  auto* pad = new QGridLayout;
  pad->addWidget(UpButton, 0, 1);
  pad->addWidget(LeftButton, 1, 0);
  pad->addWidget(RightButton, 1, 2);
  pad->addWidget(DownButton, 2, 1);
  grid->addLayout(pad, 0, 3, 3, 1);
  auto* moves = new QHBoxLayout;
  moves->addWidget(GotoButton);
  moves->addWidget(ProbeUpButton);
  moves->addWidget(ProbeDownButton);
  moves->addWidget(ResetBtn);
  grid->addLayout(moves, 3, 0, 1, 4);
  auto* speed = new QHBoxLayout;
  speed->addWidget(new QLabel(WizardText(SJogProbeMovement, "Probe Movement:"), this));
  speed->addWidget(CRadio);
  speed->addWidget(FRadio);
  grid->addLayout(speed, 4, 0, 1, 4);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(HelpButton);
  grid->addLayout(bottom, 5, 0, 1, 4);

  // Step() is read at each click, so switching Coarse/Fine takes effect on the next press.
  connect(UpButton, &QPushButton::clicked, this, [this] { TranslatePoint(0, Step()); });
  connect(DownButton, &QPushButton::clicked, this, [this] { TranslatePoint(0, -Step()); });
  connect(LeftButton, &QPushButton::clicked, this, [this] { TranslatePoint(-Step(), 0); });
  connect(RightButton, &QPushButton::clicked, this, [this] { TranslatePoint(Step(), 0); });
  // Uses the typed values as they stand; an unreachable point brings up a warning and changes
  // nothing.
  connect(GotoButton, &QPushButton::clicked, this, [this] { GotoPoint(FieldValue(XNumericEdit), FieldValue(YNumericEdit)); });
  connect(ProbeUpButton, &QPushButton::clicked, this, [this] {
    if (mMachine.probeUp) mMachine.probeUp();
  });
  connect(ProbeDownButton, &QPushButton::clicked, this, [this] {
    if (mMachine.probeDown) mMachine.probeDown(FieldValue(ProbeHeightNumericEdit));
  });
  connect(ResetBtn, &QPushButton::clicked, this, [this] {
    if (mMachine.align) mMachine.align();
  });
  connect(OKBtn, &QPushButton::clicked, this, &TSamplerCtrlForm::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &TSamplerCtrlForm::reject);
  // Tick does nothing while a move is outstanding, so holding a key gives at most one step per
  // completed move, not one every 10 ms.
  keyPressTimer.setInterval(10);
  connect(&keyPressTimer, &QTimer::timeout, this, &TSamplerCtrlForm::Tick);

  // The done callback may run on any thread, so it only queues SamplerReadyAgain onto the
  // application's event loop. The QPointer skips the call if the form has already been destroyed.
  if (mMachine.whenMoveDone) {
    QPointer<TSamplerCtrlForm> self(this);
    mStopDone = mMachine.whenMoveDone([self] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [self] { if (self) self->SamplerReadyAgain(); }, Qt::QueuedConnection);
    });
  }
  if (mMachine.driver != nullptr) ListenToDriver(TDriverNoticeSources::Of(*mMachine.driver));
  // Buttons start enabled when there is no online function or it reports online.
  EnableButtons(!mMachine.online || mMachine.online());
}

TSamplerCtrlForm::~TSamplerCtrlForm() {
  // Unregisters the done callback first, so a later move completion cannot reach this form, then
  // hides the probe marker.
  if (mStopDone) mStopDone();
  if (mSetProbePosition) mSetProbePosition(false, 0, 0);
}

void TSamplerCtrlForm::showEvent(QShowEvent* event) {
  TBaseForm::showEvent(event);
  // Validators and the negative-value check run on the first show only.
  if (mShownOnce) return;
  mShownOnce = true;
  // Limits are in metres and fields in mm, hence the ×1000: maxX 0.25 allows 0..250. The height
  // limit is already in mm.
  XNumericEdit->setValidator(new QIntValidator(0, static_cast<int>(std::lround(mLimits.maxX * 1000)), XNumericEdit));
  YNumericEdit->setValidator(new QIntValidator(0, static_cast<int>(std::lround(mLimits.maxY * 1000)), YNumericEdit));
  ProbeHeightNumericEdit->setValidator(new QIntValidator(0, static_cast<int>(std::lround(mLimits.maxZ)), this));
  // Remembered values can be negative; the operator is warned once, and each negative field is set
  // to 0.
  if (XNumericEdit->text().toDouble() < 0 || YNumericEdit->text().toDouble() < 0) {
    std::string text =
        "These values (%1,%2) are system defaults ouside the range of the envelope and are used for reference only.  "
        "Custom rack positions must be defined within the sampler envelope.  Values have been updated accordingly.";
    // The English text is handed to GetString by id before %1 and %2 are filled with the field
    // values.
    GetString(SWizTheseValues12Are, text);
    WizardPrompts().Warn(this, QString::fromStdString(text).replace("%1", XNumericEdit->text()).replace("%2", YNumericEdit->text()));
    if (XNumericEdit->text().toDouble() < 0) XNumericEdit->setText(QStringLiteral("0"));
    if (YNumericEdit->text().toDouble() < 0) YNumericEdit->setText(QStringLiteral("0"));
  }
  mPoint = {FieldValue(XNumericEdit), FieldValue(YNumericEdit)};
}

bool TSamplerCtrlForm::TranslatePoint(int dx, int dy) {
  // Re-reads the fields first, so a typed but unsent value is the base of the step. The result
  // goes through GotoPoint, so the reach check applies to every step.
  mPoint = {FieldValue(XNumericEdit), FieldValue(YNumericEdit)};
  const TJogRange xr{0, static_cast<int>(std::lround(mLimits.maxX * 1000))};
  const TJogRange yr{0, static_cast<int>(std::lround(mLimits.maxY * 1000))};
  const TJogPoint to = JogStep(mPoint, xr, yr, mMachine.swappedAxes, dx, dy);
  return GotoPoint(to.x, to.y);
}

bool TSamplerCtrlForm::GotoPoint(int x, int y) {
  // Rack-relative mm become metres plus the rack offset: x 120 with offsetX 0.3 gives 0.42 m. The
  // result is then converted to sampler coordinates before the reach check.
  float sx = static_cast<float>(x) / 1000.0f + mLimits.rackOffsetX;
  float sy = static_cast<float>(y) / 1000.0f + mLimits.rackOffsetY;
  if (mMachine.toSamplerCoords) mMachine.toSamplerCoords(sx, sy);
  if (mMachine.isPositionPossible && !mMachine.isPositionPossible(sx, sy)) {
    // The repeat timer stops before the warning, so a held key does not raise a warning on every
    // tick. The point and fields stay unchanged.
    keyPressTimer.stop();
    WizardPrompts().Warn(this, WizardText(SJogTheSamplerCannotReachThat, "The Sampler cannot reach that position."));
    return false;
  }
  mPoint = {x, y};
  XNumericEdit->setText(QString::number(x));
  YNumericEdit->setText(QString::number(y));
  // Only SamplerReadyAgain clears mMoving; an online notice cannot re-enable the buttons while it
  // is set.
  EnableButtons(false);
  mMoving = true;
  if (mMachine.goToXY) {
    // goToXY gets whole sampler-coordinate mm: 0.42 m becomes 420.
    mMachine.goToXY(FieldValue(ProbeHeightNumericEdit), static_cast<int>(std::lround(sx * 1000)),
                    static_cast<int>(std::lround(sy * 1000)));
  }
  // The marker gets the rack-relative position in metres, not sampler coordinates.
  if (mSetProbePosition) mSetProbePosition(true, static_cast<float>(x) / 1000.0f, static_cast<float>(y) / 1000.0f);
  return true;
}

void TSamplerCtrlForm::SamplerReadyAgain() {
  mMoving = false;
  EnableButtons(!mMachine.online || mMachine.online());
}

void TSamplerCtrlForm::EnableButtons(bool state) {
  for (QPushButton* b : {UpButton, LeftButton, DownButton, RightButton, GotoButton, ProbeUpButton, ProbeDownButton, ResetBtn})
    b->setEnabled(state);
}

void TSamplerCtrlForm::StartRepeat(int dx, int dy) {
  mDx = dx;
  mDy = dy;
  // Records the direction for Tick. When idle, the first step is taken now and the timer starts
  // only if that step succeeded. When a move is outstanding, the timer starts and Tick takes the
  // step once the move ends.
  if (!mMoving && TranslatePoint(dx, dy)) keyPressTimer.start();
  else if (!mMoving) keyPressTimer.stop();
  else keyPressTimer.start();
}

void TSamplerCtrlForm::Tick() {
  if (mMoving) return;  // one move at a time
  // A refused step ends the repetition.
  if (!TranslatePoint(mDx, mDy)) keyPressTimer.stop();
}

bool TSamplerCtrlForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Alt+arrow presses inside the edits are handled by the form and swallowed. Releases are
    // forwarded to stop the timer but still passed on.
    if ((k->modifiers() & Qt::AltModifier) != 0 &&
        (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down || k->key() == Qt::Key_Left || k->key() == Qt::Key_Right)) {
      keyPressEvent(k);
      return true;
    }
  } else if (event->type() == QEvent::KeyRelease) {
    keyReleaseEvent(static_cast<QKeyEvent*>(event));
  }
  return TBaseForm::eventFilter(watched, event);
}

void TSamplerCtrlForm::keyPressEvent(QKeyEvent* event) {
  if ((event->modifiers() & Qt::AltModifier) != 0) {
    // Auto-repeated presses are ignored; repetition comes from the timer alone.
    if (event->isAutoRepeat()) return;  // the timer repeats
    const int s = Step();
    switch (event->key()) {
      case Qt::Key_Up: StartRepeat(0, s); return;
      case Qt::Key_Down: StartRepeat(0, -s); return;
      case Qt::Key_Left: StartRepeat(-s, 0); return;
      case Qt::Key_Right: StartRepeat(s, 0); return;
      default: break;
    }
  }
  TBaseForm::keyPressEvent(event);
}

void TSamplerCtrlForm::keyReleaseEvent(QKeyEvent* event) {
  // Only a real release stops repeating; the release events that come with auto-repeat are
  // ignored.
  if (!event->isAutoRepeat()) keyPressTimer.stop();
  TBaseForm::keyReleaseEvent(event);
}

void TSamplerCtrlForm::OnDriverNotice(const TDriverNotice& notice) {
  // Coming online re-enables the buttons only when no move is outstanding; going offline disables
  // them. Driver errors are shown as warnings.
  if (notice.kind == TDriverNoticeKind::OnlineChange) EnableButtons(notice.value != 0 && !mMoving);
  else if (notice.kind == TDriverNoticeKind::ErrorOccurred) WizardPrompts().Warn(this, QString::fromStdString(notice.text));
}

void TSamplerCtrlForm::accept() {
  // The fields are stored as typed text, together with the Fine choice; Cancel stores nothing.
  TSamplerCtrlMemory& memory = SamplerCtrlMemory();
  memory.SampX = XNumericEdit->text().toStdString();
  memory.SampY = YNumericEdit->text().toStdString();
  memory.SampZ = ProbeHeightNumericEdit->text().toStdString();
  memory.SampFine = FRadio->isChecked();
  TBaseForm::accept();
}

bool ShowSamplerCtrl(QWidget* parent, const std::string& caption, const TJogMachine& machine, const TJogLimits& limits,
                     std::function<void(bool show, float x, float y)> setProbePosition) {
  TSamplerCtrlForm dialog(parent, caption, machine, limits, std::move(setProbePosition));
  // Runs through WizardPrompts().Exec, so a replaced Exec decides the result in place of a real
  // modal loop.
  return WizardPrompts().Exec(dialog) == QDialog::Accepted;
}

}  // namespace ostrel64
