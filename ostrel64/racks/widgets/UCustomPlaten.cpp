/*
 * Draws an autosampler platen scaled from metres to pixels, either as a picture with numbered pad
 * crosses or as a layout of tubes, and keeps one rack control per pad standing on that pad's
 * pixel. Setters store state and call update(); paintEvent converts everything through
 * MetresToPixels, so pads, tubes, probe and new-pad marker share the platen's sizes and axis
 * offsets. ResizePlaten fits the widget into its parent and rebuilds the racks, and
 * BeginPlatenChange and EndPlatenChange remove and rebuild them around pad edits. Platen pictures
 * and folder searches are cached for the process under mutexes.
 */
#include "ostrel64/racks/widgets/UCustomPlaten.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "ostrel64/i18n/LxResStr.h"
#include "ostrel64/racks/widgets/RackColours.h"
#include "ostrel64/texts/ServerStrings.h"
#include "platform/files/file_system.h"
#include "platform/files/whole_file.h"
#include "platform/paths/paths.h"

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one; it registers the
// built-in pictures that EnsureDefaultPlatenPictures copies out.
static void InitPlatenPictures() { Q_INIT_RESOURCE(pictures); }

namespace ostrel64 {

namespace {
// Each is copied from the :/ostrel64/platens/ resource prefix into the picture folder when no file
// of that name is there.
constexpr const char* kPictureNames[] = {"default.BMP", "defaultWP.BMP", "default_.BMP", "defaultWP_.BMP"};

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// Fixed notation with three decimals, so 0.1f shows as "0.100".
QString Metres(float v) { return QString::number(static_cast<double>(v), 'f', 3); }
}  // namespace

namespace {

// Decoded pictures by path, each with the stamp of the file it was read from (identity,
// size and time): a form that opens again reads the file again only when it changed. The
// images are shared, not copied.
struct TPictureCacheEntry {
  // A fresh entry has no stamp, so it never matches a file's stamp and the first lookup always
  // reads the file.
  std::optional<platform::files::FileStamp> stamp;
  QImage image;
};

// A file without a stamp returns a null image and leaves the cache alone. Otherwise the cached
// image is returned while the stamp is unchanged. The lock is held across the read, so callers
// wanting any picture wait for each other, and entries are kept for every path ever asked for.
QImage LoadPicture(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, TPictureCacheEntry> cache;
  const auto stamp = platform::files::file_stamp(path);
  if (!stamp) return {};
  std::lock_guard guard(lock);
  TPictureCacheEntry& e = cache[path];
  if (e.stamp == stamp && !e.image.isNull()) return e.image;
  QImage picture;
  if (!picture.load(QString::fromStdString(path), "BMP")) picture = QImage();
  // A failed read is stored with its stamp, but its null image fails the check above, so the next
  // call reads the file again.
  e = {stamp, picture};
  return picture;
}

// The folder searches of SetPlatenBMP, kept for the process per folder, name and size: the
// pictures that may show the platen, found after the defaults were put in place. One holds
// while the folder's own stamp is unchanged (a file added, removed or renamed in it moves
// its time). A stamp taken within a few seconds of the folder's last change is not kept: a
// file made later in the same clock tick would leave it as it was. The pictures' contents
// are checked by LoadPicture.
struct TPictureSearch {
  platform::files::FileStamp folder;
  std::vector<std::string> candidates;
};

// When this many searches are kept, the whole map is emptied before a new one goes in.
constexpr std::size_t kMaxPictureSearches = 64;
constexpr auto kTrustedStampAge = std::chrono::seconds(2);

std::mutex gPictureSearchLock;
std::map<std::string, TPictureSearch> gPictureSearches;

// The stamp counts as settled only if it is more than kTrustedStampAge old. For example, a folder
// changed 1.5 s ago gives 1.5e9 ns, which is not above 2e9, so the search is not kept. A stamp
// later than now gives a negative age and is not kept either.
bool StampIsSettled(const platform::files::FileStamp& stamp) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  return now - stamp.modified_ns > std::chrono::nanoseconds(kTrustedStampAge).count();
}

// The key keeps folder, name and size apart with newlines, so the small and normal searches for
// one name are cached separately. Defaults are put in place before the candidates are listed, and
// the folder is stamped after that. Writing a default moves the folder's time, so a stamp taken
// before would not match the next call.
std::vector<std::string> SearchPlatenPictures(const std::string& folder, const std::string& name, bool small) {
  // A name with a folder in it reaches beyond this folder: searched every time.
  const bool keep = name.find_first_of("/\\") == std::string::npos;
  const std::string key = folder + '\n' + name + (small ? "\n_" : "\n");
  const auto before = keep ? platform::files::file_stamp(folder) : std::nullopt;
  if (before) {
    std::lock_guard guard(gPictureSearchLock);
    const auto it = gPictureSearches.find(key);
    if (it != gPictureSearches.end() && it->second.folder == *before) return it->second.candidates;
  }
  EnsureDefaultPlatenPictures(folder);
  const auto ensured = keep ? platform::files::file_stamp(folder) : std::nullopt;
  std::vector<std::string> candidates = PlatenPictureCandidates(folder, name, small);
  // The result is kept only if the folder did not change while the candidates were listed and its
  // stamp is settled. With keep false, ensured is empty and nothing is stored.
  if (ensured && ensured == platform::files::file_stamp(folder) && StampIsSettled(*ensured)) {
    std::lock_guard guard(gPictureSearchLock);
    if (gPictureSearches.size() >= kMaxPictureSearches) gPictureSearches.clear();
    gPictureSearches[key] = {*ensured, candidates};
  }
  return candidates;
}

}  // namespace

