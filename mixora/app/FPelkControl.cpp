/*
 * A modal control pad for driving the sampler by hand: choosing a rack type and tube at each
 * platen position, moving and lowering the probe, drawing and dispensing with the diluter, and
 * rinse, park, prime and reset. Execute loads the pad's fields and per-position rack choices from
 * the config, runs the dialog, and writes them back. The per-position choices live in positions_.
 * SetRackPos copies one record into the widgets and GetRackPos copies the widgets back into it,
 * and the filling_ flag keeps programmatic widget changes from calling the tube-number handler.
 * Each action checks its fields with ReadField and then calls the IPelkPadLink, which
 * TWorkerPadLink forwards to the worker. UpdatePlaten redraws the platen view after any change.
 */
#include "mixora/app/FPelkControl.h"
#include "mixora/app/oplatencolours.h"
#include "mixora/app/oqstring.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "mixora/run/oworker.h"
#include "mixora/services/oconfig.h"
#include "mixora/services/odebuglog.h"
#include "mixora/services/oformat.h"
#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/uicolors.h"
#include "mixora/worksheet/oracktypes.h"
#include "mixora/worksheet/oworksheet.h"
#include "ostrel64/records/RackRecords.h"

namespace mixora::app {

namespace {

// The colours of the main window's platen views, which the pad shares.
constexpr TColor kSelectedRack = 0xFFFFFF;
constexpr TColor kSelectedTube = 0x008000;
constexpr TColor kProbeTube = 0x0000FF;
// This platen id is used when there is no worksheet, and it is also the first fallback in
// PlatenFor when an id is not found.
constexpr std::int32_t kDefaultPlaten = 1100;

// The worksheet's mix settings the pad takes: the diluent draw rate and the rinse volume.
constexpr std::size_t kSettingDiluentRate = 3, kSettingRinseVolume = 15;

// The rack's probe height offset (mm, 16-bit): added to the height the probe is lowered to.
int ProbeHeightOffset(const TRackType& rackType) {
  std::int16_t v = 0;
  // The record is raw bytes, so the 16-bit field is copied out at its offsetof position with
  // memcpy instead of being read through a cast pointer. Being signed, a stored -3 gives -3.
  std::memcpy(&v, rackType.Record().data() + offsetof(ostrel64::TSamplerRackRec, probeHeight), sizeof v);
  return v;
}

// Entry and exit lines of a handler in the trace.
class THandlerTrace {
 public:
  // Each handler creates one of these as its first local, so the leave line is written on every
  // path out, including the early returns after Refuse.
  THandlerTrace(const char* name, const void* sender) : name_(name) {
    if (TraceOn()) DebugEnterFmt("TPelkForm.%s(sender=$%p)", {name_, sender});
  }
  THandlerTrace(const char* name, const void* sender, int pos, int racknum, int tube) : name_(name) {
    if (TraceOn()) {
      DebugEnterFmt("TPelkForm.%s(sender=$%p,pos=%d,racknum=%d,tube=%d)", {name_, sender, pos, racknum, tube});
    }
  }
  explicit THandlerTrace(const char* name) : name_(name) {
    if (TraceOn()) DebugEnterFmt("TPelkForm.%s()", {name_});
  }
  ~THandlerTrace() {
    if (TraceOn()) DebugLeaveFmt("TPelkForm.%s", {name_});
  }
  // Copying is deleted so that each enter line gets exactly one leave line.
  THandlerTrace(const THandlerTrace&) = delete;
  THandlerTrace& operator=(const THandlerTrace&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
};

// The link's lists are filled once, when the worker binds the server before its thread starts,
// so reading them here races with nothing; every change to the instrument goes through the
// worker's queue, in order with the moves.
class TWorkerPadLink : public IPelkPadLink {
 public:
  explicit TWorkerPadLink(TWorker& worker) : w_(worker) {}
  const TRackTypes& RackTypes() override { return w_.Link().RackTypes(); }
  // Tries the requested id, then kDefaultPlaten, then the first platen the link lists. It returns
  // null only when the link has no platens at all.
  const TPlatenType* PlatenFor(std::int32_t id) override {
    if (const TPlatenType* p = w_.Link().FindPlatenId(id)) return p;
    if (const TPlatenType* p = w_.Link().FindPlatenId(kDefaultPlaten)) return p;
    const auto all = w_.Link().FillPlatenStrings();
    return all.empty() ? nullptr : all.front().second;
  }
  // Reads one snapshot of the worker's run state, so position and tube always come from the same
  // moment.
  void ProbePosition(int& position, int& tube) override {
    const TRunSnapshot s = w_.Snapshot();
    position = s.Link.Rack;
    tube = s.Link.Tube;
  }
  void UserSetPlaten(std::int32_t platenId) override { w_.UserSetPlaten(platenId); }
  void UserSetRackType(int position, std::uint8_t rackTypeId) override { w_.UserSetRackType(position, rackTypeId); }
  void UserMoveTo(int position, int tube, int upSpeed, int downSpeed) override {
    w_.UserMoveTo(position, tube, upSpeed, downSpeed);
  }
  void UserProbeDown(int height, int downSpeed) override { w_.UserProbeDown(height, downSpeed); }
  void UserProbeUp(int upSpeed) override { w_.UserProbeUp(upSpeed); }
  void UserDraw(int speed, bool diluent, float volume) override { w_.UserDraw(speed, diluent, volume); }
  void UserExpel(int speed, int dilSpeed) override { w_.UserExpel(speed, dilSpeed); }
  void UserRinse(int upSpeed, float volume) override { w_.UserRinse(upSpeed, volume); }
  void UserPark(bool park, int upSpeed) override { w_.UserPark(park, upSpeed); }
  void UserPrime(int cycles) override { w_.UserPrime(cycles); }
  void UserReset() override { w_.UserReset(); }
  void UserResetZ() override { w_.UserResetZ(); }

