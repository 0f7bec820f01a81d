/*
 * Lays out the tube positions of a grid rack from its first and last taught tubes, its row and
 * column counts and its stagger style, and reads and writes rack (.crk) and platen (.cbp) record
 * files. CheckRackGrid validates a grid, ComputePitches turns the spans into column and row
 * spacings, GridPositions lists the grid cells in tube order, and FillInRackTubes combines them
 * into the record's tube array. Writing checks the name, reads the record back through the same
 * reader used for loading, and then replaces the file as a whole. Reading sets the record's Name
 * from the file name.
 */
#include "ostrel64/geometry/CustomRackUnit.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/link/Strg.h"
#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/records/RecordReaders.h"
#include "ostrel64/security/UFixFileSecurity.h"
#include "platform/files/file_system.h"
#include "platform/files/whole_file.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

// ---- tube arithmetic -----------------------------------------------------------------

bool IsStaggeredGrid(int stagger) {
  // Styles 1 to 4, 7 and 8 have short lines holding one position fewer. Styles 0, 5 and 6 keep
  // every position, and 5 and 6 only shift alternate lines.
  return stagger == 1 || stagger == 2 || stagger == 3 || stagger == 4 || stagger == 7 || stagger == 8;
}
// Styles 1, 2 and 7 shorten rows; the other staggered styles, 3, 4 and 8, shorten columns.
bool StaggersRows(int stagger) { return stagger == 1 || stagger == 2 || stagger == 7; }

// Whether row r (row staggers) or column c (column staggers) holds one position fewer.
bool IsShortLine(int stagger, int line) {
  const bool odd = line % 2 == 1;
  switch (stagger) {
    case 1: case 3: return odd;
    case 2: case 4: case 7: case 8: return !odd;
    default: return false;
  }
}

// A 1-based column and row of the grid.
struct GridPos {
  int c;
  int r;
};

// Every existing position of the grid in tube order.
std::vector<GridPos> GridPositions(int cols, int rows, int stagger, bool rowsFirst) {
  // A short row lacks its last column, and a short column lacks its last row. For example, 3
  // columns by 2 rows under style 1 shortens row 1, giving (1,1) (2,1) (1,2) (2,2) (3,2): 5
  // positions, the same as Rack_CalcNumberTubes(3, 2, 1).
  const bool staggered = IsStaggeredGrid(stagger);
  auto exists = [&](int c, int r) {
    if (!staggered) return true;
    if (StaggersRows(stagger)) return !(IsShortLine(stagger, r) && c == cols);
    return !(IsShortLine(stagger, c) && r == rows);
  };
  std::vector<GridPos> out;
  // rowsFirst walks along a whole row before moving to the next row; otherwise it walks down each
  // column in turn.
  if (rowsFirst) {
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c)
        if (exists(c, r)) out.push_back({c, r});
  } else {
    for (int c = 1; c <= cols; ++c)
      for (int r = 1; r <= rows; ++r)
        if (exists(c, r)) out.push_back({c, r});
  }
  return out;
}

// Spacing between neighbouring columns (dx) and rows (dy) in the record's tube units. error is
// non-empty when the style cannot lay out the grid.
struct Pitches {
  double dx = 0;
  double dy = 0;
  std::string error;
};

