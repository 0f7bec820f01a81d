/*
 * Computes, without widgets, where rack tubes and platen points fall in a control of a given pixel
 * size, and which tube a pixel hits. The hit tests rebuild the very shapes used for painting, so a
 * point is judged against what is drawn. GridShapeProblem and CustomRackTubes screen out unusable
 * shapes and records first, and the drawing and hit functions return empty lists or 0 when a
 * problem is reported. Platen conversions reverse both axes. The picture lookup lists existing
 * files best first. Refusals can be reported through a process-wide trace handler guarded by a
 * mutex.
 */
#include "ostrel64/racks/RackDrawing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {
// Guards gTrace, since SetRackTraceHandler and RackTrace may run on different threads.
std::mutex gTraceLock;
TRackTraceHandler gTrace;

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }
bool Finite(double v) { return std::isfinite(v); }
}  // namespace

void SetRackTraceHandler(TRackTraceHandler handler) {
  std::lock_guard lock(gTraceLock);
  gTrace = std::move(handler);
}

void RackTrace(const std::string& line) {
  TRackTraceHandler handler;
  {
    std::lock_guard lock(gTraceLock);
    // The handler is copied under the lock and called outside it. A handler that itself traces or
    // installs a new handler therefore does not deadlock on this non-recursive mutex, and a
    // replacement cannot destroy the handler while it runs.
    handler = gTrace;
  }
  if (handler)
    handler(line);
  else
    std::fprintf(stderr, "racks: %s\n", line.c_str());
}

TDecodedColour DecodeColour(TColourValue value) {
  const auto v = static_cast<std::uint32_t>(value);
  TDecodedColour c;
  // Only a high byte of exactly 0x80 selects a system colour, for example 0x8000000F gives index
  // 15. Any other high byte is dropped: 0x01102030 gives red 0x30, green 0x20 and blue 0x10.
  if ((v >> 24) == 0x80u) {
    c.system = true;
    c.systemIndex = static_cast<int>(v & 0xFFu);
    return c;
  }
  c.red = static_cast<std::uint8_t>(v & 0xFFu);
  c.green = static_cast<std::uint8_t>((v >> 8) & 0xFFu);
  c.blue = static_cast<std::uint8_t>((v >> 16) & 0xFFu);
  return c;
}

TColourValue EncodeColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // The bytes promote to int before shifting, so blue << 16 cannot overflow. The high byte stays
  // 0, so an encoded value never reads as a system colour.
  return static_cast<TColourValue>(red | (green << 8) | (blue << 16));
}

// ---- Grid rack ----------------------------------------------------------------------------

std::optional<std::string> GridShapeProblem(const TGridRackShape& s) {
  if (s.rows <= 0 || s.columns <= 0)
    return "a rack of " + std::to_string(s.rows) + " rows and " + std::to_string(s.columns) + " columns";
  // The product is taken in long long so that large counts cannot overflow int before being
  // compared with MAX_NUMBER_TUBES.
  if (static_cast<long long>(s.rows) * s.columns > MAX_NUMBER_TUBES)
    return "a rack of " + std::to_string(static_cast<long long>(s.rows) * s.columns) + " tubes (at most " +
           std::to_string(MAX_NUMBER_TUBES) + ")";
  if (s.width <= 0 || s.gridHeight <= 0)
    return "a drawing of " + std::to_string(s.width) + " x " + std::to_string(s.gridHeight) + " pixels";
  return std::nullopt;
}

int GridTubeNumber(const TGridRackShape& s, int col, int row) {
  // With 3 columns and counting by rows of the grid, column 1 of row 2 is 3 * 1 + 1 = 4. With 4
  // rows and rowsFirst, column 2 of row 1 is 4 * 1 + 1 = 5.
  return s.rowsFirst ? s.rows * (col - 1) + row : s.columns * (row - 1) + col;
}

