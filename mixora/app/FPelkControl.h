// The control pad: a modal dialog from which the operator drives the instrument by hand (move
// the probe to a tube, lower and raise it, draw, dispense, rinse, park, prime, reset). Every
// button posts one manual action to the run control, which runs it on its own thread: the pad
// never waits for the instrument and never calls the instrument link itself. It remembers per
// platen position the rack type the operator says stands there and the tube used last, and
// draws the platen with the selected tube and the tube under the probe.
//
//   auto link = mixora::app::MakeWorkerPadLink(*worker);   // worker already in manual mode
//   mixora::app::TPelkForm pad(window, {link.get(), &config, worksheet, windowPlaten, &padOpened});
//   pad.Execute();   // loads from the settings, shows modally, stores back
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "mixora/ui/fbase.h"

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;

namespace mixora {
class TConfig;
class TDrawPlaten;
class TPlatenType;
class TRackType;
class TRackTypes;
class TWorker;
class TWorksheet;
}  // namespace mixora

namespace mixora::ui {
class TSpinEdit;
}

namespace mixora::app {

// What the pad needs of the run control. The worker serves it (MakeWorkerPadLink); every
// User* call queues one manual action, in the order called, and returns at once.
class IPelkPadLink {
 public:
  virtual ~IPelkPadLink() = default;

  // The instrument link's lists, read only (filled when the server was bound).
  virtual const TRackTypes& RackTypes() = 0;
  // The platen the link takes when asked for `id`: that one, else its default, else its first.
  virtual const TPlatenType* PlatenFor(std::int32_t id) = 0;
  // Where the probe is now: platen position and tube; 0 and 0 at the rinse station.
  virtual void ProbePosition(int& position, int& tube) = 0;

  virtual void UserSetPlaten(std::int32_t platenId) = 0;
  virtual void UserSetRackType(int position, std::uint8_t rackTypeId) = 0;
  virtual void UserMoveTo(int position, int tube, int upSpeed, int downSpeed) = 0;
  virtual void UserProbeDown(int height, int downSpeed) = 0;
  virtual void UserProbeUp(int upSpeed) = 0;
  virtual void UserDraw(int speed, bool diluent, float volume) = 0;
  virtual void UserExpel(int speed, int dilSpeed) = 0;
  virtual void UserRinse(int upSpeed, float volume) = 0;
  virtual void UserPark(bool park, int upSpeed) = 0;
  virtual void UserPrime(int cycles) = 0;
  virtual void UserReset() = 0;
  virtual void UserResetZ() = 0;
};

// The worker's side of the pad (borrowed; it must outlive the result).
std::unique_ptr<IPelkPadLink> MakeWorkerPadLink(TWorker& worker);

// What the pad is opened with; all borrowed from the main window.
struct TPelkPadContext {
  IPelkPadLink* Link = nullptr;           // required
  TConfig* Config = nullptr;              // required: the pad's values in and out
  const TWorksheet* Worksheet = nullptr;  // may be null: no platen, no rack setup to copy
  TDrawPlaten* WindowPlaten = nullptr;    // the window's platen view, source of the rack setup
  // False until the pad first opened in this run of the program; the pad sets it. Null:
  // every opening counts as the first.
  bool* Opened = nullptr;
};

inline constexpr int kPelkHelpContext = 150;
inline constexpr int kPelkPositions = 10;

class TPelkForm : public ui::TBaseForm {
  Q_OBJECT
 public:
  // One spin field's range and default (the hint of each field names them).
  struct TRange {
    int min, max, def;
  };
  static constexpr TRange kHeight{0, 160, 5}, kUpSpeed{40, 400, 140}, kDownSpeed{40, 400, 200},
      kVolume{1, 20, 1}, kSamplingSpeed{1, 20, 10}, kDilSpeed{1, 20, 15};
  static constexpr int kPrimeCycles = 3;

  TPelkForm(QWidget* owner, TPelkPadContext context);
  ~TPelkForm() override;

  // CopyFromGlobal, shown modally (the program counts as busy), CopyToGlobal; the result.
  int Execute();
  // Escape and the close box close the pad as Close does.
  void reject() override;

  void CopyFromGlobal();
  void CopyToGlobal();
  // Redraws the pad's platen (the window calls it when the instrument's state changed).
  void UpdatePlaten();
  void SetRackPos(int position);
  void GetRackPos(int position);

  // ---- What tests and the window read
  int SelectedPosition() const { return rackPos_; }
  const TRackType* LastMovedRackType() const { return lastMoved_; }
  float LastDrawnVolume() const { return lastVolume_; }
  std::string PositionRackName(int position) const;
  int PositionTube(int position) const;
  const TPlatenType* Platen() const { return platen_; }

  // ---- Handlers (buttons, menus, the drop-downs and the platen call them)
  void btnGotoTubeClick();
  void btnDownClick();
  void btnUpClick();
  void btnResetClick();
  void btnRinseClick();
  void btnParkClick();
  void btnPrimeClick();
  void btnExpelClick();
  void btnDrawDiluentClick();
  void btnDrawSolutionClick();
  void cbRackPosClick();
  void cbRackTypeClick();
  void editTubeNumChange();
  void btnDefaultsClick();
  void platenTubeClick(int pos, int racknum, int tube);
  void miResetProbeClick();
  void miResetPelkClick();
  void btnCopyRacksClick();

  // ---- Controls, by their object names
  QGroupBox* grpPosition = nullptr;
  QComboBox* cbRackPos = nullptr;
  QComboBox* cbRackType = nullptr;
  ui::TSpinEdit* editTubeNum = nullptr;
  QPushButton* btnGotoTube = nullptr;
  ui::TSpinEdit* editHeight = nullptr;
  ui::TSpinEdit* editUpSpeed = nullptr;
  ui::TSpinEdit* editDownSpeed = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  ui::TSpinEdit* editVolume = nullptr;
  ui::TSpinEdit* editSamplingSpeed = nullptr;
  ui::TSpinEdit* editDilSpeed = nullptr;
  QPushButton* btnDraw = nullptr;
  QPushButton* btnDrawDiluent = nullptr;
  QPushButton* btnExpel = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnRinse = nullptr;
  QPushButton* btnPark = nullptr;
  QPushButton* btnPrime = nullptr;
  QMenu* menuReset = nullptr;
  QAction* miResetProbe = nullptr;
  QAction* miResetPelk = nullptr;
  QPushButton* btnDefaults = nullptr;
  QPushButton* btnCopyRacks = nullptr;
  TDrawPlaten* platen = nullptr;
  QPushButton* btnClose = nullptr;

 private:
  struct TPositionRec {
    const TRackType* type = nullptr;
    std::string name;
    int tube = 1;
  };

  void BuildControls();
  void SetPlatenFromWorksheet();
  const TRackType* SelectedRackType() const;
  void SetTubeRange(const TRackType* type);
  // The field's whole number within its range; otherwise the error box and the focus.
  bool ReadField(ui::TSpinEdit* field, const QString& label, const TRange& range, int& value);
  int FieldOr(ui::TSpinEdit* field, int fallback) const;
  void Refuse(QWidget* field, const QString& text);

  TPelkPadContext ctx_;
  const TPlatenType* platen_ = nullptr;
  int rackPos_ = 0;
  const TRackType* lastMoved_ = nullptr;
  std::array<TPositionRec, kPelkPositions> positions_{};
  float lastVolume_ = 0;
  bool filling_ = false;  // the drop-downs are being refilled: their signals are not clicks
};

}  // namespace mixora::app