// Without a stagger, the span from the first to the last tube is divided by one less than the
// count; a single column or row gets a pitch of 0. For example, 3 columns from 100 to 1500 give dx
// = 700. Under a stagger, the first and last tubes may sit on short or shifted lines, so each
// style uses its own divisors. For example, style 2 with 4 columns and 5 rows gives divX 3 and
// divY 4, so dx is about 466.7 and dy is 350.
Pitches ComputePitches(const TSamplerRackRec& rack) {
  const int cols = rack.NumberOfColumns;
  const int rows = rack.NumberOfRows;
  const int stagger = rack.staggeredTubes;
  const double deltaX = static_cast<double>(rack.lastTube.fltXPos) - rack.firstTube.fltXPos;
  const double deltaY = static_cast<double>(rack.lastTube.fltYPos) - rack.firstTube.fltYPos;
  Pitches p;
  int divX = 0;
  int divY = 0;
  if (!IsStaggeredGrid(stagger)) {
    if (cols >= 2) p.dx = deltaX / (cols - 1);
    if (rows >= 2) p.dy = deltaY / (rows - 1);
    return p;
  }
  // For styles 7 and 8 the taught tubes sit next to the dropped corners, so the span covers two
  // lines fewer.
  const int tempCols = stagger == 7 ? cols - 2 : cols;
  const int tempRows = stagger == 8 ? rows - 2 : rows;
  switch (stagger) {
    case 1: divX = rows % 2 == 1 ? cols - 2 : cols + 1; divY = rows - 1; break;
    case 2: case 7: divX = tempCols - 1; divY = tempRows - 1; break;
    case 3: divX = cols - 1; divY = rows - 2; break;
    // Styles 4 and 8 are the only staggered styles left. Their row divisor depends on whether the
    // column count, less the corners under style 8, is odd.
    default: divX = tempCols - 1; divY = tempCols % 2 == 1 ? tempRows - 1 : tempRows - 2; break;
  }
  // Example: style 3 with 2 rows gives divY 0, and style 1 with an odd row count and 2 columns
  // gives divX 0. Either is reported as too small rather than dividing by zero or by a negative
  // count.
  if (divX <= 0 || divY <= 0) {
    p.error = "stagger style " + std::to_string(stagger) + " cannot lay out " + std::to_string(rows) +
              " rows by " + std::to_string(cols) + " columns: the grid is too small";
    return p;
  }
  p.dx = deltaX / divX;
  p.dy = deltaY / divY;
  return p;
}

// NaN, infinities and values outside int32 are refused instead of being converted. A value such as
// 2147483647.6 fails the range check even though it would round into range.
bool ToTubeCoordinate(double v, std::int32_t& out) {
  if (!std::isfinite(v) || v > std::numeric_limits<std::int32_t>::max() ||
      v < std::numeric_limits<std::int32_t>::min()) {
    return false;
  }
  out = static_cast<std::int32_t>(std::nearbyint(v));  // ties to even
  return true;
}

// ---- files ---------------------------------------------------------------------------

void SetError(std::string* error, std::string text) {
  // The error pointer is optional: a null pointer drops the text.
  if (error != nullptr) *error = std::move(text);
}

std::string RecordPath(const std::string& folder, const std::string& name, const char* ext) {
  return platform::paths::resolve(platform::paths::join(folder, name + ext));
}

template <class Rec>
std::string_view RecordBytes(const Rec& rec) {
  return {reinterpret_cast<const char*>(&rec), sizeof rec};
}

// Why the record could not be read back from its file; "" when it can.
std::string CheckRecordContent(const TSamplerRackRec& rack) {
  // The same reader that loads files checks the in-memory bytes, so a record that could not be
  // read back is never written.
  return ReadRackRecord(std::as_bytes(std::span(&rack, 1))).error;
}
std::string CheckRecordContent(const TCustomPlatenRec& platen) {
  return ReadPlatenRecord(std::as_bytes(std::span(&platen, 1))).error;
}

// Name and content checked, then the whole record written to <folder>/<Name><ext>.
template <class Rec>
bool WriteRecordFile(const std::string& folder, const Rec& rec, const char* ext, bool mustExist,
                     const char* place, std::string* error) {
  // Each check runs only while why is still empty, so the first failure wins: name, content,
  // existence for an update, and then the write itself. Every failure takes the shared exit at the
  // end, which prints the entry point's name and passes why to the caller.
  const std::string name = ShortStringText(rec.Name);
  std::string why = CheckRecordFileName(name);
  if (why.empty()) {
    why = CheckRecordContent(rec);
    if (!why.empty()) why = "\"" + name + "\" is not written: " + why;
  }
  std::string path;
  if (why.empty()) {
    path = RecordPath(folder, name, ext);
    // An update requires the file to exist already. A new file may be created, and it is written
    // with the extra security step (openToAll = !mustExist).
    if (mustExist && !platform::paths::exists(path)) why = "\"" + path + "\" does not exist";
  }
  // The first branch is taken only when the write fails; ReplaceFileContent has then put its
  // reason in why, and control falls through to the shared error exit.
  if (why.empty() && !ReplaceFileContent(path, RecordBytes(rec), &why, !mustExist)) {
    // why already names the file
  } else if (why.empty()) {
    return true;
  }
  std::printf("Exception in %s\n", place);
  std::fflush(stdout);
  SetError(error, why);
  return false;
}