std::vector<TTubeEllipse> GridTubeEllipses(const TGridRackShape& s) {
  std::vector<TTubeEllipse> out;
  if (GridShapeProblem(s)) return out;
  const double tw = static_cast<double>(s.width) / s.columns;
  const double th = static_cast<double>(s.gridHeight) / s.rows;
  // Each cell's right and bottom edges are rounded from the exact multiple, so rounding error
  // never accumulates across cells. The left and top edges are that edge minus the rounded cell
  // size. For a width of 101 and 7 columns, tw is about 14.43: column 3 gets R = 43 and a left
  // edge of 29.
  const int rtw = Round(tw), rth = Round(th);
  auto tube = [&](int x, int y) {
    const int R = Round(x * tw), B = Round(y * th);
    // inset pulls every side in by the same number of pixels, keeping the ellipse off grid lines
    // drawn at the cell edges.
    out.push_back({GridTubeNumber(s, x, y), R - rtw + s.inset, B - rth + s.inset, R - s.inset, B - s.inset});
  };
  if (s.rowsFirst) {
    for (int y = 1; y <= s.rows; ++y)
      for (int x = 1; x <= s.columns; ++x) tube(x, y);
  } else {
    for (int x = 1; x <= s.columns; ++x)
      for (int y = 1; y <= s.rows; ++y) tube(x, y);
  }
  return out;
}

std::vector<int> GridColumnLines(const TGridRackShape& s) {
  std::vector<int> out;
  if (GridShapeProblem(s)) return out;
  const double tw = static_cast<double>(s.width) / s.columns;
  // Only interior boundaries get lines, columns - 1 of them, at the same rounded positions as the
  // ellipses' right edges.
  for (int x = 1; x < s.columns; ++x) out.push_back(Round(x * tw));
  return out;
}

std::vector<int> GridRowLines(const TGridRackShape& s) {
  std::vector<int> out;
  if (GridShapeProblem(s)) return out;
  const double th = static_cast<double>(s.gridHeight) / s.rows;
  for (int y = 1; y < s.rows; ++y) out.push_back(Round(y * th));
  return out;
}

bool InsideEllipse(const TTubeEllipse& e, double x, double y) {
  const double rx = (e.right - e.left) / 2.0, ry = (e.bottom - e.top) / 2.0;
  // An ellipse with a radius under one pixel is never hit.
  if (rx < 1 || ry < 1) return false;
  // The pixel's centre, its distance measured in the ellipse's x radius: a pixel of the rim
  // rounds to the radius and misses, as the custom rack's circles do.
  const double dx = x + 0.5 - (e.left + rx), dy = (y + 0.5 - (e.top + ry)) * rx / ry;
  return std::lround(std::sqrt(dx * dx + dy * dy)) < std::lround(rx);
}

int GridTubeAtXY(const TGridRackShape& s, int x, int y) {
  // Rejects any y at or past gridHeight, the caption strip, before the ellipses are rebuilt.
  if (x < 0 || y < 0 || x >= s.width || y >= s.gridHeight) return 0;
  // The ellipses are rebuilt on each call, and the first one in painting order that holds the
  // point wins.
  for (const TTubeEllipse& e : GridTubeEllipses(s))
    if (InsideEllipse(e, x, y)) return e.tube;
  return 0;
}

// ---- Custom rack --------------------------------------------------------------------------

TCustomRackTubes CustomRackTubes(const TSamplerRackRec& rack) {
  TCustomRackTubes out;
  out.width = rack.width;
  out.length = rack.length;
  const int count = rack.NumberOfTubes;
  // Checking the count first limits the loop below to at most MAX_NUMBER_TUBES entries.
  if (count < 0 || count > MAX_NUMBER_TUBES) {
    out.problem = "a custom rack of " + std::to_string(count) + " tubes (at most " + std::to_string(MAX_NUMBER_TUBES) + ")";
    return out;
  }
  if (rack.width <= 0 || rack.length <= 0) {
    out.problem = "a custom rack of " + std::to_string(rack.width) + " x " + std::to_string(rack.length) + " (0.1 mm)";
    return out;
  }
  constexpr double kLargest = 1e7;  // 1 km in 0.1 mm: beyond it a size is damage
  for (int i = 1; i <= count; ++i) {
    const TvTUBERECORD& t = rack.tubes[i - 1];
    double diameter = t.fltXDiameter;
    // Only an exact 0 falls back to the rack's diameter. A negative or NaN diameter is not 0 and
    // is refused below.
    if (diameter == 0) diameter = rack.TubeDiameter;
    if (!Finite(diameter) || diameter <= 0 || diameter > kLargest || std::abs(static_cast<double>(t.fltXPos)) > kLargest ||
        std::abs(static_cast<double>(t.fltYPos)) > kLargest) {
      out.problem = "tube " + std::to_string(i) + " of a custom rack has a diameter or position that is not usable";
      // A refused record keeps no partial tube list.
      out.tubes.clear();
      return out;
    }
    out.tubes.push_back({t.fltXPos, t.fltYPos, Round(diameter / 2)});
  }
  return out;
}

