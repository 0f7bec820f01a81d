// TSamplerCtrlForm: the modal "Move Sampler Probe" dialog in which the operator steers the
// probe to a point (X, Y fields in mm, arrow buttons, coarse or fine steps, Alt+arrow keys)
// for the wizard (a rack position) or the rack editor (a tube). The point, height and step
// are remembered between openings in SamplerCtrlMemory(). Every move is checked for reach
// first; while a move is outstanding the move buttons are off and held keys queue nothing.
//
//   const TSamplerStackView s = FormRoute().Stack();
//   TJogMachine m = JogMachineOf(s.Driver, s.ActionThread, s.Metrics);
//   if (ShowSamplerCtrl(this, "Add", m, limits, [&](bool s, float x, float y) { ... })) use(memory);
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "ostrel64/forms/USamplerCtrlState.h"
#include "ostrel64/forms/widgets/UBaseForm.h"

namespace ostrel64 {

class TOstrel6xRS232Sampler;
class TSamplerThread;
class TvAutosamplerMetrics;

// What the dialog moves: the instrument's reach, the action thread's moves, the platen's
// axes. Any function may be empty (nothing is done).
struct TJogMachine {
  std::function<bool(float x, float y)> isPositionPossible;  // metres, sampler coordinates
  std::function<void(float& x, float& y)> toSamplerCoords;
  std::function<void(int height, int x, int y)> goToXY;       // whole mm
  std::function<void()> probeUp;
  std::function<void(int height)> probeDown;
  std::function<void()> align;
  std::function<bool()> online;
  // Called with a function the machine runs when a queued move has ended (any thread);
  // returns a function that stops that.
  std::function<std::function<void()>(std::function<void()>)> whenMoveDone;
  TOstrel6xRS232Sampler* driver = nullptr;  // for online changes and errors
  // Keeps the sampler object's stack that the functions reach alive while the machine is held.
  std::shared_ptr<const void> keepAlive;
  bool swappedAxes = false;
};

TJogMachine JogMachineOf(TOstrel6xRS232Sampler* driver, TSamplerThread* thread, const TvAutosamplerMetrics* metrics);

struct TJogLimits {
  float maxX = 0, maxY = 0;  // metres
  float maxZ = 0;            // mm
  float rackOffsetX = 0, rackOffsetY = 0;  // metres
};

class TSamplerCtrlForm : public TBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TSamplerCtrlForm")
 public:
  TSamplerCtrlForm(QWidget* parent, const std::string& caption, TJogMachine machine, TJogLimits limits,
                   std::function<void(bool show, float x, float y)> setProbePosition);
  ~TSamplerCtrlForm() override;

  QLineEdit *XNumericEdit, *YNumericEdit, *ProbeHeightNumericEdit;
  QPushButton *GotoButton, *ProbeUpButton, *ProbeDownButton, *UpButton, *DownButton, *LeftButton, *RightButton,
      *ResetBtn, *OKBtn, *CancelBtn, *HelpButton;
  QRadioButton *CRadio, *FRadio;
  QTimer keyPressTimer;

  // One step of (dx, dy) mm from the current point; false when the point cannot be reached.
  bool TranslatePoint(int dx, int dy);
  bool GotoPoint(int x, int y);
  TJogPoint Point() const { return mPoint; }
  bool MoveOutstanding() const { return mMoving; }
  // The queued move ended: the buttons come back.
  void SamplerReadyAgain();
  void EnableButtons(bool state);

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnDriverNotice(const TDriverNotice& notice) override;

 private:
  void StartRepeat(int dx, int dy);
  void Tick();
  int Step() const { return FRadio->isChecked() ? SPEED_FINE : SPEED_COARSE; }

  TJogMachine mMachine;
  TJogLimits mLimits;
  std::function<void(bool, float, float)> mSetProbePosition;
  std::function<void()> mStopDone;
  TJogPoint mPoint;
  int mDx = 0, mDy = 0;
  bool mMoving = false;
  bool mShownOnce = false;
};

// Shows the dialog modally; on OK the fields go into SamplerCtrlMemory() and the result is
// true. The start point is that memory's X and Y.
bool ShowSamplerCtrl(QWidget* parent, const std::string& caption, const TJogMachine& machine, const TJogLimits& limits,
                     std::function<void(bool show, float x, float y)> setProbePosition);

}  // namespace ostrel64