bool DeleteRecordFile(const std::string& folder, const std::string& name, const char* ext) {
  // A name that fails the check deletes nothing and returns false.
  if (!CheckRecordFileName(name).empty()) return false;
  const std::string path = RecordPath(folder, name, ext);
  return platform::files::remove_file(path);
}

bool RenameRecordFile(const std::string& folder, const std::string& oldName, const std::string& newName,
                      const char* ext) {
  if (!CheckRecordFileName(oldName).empty() || !CheckRecordFileName(newName).empty()) return false;
  const std::string from = RecordPath(folder, oldName, ext);
  // A missing old file counts as success: there is nothing to rename.
  if (!platform::paths::exists(from)) return true;
  std::string to = RecordPath(folder, newName, ext);
  if (to == from) {
    // The same file under another case of its name: give it the new spelling.
    if (oldName == newName) return true;
    // The target is built from the resolved folder and newName directly, because RecordPath gave
    // back the old file's own path.
    to = platform::paths::join(platform::paths::parent(from), newName + ext);
    return platform::files::rename_file(from, to);
  }
  // Where the file system can refuse to replace an existing file, its answer is final. Only the
  // unsupported case falls back to the check below.
  switch (platform::files::rename_no_replace(from, to)) {
    case platform::files::NoReplaceRename::renamed: return true;
    case platform::files::NoReplaceRename::failed: return false;
    case platform::files::NoReplaceRename::unsupported: break;
  }
  // A file system that cannot refuse to replace: no file of the new name in any case.
  if (platform::paths::exists(to)) return false;
  return platform::files::rename_file(from, to);
}

}  // namespace

// ---- tube arithmetic -----------------------------------------------------------------

int Rack_CalcNumberTubes(int numCols, int numRows, int staggerType, int /*incrementAlong*/) {
  // The full grid less the positions on short lines. Style 1 with 5 rows loses rows 1, 3 and 5,
  // that is 3 positions; styles 2 and 7 with 5 rows lose rows 2 and 4. Styles 7 and 8 count here
  // before their four corners are dropped. Any style outside 0 to 8 gives 0, and the last argument
  // is not used.
  int lost = 0;
  switch (staggerType) {
    case 0: case 5: case 6: lost = 0; break;
    case 1: lost = numRows % 2 != 0 ? (numRows + 1) / 2 : numRows / 2; break;
    case 2: case 7: lost = numRows % 2 != 0 ? (numRows - 1) / 2 : numRows / 2; break;
    case 3: lost = numCols % 2 != 0 ? (numCols + 1) / 2 : numCols / 2; break;
    case 4: case 8: lost = numCols % 2 != 0 ? (numCols - 1) / 2 : numCols / 2; break;
    default: return 0;
  }
  return numCols * numRows - lost;
}

std::string CheckRackGrid(const TSamplerRackRec& rack) {
  // Only native and regular grids are checked; any other grid style, such as a custom rack, passes
  // with an empty string.
  if (rack.gridStyle != GRID_STYLE_NATIVE && rack.gridStyle != GRID_STYLE_REGULAR) return {};
  const int rows = rack.NumberOfRows;
  const int cols = rack.NumberOfColumns;
  const int stagger = rack.staggeredTubes;
  if (stagger < 0 || stagger > 8) return "unknown stagger style " + std::to_string(stagger);
  if (rows < 1 || cols < 1) {
    return "a rack needs at least one row and one column (" + std::to_string(rows) + " rows by " +
           std::to_string(cols) + " columns)";
  }
  // Rows and columns come from 16-bit fields and are at least 1 by this point, so their product
  // fits in an int. For example, 20 by 11 makes 220 positions.
  if (rows * cols > MAX_NUMBER_TUBES) {
    return std::to_string(rows) + " rows by " + std::to_string(cols) + " columns make " +
           std::to_string(rows * cols) + " positions; a rack holds at most " +
           std::to_string(MAX_NUMBER_TUBES) + " tubes";
  }
  if (IsStaggeredGrid(stagger) && (rows < 2 || cols < 2)) {
    return "stagger style " + std::to_string(stagger) + " needs at least 2 rows and 2 columns";
  }
  return ComputePitches(rack).error;
}