// Only the folder searches are dropped. Decoded pictures and a platen's remembered picture key
// stay, so a platen showing the same key does not search again.
void ForgetPlatenPictureSearches() {
  std::lock_guard guard(gPictureSearchLock);
  gPictureSearches.clear();
}

// Returns false for an empty or missing folder. Otherwise it returns true only if each default
// already exists or was written. A missing resource or a failed write makes the result false, but
// the loop still goes on to the remaining names. Existing files are not overwritten.
bool EnsureDefaultPlatenPictures(const std::string& folder) {
  InitPlatenPictures();
  if (folder.empty() || !platform::paths::is_directory(folder)) return false;
  bool ok = true;
  for (const char* name : kPictureNames) {
    const std::string path = platform::paths::resolve(platform::paths::join(folder, name));
    std::error_code ec;
    // An error while checking makes exists return false, so the file is then written.
    if (std::filesystem::exists(path, ec)) continue;  // resolved already: looked at as spelt
    QFile resource(QStringLiteral(":/ostrel64/platens/") + QString::fromLatin1(name));
    if (!resource.open(QIODevice::ReadOnly)) {
      ok = false;
      continue;
    }
    const QByteArray bytes = resource.readAll();
    const auto result = platform::files::replace_contents(path, std::string_view(bytes.constData(), bytes.size()));
    if (!result.ok()) {
      RackTrace("the platen picture " + path + " could not be written: " + result.error);
      ok = false;
    }
  }
  return ok;
}

// The event position is relative to the label, and adding the label's pos() makes it relative to
// the platen. For example, the label at (5, 5) and the mouse at (10, 3) give (15, 8). The platen's
// own handler then runs as if the label were not there.
void TTransparentLabel::mouseMoveEvent(QMouseEvent* event) {
  if (auto* platen = qobject_cast<TCustomPlaten*>(parentWidget())) {
    QMouseEvent moved(event->type(), event->position() + QPointF(pos()), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers());
    platen->mouseMoveEvent(&moved);
    return;
  }
  QLabel::mouseMoveEvent(event);
}

// Moves the point into the platen's coordinates in the same way as mouseMoveEvent, so a press on
// the label reaches the platen's design-mode click.
void TTransparentLabel::mousePressEvent(QMouseEvent* event) {
  if (auto* platen = qobject_cast<TCustomPlaten*>(parentWidget())) {
    QMouseEvent pressed(event->type(), event->position() + QPointF(pos()), event->globalPosition(), event->button(),
                        event->buttons(), event->modifiers());
    platen->mousePressEvent(&pressed);
    return;
  }
  QLabel::mousePressEvent(event);
}

// Mouse tracking on both widgets lets moves without a pressed button reach mouseMoveEvent. The
// five default pads are in metres. The label stays hidden until SetLabelVis(true).
TCustomPlaten::TCustomPlaten(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  move(0, 0);
  mPads = {{0.05f, 0.1f}, {0.2f, 0.05f}, {0.35f, 0.1f}, {0.05f, 0.3f}, {0.35f, 0.3f}};
  mLabel = new TTransparentLabel(this);
  mLabel->move(5, 5);
  mLabel->setMouseTracking(true);
  mLabel->hide();
}

// The rack controls are deleted here through RemoveRacks, and the shift-click anchor is reset with
// them.
TCustomPlaten::~TCustomPlaten() { RemoveRacks(); }