 private:
  TWorker& w_;
};

}  // namespace

// The returned link holds a reference to the worker, so the worker must outlive it.
std::unique_ptr<IPelkPadLink> MakeWorkerPadLink(TWorker& worker) { return std::make_unique<TWorkerPadLink>(worker); }

// ---- Construction

TPelkForm::TPelkForm(QWidget* owner, TPelkPadContext context) : TBaseForm(owner), ctx_(context) {
  setObjectName(QStringLiteral("PelkForm"));
  setWindowTitle(QStringLiteral("Control Pad"));
  SetHelpContext(kPelkHelpContext);
  // Only widgets are made here; the fields get their values in Execute through CopyFromGlobal.
  BuildControls();
}

TPelkForm::~TPelkForm() {
  THandlerTrace trace("FormDestroy", this);
  // The platen may report a click while the dialog's members are going.
  if (platen) platen->TubeClick = nullptr;
}

void TPelkForm::BuildControls() {
  THandlerTrace trace("FormCreate", this);
  // Buttons are parented to the form, which deletes them with it. setAutoDefault(false) keeps a
  // focused button from becoming the dialog's default, so Enter in a field does not set off a
  // move.
  const auto button = [this](const char* name, const char* caption, void (TPelkForm::*handler)()) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  // With a null range the spin edit keeps its own limits and the hint stands alone. A range {1,
  // 50, 10} sets those limits and the default 10, and appends " (range 1..50, default 10)" to the
  // hint.
  const auto spin = [this](const char* name, const char* hint, const TRange* range) {
    auto* e = new ui::TSpinEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    QString tip = QString::fromUtf8(hint);
    if (range) {
      e->SetRange(range->min, range->max);
      e->SetValue(range->def);
      tip += QStringLiteral(" (range %1..%2, default %3)").arg(range->min).arg(range->max).arg(range->def);
    }
    e->setToolTip(tip);
    return e;
  };

  grpPosition = new QGroupBox(QStringLiteral(" Platen: "), this);
  grpPosition->setObjectName(QStringLiteral("grpPosition"));
  cbRackPos = new QComboBox(this);
  cbRackPos->setObjectName(QStringLiteral("cbRackPos"));
  cbRackType = new QComboBox(this);
  cbRackType->setObjectName(QStringLiteral("cbRackType"));
  editTubeNum = spin("editTubeNum", "Tube to move the probe to", nullptr);
  // Holds 1..1 until a rack type is chosen, when SetTubeRange widens it to that rack's tube count.
  editTubeNum->SetRange(1, 1);
  editTubeNum->SetValue(1);
  btnGotoTube = button("btnGotoTube", "&Goto tube", &TPelkForm::btnGotoTubeClick);
  btnCopyRacks = button("btnCopyRacks", "Copy &worksheet rack setup", &TPelkForm::btnCopyRacksClick);
  auto* posForm = new QFormLayout(grpPosition);
  posForm->addRow(QStringLiteral("Rack position"), cbRackPos);
  posForm->addRow(QStringLiteral("Rack type"), cbRackType);
  posForm->addRow(QStringLiteral("Tube number"), editTubeNum);
  posForm->addRow(btnGotoTube);
  posForm->addRow(btnCopyRacks);

  auto* grpProbe = new QGroupBox(QStringLiteral(" Probe "), this);
  grpProbe->setObjectName(QStringLiteral("grpProbe"));
  editHeight = spin("editHeight", "Height to lower the probe to", &kHeight);
  editUpSpeed = spin("editUpSpeed", "Speed of raising the probe", &kUpSpeed);
  editDownSpeed = spin("editDownSpeed", "Speed of lowering the probe", &kDownSpeed);
  btnUp = button("btnUp", "&Up", &TPelkForm::btnUpClick);
  btnDown = button("btnDown", "D&own", &TPelkForm::btnDownClick);
  auto* probeForm = new QFormLayout(grpProbe);
  probeForm->addRow(QStringLiteral("Height (mm)"), editHeight);
  probeForm->addRow(QStringLiteral("Up speed (mm/sec)"), editUpSpeed);
  probeForm->addRow(QStringLiteral("Down speed (mm/sec)"), editDownSpeed);
  auto* upDown = new QHBoxLayout;
  upDown->addWidget(btnUp);
  upDown->addWidget(btnDown);
  probeForm->addRow(upDown);

  auto* grpDiluter = new QGroupBox(QStringLiteral(" Diluter "), this);
  grpDiluter->setObjectName(QStringLiteral("grpDiluter"));
  editVolume = spin("editVolume", "Volume to draw", &kVolume);
  editSamplingSpeed = spin("editSamplingSpeed", "Speed of drawing and dispensing sample", &kSamplingSpeed);
  editDilSpeed = spin("editDilSpeed", "Speed of dispensing diluent", &kDilSpeed);
  btnDraw = button("btnDraw", "&Draw sample", &TPelkForm::btnDrawSolutionClick);
  btnDrawDiluent = button("btnDrawDiluent", "Draw diluent", &TPelkForm::btnDrawDiluentClick);
  btnExpel = button("btnExpel", "Disp&ense", &TPelkForm::btnExpelClick);
  auto* dilForm = new QFormLayout(grpDiluter);
  dilForm->addRow(QStringLiteral("Volume (mL)"), editVolume);
  dilForm->addRow(QStringLiteral("Sampling speed (mL/min)"), editSamplingSpeed);
  dilForm->addRow(QStringLiteral("Diluent speed (mL/min)"), editDilSpeed);
  auto* dilButtons = new QHBoxLayout;
  dilButtons->addWidget(btnDraw);
  dilButtons->addWidget(btnDrawDiluent);
  dilButtons->addWidget(btnExpel);
  dilForm->addRow(dilButtons);

  btnReset = button("btnReset", "Rese&t", &TPelkForm::btnResetClick);
  btnRinse = button("btnRinse", "&Rinse", &TPelkForm::btnRinseClick);
  btnPark = button("btnPark", "Par&k", &TPelkForm::btnParkClick);
  btnPrime = button("btnPrime", "&Prime", &TPelkForm::btnPrimeClick);
  menuReset = new QMenu(this);
  menuReset->setObjectName(QStringLiteral("menuReset"));
  miResetProbe = menuReset->addAction(QStringLiteral("Reset &Probe"));
  miResetProbe->setObjectName(QStringLiteral("miResetProbe"));
  connect(miResetProbe, &QAction::triggered, this, &TPelkForm::miResetProbeClick);
  miResetPelk = menuReset->addAction(QStringLiteral("Reset &Pelk"));
  miResetPelk->setObjectName(QStringLiteral("miResetPelk"));
  connect(miResetPelk, &QAction::triggered, this, &TPelkForm::miResetPelkClick);
  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {btnReset, btnRinse, btnPark, btnPrime}) actions->addWidget(b);