// Leaves other grid styles untouched and throws ERackDefinitionError with CheckRackGrid's text for
// a grid that cannot be laid out, before anything in the record changes.
void FillInRackTubes(TSamplerRackRec& rack) {
  if (rack.gridStyle != GRID_STYLE_NATIVE && rack.gridStyle != GRID_STYLE_REGULAR) return;
  if (std::string why = CheckRackGrid(rack); !why.empty()) throw ERackDefinitionError(why);

  const int rows = rack.NumberOfRows;
  const int cols = rack.NumberOfColumns;
  const int stagger = rack.staggeredTubes;
  const bool inverted = rack.inverted != 0;
  const bool rowsFirst = rack.tubeIncrement == TUBE_INCREMENT_X;
  const Pitches p = ComputePitches(rack);

  TvTUBERECORD first = rack.firstTube;
  TvTUBERECORD last = rack.lastTube;
  // Styles 7 and 8 leave out the corners: the entered first and last tubes sit next to them,
  // so the grid starts and ends one pitch further out.
  if (stagger == 7) {
    // Style 7 moves the first tube's X one pitch back and the last tube's X one pitch on, so that
    // they land on the corner columns; inverted reverses the direction.
    const double move = inverted ? p.dx : -p.dx;
    std::int32_t a = 0, b = 0;
    if (!ToTubeCoordinate(first.fltXPos + move, a) || !ToTubeCoordinate(last.fltXPos - move, b)) {
      throw ERackDefinitionError("tube coordinates out of range");
    }
    first.fltXPos = a;
    last.fltXPos = b;
  } else if (stagger == 8) {
    // Style 8 does the same along Y, using the pitch's magnitude so that the direction depends
    // only on inverted.
    const double move = inverted ? -std::fabs(p.dy) : std::fabs(p.dy);
    std::int32_t a = 0, b = 0;
    if (!ToTubeCoordinate(first.fltYPos + move, a) || !ToTubeCoordinate(last.fltYPos - move, b)) {
      throw ERackDefinitionError("tube coordinates out of range");
    }
    first.fltYPos = a;
    last.fltYPos = b;
  }

  // Shifted lines move by half a pitch: styles 5, 1, 2 and 7 shift rows along X, and styles 6, 3,
  // 4 and 8 shift columns along Y. The other offset stays 0, so the shifts applied below have no
  // effect along that axis.
  double offX = 0;
  double offY = 0;
  if (stagger == 5 || stagger == 1 || stagger == 2 || stagger == 7) offX = std::fabs(p.dx / 2);
  if (stagger == 6 || stagger == 3 || stagger == 4 || stagger == 8) offY = std::fabs(p.dy / 2);
  // Sign of the shift of a shifted line when not inverted.
  const double signX = stagger == 1 ? -1.0 : 1.0;
  const double signY = stagger == 6 || stagger == 3 || stagger == 4 || stagger == 8 ? -1.0 : 1.0;

  const std::vector<GridPos> grid = GridPositions(cols, rows, stagger, rowsFirst);
  const int n = static_cast<int>(grid.size());  // equals Rack_CalcNumberTubes of the full grid

  // Every entry starts as a copy of the first tube. The loop fills entries 2 to n-1 (1-based), and
  // the last entry is then set to the taught last tube, so both ends keep their taught records.
  // For example, a plain 3 by 3 grid walked along rows gives tube 2 at (800, 100) and tube 5 at
  // (800, 800). With n = 1 the only tube becomes the last tube.
  std::vector<TvTUBERECORD> tubes(static_cast<std::size_t>(n), first);
  for (int k = 2; k < n; ++k) {
    const GridPos g = grid[static_cast<std::size_t>(k - 1)];
    double x = first.fltXPos + (g.c - 1) * p.dx;
    double y = first.fltYPos + (g.r - 1) * p.dy;
    // Only even rows move along X and only even columns along Y. inverted flips the sign of each
    // shift.
    if (g.r % 2 == 0) x += (inverted ? -signX : signX) * offX;
    if (g.c % 2 == 0) y += (inverted ? -signY : signY) * offY;
    std::int32_t tx = 0, ty = 0;
    if (!ToTubeCoordinate(x, tx) || !ToTubeCoordinate(y, ty)) throw ERackDefinitionError("tube coordinates out of range");
    TvTUBERECORD& t = tubes[static_cast<std::size_t>(k - 1)];
    t.fltXPos = tx;
    t.fltYPos = ty;
    t.fltXDiameter = static_cast<float>(rack.TubeDiameter);
  }
  if (n >= 1) tubes.back() = last;

  if (stagger == 7 || stagger == 8) {
    // Drop the four corner positions of the grid.
    auto lastOf = [&](bool rowLine, int line) {
      int best = -1;
      for (int i = 0; i < n; ++i) {
        const GridPos g = grid[static_cast<std::size_t>(i)];
        if ((rowLine ? g.r : g.c) == line) best = i;
      }
      return best;
    };
    auto firstOf = [&](bool rowLine, int line) {
      for (int i = 0; i < n; ++i) {
        const GridPos g = grid[static_cast<std::size_t>(i)];
        if ((rowLine ? g.r : g.c) == line) return i;
      }
      return -1;
    };
    // The corners along the staggered direction's lines: rows for style 7, columns for 8.
    const bool rowLines = stagger == 7;
    const int lastLine = rowLines ? rows : cols;
    std::vector<bool> drop(static_cast<std::size_t>(n), false);
    for (int i : {firstOf(rowLines, 1), lastOf(rowLines, 1), firstOf(rowLines, lastLine), lastOf(rowLines, lastLine)}) {
      if (i >= 0) drop[static_cast<std::size_t>(i)] = true;
    }
    std::vector<TvTUBERECORD> kept;
    for (int i = 0; i < n; ++i)
      if (!drop[static_cast<std::size_t>(i)]) kept.push_back(tubes[static_cast<std::size_t>(i)]);
    tubes = std::move(kept);
  }

  // Slots from the new count up to n are marked unused. Slots at n and beyond keep whatever they
  // held before.
  const TvTUBERECORD unused{UNUSED_POSITION_X, 0, 0, 0, 0, 0};
  for (int k = 0; k < MAX_NUMBER_TUBES; ++k) {
    if (k < static_cast<int>(tubes.size())) {
      rack.tubes[k] = tubes[static_cast<std::size_t>(k)];
    } else if (k < n) {
      rack.tubes[k] = unused;  // freed by the corners left out
    }
  }
  // NumberOfTubes is the count kept: n, or n less the dropped corners for styles 7 and 8.
  rack.NumberOfTubes = static_cast<std::int16_t>(tubes.size());

  // These two rack types store their tubes in reverse order of the layout.
  if (rack.RackTypeID == OSTREL6X_RACKTYPE_STD6_AIM36 || rack.RackTypeID == OSTREL6X_RACKTYPE_STD11_AIM36) {
    ReverseTubeSequenceInRack(rack);
  }
}