// Racks that already exist take the handler now; racks made later take it in LoadRacks. The same
// holds for the two setters below.
void TCustomPlaten::SetRack_Click(std::function<void(TvGridRack&)> f) {
  mRackClick = std::move(f);
  for (auto& r : mRacks)
    if (r) r->OnClick = mRackClick;
}
void TCustomPlaten::SetRack_DblClick(std::function<void(TvGridRack&)> f) {
  mRackDblClick = std::move(f);
  for (auto& r : mRacks)
    if (r) r->OnDblClick = mRackDblClick;
}
void TCustomPlaten::SetRack_PopupMenu(QMenu* menu) {
  mRackPopup = menu;
  for (auto& r : mRacks)
    if (r) r->PopupMenu = menu;
}

// Only switching on reloads the picture. Because the flag is part of the picture key, the folder
// is searched again for it.
void TCustomPlaten::SetSize200x200(bool value) {
  mSize200x200 = value;
  if (value) SetPlatenBMP(mPlatenName);
}
// Setting the same name again neither searches nor reloads the picture.
void TCustomPlaten::SetPlatenName(const std::string& name) {
  if (name == mPlatenName) return;
  mPlatenName = name;
  SetPlatenBMP(name);
}
void TCustomPlaten::SetPlatenWidth(float metres) {
  mPlatenWidth = metres;
  update();
}
void TCustomPlaten::SetPlatenLength(float metres) {
  mPlatenLength = metres;
  update();
}
// Clearing the key makes the next SetPlatenBMP search again even for the name shown before, so
// this picture is not mistaken for a found one.
void TCustomPlaten::SetPlatenBitmap(const QImage& picture) {
  mPicture = picture;
  mPictureKey.clear();
  update();
}
void TCustomPlaten::SetLabelVis(bool value) {
  mLabelVis = value;
  mLabel->setVisible(value);
}
// Showing builds the rack controls and hiding deletes them. Repeating the current value does
// nothing.
void TCustomPlaten::SetShowRacks(bool value) {
  if (value == mShowRacks) return;
  mShowRacks = value;
  if (value)
    LoadRacks();
  else
    RemoveRacks();
  update();
}
// True paints the picture and pads, false paints the tubes.
void TCustomPlaten::SetPlatenOrRack(bool platen) {
  mPlatenOrRack = platen;
  update();
}
void TCustomPlaten::SetXAxisOffset(float metres) {
  mXOffset = metres;
  update();
}
void TCustomPlaten::SetYAxisOffset(float metres) {
  mYOffset = metres;
  update();
}
void TCustomPlaten::SetHideTubeSelection(bool value) {
  mHideTubeSelection = value;
  for (auto& r : mRacks)
    if (r) r->SetHideTubeSelection(value);
}

int TCustomPlaten::SelectedRackCount() const {
  int n = 0;
  for (const auto& r : mRacks)
    if (r && r->Selected()) ++n;
  return n;
}

// ---- Pads and tubes -----------------------------------------------------------------------

void TCustomPlaten::ClearPads() {
  // Also drops the new-pad marker and the mouse cross-hair, and repaints.
  mPads.clear();
  SetNewPadPosition();
}
// Neither repaints nor moves the racks. LoadRacks, for example through EndPlatenChange, places
// controls for the new pad count.
void TCustomPlaten::AddPads(float x, float y) { mPads.push_back({x, y}); }
void TCustomPlaten::ClearTubes() {
  mTubes.clear();
  SetNewPadPosition();
}
void TCustomPlaten::AddTubes(float x, float y, float diameter) { mTubes.push_back({diameter, x, y}); }

// Pads count from 1. Out-of-range numbers give 0 without the offset. Pad getters add the axis
// offsets, while tube getters return positions as stored.
float TCustomPlaten::Get_PadPos_X(int n) const {
  return n >= 1 && n <= Platen_PadCount() ? mPads[static_cast<std::size_t>(n - 1)].x + mXOffset : 0.0f;
}
float TCustomPlaten::Get_PadPos_Y(int n) const {
  return n >= 1 && n <= Platen_PadCount() ? mPads[static_cast<std::size_t>(n - 1)].y + mYOffset : 0.0f;
}
float TCustomPlaten::Get_TubePos_X(int n) const {
  return n >= 1 && n <= static_cast<int>(mTubes.size()) ? mTubes[static_cast<std::size_t>(n - 1)].x : 0.0f;
}
float TCustomPlaten::Get_TubePos_Y(int n) const {
  return n >= 1 && n <= static_cast<int>(mTubes.size()) ? mTubes[static_cast<std::size_t>(n - 1)].y : 0.0f;
}
float TCustomPlaten::Get_Tube_Radius(int n) const {
  return n >= 1 && n <= static_cast<int>(mTubes.size()) ? mTubes[static_cast<std::size_t>(n - 1)].diameter / 2 : 0.0f;
}

