// The worksheet file (".rps"): header, body in versions 1 to 8, the folder scan.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "mixora/services/oformat.h"
#include "mixora/services/outils.h"
#include "mixora/worksheet/oworksheet.h"
#include "platform/files/whole_file.h"
#include "platform/paths/paths.h"

namespace mixora {
namespace {

// A worksheet at the model's limits is about 11 MB; this leaves room for long task lists.
constexpr std::size_t kMaxFileSize = 256u * 1024 * 1024;
// The header is at most four stream strings and a few numbers after the identifier.
constexpr std::size_t kMaxHeaderSize = 30 + 4 * (2 + 65535) + 12 + 8;

// Throws EStreamError naming the offset where the bad field began, e.g. what "x" at 40 gives "x at
// offset 40"; the reader argument takes no part in the message.
[[noreturn]] void Refuse(const TByteReader& r, std::size_t at, std::string_view what) {
  (void)r;
  throw EStreamError(Format("%s at offset %d", {what, static_cast<long long>(at)}));
}

// A count of entries that the model holds at most `limit` of.
std::int32_t ReadCount(TByteReader& r, const char* what, int limit) {
  // The offset is taken before the read, so the error points at the count's first byte rather than
  // past it.
  const std::size_t at = r.Position();
  const std::int32_t n = r.ReadI32(what);
  // Negative counts are refused as well as ones above the limit, so later loops and the reserve
  // below never see a negative size; the limit itself passes.
  if (n < 0 || n > limit) Refuse(r, at, Format("%s %d is outside 0..%d", {what, n, limit}));
  return n;
}

// A tube number: 0 (none) or one of the 999 tubes a rack can have. `what` and `number`
// name the field ("source tube of component", 2).
template <typename T>
void CheckTube(const TByteReader& r, std::size_t at, T tube, const char* what, int number) {
  // Both ends are inclusive: 0 and kMaxTubes pass, -1 and kMaxTubes + 1 are refused. For the
  // unsigned 16-bit row fields only the upper bound can fail.
  if (tube < 0 || tube > kMaxTubes) {
    Refuse(r, at, Format("%s %d: %d is outside 0..%d", {what, number, static_cast<long long>(tube), kMaxTubes}));
  }
}

// Copies the stored bytes straight into the double with no range check, so NaN or infinity can
// come through; GetCreatedText tests for them before using the value.
double ReadDouble(TByteReader& r, std::string_view what) {
  double v = 0;
  r.Read(&v, sizeof v, what);
  return v;
}

// Runs `write` and names the field in any error it raises.
template <typename F>
void Field(std::string_view field, F&& write) {
  // Only EStreamError is rewrapped, with the field name in front, as in "comment: " followed by
  // the inner message; any other exception passes through unchanged.
  try {
    write();
  } catch (const EStreamError& e) {
    throw EStreamError(std::string(field) + ": " + e.what());
  }
}

}  // namespace

// ---- Header

void TWorksheetFileHdr::Write(TByteWriter& w, std::int32_t version) {
  // Header order: identifier with version, four stream strings, three 32-bit counts, then the
  // 8-byte creation time; Read takes the fields in exactly this order.
  WriteFileId(w, kWorksheetFileId, version);
  Field("worksheet name", [&] { WriteStreamString(w, Name); });
  Field("operator", [&] { WriteStreamString(w, Operator); });
  Field("comment", [&] { WriteStreamString(w, Comment); });
  Field("component names", [&] { WriteStreamString(w, ComponentNames); });
  w.WriteI32(NumSolutions);
  w.WriteI32(NumComponents);
  w.WriteI32(NumRacks);
  w.Write(&Created, sizeof Created);
  // Version is set only after every field has been written, so a failed write leaves the old
  // value.
  Version = version;
}

void TWorksheetFileHdr::Read(TByteReader& r, std::int32_t highestVersion) {
  // The identifier and version are checked first, and nothing else is read if they fail.
  const std::int32_t version = ReadFileId(r, kWorksheetFileId, highestVersion);
  if (version < 1) throw EFileFormatError("File was created by an earlier program version");
  // Fields go into a copy that replaces *this only at the end, so a failure part way leaves this
  // header as it was; FileName is carried over because the file does not store it.
  TWorksheetFileHdr h;
  h.FileName = FileName;
  h.Version = version;
  h.Name = ReadStreamString(r);
  h.Operator = ReadStreamString(r);
  h.Comment = ReadStreamString(r);
  h.ComponentNames = ReadStreamString(r);
  // The counts are held to the model limits, so a damaged header cannot announce sizes the body
  // could never hold.
  h.NumSolutions = ReadCount(r, "number of solutions", kMaxRows);
  h.NumComponents = ReadCount(r, "number of components", kMaxComponents);
  h.NumRacks = ReadCount(r, "number of racks", kMaxRacks);
  h.Created = ReadDouble(r, "created");
  *this = std::move(h);
}

std::string TWorksheetFileHdr::GetSizeText() const {
  // The component figure is one less than NumComponents: 12 rows, 5 components and 2 racks read
  // "12 solns x 4 components, 2 racks".
  return Format("%d solns x %d components, %d racks", {NumSolutions, NumComponents - 1, NumRacks});
}

std::string TWorksheetFileHdr::GetCreatedText() const {
  using namespace std::chrono;
  // Dates from year 1 to 9999, as the file's date-time can hold them.
  if (!std::isfinite(Created) || Created < -693593.0 || Created >= 2958466.0) return {};
  // floor rather than truncation keeps the time of day positive before the base date: -0.25 gives
  // whole -1 and fraction 0.75, i.e. 29 Dec 1899 18:00:00.
  const double whole = std::floor(Created);
  auto ms = static_cast<long long>(std::llround((Created - whole) * 86400000.0));
  auto days = static_cast<long long>(whole);
  // Rounding to the millisecond can reach a full day, e.g. a fraction of 0.9999999999 rounds to
  // 86400000 ms; that carries into the next day as 00:00:00.
  if (ms >= 86400000) ms -= 86400000, ++days;
  // Day 0 is 30 Dec 1899: Created 2.75 gives days 2, i.e. 1 Jan 1900, and 64800000 ms, i.e.
  // 18:00:00, so the text reads "1 Jan 1900 18:00:00".
  const year_month_day date{sys_days(year_month_day(year(1899), December, day(30))) + std::chrono::days(days)};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long long secs = ms / 1000;
  // Day and year are unpadded; hours, minutes and seconds are two digits each.
  return Format("%d %s %d %.2d:%.2d:%.2d",
                {static_cast<int>(static_cast<unsigned>(date.day())),
                 kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                 secs / 3600, secs / 60 % 60, secs % 60});
}

// The message quotes the path before the reason; path and reason are also kept apart for callers.
EWorksheetFileError::EWorksheetFileError(std::string path, std::string reason)
    : std::runtime_error("Worksheet \"" + path + "\": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}

// ---- Body

void TWorksheet::SaveToStream(TByteWriter& w) {
  // Rack types are brought up to date before anything is written, so the saved list matches the
  // racks.
  UpdateRackTypes();
  // The header repeats the name, counts and component names, so a folder scan can show them
  // without reading the body.
  Header.Name = Name;
  Header.Operator = Operator;
  Header.Comment = Comment;
  Header.ComponentNames = GetComponentNames();
  Header.NumSolutions = RowCount();
  Header.NumComponents = ComponentCount();
  Header.NumRacks = RackCount();
  // Always written at kWorksheetVersion, whatever version the worksheet was loaded from.
  Header.Write(w, kWorksheetVersion);

  // From here on the order must match ReadBody field for field; a change on one side alone makes
  // files unreadable.
  w.Write(Reserved.data(), Reserved.size());
  rackTypes_.SaveToStream(w, kWorksheetVersion);
  w.WriteI32(RackCount());
  // Racks are numbered from 1 through GetRack; each is written as identifier, description,
  // position and one flag byte.
  for (int n = 1; n <= RackCount(); ++n) {
    const TRackNum& rack = *GetRack(n);
    w.Write(rack.Guid.data(), rack.Guid.size());
    Field(Format("description of rack %d", {n}), [&] { WriteStreamString(w, rack.Description); });
    w.WriteI32(rack.Position);
    w.WriteU8(rack.Flag);
  }
  w.WriteI32(ComponentCount());
  for (int i = 0; i < ComponentCount(); ++i) {
    // Each component is wrapped on its own so that an error names it, counting from 1.
    Field(Format("component %d", {i + 1}), [&] { components_[static_cast<std::size_t>(i)]->SaveToStream(w); });
  }
  w.WriteI32(RowCount());
  for (int n = 1; n <= RowCount(); ++n) {
    const TSolnRow& row = *GetRow(n);
    Field(Format("description of row %d", {n}), [&] { WriteStreamString(w, row.Description); });
    w.WriteU16(row.TargetRack);
    w.WriteU16(row.TargetTube);
    w.WriteSingle(row.TargetVolume);
    w.WriteU16(row.SourceRack);
    w.WriteU16(row.SourceTube);
    w.WriteSingle(row.SourceVolume);
    w.WriteU16(row.Flags);
    // The cell count is stored per row, so a row may hold more cells than there are components.
    w.WriteI32(static_cast<std::int32_t>(row.Cells.size()));
    for (const TSolnCol& c : row.Cells) {
      w.WriteSingle(c.Value);
      w.WriteSingle(c.Volume);
      w.WriteU16(c.Flags);
    }
  }
  Field("method notes", [&] { WriteStreamString(w, MethodNotes); });
  w.WriteI32(ExtraNumber);
  w.Write(EnabledPositions.data(), EnabledPositions.size());
  for (int s = 0; s < kMixSettingCount; ++s) {
    const std::int32_t v = MixSettings[static_cast<std::size_t>(s)];
    // Settings 7, 14 and 16 take one byte, keeping only the value's low 8 bits; all others take
    // four. ReadBody reads the same widths.
    if (s == 7 || s == 14 || s == 16) {
      w.WriteU8(static_cast<std::uint8_t>(v));
    } else {
      w.WriteI32(v);
    }
  }
  Field("task list", [&] { Tasks.SaveToStream(w, kWorksheetVersion); });
  Field("settings text", [&] { WriteStreamString(w, SettingsText); });
  w.WriteU8(SettingsFlag);
  Field("platen", [&] { platen_.SaveToStream(w); });
}

void TWorksheet::ReadBody(TByteReader& r, std::int32_t highestVersion) {
  // The header comes first, and its version decides which of the later parts exist.
  Header.Read(r, highestVersion);
  const int version = Header.Version;
  Name = Header.Name;
  Operator = Header.Operator;
  Comment = Header.Comment;

  // The reserved block is kept byte for byte and written back unchanged on save.
  r.Read(Reserved.data(), Reserved.size(), "reserved block");
  {
    const std::size_t at = r.Position();
    rackTypes_.LoadFromStream(r, version);
    // The offset is that of the whole rack type list, so the error points at its start.
    if (rackTypes_.Count() > kMaxRacks) {
      Refuse(r, at, Format("rack type count %d is outside 0..%d", {rackTypes_.Count(), kMaxRacks}));
    }
  }

  // Each list is cleared before it is read; LoadFromStream discards this object on any failure, so
  // partly read lists never reach its caller.
  racks_.clear();
  const int rackCount = ReadCount(r, "rack count", kMaxRacks);
  for (int n = 1; n <= rackCount; ++n) {
    auto rack = std::make_unique<TRackNum>();
    r.Read(rack->Guid.data(), rack->Guid.size(), "rack type identifier");
    rack->Description = ReadStreamString(r);
    const std::size_t at = r.Position();
    rack->Position = r.ReadI32("rack position");
    // Accepted positions run from kPosUndefined up to kRackPositions - 1.
    if (rack->Position < kPosUndefined || rack->Position >= kRackPositions) {
      Refuse(r, at, Format("position %d of rack %d is outside -2..9", {rack->Position, n}));
    }
    rack->Flag = r.ReadU8("rack flag");
    racks_.push_back(std::move(rack));
  }

  components_.clear();
  const int componentCount = ReadCount(r, "component count", kMaxComponents);
  for (int i = 0; i < componentCount; ++i) {
    const std::size_t at = r.Position();
    auto c = std::make_unique<TSolnComponent>();
    c->LoadFromStream(r);
    // The offset was taken before the whole component record, so both checks point at the record's
    // start rather than the field.
    if (c->SourceRack < 0) Refuse(r, at, Format("source rack %d of component %d is negative", {c->SourceRack, i + 1}));
    CheckTube(r, at, c->SourceTube, "source tube of component", i + 1);
    components_.push_back(std::move(c));
  }

  rows_.clear();
  const int rowCount = ReadCount(r, "row count", kMaxRows);
  rows_.reserve(static_cast<std::size_t>(rowCount));
  for (int n = 1; n <= rowCount; ++n) {
    auto row = std::make_unique<TSolnRow>();
    row->Description = ReadStreamString(r);
    row->TargetRack = r.ReadU16("target rack");
    // The offset is retaken just before each tube field, so a tube error points at that field.
    std::size_t at = r.Position();
    row->TargetTube = r.ReadU16("target tube");
    CheckTube(r, at, row->TargetTube, "target tube of row", n);
    row->TargetVolume = r.ReadSingle("target volume");
    row->SourceRack = r.ReadU16("source rack");
    at = r.Position();
    row->SourceTube = r.ReadU16("source tube");
    CheckTube(r, at, row->SourceTube, "source tube of row", n);
    row->SourceVolume = r.ReadSingle("source volume");
    row->Flags = r.ReadU16("row flags");
    const int cells = ReadCount(r, "cell count", kMaxComponents);
    // Cells are sized first and then filled in place, at most kMaxComponents per row.
    row->Cells.resize(static_cast<std::size_t>(cells));
    for (TSolnCol& c : row->Cells) {
      c.Value = r.ReadSingle("cell value");
      c.Volume = r.ReadSingle("cell volume");
      c.Flags = r.ReadU16("cell flags");
    }
    // Every row has a cell per component; extra cells are kept as they were read.
    if (cells < componentCount) row->SetColCount(componentCount);
    rows_.push_back(std::move(row));
  }

  MethodNotes = ReadStreamString(r);
  ExtraNumber = r.ReadI32("extra number");
  r.Read(EnabledPositions.data(), EnabledPositions.size(), "enabled rack positions");
  for (int s = 0; s < kMixSettingCount; ++s) {
    std::int32_t& v = MixSettings[static_cast<std::size_t>(s)];
    // Older files lack some settings: before version 7 setting 2 is not stored and becomes 5;
    // before version 8 settings from 18 on become 200 at even and 140 at odd indices (18 gives
    // 200, 19 gives 140). These consume no bytes, so these tests must come before the choice of
    // byte width.
    if (s == 2 && version < 7) {
      v = 5;
    } else if (s >= 18 && version < 8) {
      v = s % 2 == 0 ? 200 : 140;
    } else if (s == 7 || s == 14 || s == 16) {
      v = r.ReadU8("mix setting");
    } else {
      v = r.ReadI32("mix setting");
    }
  }
  Tasks.LoadFromStream(r, version);
  // Settings text and flag exist from version 4 and the platen from version 5; with older files
  // they keep the values of the freshly built worksheet.
  if (version >= 4) {
    SettingsText = ReadStreamString(r);
    SettingsFlag = r.ReadU8("settings flag");
  }
  if (version >= 5) platen_.LoadFromStream(r);
}

void TWorksheet::LoadFromStream(TByteReader& r, std::int32_t highestVersion) {
  // Reading goes into a new worksheet that shares lists_, so an exception leaves this one
  // untouched; Intermediate and FileName are copied in because the file does not carry them.
  TWorksheet read(lists_);
  read.Intermediate = Intermediate;
  read.FileName = FileName;
  read.ReadBody(r, highestVersion);
  // Rack types are registered and refreshed only after the whole body has been read.
  read.RegisterRackTypes();
  read.UpdateRackTypes();
  // A just-loaded worksheet counts as unmodified.
  read.Modified = false;
  *this = std::move(read);
}

void TWorksheet::SaveToFile(const std::string& path) {
  const std::string target = platform::paths::resolve(path);
  TByteWriter w;
  try {
    // The whole file is built in memory first, so a serialisation error never touches the file on
    // disk.
    SaveToStream(w);
  } catch (const std::exception& e) {
    throw EWorksheetFileError(target, Format("cannot be saved: %s", {e.what()}));
  }
  // The platform's error text becomes the reason.
  if (const auto written = platform::files::replace_contents(target, w.Bytes()); !written.ok()) {
    throw EWorksheetFileError(target, written.error);
  }
  // FileName and Modified change only after the write has succeeded.
  FileName = target;
  Modified = false;
}

void TWorksheet::LoadFromFile(const std::string& path) {
  const std::string source = platform::paths::resolve(path);
  std::vector<std::byte> bytes;
  // Reads at most kMaxFileSize bytes; an empty error string means success.
  if (const std::string error = ReadFileBytes(source, kMaxFileSize, bytes); !error.empty()) {
    throw EWorksheetFileError(source, error);
  }
  TByteReader r(bytes);
  try {
    // Any parse exception is rethrown with the path; LoadFromStream swaps only on success, so the
    // worksheet stays as it was.
    LoadFromStream(r);
  } catch (const std::exception& e) {
    throw EWorksheetFileError(source, e.what());
  }
  // The resolved path replaces the FileName that LoadFromStream carried over.
  FileName = source;
}

std::optional<std::string> TWorksheet::GetFileName(std::string_view folder) const {
  std::string name;
  // Characters from the set are dropped and the rest is trimmed of spaces: " A/B: test " becomes
  // "AB test", giving "AB test.rps".
  for (char ch : Name) {
    if (std::string_view("<;>\"?:\\'*/,|").find(ch) == std::string_view::npos) name += ch;
  }
  const auto first = name.find_first_not_of(' ');
  // A name made only of spaces or dropped characters gives no file name.
  if (first == std::string::npos) return std::nullopt;
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  // An empty folder means the program folder.
  const std::string base = folder.empty() ? platform::paths::program_folder() : std::string(folder);
  return platform::paths::join(base, name + ".rps");
}

// ---- Folder scan

void TWorksheetFiles::Scan() {
  // The list is emptied first, so any early return leaves it empty.
  items_.clear();
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::absolute(Folder.empty() ? platform::paths::program_folder() : platform::paths::resolve(Folder), ec);
  if (ec) return;
  std::vector<std::string> names;
  // Iteration stops at the first error, keeping the names found until then.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // An entry whose type cannot be read is not treated as a directory and goes on to the
    // extension test.
    if (it->is_directory(typeError)) continue;
    std::string ext = it->path().extension().string();
    // The extension is lowercased, so ".RPS" and ".Rps" match too.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".rps") names.push_back(it->path().string());
  }
  // Sorting by full path gives a fixed order, whatever order the directory returns.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::vector<std::byte> bytes;
    // Files that cannot be read, or whose header fails to parse, are left out without a message.
    if (!ReadFileBytes(name, kMaxFileSize, bytes).empty()) continue;
    auto header = std::make_unique<TWorksheetFileHdr>();
    header->FileName = name;
    try {
      // The reader sees at most kMaxHeaderSize bytes, the most a header can take, so the body is
      // never parsed during a scan.
      TByteReader r(std::span<const std::byte>(bytes).first(std::min(bytes.size(), kMaxHeaderSize)));
      header->Read(r, kWorksheetVersion);
    } catch (const std::exception&) {
      continue;
    }
    items_.push_back(std::move(header));
  }
}

const TWorksheetFileHdr* TWorksheetFiles::GetItem(int index) const {
  // An index outside 0..Count()-1 gives nullptr.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

bool TWorksheetFiles::DeleteFile(const TWorksheetFileHdr* item) {
  if (!item) return false;
  std::error_code ec;
  // True only if a file was removed and no error was reported; the entry stays in the list until
  // the next Scan.
  return std::filesystem::remove(item->FileName, ec) && !ec;
}

}  // namespace mixora