void ReverseTubeSequenceInRack(TSamplerRackRec& rack) {
  // The count is clamped to the array. A count of 1 or less, including a negative one, leaves the
  // order as it is.
  const int n = std::min<int>(rack.NumberOfTubes, MAX_NUMBER_TUBES);
  for (int i = 0, j = n - 1; i < j; ++i, --j) std::swap(rack.tubes[i], rack.tubes[j]);
}

// Copies the arguments into a new record, narrowing them to the record's field widths, and gives
// both taught tubes the tube diameter. NumberOfTubes stays as passed unless doFillRackTubes lays
// the tubes out, which replaces it and can throw for a grid that cannot be laid out.
std::unique_ptr<TSamplerRackRec> CreateARack(std::string_view name, int rackTypeID, int numberOfRows,
                                             int numberOfColumns, int numberOfTubes, int tubeDiameter,
                                             int tubeVolume, int probeHeight, int gridStyle,
                                             std::array<int, 2> firstTubePos, std::array<int, 2> lastTubePos,
                                             int tubeIncrement, std::string_view description, int width,
                                             int length, int staggeredTubes, bool doFillRackTubes) {
  auto rack = std::make_unique<TSamplerRackRec>();
  SetShortStringLossy(rack->Name, name);
  rack->RackTypeID = static_cast<std::uint8_t>(rackTypeID);
  rack->NumberOfRows = static_cast<std::int16_t>(numberOfRows);
  rack->NumberOfColumns = static_cast<std::int16_t>(numberOfColumns);
  rack->NumberOfTubes = static_cast<std::int16_t>(numberOfTubes);
  rack->TubeDiameter = tubeDiameter;
  rack->TubeVolume = tubeVolume;
  rack->probeHeight = static_cast<std::int16_t>(probeHeight);
  rack->gridStyle = static_cast<std::uint8_t>(gridStyle);
  rack->firstTube = {firstTubePos[0], firstTubePos[1], static_cast<float>(tubeDiameter), 0, 0, 0};
  rack->lastTube = {lastTubePos[0], lastTubePos[1], static_cast<float>(tubeDiameter), 0, 0, 0};
  rack->tubeIncrement = static_cast<std::uint8_t>(tubeIncrement);
  SetShortStringLossy(rack->description, description);
  rack->width = width;
  rack->length = length;
  rack->staggeredTubes = staggeredTubes;
  rack->inverted = 0;
  if (doFillRackTubes) FillInRackTubes(*rack);
  return rack;
}