// While mPlatenChange is set, PaintPlaten draws only the picture and PaintTubes draws nothing.
void TCustomPlaten::BeginPlatenChange() {
  mPlatenChange = true;
  RemoveRacks();
}
// LoadRacks rebuilds the controls only if racks are shown.
void TCustomPlaten::EndPlatenChange() {
  mPlatenChange = false;
  LoadRacks();
  update();
}
void TCustomPlaten::SetNewPadPosition() {
  mNewPad.reset();
  mLastMouse.reset();
  update();
}
// The marker is kept without offsets. PaintPlaten adds mXOffset and mYOffset back when it draws
// the marker.
void TCustomPlaten::SetNewPadMarker(float x, float y) {
  mNewPad = std::make_pair(x, y);
  update();
}
// The value -1 matches no pad, since pads count from 1.
void TCustomPlaten::HighlightPad(bool on, int n) {
  if (on) {
    mHighlightedPad = n;
    update();
  } else {
    mHighlightedPad = -1;
  }
}
void TCustomPlaten::HighlightTube(bool on, int n) {
  if (on) {
    mHighlightedTube = n;
    update();
  } else {
    mHighlightedTube = -1;
  }
}
// The probe is stored with the offsets already added, in the same frame as the pad positions.
void TCustomPlaten::SetProbePosition(bool show, float x, float y) {
  mProbeShown = show;
  mProbeX = x + mXOffset;
  mProbeY = y + mYOffset;
  update();
}

// Rejects NaN, infinite, zero and negative sizes. The pixel scaling divides by these values in
// ResizePlaten, RackRect and PaintTubes.
bool TCustomPlaten::SizesUsable() const {
  return std::isfinite(mPlatenWidth) && std::isfinite(mPlatenLength) && mPlatenWidth > 0 && mPlatenLength > 0;
}

// Fits the platen's aspect ratio into the parent and anchors it at the bottom-left. For a 0.6 ×
// 0.3 m platen, r is 2; in a 400 × 300 parent 2 > 1.33, so h = 200 and the geometry is (0, 100,
// 400, 200). For 0.3 × 0.6 m, r is 0.5 and w = 150, giving (0, 0, 150, 300). A parent of height 0
// is filled as it is.
void TCustomPlaten::ResizePlaten() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  if (!SizesUsable()) {
    RackTrace("platen \"" + mPlatenName + "\" of " + std::to_string(mPlatenWidth) + " x " + std::to_string(mPlatenLength) +
              " m is not resized");
    return;
  }
  const double r = static_cast<double>(mPlatenWidth) / mPlatenLength;
  const int pw = parent->width(), ph = parent->height();
  int w = pw, h = ph;
  if (ph > 0 && r > static_cast<double>(pw) / ph)
    h = Round(pw / r);
  else if (ph > 0 && r < static_cast<double>(pw) / ph)
    w = Round(ph * r);
  setGeometry(0, ph - h, w, h);
  LoadRacks();
}

void TCustomPlaten::PaintRacks() {
  for (auto& r : mRacks)
    if (r) r->update();
}

// The folder is mPictureFolder, or else the metrics' sampler data folder. Candidates are tried in
// order and the first readable one is shown. If none can be read, the current picture stays and
// the result is false.
bool TCustomPlaten::SetPlatenBMP(const std::string& name) {
  std::string folder = mPictureFolder;
  if (folder.empty() && _AutosamplerMetrics != nullptr) folder = _AutosamplerMetrics->GetSamplerDataDir();
  if (folder.empty()) return false;
  // The picture shown already (the racks shown again, the same name set again): the folder
  // is not searched again.
  const std::string key = folder + '\n' + name + (mSize200x200 ? "\n_" : "\n");
  if (key == mPictureKey && !mPicture.isNull()) return true;
  for (const std::string& path : SearchPlatenPictures(folder, name, mSize200x200)) {
    QImage picture = LoadPicture(path);
    if (!picture.isNull()) {
      mPicture = picture;
      mPictureKey = key;
      update();
      return true;
    }
    RackTrace("the platen picture " + path + " cannot be read; trying the next");
  }
  return false;
}

// ---- Coordinates --------------------------------------------------------------------------

std::optional<QPoint> TCustomPlaten::MetresToPixels(float x, float y) const {
  // No point is returned whenever the platen conversion gives none. Otherwise each coordinate is
  // rounded to the nearest pixel.
  const auto p = PlatenMetresToPixels(x, y, mPlatenWidth, mPlatenLength, width(), height());
  if (!p) return std::nullopt;
  return QPoint(Round(p->x), Round(p->y));
}

std::optional<std::pair<float, float>> TCustomPlaten::PixelsToMetres(QPoint pt) const {
  const auto m = PlatenPixelsToMetres(pt.x(), pt.y(), mPlatenWidth, mPlatenLength, width(), height());
  if (!m) return std::nullopt;
  return std::make_pair(static_cast<float>(m->x), static_cast<float>(m->y));
}