TPixelCircle CustomTubeToPixels(const TCustomTube& t, std::int32_t A, std::int32_t B, int W, int H, bool rotate) {
  TPixelCircle c;
  if (A <= 0 || B <= 0) return c;
  if (!rotate) {
    c.cx = Round(static_cast<double>(t.x) * W / A);
    c.cy = H - Round(static_cast<double>(t.y) * H / B);
    // Not rotated: x scales by W / A, and y scales by H / B measured up from the bottom. The
    // radius uses H / B alone, so a tube stays a circle even when the two scales differ.
    c.r = Round(static_cast<double>(t.radius) * H / B);
  } else {
    // Rotated: record Y runs from the right edge leftward and record X from the bottom upward. The
    // radius scales by H / A.
    c.cx = Round(W - static_cast<double>(t.y) * W / B);
    c.cy = Round(H - static_cast<double>(t.x) * H / A);
    c.r = Round(static_cast<double>(t.radius) * H / A);
  }
  return c;
}

int CustomTubeAtXY(const TCustomRackTubes& rack, int W, int H, bool rotate, int x, int y) {
  if (rack.problem || W <= 0 || H <= 0 || x < 0 || y < 0 || x >= W || y >= H) return 0;
  for (std::size_t i = 0; i < rack.tubes.size(); ++i) {
    const TPixelCircle c = CustomTubeToPixels(rack.tubes[i], rack.width, rack.length, W, H, rotate);
    const double dx = x + 0.5 - c.cx, dy = y + 0.5 - c.cy;
    // round(distance) must be strictly below the radius, so rim pixels miss. The result is
    // 1-based.
    if (c.r > std::lround(std::sqrt(dx * dx + dy * dy))) return static_cast<int>(i) + 1;
  }
  return 0;
}

// ---- Platen -------------------------------------------------------------------------------

namespace {
bool UsableSizes(double platenWidth, double platenLength, int w, int h) {
  return Finite(platenWidth) && Finite(platenLength) && platenWidth > 0 && platenLength > 0 && w > 0 && h > 0;
}
}  // namespace

std::optional<TPointF> PlatenMetresToPixels(double xm, double ym, double platenWidth, double platenLength, int w,
                                            int h) {
  if (!UsableSizes(platenWidth, platenLength, w, h) || !Finite(xm) || !Finite(ym)) return std::nullopt;
  // Both axes are reversed. With width 0.5 m and w = 200, the origin (0, 0) maps to x = 200, the
  // right edge, and y = h, the bottom.
  return TPointF{(platenWidth - ym) / platenWidth * w, (platenLength - xm) / platenLength * h};
}

std::optional<TPointF> PlatenPixelsToMetres(double px, double py, double platenWidth, double platenLength, int w,
                                            int h) {
  if (!UsableSizes(platenWidth, platenLength, w, h) || !Finite(px) || !Finite(py)) return std::nullopt;
  // The exact inverse of PlatenMetresToPixels, apart from floating-point rounding.
  return TPointF{(h - py) / h * platenLength, (w - px) / w * platenWidth};
}

std::vector<std::string> PlatenPictureCandidates(const std::string& folder, const std::string& name, bool small) {
  const std::string suffix = small ? "_.BMP" : ".BMP";
  std::vector<std::string> out;
  auto add = [&](const std::string& base) {
    const std::string p = platform::paths::resolve(platform::paths::join(folder, base + suffix));
    // p is resolved: looked at as spelt, not searched for again.
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    // Only files that exist are kept, and directories are skipped. A path already listed is not
    // added again, so the name "default" yields a single entry.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status) &&
        std::find(out.begin(), out.end(), p) == out.end())
      out.push_back(p);
  };
  // An empty name skips the named picture and goes straight to the fallbacks.
  if (!name.empty()) add(name);
  std::string lower = name;
  // The lowercase copy makes "Wellplate", "WELLPLATE" and similar spellings all match.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("wellplate") != std::string::npos) add("defaultWP");
  add("default");
  return out;
}

}  // namespace ostrel64