  btnDefaults = button("btnDefaults", "Use Defaults", &TPelkForm::btnDefaultsClick);
  btnClose = new QPushButton(QStringLiteral("&Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAutoDefault(false);
  connect(btnClose, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  auto* closeRow = new QHBoxLayout;
  closeRow->addWidget(btnDefaults);
  closeRow->addStretch(1);
  closeRow->addWidget(btnClose);

  platen = new TDrawPlaten(this);
  platen->setObjectName(QStringLiteral("platen"));
  platen->setMinimumSize(360, 440);
  platen->DefPlatenColor = clGray;
  platen->DefTubeColor = kTubeGrey;
  platen->DefRinseColor = kTubeGrey;
  platen->SetLegendFont(SmallFont(8));
  platen->SetCoordFont(SmallFont(8));
  platen->SetCaptionFont(SmallFont(9));
  // Cleared in the destructor so that a late click cannot reach a form that is going away.
  platen->TubeClick = [this](QObject*, int pos, int racknum, int tube) { platenTubeClick(pos, racknum, tube); };

  auto* left = new QVBoxLayout;
  left->addWidget(grpPosition);
  left->addWidget(grpProbe);
  left->addWidget(grpDiluter);
  left->addLayout(actions);
  left->addStretch(1);
  left->addLayout(closeRow);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left);
  top->addWidget(platen, 1);

  // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so the updates in
  // SetRackPos do not call these handlers again.
  connect(cbRackPos, &QComboBox::activated, this, [this] { cbRackPosClick(); });
  connect(cbRackType, &QComboBox::activated, this, [this] { cbRackTypeClick(); });
  // textChanged also fires on SetValue, so filling_ silences it during programmatic fills. If the
  // spin edit has no QLineEdit child, tube edits do not redraw the platen.
  if (auto* line = editTubeNum->findChild<QLineEdit*>()) {
    connect(line, &QLineEdit::textChanged, this, [this] {
      if (!filling_) editTubeNumChange();
    });
  }
}

int TPelkForm::Execute() {
  CopyFromGlobal();
  // The fields are written back to the config whatever result the dialog returns.
  const int result = ui::RunModal(*this);
  CopyToGlobal();
  return result;
}

// Escape and the close box close the pad as its Close button does.
void TPelkForm::reject() { done(ui::mrOk); }

// ---- Settings in and out

void TPelkForm::SetPlatenFromWorksheet() {
  // Also tells the worker which platen is in use. With no platen found, platen_ is null and the
  // group title carries an empty name.
  const std::int32_t id = ctx_.Worksheet ? ctx_.Worksheet->GetPlatenId() : kDefaultPlaten;
  platen_ = ctx_.Link->PlatenFor(id);
  ctx_.Link->UserSetPlaten(id);
  grpPosition->setTitle(QStringLiteral(" Platen: %1 ").arg(platen_ ? Q(platen_->Name()) : QString()));
}

void TPelkForm::CopyFromGlobal() {
  THandlerTrace trace("CopyFromGlobal");
  TConfig& cfg = *ctx_.Config;
  SetPlatenFromWorksheet();
  const TRackTypes& types = ctx_.Link->RackTypes();
  for (int p = 0; p < kPelkPositions; ++p) {
    TPositionRec& rec = positions_[static_cast<std::size_t>(p)];
    rec.name = cfg.PadRackCaption[static_cast<std::size_t>(p)];
    rec.tube = cfg.PadRackValue[static_cast<std::size_t>(p)];
    int index = -1;
    // A position with an empty caption has no rack type, so UpdatePlaten does not draw it.
    rec.type = rec.name.empty() ? nullptr : types.FindByCaption(rec.name, index);
  }
  filling_ = true;
  cbRackPos->clear();
  if (platen_) {
    // Each item carries its position number as data, which SetRackPos finds with findData.
    for (int p = platen_->MinPos(); p <= platen_->MaxPos(); ++p) cbRackPos->addItem(Q(platen_->PositionName(p)), p);
  }
  filling_ = false;
  editHeight->SetValue(cfg.PelkHeight);
  editVolume->SetValue(static_cast<int>(std::lround(cfg.PelkVolume)));
  editSamplingSpeed->SetValue(cfg.PelkSamplingSpeed);
  editDilSpeed->SetValue(cfg.PelkDilSpeed);
  // SetRackPos puts in the tube stored for that position. The config's tube number then replaces
  // it, under filling_, and the final UpdatePlaten shows the result.
  SetRackPos(cfg.PelkRackPos);
  filling_ = true;
  editTubeNum->SetValue(cfg.PelkTubeNum);
  filling_ = false;
  editUpSpeed->SetValue(cfg.PelkUpSpeed);
  editDownSpeed->SetValue(cfg.PelkDownSpeed);
  // With a null Opened pointer the worksheet rack setup is copied on every opening. Otherwise it
  // is copied only on the first opening, and later openings keep the pad's own choices.
  if (!ctx_.Opened || !*ctx_.Opened) {
    btnCopyRacksClick();
    if (ctx_.Opened) *ctx_.Opened = true;
  }
  UpdatePlaten();
}

void TPelkForm::CopyToGlobal() {
  THandlerTrace trace("CopyToGlobal");
  TConfig& cfg = *ctx_.Config;
  // The shown position's widgets are saved into its record first, so its unsaved edits reach the
  // config too.
  GetRackPos(rackPos_);
  for (int p = 0; p < kPelkPositions; ++p) {
    cfg.PadRackCaption[static_cast<std::size_t>(p)] = positions_[static_cast<std::size_t>(p)].name;
    cfg.PadRackValue[static_cast<std::size_t>(p)] = positions_[static_cast<std::size_t>(p)].tube;
  }
  // A field left holding no whole number keeps the value the settings had.
  cfg.PelkRackPos = rackPos_;
  cfg.PelkTubeNum = FieldOr(editTubeNum, cfg.PelkTubeNum);
  cfg.PelkHeight = FieldOr(editHeight, cfg.PelkHeight);
  // The field holds whole mL while the config holds a float; on load the float is rounded, so 2.6
  // mL shows as 3.
  if (const auto v = editVolume->Value()) cfg.PelkVolume = static_cast<float>(*v);
  cfg.PelkSamplingSpeed = FieldOr(editSamplingSpeed, cfg.PelkSamplingSpeed);
  cfg.PelkDilSpeed = FieldOr(editDilSpeed, cfg.PelkDilSpeed);
  cfg.PelkUpSpeed = FieldOr(editUpSpeed, cfg.PelkUpSpeed);
  cfg.PelkDownSpeed = FieldOr(editDownSpeed, cfg.PelkDownSpeed);
}

// Returns the fallback when the field holds no whole number.
int TPelkForm::FieldOr(ui::TSpinEdit* field, int fallback) const {
  const auto v = field->Value();
  return v ? *v : fallback;
}

// ---- Positions

std::string TPelkForm::PositionRackName(int position) const {
  if (position < 0 || position >= kPelkPositions) return {};
  return positions_[static_cast<std::size_t>(position)].name;
}

int TPelkForm::PositionTube(int position) const {
  if (position < 0 || position >= kPelkPositions) return 0;
  return positions_[static_cast<std::size_t>(position)].tube;
}

// Each item's data is a pointer into the link's rack type list, stored when SetRackPos fills the
// combo.
const TRackType* TPelkForm::SelectedRackType() const {
  const int i = cbRackType->currentIndex();
  if (i < 0) return nullptr;
  return static_cast<const TRackType*>(cbRackType->itemData(i).value<const void*>());
}

void TPelkForm::SetTubeRange(const TRackType* type) {
  editTubeNum->SetRange(1, type ? std::max(1, type->NumberOfTubes()) : 1);
}

// Rebuilds the rack type list with only the types the platen accepts at this position, so with no
// platen the list is empty. The stored caption is selected by text, leaving no selection when it
// is empty or no longer listed, and the tube range follows that selection before the stored tube
// is set.
void TPelkForm::SetRackPos(int position) {
  THandlerTrace trace("SetRackPos");
  rackPos_ = position;
  filling_ = true;
  cbRackPos->setCurrentIndex(cbRackPos->findData(position));
  cbRackType->clear();
  const TRackTypes& types = ctx_.Link->RackTypes();
  for (int i = 0; i < types.Count(); ++i) {
    const TRackType* t = types.GetItem(i);
    if (platen_ && platen_->AcceptsRack(t, position)) {
      cbRackType->addItem(Q(t->GetCaption()), QVariant::fromValue(static_cast<const void*>(t)));
    }
  }
  const std::string name = PositionRackName(position);
  cbRackType->setCurrentIndex(name.empty() ? -1 : cbRackType->findText(Q(name)));
  SetTubeRange(SelectedRackType());
  editTubeNum->SetValue(PositionTube(position));
  filling_ = false;
  UpdatePlaten();
}

// Out-of-range positions are ignored. An empty tube field keeps the record's previous tube.
void TPelkForm::GetRackPos(int position) {
  if (position < 0 || position >= kPelkPositions) return;
  TPositionRec& rec = positions_[static_cast<std::size_t>(position)];
  rec.type = SelectedRackType();
  rec.name = rec.type ? rec.type->GetCaption() : std::string();
  rec.tube = FieldOr(editTubeNum, rec.tube);
}

void TPelkForm::cbRackPosClick() {
  THandlerTrace trace("cbRackPosClick", sender());
  // The old position must be saved before switching, or its edits would be lost when SetRackPos
  // refills the widgets.
  GetRackPos(rackPos_);
  const int i = cbRackPos->currentIndex();
  if (i >= 0) SetRackPos(cbRackPos->itemData(i).toInt());
}

void TPelkForm::cbRackTypeClick() {
  THandlerTrace trace("cbRackTypeClick", sender());
  const TRackType* type = SelectedRackType();
  SetTubeRange(type);
  if (rackPos_ >= 0 && rackPos_ < kPelkPositions) {
    TPositionRec& rec = positions_[static_cast<std::size_t>(rackPos_)];
    rec.type = type;
    rec.name = type ? type->GetCaption() : std::string();
  }
  // The tube number falls into the new range.
  const int tube = std::clamp(FieldOr(editTubeNum, 1), editTubeNum->Minimum(), editTubeNum->Maximum());
  filling_ = true;
  editTubeNum->SetValue(tube);
  filling_ = false;
  UpdatePlaten();
}

void TPelkForm::editTubeNumChange() {
  THandlerTrace trace("editTubeNumChange", sender());
  UpdatePlaten();
}

void TPelkForm::btnCopyRacksClick() {
  THandlerTrace trace("btnCopyRacksClick", sender());
  SetPlatenFromWorksheet();
  // The rack offset of the last moved rack no longer applies, so Down adds none until the next
  // Goto tube.
  lastMoved_ = nullptr;
  for (auto& rec : positions_) rec = TPositionRec{};
  if (ctx_.WindowPlaten) {
    const TRackTypes& types = ctx_.Link->RackTypes();
    for (int p = 0; p < kPelkPositions; ++p) {
      const TDrawPlatenRackRec* rack = ctx_.WindowPlaten->FindRack(ctx_.WindowPlaten->Occupant(p));
      if (!rack || !rack->rackType) continue;
      TPositionRec& rec = positions_[static_cast<std::size_t>(p)];
      // The match is by GUID first and by rack type id second. When neither matches, the window's
      // caption is kept but with no type, so the position is not drawn.
      rec.type = types.FindByGuid(rack->rackType->Guid());
      if (!rec.type) rec.type = types.FindById(rack->rackType->RackTypeID());
      rec.name = rec.type ? rec.type->GetCaption() : rack->rackType->GetCaption();
    }
  }
  // The shown position is refilled because its record was just replaced.
  SetRackPos(rackPos_);
}

// ---- Field checks

void TPelkForm::Refuse(QWidget* field, const QString& text) {
  ui::ShowMsgBox(this, text, ui::mtError, 0, ui::mbOKOnly);
  if (field) field->setFocus();
}

// Accepts only a whole number from min to max inclusive, and leaves value untouched on refusal.
// With range 1..8, "9" is refused with "Tube number must be a whole number within range 1 to 8".
bool TPelkForm::ReadField(ui::TSpinEdit* field, const QString& label, const TRange& range, int& value) {
  const auto v = field->Value();
  if (v && *v >= range.min && *v <= range.max) {
    value = *v;
    return true;
  }
  Refuse(field, QStringLiteral("%1 must be a whole number within range %2 to %3").arg(label).arg(range.min).arg(range.max));
  return false;
}

// ---- Actions

void TPelkForm::btnGotoTubeClick() {
  THandlerTrace trace("btnGotoTubeClick", sender());
  const TRackType* type = SelectedRackType();
  if (!type) return Refuse(cbRackType, QStringLiteral("Select a rack type"));
  if (!platen_ || !platen_->AcceptsRack(type, rackPos_)) {
    return Refuse(cbRackType, QStringLiteral("Rack position %1 is not defined for %2").arg(rackPos_).arg(Q(type->GetCaption())));
  }
  int tube = 0, down = 0, up = 0;
  // The tube range comes from the rack type's tube count, not from the field's own limits.
  if (!ReadField(editTubeNum, QStringLiteral("Tube number"), {1, type->NumberOfTubes(), 1}, tube)) return;
  if (!ReadField(editDownSpeed, QStringLiteral("Down speed"), kDownSpeed, down)) return;
  if (!ReadField(editUpSpeed, QStringLiteral("Up speed"), kUpSpeed, up)) return;
  lastMoved_ = type;
  TPositionRec& rec = positions_[static_cast<std::size_t>(rackPos_)];
  rec.type = type;
  rec.name = type->GetCaption();
  rec.tube = tube;
  // The rack type is sent before the move; the worker queues both in order, so the move uses the
  // new type.
  ctx_.Link->UserSetRackType(rackPos_, type->RackTypeID());
  ctx_.Link->UserMoveTo(rackPos_, tube, up, down);
}

void TPelkForm::btnDownClick() {
  THandlerTrace trace("btnDownClick", sender());
  int height = 0, down = 0;
  if (!ReadField(editHeight, QStringLiteral("Height"), kHeight, height)) return;
  if (!ReadField(editDownSpeed, QStringLiteral("Down speed"), kDownSpeed, down)) return;
  // The last rack moved to with Goto tube adds its probe height offset. A height of 40 with an
  // offset of 5 lowers to 45, and with no such rack the height is sent unchanged.
  ctx_.Link->UserProbeDown(height + (lastMoved_ ? ProbeHeightOffset(*lastMoved_) : 0), down);
}

void TPelkForm::btnUpClick() {
  THandlerTrace trace("btnUpClick", sender());
  int up = 0;
  if (!ReadField(editUpSpeed, QStringLiteral("Up speed"), kUpSpeed, up)) return;
  ctx_.Link->UserProbeUp(up);
}

void TPelkForm::btnDrawSolutionClick() {
  THandlerTrace trace("btnDrawSolutionClick", sender());
  int speed = 0, volume = 0;
  if (!ReadField(editSamplingSpeed, QStringLiteral("Sampling speed"), kSamplingSpeed, speed)) return;
  if (!ReadField(editVolume, QStringLiteral("Volume"), kVolume, volume)) return;
  lastVolume_ = static_cast<float>(volume);
  ctx_.Link->UserDraw(speed, false, lastVolume_);
}

void TPelkForm::btnDrawDiluentClick() {
  THandlerTrace trace("btnDrawDiluentClick", sender());
  int volume = 0;
  int rate = 0;
  if (ctx_.Worksheet) {
    // With a worksheet, the rate comes from its mix settings and the diluent speed field is not
    // read or checked.
    rate = ctx_.Worksheet->MixSettings[kSettingDiluentRate];
  } else if (!ReadField(editDilSpeed, QStringLiteral("Diluent speed"), kDilSpeed, rate)) {
    return;
  }
  // The volume is checked after the rate, so a bad volume is reported only once the rate is
  // accepted.
  if (!ReadField(editVolume, QStringLiteral("Volume"), kVolume, volume)) return;
  lastVolume_ = static_cast<float>(volume);
  ctx_.Link->UserDraw(rate, true, lastVolume_);
}

void TPelkForm::btnExpelClick() {
  THandlerTrace trace("btnExpelClick", sender());
  int speed = 0, dilSpeed = 0;
  if (!ReadField(editSamplingSpeed, QStringLiteral("Sampling speed"), kSamplingSpeed, speed)) return;
  if (!ReadField(editDilSpeed, QStringLiteral("Diluent speed"), kDilSpeed, dilSpeed)) return;
  ctx_.Link->UserExpel(speed, dilSpeed);
}

void TPelkForm::btnRinseClick() {
  THandlerTrace trace("btnRinseClick", sender());
  int up = 0;
  if (!ReadField(editUpSpeed, QStringLiteral("Up speed"), kUpSpeed, up)) return;
  // The rinse volume comes from the worksheet's mix settings, or from the config when there is no
  // worksheet.
  const float volume = ctx_.Worksheet ? static_cast<float>(ctx_.Worksheet->MixSettings[kSettingRinseVolume])
                                      : ctx_.Config->NewRinseVol;
  // The probe leaves the rack, so no rack height offset applies to the next Down.
  lastMoved_ = nullptr;
  ctx_.Link->UserRinse(up, volume);
}

void TPelkForm::btnParkClick() {
  THandlerTrace trace("btnParkClick", sender());
  int up = 0;
  if (!ReadField(editUpSpeed, QStringLiteral("Up speed"), kUpSpeed, up)) return;
  lastMoved_ = nullptr;
  ctx_.Link->UserPark(true, up);
}

void TPelkForm::btnPrimeClick() {
  THandlerTrace trace("btnPrimeClick", sender());
  lastMoved_ = nullptr;
  ctx_.Link->UserPrime(kPrimeCycles);
}

void TPelkForm::btnResetClick() {
  THandlerTrace trace("btnResetClick", sender());
  // The reset menu opens just below the button; its two actions do the actual resets.
  menuReset->popup(btnReset->mapToGlobal(QPoint(0, btnReset->height())));
}

void TPelkForm::miResetProbeClick() {
  THandlerTrace trace("miResetProbeClick", sender());
  ctx_.Link->UserResetZ();
}

void TPelkForm::miResetPelkClick() {
  THandlerTrace trace("miResetPelkClick", sender());
  lastMoved_ = nullptr;
  ctx_.Link->UserReset();
}

void TPelkForm::btnDefaultsClick() {
  THandlerTrace trace("btnDefaultsClick", sender());
  // Only the probe and diluter fields are reset; the rack choices and tube number are kept.
  editHeight->SetValue(kHeight.def);
  editUpSpeed->SetValue(kUpSpeed.def);
  editDownSpeed->SetValue(kDownSpeed.def);
  editVolume->SetValue(kVolume.def);
  editSamplingSpeed->SetValue(kSamplingSpeed.def);
  editDilSpeed->SetValue(kDilSpeed.def);
}

void TPelkForm::platenTubeClick(int pos, int racknum, int tube) {
  THandlerTrace trace("platenTubeClick", platen, pos, racknum, tube);
  // Position 0 with tube 0 is the rinse station, the same pair UpdatePlaten colours as the rinse
  // spot.
  if (pos == 0 && tube == 0) return btnRinseClick();
  // The current position is saved, the clicked one is shown, and Goto tube runs its usual checks,
  // so a click moves the probe at once. The SetValue here is not under filling_, so it also
  // redraws the platen.
  GetRackPos(rackPos_);
  SetRackPos(pos);
  editTubeNum->SetValue(tube);
  btnGotoTubeClick();
}

// ---- Drawing

void TPelkForm::UpdatePlaten() {
  THandlerTrace trace("UpdatePlaten");
  // Everything is cleared and redrawn from positions_, the fields and the probe position. The view
  // numbers racks from 1, so position p is rack p+1.
  platen->Clear();
  platen->DefTubeColor = kTubeGrey;
  platen->DefRinseColor = kTubeGrey;
  platen->FirstTubeColor = kFirstTube;
  platen->DefRackColor = BlendColors(clGreen, clWhite, 15);
  platen->SetPlatenType(platen_, kPlatenGrey);
  for (int p = 0; p < kPelkPositions; ++p) {
    const TPositionRec& rec = positions_[static_cast<std::size_t>(p)];
    if (!rec.type) continue;
    const std::string posName = platen_ ? platen_->PositionName(p) : std::string("err");
    platen->SetRack(p + 1, &rec.type->Record(), Format("%s: %s", {posName, rec.name}), 0);
    platen->SetRackPosition(p + 1, p, 0);
  }
  // An empty tube field gives tube 0 for the selected-tube colour and the caption.
  const int tube = FieldOr(editTubeNum, 0);
  platen->SetRackColor(rackPos_ + 1, kSelectedRack);
  platen->SetTubeColor(rackPos_ + 1, tube, kSelectedTube);
  int probePos = 0, probeTube = 0;
  ctx_.Link->ProbePosition(probePos, probeTube);
  // The probe at 0/0 is at the rinse station, so the rinse spot is coloured instead of a tube.
  if (probePos == 0 && probeTube == 0) platen->SetRinseColor(kProbeTube);
  else platen->SetTubeColor(probePos + 1, probeTube, kProbeTube);
  platen->ClearLegend();
  platen->AddLegend(platen->FirstTubeColor, "first tube in rack");
  platen->AddLegend(kSelectedTube, "selected tube");
  platen->AddLegend(kProbeTube, "tube under probe");
  platen->SetCaption(Format("Position %s Tube %d", {platen_ ? platen_->PositionName(rackPos_) : std::string("err"), tube}));
  // Placement runs last, after every rack has been set.
  platen->AutoPlaceRacks();
}

}  // namespace mixora::app