// The pad's metres already include the axis offsets.
std::optional<QPoint> TCustomPlaten::PadPixel(int n) const {
  if (n < 1 || n > Platen_PadCount()) return std::nullopt;
  return MetresToPixels(Get_PadPos_X(n), Get_PadPos_Y(n));
}

// ---- Rack controls ------------------------------------------------------------------------

void TCustomPlaten::RemoveRacks() {
  // The shift-click anchor is cleared because it indexed into the controls just deleted.
  for (auto& r : mRacks) delete r.data();
  mRacks.clear();
  mAnchor = -1;
}

// Does nothing while racks are hidden. Otherwise it rebuilds one control per pad. Metrics are
// wired in only when present, and a failing SetRackUse is traced so the remaining pads are still
// built. The borders are set after ResizeRacks, so each control already has its final size when
// its border widths are applied.
void TCustomPlaten::LoadRacks() {
  if (!mShowRacks) return;
  RemoveRacks();
  TvAutosamplerMetrics* metrics = _AutosamplerMetrics;
  for (int n = 1; n <= Platen_PadCount(); ++n) {
    // Only pad 1 asks the factory. If the factory gives no control, pad 1 gets a custom rack like
    // the others.
    TvGridRack* rack = (n == 1 && StandardRackFactory) ? StandardRackFactory(this) : nullptr;
    if (rack == nullptr) rack = new TvCustomRack(this);
    rack->setObjectName(QStringLiteral("CustomRack%1").arg(n));
    if (metrics != nullptr) {
      // The lambdas capture the metrics pointer as it is now, so changing _AutosamplerMetrics
      // reaches existing racks only after the next LoadRacks.
      rack->RackTypeChanged = [metrics](TvGridRack& r, int t, bool& ok) { metrics->RackTypeChanged(&r, t, ok); };
      rack->RackUseChanged = [metrics](TvGridRack& r, int u, bool& ok) { metrics->RackUseChanged(&r, u, ok); };
      if (auto* custom = qobject_cast<TvCustomRack*>(rack)) {
        TSamplerRackRec record{};
        if (metrics->GetRackInfo(0, record)) custom->SetRackType(record);
      }
      try {
        rack->SetRackUse(102);
      } catch (const std::exception& e) {
        RackTrace(std::string("rack control ") + std::to_string(n) + ": " + e.what());
      }
    }
    rack->SetBackgroundColor(0xC0C0C0);
    rack->SetBorderColor(0);
    rack->SetBorderColorSelected(255);
    rack->SetDisplayLabel(false);
    rack->SetPosition(n);
    rack->PopupMenu = mRackPopup;
    rack->OnClick = mRackClick;
    rack->OnDblClick = mRackDblClick;
    rack->OnMouseDown = [this](TvGridRack& r, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
      DoRackMouseDown(r, b, m, p);
    };
    rack->OnMouseUp = [this](TvGridRack& r, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
      if (Rack_MouseUp) Rack_MouseUp(r, b, m, p);
    };
    rack->SetHideTubeSelection(mHideTubeSelection);
    mRacks.emplace_back(rack);
  }
  ResizeRacks();
  for (auto& r : mRacks) {
    try {
      r->SetBorderWidth(1);
      r->SetBorderWidthSelected(3);
    } catch (const std::exception&) {
      // A control too small for the border keeps the widths it has.
    }
    r->show();
  }
}

// The sizes come first from a fitted custom rack's own sizes, then from the metrics record for the
// rack's type, and last from _RACK_WIDTH and _RACK_HEIGHT. They are in the units that RackRect
// divides by _METERS_TO_THOUSANDSTH.
std::pair<std::int32_t, std::int32_t> TCustomPlaten::RackFootprint(const TvGridRack& rack) {
  if (const auto* custom = qobject_cast<const TvCustomRack*>(&rack)) {
    if (custom->RackWidth() > 0 && custom->RackLength() > 0) return {custom->RackWidth(), custom->RackLength()};
  }
  TSamplerRackRec record{};
  if (_AutosamplerMetrics != nullptr && _AutosamplerMetrics->GetRackInfo(rack.RackType(), record) &&
      record.width > 0 && record.length > 0)
    return {record.width, record.length};
  return {_RACK_WIDTH, _RACK_HEIGHT};
}