// ---- files ---------------------------------------------------------------------------

std::string CheckRecordFileName(std::string_view name) {
  // Returns the first reason the name cannot serve as a record file name, or an empty string. ".."
  // is refused anywhere in the name, as are '/', '\', ':' and control characters. The name must
  // also convert to cp1252 for the record and fit within 255 bytes with its extension: a 251-byte
  // UTF-8 name fits exactly, and a 252-byte name is refused.
  if (name.empty()) return "the name is empty";
  if (name.find("..") != std::string_view::npos) return "the name \"" + std::string(name) + "\" holds \"..\"";
  for (unsigned char ch : name) {
    if (ch == '/' || ch == '\\' || ch == ':') {
      return "the name \"" + std::string(name) + "\" holds \"" + std::string(1, static_cast<char>(ch)) + "\"";
    }
    if (ch < 0x20 || ch == 0x7F) return "the name holds a control character";
  }
  if (!platform::codepage::utf8_to_cp1252(name).ok()) {
    return "the name \"" + std::string(name) + "\" has a character that a rack file cannot hold";
  }
  if (platform::codepage::utf8_to_cp1252(name).text.size() > 255) return "the name is longer than 255 characters";
  // The file name (UTF-8 here) with its four-byte extension must fit the file system's 255 bytes.
  if (name.size() + 4 > 255) {
    return "the name is too long: its file name would take " + std::to_string(name.size() + 4) +
           " bytes, more than 255";
  }
  return {};
}

std::string SamplerDataFolder() {
  // When the metrics object is set, its folder is used. Otherwise the Samplers\Pelk3 folder under
  // the host program's folder is resolved and created on every call.
  if (_AutosamplerMetrics != nullptr) return _AutosamplerMetrics->GetSamplerDataDir();
  std::string dir = platform::paths::resolve(platform::paths::join(HostProgramFolder(), "Samplers\\Pelk3"));
  MkDir2(dir);
  return dir;
}

// The error is set only on failure. openToAll adds a preparation step from TFixFileSecurity to the
// replacement.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, std::string* error, bool openToAll) {
  platform::files::ReplaceOptions options;
  if (openToAll) options.prepare = TFixFileSecurity::GrantWhileWriting(path);
  auto written = platform::files::replace_contents(path, bytes, options);
  const bool ok = written.ok();  // taken before the error text is moved out
  if (!ok) SetError(error, std::move(written.error));
  return ok;
}

