/*
 * Turns the sequence, the metrics' tray and solution-type list, and the sequencer settings into
 * one framed configuration text and back, and copies racks and solutions between the sequence and
 * a client record. The writer appends fields one after another, each closed by the field end byte,
 * then puts the CRC of the payload in front. The reader checks that CRC, then TFieldReader walks
 * the fields in exactly the writer's order into a TParsedConfig. Only when the whole text has
 * parsed does ST_SetFromString touch the sequence, metrics and settings, so a refused text leaves
 * them as they were. The record translations likewise check a client record fully before copying
 * any of it in.
 */
#include "ostrel64/sequencer/USequenceTranslator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/codepage/codepage.h"
#include "platform/codepage/utf8.h"

namespace ostrel64 {

namespace {

// Builds at compile time the 256-entry table for a byte-at-a-time reflected 32-bit CRC: entry i is
// i shifted right eight times, with the constant XOR-ed in after each step whose low bit was 1.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// Each byte XOR-ed with the low byte of crc picks a table entry, which is XOR-ed with crc shifted
// right by 8. Callers seed with all ones and invert at the end, so chaining two calls, as FrameCrc
// does, equals one call over the joined bytes.
std::uint32_t CrcUpdate(std::uint32_t crc, std::string_view bytes) {
  for (const char ch : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// The CRC of a frame: the payload followed by CR LF.
std::uint32_t FrameCrc(std::string_view payload) {
  // The CR LF is part of the checksum but never part of the text. ST_CalcCRC32 leaves it out, so
  // the two values are not interchangeable.
  return ~CrcUpdate(CrcUpdate(0xFFFFFFFFu, payload), "\r\n");
}

// UTF-8 to the text's 8-bit form. Texts are checked where they enter; one that slipped past
// (a tray file name) is written with "?" for what the text cannot carry, so that the text
// still reads back.
std::string ToWire(const std::string& utf8) {
  // Any framing byte left after conversion is replaced too, since inside a field it would end the
  // field early or be read as a marker.
  std::string bytes = platform::codepage::utf8_to_cp1252_lossy(utf8);
  for (char& c : bytes) {
    if (c == ST_CRC_END || c == ST_FIELD_END || c == ST_BLANK || c == ST_DATA) c = '?';
  }
  return bytes;
}

template <std::size_t N>
std::string Utf16Field(const char16_t (&field)[N]) {
  // Stops at the first zero unit or at N, so a field filled to all 21 units without a terminator
  // still converts whole.
  std::size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return platform::codepage::utf16_to_utf8(std::u16string_view(field, n));
}

// Fills a UTF-16 field with at most `max` units of the text, zero-terminated.
template <std::size_t N>
void SetUtf16Field(char16_t (&field)[N], const std::string& utf8, std::size_t max) {
  const std::u16string wide = platform::codepage::utf8_to_utf16(utf8);
  // Example: a 25-unit text with max 20 into a 21-unit field copies 20 units; N - 1 keeps room for
  // the terminator whatever max is passed.
  const std::size_t n = std::min<std::size_t>({wide.size(), max, N - 1});
  // Zero-filling the whole array first both terminates the text and leaves no stale units behind
  // it.
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(wide.begin(), n, field);
}

// Digits as the writer makes them: "0", or an optional "-" and digits without a leading zero.
bool Canonical(std::string_view v) {
  // Examples: "12" and "-3" pass; "007", "-0" and "-" fail, since after the sign the first digit
  // must be 1 to 9. Only the first digit is looked at here; from_chars checks the rest.
  if (v == "0") return true;
  if (!v.empty() && v.front() == '-') v.remove_prefix(1);
  return !v.empty() && v.front() >= '1' && v.front() <= '9';
}

// A refused text: what was wrong, and in which field.
class EConfigText : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the payload field by field; every reader refuses a field that is cut short or does
// not hold what it must.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view payload) : mText(payload) {}

  // Returns the bytes up to the next field end and moves past that byte. Every field, the last
  // included, must be closed by a field end, so a text cut short anywhere fails here rather than
  // yielding a short field.
  std::string_view Raw(const char* field) {
    const std::size_t end = mText.find(ST_FIELD_END, mPos);
    if (mPos >= mText.size() || end == std::string_view::npos) Fail(field, "the text ends before it");
    std::string_view v = mText.substr(mPos, end - mPos);
    mPos = end + 1;
    return v;
  }
  // A text field; the text's own control bytes inside one would shift the fields after it
  // once written again.
  std::string Text(const char* field) {
    const std::string_view v = Raw(field);
    // Raw never returns a field end byte; the bytes searched for here are refused so that the
    // field reads the same once written again.
    if (v.find_first_of(std::string_view("\x01\x06\x07", 3)) != std::string_view::npos) {
      Fail(field, "the text holds a control byte");
    }
    return platform::codepage::cp1252_to_utf8(v);
  }
  std::int32_t Integer(const char* field, long long min, long long max) {
    std::string_view v = Raw(field);
    long long value = 0;
    // Parsed into a long long first, so that a value beyond the int32 range is seen and refused
    // rather than overflowing.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // Only the writer's own form: no sign but "-", no leading zeros, no "-0".
    if (ec != std::errc() || p != v.data() + v.size() || value < INT32_MIN || value > INT32_MAX || !Canonical(v)) {
      // Example: "070000" fails here as not the writer's form, while "70000" read for Tube passes
      // here and fails the range check below.
      Fail(field, "\"" + Printable(v) + "\" is not a whole number");
    }
    // Example: Tube 70000 with bounds 0..65535 fails with "70000 is outside 0..65535".
    if (value < min || value > max) {
      Fail(field, std::to_string(value) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return static_cast<std::int32_t>(value);
  }
  std::uint32_t Unsigned32(const char* field) {
    // The writer casts each uint32 to int32 before writing, so values above INT32_MAX arrive
    // negative and this cast restores them; example: 4294967295 is written as -1 and read back as
    // 4294967295.
    return static_cast<std::uint32_t>(Integer(field, INT32_MIN, INT32_MAX));
  }
  double Float(const char* field) {
    std::string_view v = Raw(field);
    double value = 0;
    // The whole field must be consumed, so "1.5x" fails; the general format takes fixed or
    // exponent form and the inf and nan spellings to_chars writes.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
    if (v.empty() || ec != std::errc() || p != v.data() + v.size()) {
      Fail(field, "\"" + Printable(v) + "\" is not a number");
    }
    return value;
  }
  bool Boolean(const char* field) {
    std::string_view v = Raw(field);
    // Only the single letters the writer makes; "t", "true" or "1" fail.
    if (v != "T" && v != "F") Fail(field, "\"" + Printable(v) + "\" is neither T nor F");
    return v == "T";
  }
  // True for an absent record (0x06), false for a present one (0x07).
  bool IsBlank(const char* field) {
    // The marker is one byte with no field end after it, so the rack's first field starts straight
    // after it.
    if (mPos >= mText.size()) Fail(field, "the text ends before it");
    const char c = mText[mPos++];
    if (c != ST_BLANK && c != ST_DATA) Fail(field, "it has no record marker");
    return c == ST_BLANK;
  }
  void End() {
    // Bytes after the last expected field fail the whole text instead of being ignored.
    if (mPos != mText.size()) {
      throw EConfigText("Configuration text: " + std::to_string(mText.size() - mPos) +
                        " bytes follow the last field.");
    }
  }
  // Used only to bound the reserve for the solution list.
  std::size_t Remaining() const { return mText.size() - mPos; }
  // Names the record the next fields belong to ("solution", 7), for the error text only.
  void SetContext(const char* record, int index) {
    // The pointer is kept, not copied, so it must be a literal or outlive the reader; nullptr
    // drops the record name from messages.
    mRecord = record;
    mIndex = index;
  }
  [[noreturn]] void Fail(const std::string& field, const std::string& why) const {
    // Example: "Configuration text: field solution 7 Tube (byte 912): 70000 is outside 0..65535."
    // The byte is where the reader stands, which after Raw is past the offending field.
    const std::string where = mRecord == nullptr ? field : std::string(mRecord) + " " + std::to_string(mIndex) + " " + field;
    throw EConfigText("Configuration text: field " + where + " (byte " + std::to_string(mPos) + "): " + why + ".");
  }

 private:
  // Shows at most 40 bytes and turns each byte below 0x20 into '?', so framing bytes and long junk
  // stay out of the message.
  static std::string Printable(std::string_view v) {
    std::string out;
    for (const char c : v.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out;
  }
  // A view into the caller's buffer, which must stay unchanged while the reader is in use.
  std::string_view mText;
  std::size_t mPos = 0;
  const char* mRecord = nullptr;
  int mIndex = 0;
};

// Everything a text carries, parsed whole before any of it is applied.
struct TParsedConfig {
  std::string TrayFilename;
  int NumberPelkRacks = 0;
  int NumberStdSolPositions = 0;
  bool StandardAdditionsWS = false;
  bool RackExtensionFitted = false;
  bool UseCustomRacks = false;
  // One entry per rack read; an empty optional marks a blank rack, which is left as it is when
  // applied.
  std::vector<std::optional<TvSAMPLERRACK>> Racks;
  std::vector<TvSolutionViewRecord> Solutions;
  std::vector<TSolutionRec> Types;
  TSequencerSettings Settings;
};

// A single-precision field: infinities and NaN pass as written, a finite value must fit.
float ReadFloat32(TFieldReader& in, const char* field) {
  // Read as a double first so a finite value too large for float can be refused; example: 1e39
  // fails, 3e38 passes, and inf or nan pass unchanged.
  const double v = in.Float(field);
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
    in.Fail(field, "the value does not fit a single-precision number");
  }
  return static_cast<float>(v);
}

}  // namespace

std::uint32_t ST_CalcCRC32(std::string_view bytes) {
  // Unlike FrameCrc, no CR LF is added here; empty input gives 0.
  if (bytes.empty()) return 0;
  return ~CrcUpdate(0xFFFFFFFFu, bytes);
}

TSeqTrans::TSeqTrans(TvSequence& sequence, TvAutosamplerMetrics* metrics, TSequencerSettings& settings)
    : mSequence(sequence), mMetrics(metrics), mSettings(settings) {}

// The bytes go in unchanged, closed by a field end; a field end inside them would split the field
// on reading, which is why text fields pass through ToWire first.
void TSeqTrans::ST_AddString(std::string_view bytes) {
  mStringSequence += bytes;
  mStringSequence += ST_FIELD_END;
}

// std::to_string gives the form Integer accepts: no plus sign, no leading zeros, and zero as "0".
void TSeqTrans::ST_AddInteger(std::int32_t value) {
  mStringSequence += std::to_string(value);
  mStringSequence += ST_FIELD_END;
}

void TSeqTrans::ST_AddFloat(double value) {
  char buf[64];
  // Fifteen significant digits in general format; example: 1.0 is written as "1", which Float
  // reads back.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  mStringSequence.append(buf, ec == std::errc() ? p : buf);
  mStringSequence += ST_FIELD_END;
}

void TSeqTrans::ST_AddBoolean(bool value) {
  // One letter, T or F, the only forms Boolean accepts.
  mStringSequence += value ? 'T' : 'F';
  mStringSequence += ST_FIELD_END;
}

void TSeqTrans::ST_AddCRC() {
  // The CRC is written as a signed int32, so it may carry a minus sign; ST_CheckCRC compares it in
  // the same signed form. The frame is the CRC digits, the CRC end byte, then the payload.
  const std::int32_t crc = static_cast<std::int32_t>(FrameCrc(mStringSequence));
  mStringSequence = std::to_string(crc) + ST_CRC_END + mStringSequence;
}

bool TSeqTrans::ST_CheckCRC(std::string_view text) {
  // The first CRC end byte splits the frame; the CRC digits cannot contain it, so everything after
  // it is the payload.
  const std::size_t mark = text.find(ST_CRC_END);
  if (mark == std::string_view::npos) {
    mStringSequence.clear();
    return false;
  }
  const std::string_view stored = text.substr(0, mark);
  const std::string_view payload = text.substr(mark + 1);
  // The payload is stored before the CRC is compared, so the work string holds it whichever way
  // the check goes.
  mStringSequence.assign(payload);
  long long value = 0;
  auto [p, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
  // The stored CRC must be written exactly as ST_AddCRC writes it; "+123" or "0123" fail before
  // any compare.
  if (ec != std::errc() || p != stored.data() + stored.size() || value < INT32_MIN || value > INT32_MAX ||
      !Canonical(stored)) {
    return false;
  }
  return static_cast<std::int32_t>(FrameCrc(payload)) == static_cast<std::int32_t>(value);
}

void TSeqTrans::ST_GetAsString(std::string& text) {
  ST_ClearString();
  const TvSequenceData& data = mSequence.Data();
  // Without metrics there is no tray: the file name goes out empty, the zones flag false, and the
  // solution type count 0.
  const TvTray* tray = mMetrics != nullptr ? &mMetrics->Tray() : nullptr;

  ST_AddString(ST_HEADING);
  // Version field; ST_SetFromString reads it but does not keep it.
  ST_AddFloat(1.0);
  ST_AddString(ToWire(tray != nullptr ? tray->Filename() : std::string()));
  ST_AddInteger(data.GetNumberPelkRacks());
  ST_AddInteger(data.GetNumberStdSolPositions());
  ST_AddBoolean(data.StandardAdditionsWS());
  ST_AddBoolean(data.RackExtensionFitted());
  ST_AddBoolean(data.UseCustomRacks());

  // All 30 slots are written, each with a marker, and only six fields per rack travel; the tube
  // counts do not.
  ST_AddInteger(MAX_NUMBER_SAMPLERRACKS);
  for (int k = 1; k <= MAX_NUMBER_SAMPLERRACKS; ++k) {
    const TvAutoSamplerRack* rack = data.GetPelkRack(k);
    // A missing rack writes the blank marker and none of the six fields.
    if (rack == nullptr) {
      ST_AddBlank();
      continue;
    }
    const TvSAMPLERRACK& r = rack->SamplerRack();
    ST_AddData();
    ST_AddInteger(r.bType);
    ST_AddInteger(r.bRackUse);
    ST_AddInteger(r.bPosition);
    ST_AddInteger(r.FirstSamplePosition);
    ST_AddInteger(r.FirstDilutionPosition);
    ST_AddInteger(r.LastDilutionPosition);
  }

  // All 205 positions, four fields each, are written whatever NumberStdSolPositions says.
  ST_AddInteger(MAX_NUMBER_STDSOLPOSITIONS);
  for (int i = 1; i <= MAX_NUMBER_STDSOLPOSITIONS; ++i) {
    TvSTDSOLPOSITION p{};
    data.GetStdByPos(i, p);
    ST_AddInteger(static_cast<std::int32_t>(p.uStdType));
    ST_AddInteger(static_cast<std::int32_t>(p.uStdNumber));
    ST_AddInteger(static_cast<std::int32_t>(p.uRackPosition));
    ST_AddInteger(static_cast<std::int32_t>(p.uTubePosition));
  }

  // The tray record follows only when this flag is T, and the reader reads the zone and tube
  // blocks only in that case.
  const bool zones = tray != nullptr && tray->GotZones();
  ST_AddBoolean(zones);
  if (zones) {
    const TvTRAYRECORD& t = data.TrayRecord();
    ST_AddInteger(t.NumberZones);
    ST_AddInteger(t.NumberTubes);
    // The reader walks through the tray record and discards it, since the server keeps its own.
    ST_AddInteger(MAX_NUM_ZONES);
    for (const TvZONERECORD& z : t.Zones) {
      ST_AddString(ToWire(Utf16Field(z.suzName)));
      ST_AddInteger(z.NumberTubes);
      ST_AddInteger(z.StartTubeIndex);
    }
    ST_AddInteger(MAX_NUM_ZONE_TUBES);
    for (const TvTUBERECORD& tube : t.Tubes) {
      ST_AddFloat(static_cast<float>(tube.fltXPos));
      ST_AddFloat(static_cast<float>(tube.fltYPos));
      ST_AddFloat(tube.fltXDiameter);
      ST_AddFloat(tube.fltBottom);
      ST_AddFloat(tube.fltTop);
    }
    ST_AddString(ToWire(Utf16Field(t.suzFilename)));
  }

  const TvSolList& solutions = mSequence.SolutionList();
  ST_AddInteger(solutions.GetSolutionCount());
  // Solutions go out in list order 1..count; the reader reads each field in this same order, so
  // writer and reader must be changed together.
  for (int i = 1; i <= solutions.GetSolutionCount(); ++i) {
    const TvSolutionViewRecord& s = *solutions.Solution(i);
    ST_AddInteger(static_cast<std::int32_t>(s.uSolutionId));
    ST_AddInteger(static_cast<std::int32_t>(s.ftDateTime.dwLowDateTime));
    ST_AddInteger(static_cast<std::int32_t>(s.ftDateTime.dwHighDateTime));
    ST_AddString(ToWire(Utf16Field(s.suzLabel)));
    ST_AddInteger(s.bRack);
    ST_AddInteger(s.bType);
    ST_AddInteger(s.Tube);
    ST_AddInteger(s.bGroupType);
    // Any nonzero value goes out as T and comes back as 1.
    ST_AddBoolean(s.boolUsedInSequence != 0);
    ST_AddInteger(s.Spare1);
    ST_AddFloat(s.fltSpare2);
    ST_AddFloat(s.fltActualVolume);
    ST_AddFloat(s.fltActualWeight);
    ST_AddInteger(static_cast<std::int32_t>(s.uStatus));
    ST_AddFloat(s.fltStatedDilutionFactor);
    ST_AddInteger(static_cast<std::int32_t>(s.uNumber));
    ST_AddString(ToWire(Utf16Field(s.suzCustomerId)));
    ST_AddString(ToWire(Utf16Field(s.suzBatchId)));
    ST_AddString(ToWire(Utf16Field(s.suzCustomerSolutionId)));
  }

  if (mMetrics != nullptr) {
    const TSolutionRecList& types = mMetrics->mSolutionTypeList;
    ST_AddInteger(types.Count());
    // Types are indexed from 0, unlike the solutions.
    for (int i = 0; i < types.Count(); ++i) {
      const TSolutionRec& t = types.GetItem(i);
      ST_AddString(ToWire(t.Name));
      ST_AddInteger(t.Id);
      ST_AddInteger(t.Colour);
      ST_AddInteger(t.SolutionType);
    }
  } else {
    ST_AddInteger(0);
  }

  // The settings come last; only these three travel.
  ST_AddBoolean(mSettings.RinseBetweenSolutions);
  ST_AddInteger(mSettings.SampleTime);
  ST_AddInteger(mSettings.RinseTime);

  // The CRC must be added after every field, since it covers the whole payload and is put in front
  // of it.
  ST_AddCRC();
  text = mStringSequence;
}

bool TSeqTrans::ST_SetFromString(std::string_view text) {
  ST_ClearString();
  mLastError.clear();
  if (text.empty()) {
    mLastError = "Configuration text: the text is empty.";
    return false;
  }
  // Checked here as well as in ST_CheckCRC, so that a missing frame gets its own message rather
  // than a CRC mismatch.
  if (text.find(ST_CRC_END) == std::string_view::npos) {
    mLastError = "Configuration text: the text has no CRC frame.";
    return false;
  }
  if (!ST_CheckCRC(text)) {
    mLastError = "Configuration text: the CRC does not match the text.";
    return false;
  }
  if (mStringSequence.empty()) {
    mLastError = "Configuration text: the text holds no fields.";
    return false;
  }

  TParsedConfig cfg;
  try {
    // Reads the work string ST_CheckCRC filled, which nothing changes until parsing ends.
    TFieldReader in(mStringSequence);
    // The heading is read and not compared.
    in.Raw("heading");
    in.Float("version");
    cfg.TrayFilename = in.Text("tray file name");
    // At least one rack, while the rack count below may be 0.
    cfg.NumberPelkRacks = in.Integer("NumberPelkRacks", 1, MAX_NUMBER_SAMPLERRACKS);
    cfg.NumberStdSolPositions = in.Integer("NumberStdSolPositions", 0, MAX_NUMBER_STDSOLPOSITIONS);
    cfg.StandardAdditionsWS = in.Boolean("StandardAdditionsWS");
    cfg.RackExtensionFitted = in.Boolean("RackExtensionFitted");
    cfg.UseCustomRacks = in.Boolean("UseCustomRacks");

    // Up to 30 racks may follow; when fewer are sent, the later racks stay untouched when applied.
    const int rackCount = in.Integer("rack count", 0, MAX_NUMBER_SAMPLERRACKS);
    for (int k = 1; k <= rackCount; ++k) {
      in.SetContext("rack", k);
      if (in.IsBlank("marker")) {
        cfg.Racks.emplace_back();
        continue;
      }
      TvSAMPLERRACK r{};
      r.bType = static_cast<std::uint8_t>(in.Integer("bType", 0, 255));
      r.bRackUse = static_cast<std::uint8_t>(in.Integer("bRackUse", 0, 255));
      // bPosition is checked as 0..30; the tube positions only as non-negative 16-bit values, with
      // no check against the rack's tubes.
      r.bPosition = static_cast<std::uint8_t>(in.Integer("bPosition", 0, MAX_NUMBER_SAMPLERRACKS));
      r.FirstSamplePosition = static_cast<std::int16_t>(in.Integer("FirstSamplePosition", 0, INT16_MAX));
      r.FirstDilutionPosition = static_cast<std::int16_t>(in.Integer("FirstDilutionPosition", 0, INT16_MAX));
      r.LastDilutionPosition = static_cast<std::int16_t>(in.Integer("LastDilutionPosition", 0, INT16_MAX));
      cfg.Racks.emplace_back(r);
    }

    // Standard positions and the tray record are read past, not applied: the server keeps
    // its own.
    in.SetContext(nullptr, 0);
    const int stdCount = in.Integer("standard position count", 0, MAX_NUMBER_STDSOLPOSITIONS);
    // Four integers per position; example: a count of 205 means 820 fields skipped.
    for (int i = 0; i < stdCount * 4; ++i) in.Integer("standard position", INT32_MIN, INT32_MAX);
    if (in.Boolean("tray has zones")) {
      in.Integer("tray NumberZones", 0, MAX_NUM_ZONES);
      in.Integer("tray NumberTubes", 0, MAX_NUM_ZONE_TUBES);
      const int zones = in.Integer("tray zone count", 0, MAX_NUM_ZONES);
      for (int z = 0; z < zones; ++z) {
        in.Text("zone name");
        in.Integer("zone NumberTubes", 0, 65535);
        in.Integer("zone StartTubeIndex", 0, 65535);
      }
      const int tubes = in.Integer("tray tube count", 0, MAX_NUM_ZONE_TUBES);
      // Five floats per tube.
      for (int t = 0; t < tubes * 5; ++t) in.Float("tube");
      in.Text("tray suzFilename");
    }

    const int solutionCount = in.Integer("solution count", 0, INT32_MAX);
    // A solution takes at least 19 fields of two bytes: no more can follow than that allows.
    cfg.Solutions.reserve(std::min<std::size_t>(static_cast<std::size_t>(solutionCount), in.Remaining() / 38));
    for (int i = 1; i <= solutionCount; ++i) {
      in.SetContext("solution", i);
      TvSolutionViewRecord s{};
      s.uSolutionId = in.Unsigned32("uSolutionId");
      s.ftDateTime.dwLowDateTime = in.Unsigned32("ftDateTime");
      s.ftDateTime.dwHighDateTime = in.Unsigned32("ftDateTime");
      // Labels longer than MAX_SOLUTION_LABEL_LENGTH units are cut, not refused.
      SetUtf16Field(s.suzLabel, in.Text("suzLabel"), MAX_SOLUTION_LABEL_LENGTH);
      // bRack may be any byte, so UNASSIGNED_RACK (255) passes.
      s.bRack = static_cast<std::uint8_t>(in.Integer("bRack", 0, 255));
      s.bType = static_cast<std::uint8_t>(in.Integer("bType", 0, 255));
      s.Tube = static_cast<std::uint16_t>(in.Integer("Tube", 0, 65535));
      s.bGroupType = static_cast<std::uint8_t>(in.Integer("bGroupType", 0, 255));
      s.boolUsedInSequence = in.Boolean("boolUsedInSequence") ? 1 : 0;
      s.Spare1 = static_cast<std::uint16_t>(in.Integer("Spare1", 0, 65535));
      s.fltSpare2 = ReadFloat32(in, "fltSpare2");
      s.fltActualVolume = ReadFloat32(in, "fltActualVolume");
      s.fltActualWeight = ReadFloat32(in, "fltActualWeight");
      s.uStatus = in.Unsigned32("uStatus");
      s.fltStatedDilutionFactor = ReadFloat32(in, "fltStatedDilutionFactor");
      s.uNumber = in.Unsigned32("uNumber");
      SetUtf16Field(s.suzCustomerId, in.Text("suzCustomerId"), MAX_SOLUTION_LABEL_LENGTH);
      SetUtf16Field(s.suzBatchId, in.Text("suzBatchId"), MAX_SOLUTION_LABEL_LENGTH);
      SetUtf16Field(s.suzCustomerSolutionId, in.Text("suzCustomerSolutionId"), MAX_SOLUTION_LABEL_LENGTH);
      cfg.Solutions.push_back(s);
    }

    in.SetContext(nullptr, 0);
    // The count has no upper bound; a false count fails once the fields run out.
    const int typeCount = in.Integer("solution type count", 0, INT32_MAX);
    for (int i = 1; i <= typeCount; ++i) {
      in.SetContext("solution type", i);
      TSolutionRec t;
      t.Name = in.Text("Name");
      t.Id = in.Integer("Id", INT32_MIN, INT32_MAX);
      t.Colour = in.Integer("Colour", INT32_MIN, INT32_MAX);
      t.SolutionType = in.Integer("SolutionType", INT32_MIN, INT32_MAX);
      cfg.Types.push_back(std::move(t));
    }

    in.SetContext(nullptr, 0);
    cfg.Settings.RinseBetweenSolutions = in.Boolean("SSO_RinseBetweenSolutions");
    // Times beyond MAX_SAMPLE_TIME or MAX_RINSE_TIME fail the whole text.
    cfg.Settings.SampleTime = in.Integer("SSO_SampleTime", 0, MAX_SAMPLE_TIME);
    cfg.Settings.RinseTime = in.Integer("SSO_RinseTime", 0, MAX_RINSE_TIME);
    // Trailing bytes fail the text; only after this check is anything applied.
    in.End();
  } catch (const EConfigText& e) {
    // Every parse refusal ends here: the message is kept for the caller and nothing has been
    // changed.
    mLastError = e.what();
    return false;
  }

  // Everything read is sound: apply it.
  TvSequenceData& data = mSequence.Data();
  // The tray file name is set only when there are metrics; the sequence fields are applied either
  // way.
  if (mMetrics != nullptr) mMetrics->Tray().SetFilename(cfg.TrayFilename);
  data.SetNumberPelkRacks(cfg.NumberPelkRacks);
  data.SetNumberStdSolPositions(cfg.NumberStdSolPositions);
  data.SetStandardAdditionsWS(cfg.StandardAdditionsWS);
  data.SetRackExtensionFitted(cfg.RackExtensionFitted);
  data.SetUseCustomRacks(cfg.UseCustomRacks);
  // Only the six fields that travel are written, through RawRack, so the setters' checks are not
  // run and each rack's tube counts keep their values. Blank entries leave the rack as it was.
  for (std::size_t k = 0; k < cfg.Racks.size(); ++k) {
    if (!cfg.Racks[k]) continue;
    TvSAMPLERRACK& r = data.GetPelkRack(static_cast<int>(k) + 1)->RawRack();
    const TvSAMPLERRACK& in = *cfg.Racks[k];
    r.bType = in.bType;
    r.bRackUse = in.bRackUse;
    r.bPosition = in.bPosition;
    r.FirstSamplePosition = in.FirstSamplePosition;
    r.FirstDilutionPosition = in.FirstDilutionPosition;
    r.LastDilutionPosition = in.LastDilutionPosition;
  }
  TvSolList& solutions = mSequence.SolutionList();
  // Solutions are replaced as a whole, not merged.
  solutions.RemoveAllSolutions();
  for (const auto& s : cfg.Solutions) solutions.AddCopy(s);
  if (mMetrics != nullptr) {
    // Solution types are likewise replaced; names are moved out of cfg, which is not used
    // afterwards.
    mMetrics->ClearSolutionTypes();
    for (auto& t : cfg.Types) mMetrics->AddSolutionType(std::move(t.Name), t.Id, t.Colour, t.SolutionType);
  }
  mSettings = cfg.Settings;
  return true;
}

void TSeqTrans::TranslateRecordToSequence(const TSequenceClientRecord& record, int clientApplication) {
  // A client application outside the known range is ignored without error.
  if (clientApplication < CLIENT_APP_LUMETRA || clientApplication > CLIENT_APP_ICPMS) return;
  // More than 30 racks is refused outright instead of cut.
  if (record.Racks.size() > static_cast<std::size_t>(MAX_NUMBER_SAMPLERRACKS)) {
    throw EInvalidParameter("The client record holds " + std::to_string(record.Racks.size()) +
                            " racks; at most " + std::to_string(MAX_NUMBER_SAMPLERRACKS) + " are taken.");
  }
  // Check everything before anything changes.
  std::vector<TvSAMPLERRACK> racks = record.Racks;
  for (std::size_t k = 0; k < racks.size(); ++k) {
    // Positions from a Lumetra client are shifted up by one here and down by one in
    // TranslateRecordFromSequence; example: 0 becomes 1 and goes back out as 0.
    if (clientApplication == CLIENT_APP_LUMETRA) ++racks[k].bPosition;
    const std::string where = "client rack " + std::to_string(k + 1);
    // Checked after the shift, so a Lumetra client's 30 becomes 31 and fails.
    if (racks[k].bPosition > MAX_NUMBER_SAMPLERRACKS) {
      throw EInvalidParameter(CreateExceptionString(ekDataMember, "bPosition", std::to_string(racks[k].bPosition),
                                                    erOutOfRange, where));
    }
    const std::pair<const char*, int> positions[] = {
        {"FirstSamplePosition", static_cast<int>(racks[k].FirstSamplePosition)},
        {"FirstDilutionPosition", static_cast<int>(racks[k].FirstDilutionPosition)},
        {"LastDilutionPosition", static_cast<int>(racks[k].LastDilutionPosition)}};
    // Each position must be non-negative; no upper bound is checked.
    for (const auto& [name, value] : positions) {
      if (value < 0) {
        throw EInvalidParameter(CreateExceptionString(ekDataMember, name, std::to_string(value), erOutOfRange, where));
      }
    }
  }
  for (std::size_t i = 0; i < record.Solutions.size(); ++i) {
    const auto& s = record.Solutions[i];
    const std::string where = "client solution " + std::to_string(i + 1) + " ";
    // Each text field of every solution must be able to travel in the configuration text, so that
    // ToWire has nothing to replace when it is written later.
    CheckConfigurationText(Utf16Field(s.suzLabel), where + "suzLabel");
    CheckConfigurationText(Utf16Field(s.suzCustomerId), where + "suzCustomerId");
    CheckConfigurationText(Utf16Field(s.suzBatchId), where + "suzBatchId");
    CheckConfigurationText(Utf16Field(s.suzCustomerSolutionId), where + "suzCustomerSolutionId");
  }
  TvSolList& solutions = mSequence.SolutionList();
  // Applied only after every check passed: solutions are replaced, then racks 1..n are overwritten
  // whole, tube counts included, while racks beyond n are kept.
  solutions.RemoveAllSolutions();
  for (const auto& s : record.Solutions) solutions.AddCopy(s);
  for (std::size_t k = 0; k < racks.size(); ++k) {
    mSequence.Data().GetPelkRack(static_cast<int>(k) + 1)->UpdateFromTvPelkRack(racks[k]);
  }
}

void TSeqTrans::TranslateRecordFromSequence(TSequenceClientRecord& record, int clientApplication) const {
  if (clientApplication < CLIENT_APP_LUMETRA || clientApplication > CLIENT_APP_ICPMS) return;
  // Thirty racks always go out, whatever size the record had before.
  record.Racks.resize(MAX_NUMBER_SAMPLERRACKS);
  for (int k = 1; k <= MAX_NUMBER_SAMPLERRACKS; ++k) {
    TvSAMPLERRACK r = mSequence.Data().GetPelkRack(k)->AsTvPelkRack();
    // Reverses the shift made in TranslateRecordToSequence.
    if (clientApplication == CLIENT_APP_LUMETRA) --r.bPosition;
    record.Racks[static_cast<std::size_t>(k - 1)] = r;
  }
}

}  // namespace ostrel64