std::optional<QRect> TCustomPlaten::RackRect(int n) const {
  const TvGridRack* rack = GetRack(n - 1);
  const auto pad = PadPixel(n);
  if (rack == nullptr || !pad || !SizesUsable() || width() <= 0 || height() <= 0) return std::nullopt;
  const bool rotated = _AutosamplerMetrics != nullptr && _AutosamplerMetrics->Rotate();
  if (const auto* custom = qobject_cast<const TvCustomRack*>(rack); custom != nullptr && !custom->IsFitted()) {
    // An empty pad shows a small box in the rack's corner.
    return QRect(rotated ? pad->x() - _RACK_NONE_WIDTH : pad->x(), pad->y() - _RACK_NONE_WIDTH, _RACK_NONE_WIDTH,
                 _RACK_NONE_WIDTH);
  }
  // The rack stands on the pad with its corner there and reaches along both axes: with the
  // axes rotated its Y extent lies across the drawing (leftwards) and its X extent up it.
  const auto [alongX, alongY] = RackFootprint(*rack);
  double across = static_cast<double>(alongX) / _METERS_TO_THOUSANDSTH;
  double along = static_cast<double>(alongY) / _METERS_TO_THOUSANDSTH;
  if (rotated) std::swap(across, along);
  // At least one pixel each way, so a tiny rack stays visible and clickable.
  const int w = std::max(1, Round(across / mPlatenWidth * width()));
  const int h = std::max(1, Round(along / mPlatenLength * height()));
  return QRect(rotated ? pad->x() - w : pad->x(), pad->y() - h, w, h);
}

// A rack without a rectangle keeps its previous geometry.
void TCustomPlaten::ResizeRacks() {
  for (int n = 1; n <= RackCount(); ++n) {
    if (const auto r = RackRect(n)) mRacks[static_cast<std::size_t>(n - 1)]->setGeometry(*r);
  }
}

// Rack indexes count from 0, unlike pad numbers. Out of range gives null.
TvGridRack* TCustomPlaten::GetRack(int index) const {
  return index >= 0 && index < RackCount() ? mRacks[static_cast<std::size_t>(index)].data() : nullptr;
}
int TCustomPlaten::IndexOfRack(const TvGridRack* rack) const {
  for (std::size_t i = 0; i < mRacks.size(); ++i)
    if (mRacks[i].data() == rack) return static_cast<int>(i);
  return -1;
}
// Matches the pad number given to SetPosition in LoadRacks, not the index.
TvGridRack* TCustomPlaten::GetRackByPosition(int pad) const {
  for (const auto& r : mRacks)
    if (r && r->Position() == pad) return r.data();
  return nullptr;
}
bool TCustomPlaten::IsValidRackTubeIndex(int index, int tube) const {
  const TvGridRack* r = GetRack(index);
  return r != nullptr && tube >= 1 && tube <= r->NumTubes();
}
void TCustomPlaten::ClearRackSelection() {
  for (auto& r : mRacks)
    if (r) r->SetSelected(false);
}
int TCustomPlaten::GetSelectedRackIndex() const {
  for (std::size_t i = 0; i < mRacks.size(); ++i)
    if (mRacks[i] && mRacks[i]->Selected()) return static_cast<int>(i);
  return -1;
}
// An out-of-range index leaves the selection as it is. Otherwise exactly this rack is selected.
void TCustomPlaten::SetSelectedRackIndex(int i) {
  if (i < 0 || i >= RackCount()) return;
  for (int k = 0; k < RackCount(); ++k) mRacks[static_cast<std::size_t>(k)]->SetSelected(k == i);
}
TvGridRack* TCustomPlaten::GetFirstSelectedRack() const { return GetRack(GetSelectedRackIndex()); }
// Returns the selected tube of the first rack that has one, or 0 if none has.
int TCustomPlaten::GetSelectedTubeIndex() const {
  for (const auto& r : mRacks)
    if (r && r->SelectedTube() != 0) return r->SelectedTube();
  return 0;
}
// All tube selections are cleared first. The tube is then selected in the first selected rack only
// if the number is valid there.
void TCustomPlaten::SetSelectedTubeIndex(int tube) {
  for (auto& r : mRacks)
    if (r) r->SetSelectedTube(0);
  const int i = GetSelectedRackIndex();
  if (IsValidRackTubeIndex(i, tube)) mRacks[static_cast<std::size_t>(i)]->SetSelectedTube(tube);
}