namespace {

template <class Rec, class Reader>
bool GetRecordFile(const std::string& path, Rec& out, Reader read, std::string* error) {
  // out is assigned only once both the read and the name conversion succeed, so on any failure the
  // caller's record is left as it was.
  const std::string resolved = platform::paths::resolve(path);
  auto in = platform::files::read_contents(resolved, sizeof(Rec));
  if (!in.ok()) {
    SetError(error, std::move(in.error));
    return false;
  }
  // The reader parses from offset 0 and returns either a value or an error text, which is prefixed
  // with the resolved path.
  auto r = read(std::as_bytes(std::span(in.bytes.data(), in.bytes.size())), 0);
  if (!r) {
    SetError(error, "\"" + resolved + "\": " + r.error);
    return false;
  }
  // Name is the file's name, whatever the record says.
  const std::string stem = ExtractFileName_NoExt(resolved);
  auto cp = platform::codepage::utf8_to_cp1252(stem);
  if (!cp.ok()) {
    SetError(error, "\"" + resolved + "\": the file name has a character a record name cannot hold");
    return false;
  }
  SetShortStringBytes(r.value->Name, cp.text);
  out = *r.value;
  return true;
}

}  // namespace

// Loads a rack through the shared reader; the record's Name becomes the file's stem.
bool RackFile_Get(const std::string& path, TSamplerRackRec& rack, std::string* error) {
  return GetRecordFile(path, rack, ReadRackRecord, error);
}

bool PlatenFile_Get(const std::string& path, TCustomPlatenRec& platen, std::string* error) {
  return GetRecordFile(path, platen, ReadPlatenRecord, error);
}

// The forms without a folder use SamplerDataFolder. New creates or replaces the file and gives it
// the extra security step; Update fails when the file does not exist.
bool RackFile_New(const TSamplerRackRec& rack, std::string* error) {
  return RackFile_New(SamplerDataFolder(), rack, error);
}
bool RackFile_New(const std::string& folder, const TSamplerRackRec& rack, std::string* error) {
  return WriteRecordFile(folder, rack, ".crk", false, "RackFile_New", error);
}
bool RackFile_Update(const TSamplerRackRec& rack, std::string* error) {
  return RackFile_Update(SamplerDataFolder(), rack, error);
}
bool RackFile_Update(const std::string& folder, const TSamplerRackRec& rack, std::string* error) {
  return WriteRecordFile(folder, rack, ".crk", true, "RackFile_Update", error);
}
bool PlatenFile_New(const TCustomPlatenRec& platen, std::string* error) {
  return PlatenFile_New(SamplerDataFolder(), platen, error);
}
bool PlatenFile_New(const std::string& folder, const TCustomPlatenRec& platen, std::string* error) {
  return WriteRecordFile(folder, platen, ".cbp", false, "PlattenFile_New", error);
}
bool PlatenFile_Update(const TCustomPlatenRec& platen, std::string* error) {
  return PlatenFile_Update(SamplerDataFolder(), platen, error);
}
bool PlatenFile_Update(const std::string& folder, const TCustomPlatenRec& platen, std::string* error) {
  return WriteRecordFile(folder, platen, ".cbp", true, "PlatenFile_Update", error);
}

// Deleting returns false for a name that fails the name check, and otherwise returns the result of
// removing the file.
bool RackFile_Delete(const std::string& name) { return RackFile_Delete(SamplerDataFolder(), name); }
bool RackFile_Delete(const std::string& folder, const std::string& name) {
  return DeleteRecordFile(folder, name, ".crk");
}
bool PlatenFile_Delete(const std::string& name) { return PlatenFile_Delete(SamplerDataFolder(), name); }
bool PlatenFile_Delete(const std::string& folder, const std::string& name) {
  return DeleteRecordFile(folder, name, ".cbp");
}

// Renaming succeeds without doing anything when the old file is missing, and refuses to overwrite
// a different existing file.
bool RackFile_Rename(const std::string& oldName, const std::string& newName) {
  return RackFile_Rename(SamplerDataFolder(), oldName, newName);
}
bool RackFile_Rename(const std::string& folder, const std::string& oldName, const std::string& newName) {
  return RenameRecordFile(folder, oldName, newName, ".crk");
}
bool PlatenFile_Rename(const std::string& oldName, const std::string& newName) {
  return PlatenFile_Rename(SamplerDataFolder(), oldName, newName);
}
bool PlatenFile_Rename(const std::string& folder, const std::string& oldName, const std::string& newName) {
  return RenameRecordFile(folder, oldName, newName, ".cbp");
}

}  // namespace ostrel64