// A shift-click with a valid anchor selects the inclusive range and keeps the anchor; without an
// anchor it falls through to the other cases. A ctrl-click toggles the rack, but never deselects
// the only selected one, and moves the anchor. Once two or more racks are selected, the pad-1 rack
// is deselected. For example, anchor 0 and a shift-click on 2 select 0–2, which leaves 1 and 2.
// The clicked tube then becomes the only selected tube.
void TCustomPlaten::DoRackMouseDown(TvGridRack& rack, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                    QPoint point) {
  const int index = IndexOfRack(&rack);
  if (index < 0) return;
  if (!MultiSelect) {
    SetSelectedRackIndex(index);
  } else if ((modifiers & Qt::ShiftModifier) && mAnchor >= 0 && mAnchor < RackCount()) {
    ClearRackSelection();
    for (int k = std::min(mAnchor, index); k <= std::max(mAnchor, index); ++k) mRacks[static_cast<std::size_t>(k)]->SetSelected(true);
  } else if (modifiers & Qt::ControlModifier) {
    if (!rack.Selected())
      rack.SetSelected(true);
    else if (SelectedRackCount() > 1)
      rack.SetSelected(false);
    mAnchor = index;
  } else {
    SetSelectedRackIndex(index);
    mAnchor = index;
  }
  if (SelectedRackCount() >= 2 && mRacks.front()) mRacks.front()->SetSelected(false);
  for (auto& r : mRacks)
    if (r) r->SetSelectedTube(0);
  rack.SetSelectedTube(rack.GetTubeAtXY(point.x(), point.y()));
  if (Rack_MouseDown) Rack_MouseDown(rack, button, modifiers, point);
}

// ---- Painting -----------------------------------------------------------------------------

void TCustomPlaten::PaintNumberBox(QPainter& p, QPoint at, int number, bool left, int fontSize) const {
  // The box sits above the point, and to its left when left is set. The number is inset 2 px.
  const QRect box(left ? at.x() - _PAD_NUMBER_WIDTH : at.x(), at.y() - _PAD_NUMBER_WIDTH, _PAD_NUMBER_WIDTH,
                  _PAD_NUMBER_WIDTH);
  p.fillRect(box, ToQColor(_PAD_NUMBER_BRUSH_COLOR));
  QFont f = font();
  f.setPointSize(fontSize);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(number));
}

// The picture is stretched over the whole widget. Number boxes go left of the pads when the axes
// are rotated, matching racks that reach leftwards. The new-pad marker is numbered one past the
// pad count.
void TCustomPlaten::PaintPlaten(QPainter& p) {
  if (!mPicture.isNull()) p.drawImage(rect(), mPicture);
  if (mPlatenChange) return;
  const bool rotated = _AutosamplerMetrics != nullptr && _AutosamplerMetrics->Rotate();
  auto cross = [&](QPoint at, TColourValue colour, int size, int width) {
    p.setPen(QPen(ToQColor(colour), width));
    p.drawLine(at.x() - size, at.y(), at.x() + size, at.y());
    p.drawLine(at.x(), at.y() - size, at.x(), at.y() + size);
  };
  for (int n = 1; n <= Platen_PadCount(); ++n) {
    const auto at = PadPixel(n);
    if (!at) continue;
    PaintNumberBox(p, *at, n, rotated, _PAD_NUMBER_SIZE);
    cross(*at, n == mHighlightedPad ? _PAD_CROSS_HAIR_SEL_COLOR : _PAD_CROSS_HAIR_COLOR, _PAD_CROSS_HAIR_SIZE,
          _PAD_CROSS_HAIR_WIDTH);
  }
  if (mNewPad) {
    if (const auto at = MetresToPixels(mNewPad->first + mXOffset, mNewPad->second + mYOffset)) {
      PaintNumberBox(p, *at, Platen_PadCount() + 1, rotated, _PAD_NUMBER_SIZE);
      cross(*at, _PAD_CROSS_HAIR_SEL_COLOR, _PAD_CROSS_HAIR_SIZE, _PAD_CROSS_HAIR_WIDTH);
    }
  }
}

// The radius scales with width alone: a 0.012 m tube on a 0.6 m platen drawn 400 px wide gives
// 0.006 / 0.6 × 400 = 4 px. Tubes without a pixel, or with a non-finite, negative or oversized
// radius, are skipped. The marker borrows the last drawn radius, or 10 if none was drawn.
void TCustomPlaten::PaintTubes(QPainter& p) {
  if (mPlatenChange) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  int lastRadius = 10;
  for (int n = 1; n <= static_cast<int>(mTubes.size()); ++n) {
    const TTube& t = mTubes[static_cast<std::size_t>(n - 1)];
    const auto at = MetresToPixels(t.x, t.y);
    const double r = t.diameter / 2.0 / mPlatenWidth * width();
    if (!at || !std::isfinite(r) || r < 0 || r > 4.0 * (width() + height())) continue;
    lastRadius = Round(r);
    const bool lit = n == mHighlightedTube;
    p.setPen(QPen(ToQColor(lit ? _TUBE_NUMBER_PEN_SEL_COLOR : _TUBE_NUMBER_PEN_COLOR), 1));
    p.setBrush(ToQColor(lit ? _TUBE_NUMBER_BRUSH_SEL_COLOR : _TUBE_NUMBER_BRUSH_COLOR));
    p.drawEllipse(*at, lastRadius, lastRadius);
  }
  if (mNewPad) {
    if (const auto at = MetresToPixels(mNewPad->first, mNewPad->second)) {
      p.setPen(QPen(ToQColor(_TUBE_NUMBER_PEN_SEL_COLOR), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(*at, lastRadius, lastRadius);
      QFont f = font();
      f.setPointSize(_TUBE_NUMBER_SIZE);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(at->x() + 2, at->y() - 2, QString::number(static_cast<int>(mTubes.size()) + 1));
      p.setPen(QPen(ToQColor(_TUBE_NUMBER_PEN_SEL_COLOR), 1));
      p.drawLine(at->x() - _TUBE_CROSS_HAIR_SIZE, at->y(), at->x() + _TUBE_CROSS_HAIR_SIZE, at->y());
      p.drawLine(at->x(), at->y() - _TUBE_CROSS_HAIR_SIZE, at->x(), at->y() + _TUBE_CROSS_HAIR_SIZE);
    }
  }
  // Antialiasing is switched off again so the probe and cross-hair lines that paintEvent draws
  // next stay sharp.
  p.setRenderHint(QPainter::Antialiasing, false);
}

// The background and outline are drawn first, so unusable sizes still show an empty frame. The
// probe and mouse cross-hair are drawn over the platen or tubes, and the cross-hair lines span the
// whole widget.
void TCustomPlaten::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(_PLATEN_BACKGROUND_COLOR));
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!SizesUsable()) {
    const std::string problem = "platen sizes " + std::to_string(mPlatenWidth) + " x " + std::to_string(mPlatenLength);
    // The trace is written only when the message differs from the last one, since every repaint
    // reaches this point.
    if (problem != mLastProblem) {
      mLastProblem = problem;
      RackTrace(problem + " m: drawn as an empty outline");
    }
    return;
  }
  if (mPlatenOrRack)
    PaintPlaten(p);
  else
    PaintTubes(p);
  if (mProbeShown) {
    if (const auto at = MetresToPixels(mProbeX, mProbeY)) {
      p.setPen(QPen(Qt::black, _PROBE_PEN_WIDTH));
      p.drawLine(at->x() - _PROBE_WIDTH, at->y(), at->x() + _PROBE_WIDTH, at->y());
      p.drawLine(at->x(), at->y() - _PROBE_WIDTH, at->x(), at->y() + _PROBE_WIDTH);
    }
  }
  if (mMouseInside && mLastMouse) {
    p.setPen(QPen(ToQColor(_MOUSE_CROSS_HAIR_COLOR), 1));
    p.drawLine(0, mLastMouse->y(), width(), mLastMouse->y());
    p.drawLine(mLastMouse->x(), 0, mLastMouse->x(), height());
  }
}

// ---- Mouse --------------------------------------------------------------------------------

void TCustomPlaten::mouseMoveEvent(QMouseEvent* event) {
  // mMouseInside is set before the checks, so a move in any mode counts as entering. Only design
  // mode with racks hidden updates the readout. The resource string's %1 and %2 become the X and Y
  // in metres, and OnCursorMove gets the metres with offsets included.
  mMouseInside = true;
  if (!DesignMode || mShowRacks) return;
  const QPoint pt = event->position().toPoint();
  const auto m = PixelsToMetres(pt);
  if (!m) return;
  mLastMouse = pt;
  QString text = QString::fromStdString(LoadResString(SWizX1Y2));
  text.replace(QStringLiteral("%1"), Metres(m->first)).replace(QStringLiteral("%2"), Metres(m->second));
  mLabel->setText(text);
  mLabel->adjustSize();
  update();
  if (OnCursorMove) OnCursorMove(*this, event->modifiers(), m->first, m->second);
}

// The new-pad marker is stored with the offsets taken off, while OnCursorClick gets the metres
// with them.
void TCustomPlaten::mousePressEvent(QMouseEvent* event) {
  if (!DesignMode || mShowRacks) return;
  const auto m = PixelsToMetres(event->position().toPoint());
  if (!m) return;
  if (MouseAddNewPad) SetNewPadMarker(m->first - mXOffset, m->second - mYOffset);
  if (OnCursorClick) OnCursorClick(*this, event->button(), event->modifiers(), m->first, m->second);
}

// The repaint removes the cross-hair, which paintEvent draws only while the mouse is inside.
void TCustomPlaten::leaveEvent(QEvent* event) {
  mMouseInside = false;
  update();
  QWidget::leaveEvent(event);
}

// The racks follow their pads' new pixels without being rebuilt.
void TCustomPlaten::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ResizeRacks();
}

}  // namespace ostrel64
