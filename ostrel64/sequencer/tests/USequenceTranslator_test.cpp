/*
 * Tests for TSeqTrans, the reader and writer of the configuration text. Payload spells out the
 * expected fields: each field is followed by 0x02, and each rack opens with a 0x07 marker. Frame
 * puts in front of the payload its zlib CRC-32, taken over the payload plus CR LF and written as a
 * signed decimal, then 0x01. Written texts are compared byte for byte with these hand-built ones,
 * then read back and written again to the same bytes. Any refused text, or refused client record,
 * must leave the sequence, tray, solution types and settings writing exactly what they wrote
 * before. Client records are also translated both ways for each client kind.
 */
#include "ostrel64/sequencer/USequenceTranslator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cstring>

#include "ostrel64/sequencer/tests/SequencerFixture.h"

namespace ostrel64 {
namespace {

// The payload spelled out field by field, independently of the writer.
class Payload {
 public:
  // Every field, the last one too, is followed by 0x02, so a payload always ends in that byte.
  Payload& F(const std::string& field) {
    text += field;
    text += '\x02';
    return *this;
  }
  Payload& I(long long v) { return F(std::to_string(v)); }
  Payload& B(bool v) { return F(v ? "T" : "F"); }
  // The marker has no separator after it; it sits right before the first field of a rack.
  Payload& Marker() {
    text += '\x07';
    return *this;
  }
  std::string text;
};

// The frame around a payload, with zlib's CRC-32 of the payload and CR LF.
std::string Frame(const std::string& payload) {
  // The CR LF is covered by the CRC but is not part of the text. The unsigned CRC is written as a
  // signed 32-bit number, so a CRC with its top bit set begins with '-'.
  const std::string crcd = payload + "\r\n";
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(crcd.data()), static_cast<uInt>(crcd.size()));
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(crc))) + '\x01' + payload;
}

// Fields 4 to 13 of a sequence nobody has touched, and no zones.
void FreshSequenceFields(Payload& p) {
  // Pelk rack count 3, standard position count 0, three false flags and the rack count 30. Then
  // six numbers for each untouched rack, 205 standard positions of type 3, number 0, rack 1, tube
  // 1, and a final false for no zones.
  p.I(3).I(0).B(false).B(false).B(false).I(30);
  for (int k = 0; k < 30; ++k) p.Marker().I(0).I(102).I(0).I(1).I(0).I(0);
  p.I(205);
  for (int i = 0; i < 205; ++i) p.I(3).I(0).I(1).I(1);
  p.B(false);
}

// Header fields are the interface name, "1" and the tray file name; the sequence fields follow.
// Settings are rinse between solutions F, sample time 0 and rinse time 3.
std::string FreshPayload(const std::string& trayFile = "") {
  Payload p;
  p.F("High Level Interface v1.0").F("1").F(trayFile);
  FreshSequenceFields(p);
  p.I(0).I(0);               // no solutions, no solution types
  p.B(false).I(0).I(3);      // sequencer settings
  return p.text;
}

// trans_ holds seq_, the metrics and settings_ by reference and is declared after them, so they
// are built before it.
class Translator : public ::testing::Test {
 protected:
  SequencerFixture f_;
  TvSequence seq_{&f_.metrics()};
  TSequencerSettings settings_;
  TSeqTrans trans_{seq_, &f_.metrics(), settings_};
};

TEST_F(Translator, FreshSetupIsByteExactAndReadsBackTheSame) {
  const std::string text = trans_.ST_GetAsString();
  EXPECT_EQ(text, Frame(FreshPayload()));
  ASSERT_TRUE(trans_.ST_SetFromString(text)) << trans_.ST_LastError();
  EXPECT_EQ(trans_.ST_GetAsString(), text);
}

// A hand-made sequence: placed racks, a solution of every kind of field, two solution types,
// the sequencer's timing, a tray file name with a character outside ASCII.
void MakeSequence(TvSequence& seq, TvAutosamplerMetrics& m, TSequencerSettings& s) {
  // The tray file name is held as UTF-8 but written in Windows-1252: é (C3 A9) becomes the single
  // byte E9 in the text, and reading turns it back.
  m.Tray().SetFilename("Trays\\Tr\xC3\xA9 1.try");  // é
  TvSequenceData& d = seq.Data();
  d.SetNumberPelkRacks(5);
  d.SetNumberStdSolPositions(2);
  d.SetRackExtensionFitted(true);
  d.GetPelkRack(1)->SetRackType(OSTREL6X_RACKTYPE_STD10);
  d.GetPelkRack(1)->SetPosition(1);
  d.GetPelkRack(2)->SetRackType(OSTREL6X_RACKTYPE_SAM21);
  d.GetPelkRack(2)->SetPosition(2);
  d.GetPelkRack(2)->SetFirstSamplePosition(4);
  d.GetPelkRack(2)->SetFirstDilutionPosition(18);
  d.GetPelkRack(2)->SetLastDilutionPosition(21);
  d.SetStdByPos(1, {2, 7, 1, 9});
  TvSolutionViewRecord* r = AddSolution(seq.SolutionList(), {.type = 5, .rack = 2, .tube = 4, .label = "Blank \xC3\xA9"});
  // Edge values for the writer: an id of 0xFFFFFFFF comes out as -1, and a low date word above
  // INT32_MAX comes out negative.
  r->uSolutionId = 0xFFFFFFFFu;
  r->ftDateTime = {0x89ABCDEFu, 0x01D9A1B2u};
  r->bGroupType = 1;
  r->Spare1 = 65535;
  // A float is written as its double value to 15 significant digits, so 0.1f appears as
  // "0.100000001490116"; 0.5, 1 and -12.25 come out exactly.
  r->fltSpare2 = 0.1f;
  r->fltActualVolume = 0.5f;
  r->fltActualWeight = 1.0f;
  r->uStatus = 3;
  r->fltStatedDilutionFactor = -12.25f;
  r->uNumber = 42;
  SetSolutionText(r->suzCustomerId, "Cust");
  SetSolutionText(r->suzBatchId, "");
  SetSolutionText(r->suzCustomerSolutionId, "X-1");
  // An unassigned, unused solution whose other fields are all zero or empty; its
  // nineteen-character label fits under the twenty-character cut.
  AddSolution(seq.SolutionList(), {.type = 7, .rack = 255, .tube = 1, .label = "nineteen characters", .used = false});
  m.AddSolutionType("Samples", 5, 0x00FF00, SOLUTION_TYPE_SAMPLE);
  m.AddSolutionType("Standards", 7, 0xFF0000, SOLUTION_TYPE_CALIBRATION);
  // Rinse between solutions, sample time 12, rinse time 5, in that order in the text.
  s = {true, 12, 5};
}

TEST_F(Translator, HandMadeSequenceIsByteExactAndRoundTrips) {
  MakeSequence(seq_, f_.metrics(), settings_);
  Payload p;
  p.F("High Level Interface v1.0").F("1").F("Trays\\Tr\xE9 1.try");
  p.I(5).I(2).B(false).B(true).B(false).I(30);
  p.Marker().I(10).I(102).I(1).I(1).I(0).I(0);
  p.Marker().I(21).I(102).I(2).I(4).I(18).I(21);
  for (int k = 3; k <= 30; ++k) p.Marker().I(0).I(102).I(0).I(1).I(0).I(0);
  p.I(205).I(2).I(7).I(1).I(9);
  for (int i = 2; i <= 205; ++i) p.I(3).I(0).I(1).I(1);
  p.B(false);
  p.I(2);
  // Solution fields in order: id, date low, date high, label, rack, type, tube, group type and
  // used flag. Then Spare1, fltSpare2, volume, weight, status, dilution factor, number, customer
  // id, batch id and customer solution id.
  p.I(-1).I(static_cast<std::int32_t>(0x89ABCDEFu)).I(0x01D9A1B2).F("Blank \xE9").I(2).I(5).I(4).I(1).B(true);
  p.I(65535).F("0.100000001490116").F("0.5").F("1").I(3).F("-12.25").I(42).F("Cust").F("").F("X-1");
  p.I(0).I(0).I(0).F("nineteen characters").I(255).I(7).I(1).I(0).B(false);
  p.I(0).F("0").F("0").F("0").I(0).F("0").I(0).F("").F("").F("");
  // Solution types come as a count, then name, id, colour and class for each type.
  p.I(2).F("Samples").I(5).I(0x00FF00).I(1).F("Standards").I(7).I(0xFF0000).I(2);
  p.B(true).I(12).I(5);

  const std::string text = trans_.ST_GetAsString();
  EXPECT_EQ(text, Frame(p.text));

  // Read into a second server and written again: the same bytes.
  SequencerFixture other;
  TvSequence seq2(&other.metrics());
  TSequencerSettings settings2;
  TSeqTrans trans2(seq2, &other.metrics(), settings2);
  // Reading does not take standard positions from the text, so the second server must already hold
  // the same position 1 to write the same bytes.
  seq2.Data().SetStdByPos(1, {2, 7, 1, 9});  // standard positions stay the server's own
  ASSERT_TRUE(trans2.ST_SetFromString(text)) << trans2.ST_LastError();
  EXPECT_EQ(trans2.ST_GetAsString(), text);
  EXPECT_EQ(other.metrics().Tray().Filename(), "Trays\\Tr\xC3\xA9 1.try");
  EXPECT_EQ(SolutionText(seq2.SolutionList().Solution(2)->suzLabel), "nineteen characters");
  EXPECT_EQ(settings2.SampleTime, 12);
  // Colour and solution type arrive in their own places.
  const TSolutionRec& t = other.metrics().mSolutionTypeList.GetItem(1);
  EXPECT_EQ(t.Colour, 0xFF0000);
  EXPECT_EQ(t.SolutionType, SOLUTION_TYPE_CALIBRATION);
  // Standard positions are the server's own: not taken from the text.
  TvSTDSOLPOSITION pos{};
  // The source's position 1 is changed and its text read into the second server; that server keeps
  // type 2, which shows the field is skipped on reading.
  seq_.Data().SetStdByPos(1, {3, 0, 1, 1});
  ASSERT_TRUE(trans2.ST_SetFromString(trans_.ST_GetAsString()));
  seq2.Data().GetStdByPos(1, pos);
  EXPECT_EQ(pos.uStdType, 2u);
}

TEST_F(Translator, TrayWithZonesCarriesItsRecord) {
  f_.AddZones({2});
  auto rec = std::make_unique<TvTRAYRECORD>();
  // The record is zeroed whole so that every zone and tube slot not set below is written as empty
  // text and zeros.
  std::memset(rec.get(), 0, sizeof *rec);
  rec->NumberZones = 1;
  rec->NumberTubes = 2;
  rec->Zones[0].suzName[0] = u'Z';
  rec->Zones[0].NumberTubes = 2;
  rec->Tubes[1] = {16777216, -250, 0.1f, 2.5f, 100, 7};
  rec->suzFilename[0] = u'f';
  seq_.Data().SetTrayRecord(*rec);

  Payload p;
  p.F("High Level Interface v1.0").F("1").F("");
  Payload fields;
  FreshSequenceFields(fields);
  // The last two bytes are the fresh "F" and its separator; here the zones flag is true and the
  // tray record follows it.
  fields.text.resize(fields.text.size() - 2);  // the zones boolean is "T" here
  p.text += fields.text;
  p.B(true).I(1).I(2).I(100).F("Z").I(2).I(0);
  for (int z = 1; z < 100; ++z) p.F("").I(0).I(0);
  // Tube slot count; each of the 1500 slots writes five fields. Index 1 holds the values set
  // above; their sixth value, 7, is not written.
  p.I(1500);
  p.F("0").F("0").F("0").F("0").F("0");
  p.F("16777216").F("-250").F("0.100000001490116").F("2.5").F("100");  // no volume
  for (int t = 2; t < 1500; ++t) p.F("0").F("0").F("0").F("0").F("0");
  p.F("f");
  // After the tray record: no solutions, no types and the default settings.
  p.I(0).I(0).B(false).I(0).I(3);

  const std::string text = trans_.ST_GetAsString();
  EXPECT_EQ(text, Frame(p.text));
  ASSERT_TRUE(trans_.ST_SetFromString(text)) << trans_.ST_LastError();
  EXPECT_EQ(trans_.ST_GetAsString(), text);
}

// Tries sample times 0 to 63 until the CRC comes out negative, then checks that text against Frame
// and that it reads back. The test fails if none of the 64 texts has a negative CRC.
TEST_F(Translator, CrcWithTheTopBitSetIsNegative) {
  bool seen = false;
  for (int t = 0; t < 64 && !seen; ++t) {
    settings_.SampleTime = t;
    const std::string text = trans_.ST_GetAsString();
    if (text[0] != '-') continue;
    seen = true;
    EXPECT_EQ(text, Frame(text.substr(text.find('\x01') + 1)));
    EXPECT_TRUE(trans_.ST_SetFromString(text)) << trans_.ST_LastError();
  }
  EXPECT_TRUE(seen);
}

TEST_F(Translator, NumbersUseAPointWhateverTheLocale) {
  // Skipped where the German locale is missing. Under it the volume must still be written as "0.5"
  // between separators and read back. The locale is set back to "C" straight after, so later tests
  // are not run under it.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  AddSolution(seq_.SolutionList(), {.type = 1, .rack = 2, .tube = 1})->fltActualVolume = 0.5f;
  const std::string text = trans_.ST_GetAsString();
  const bool ok = trans_.ST_SetFromString(text);
  std::setlocale(LC_ALL, "C");
  EXPECT_NE(text.find("\x02" "0.5\x02"), std::string::npos);
  EXPECT_TRUE(ok) << trans_.ST_LastError();
}

// A refused text changes nothing: the sequence, the tray's file name, the solution types and
// the sequencer's settings write the same text as before.
class Refusals : public Translator {
 protected:
  // Each refusal test starts from the hand-made sequence, and before_ keeps the text it writes for
  // the comparison.
  void SetUp() override {
    MakeSequence(seq_, f_.metrics(), settings_);
    before_ = trans_.ST_GetAsString();
  }
  void ExpectRefused(const std::string& text, const std::string& errorPart) {
    EXPECT_FALSE(trans_.ST_SetFromString(text));
    EXPECT_NE(trans_.ST_LastError().find(errorPart), std::string::npos) << trans_.ST_LastError();
    EXPECT_EQ(trans_.ST_GetAsString(), before_);
  }
  std::string before_;
};

// The texts are built from the fresh payload, not the current sequence, so any wrongly accepted
// one would change what the sequence writes. Flipping the low bit of any one payload byte changes
// the CRC-32. Any CRC digit replaced by a different digit gives a different number; a leading '-'
// is left as it is.
TEST_F(Refusals, EveryChangedPayloadByteOrCrcDigit) {
  const std::string text = Frame(FreshPayload());
  const std::size_t mark = text.find('\x01');
  for (std::size_t i = mark + 1; i < text.size(); ++i) {
    std::string bad = text;
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    ASSERT_FALSE(trans_.ST_SetFromString(bad)) << "byte " << i;
  }
  EXPECT_EQ(trans_.ST_GetAsString(), before_);
  for (std::size_t i = 0; i < mark; ++i) {
    for (char d = '0'; d <= '9'; ++d) {
      if (text[i] == d || text[i] == '-') continue;
      std::string bad = text;
      bad[i] = d;
      ASSERT_FALSE(trans_.ST_SetFromString(bad)) << "digit " << i << " as " << d;
    }
  }
  EXPECT_EQ(trans_.ST_GetAsString(), before_);
}

// The error must contain the given part, which names the field or rule that failed.
TEST_F(Refusals, MalformedTextsWithAValidFrame) {
  const std::string fresh = FreshPayload();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string p = fresh;
    const std::size_t at = p.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return p.replace(at, from.size(), to);
  };
  // The last six fields of the fresh payload: zones flag, solution count, type count and the three
  // settings. withTail replaces them.
  const std::string tail = "F\x02" "0\x02" "0\x02" "F\x02" "0\x02" "3\x02";  // zones .. rinse time
  auto withTail = [&](const std::string& newTail) { return replaced(tail, newTail); };
  struct Row {
    const char* name;
    std::string text;
    const char* error;
  };
  // Example, huge solution count: the reader starts solution 1 and takes "0" as its id. The next
  // field, "F", is not a number, so the error names solution 1 ftDateTime. A type count of
  // 99999999 instead runs past the end of the text ("ends").
  const Row rows[] = {
      {"empty", "", "empty"},
      {"no frame", fresh, "no CRC frame"},
      {"empty payload", Frame(""), "no fields"},
      {"CRC not a number", "12a\x01" + fresh, "CRC"},
      {"31 racks", Frame(replaced("F\x02" "F\x02" "F\x02" "30\x02", "F\x02" "F\x02" "F\x02" "31\x02")), "rack count"},
      {"31 pelk racks", Frame(replaced("\x02" "3\x02" "0\x02" "F", "\x02" "31\x02" "0\x02" "F")), "NumberPelkRacks"},
      {"huge solution count", Frame(withTail("F\x02" "2147483647\x02" "0\x02" "F\x02" "0\x02" "3\x02")),
       "solution 1 ftDateTime"},
      {"negative solution count", Frame(withTail("F\x02" "-1\x02" "0\x02" "F\x02" "0\x02" "3\x02")), "solution count"},
      {"huge type count", Frame(withTail("F\x02" "0\x02" "99999999\x02" "F\x02" "0\x02" "3\x02")), "ends"},
      {"sample time", Frame(withTail("F\x02" "0\x02" "0\x02" "F\x02" "-5\x02" "3\x02")), "SSO_SampleTime"},
      {"rinse time", Frame(withTail("F\x02" "0\x02" "0\x02" "F\x02" "0\x02" "2000000000\x02")), "SSO_RinseTime"},
      {"cut short", Frame(withTail("F\x02" "0\x02" "0\x02" "F\x02" "0\x02")), "ends"},
      {"trailing bytes", Frame(fresh + "9\x02"), "follow"},
      {"number", Frame(withTail("F\x02" "0\x02" "0\x02" "F\x02" "1.5\x02" "3\x02")), "whole number"},
      {"leading zero", Frame(withTail("F\x02" "0\x02" "0\x02" "F\x02" "07\x02" "3\x02")), "whole number"},
      {"boolean", Frame(withTail("F\x02" "0\x02" "0\x02" "X\x02" "0\x02" "3\x02")), "neither T nor F"},
      {"rack marker", Frame(replaced("\x07" "0\x02", "\x05" "0\x02")), "marker"},
      {"rack position", Frame(replaced("\x07" "0\x02" "102\x02" "0\x02", "\x07" "0\x02" "102\x02" "31\x02")),
       "bPosition"},
      {"control byte in a label",
       Frame(withTail("F\x02" "1\x02" "1\x02" "0\x02" "0\x02" "a\x07" "b\x02" "2\x02" "1\x02" "1\x02" "1\x02" "T\x02"
                      "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "\x02\x02\x02" "0\x02" "F\x02" "0\x02" "3\x02")),
       "solution 1 suzLabel"},
      {"solution rack",
       Frame(withTail("F\x02" "1\x02" "1\x02" "0\x02" "0\x02" "x\x02" "256\x02" "1\x02" "1\x02" "1\x02" "T\x02" "0\x02"
                      "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "\x02\x02\x02" "0\x02" "F\x02" "0\x02" "3\x02")),
       "bRack"},
  };
  // Every row runs against the same sequence, so each refusal must leave it as before_ for the
  // next row.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ExpectRefused(r.text, r.error);
  }
}

// One solution and one type put into the payload by hand. The label's E9 byte comes back as UTF-8
// é. Rack 3, type 4 and tube 6 land in their own fields, as do type name, id, colour and class,
// and settings T, 7 and 2.
TEST_F(Translator, SolutionAndTypeFieldsComeBackInTheirPlaces) {
  const std::string tail = "F\x02" "0\x02" "0\x02" "F\x02" "0\x02" "3\x02";
  std::string payload = FreshPayload();
  payload.replace(payload.find(tail), tail.size(),
                  "F\x02" "1\x02" "9\x02" "0\x02" "0\x02" "Std \xE9\x02" "3\x02" "4\x02" "6\x02" "1\x02" "T\x02"
                  "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "0\x02" "\x02\x02\x02"
                  "1\x02" "Cal\x02" "4\x02" "255\x02" "2\x02" "T\x02" "7\x02" "2\x02");
  ASSERT_TRUE(trans_.ST_SetFromString(Frame(payload))) << trans_.ST_LastError();
  const TvSolutionViewRecord& s = *seq_.SolutionList().Solution(1);
  EXPECT_EQ(SolutionText(s.suzLabel), "Std \xC3\xA9");
  EXPECT_EQ(s.bRack, 3);
  EXPECT_EQ(s.bType, 4);
  EXPECT_EQ(s.Tube, 6);
  const TSolutionRec& t = f_.metrics().mSolutionTypeList.GetItem(0);
  EXPECT_EQ(t.Name, "Cal");
  EXPECT_EQ(t.Id, 4);
  EXPECT_EQ(t.Colour, 255);
  EXPECT_EQ(t.SolutionType, 2);
  EXPECT_TRUE(settings_.RinseBetweenSolutions);
  EXPECT_EQ(settings_.SampleTime, 7);
  EXPECT_EQ(settings_.RinseTime, 2);
}

// TAVOR copies no rack into the record. LUMETRA writes each rack position one lower (rack 2 at
// position 1). ICP and ICPMS copy positions as they are. The test adds the solutions to the record
// itself, reads the record into a second sequence and compares racks and the first solution byte
// for byte with the source.
TEST_F(Translator, ClientRecordRoundTripForEveryClientKind) {
  MakeSequence(seq_, f_.metrics(), settings_);
  struct Row {
    int kind;
    bool copies;
    int positionShift;  // record position = sequence position + shift
  };
  const Row rows[] = {{CLIENT_APP_TAVOR, false, 0}, {CLIENT_APP_LUMETRA, true, -1}, {CLIENT_APP_ICP, true, 0},
                      {CLIENT_APP_ICPMS, true, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    TSequenceClientRecord record;
    // Every rack field is set to 9 so that a rack left uncopied can be seen.
    record.Racks.assign(30, TvSAMPLERRACK{9, 9, 9, 9, 9, 9, 9, 9, 9});
    trans_.TranslateRecordFromSequence(record, r.kind);
    if (!r.copies) {
      EXPECT_EQ(record.Racks[1].bType, 9);
      continue;
    }
    EXPECT_EQ(record.Racks[1].bType, OSTREL6X_RACKTYPE_SAM21);
    EXPECT_EQ(record.Racks[1].bPosition, static_cast<std::uint8_t>(2 + r.positionShift));
    EXPECT_EQ(record.Racks[1].FirstDilutionPosition, 18);
    for (int i = 1; i <= seq_.SolutionList().GetSolutionCount(); ++i) record.Solutions.push_back(*seq_.SolutionList().Solution(i));

    SequencerFixture other;
    TvSequence seq2(&other.metrics());
    TSequencerSettings settings2;
    TSeqTrans trans2(seq2, &other.metrics(), settings2);
    trans2.TranslateRecordToSequence(record, r.kind);
    for (int k = 1; k <= 30; ++k) {
      EXPECT_EQ(std::memcmp(&seq2.Data().GetPelkRack(k)->SamplerRack(), &seq_.Data().GetPelkRack(k)->SamplerRack(),
                            sizeof(TvSAMPLERRACK)),
                0)
          << "rack " << k;
    }
    ASSERT_EQ(seq2.SolutionList().GetSolutionCount(), 2);
    EXPECT_EQ(std::memcmp(seq2.SolutionList().Solution(1), seq_.SolutionList().Solution(1), sizeof(TvSolutionViewRecord)), 0);
  }
  // A kind the translation ignores leaves the sequence alone.
  TSequenceClientRecord empty;
  // An empty TAVOR record leaves both solutions of the sequence in place.
  trans_.TranslateRecordToSequence(empty, CLIENT_APP_TAVOR);
  EXPECT_EQ(seq_.SolutionList().GetSolutionCount(), 2);
}

// A client record is refused whole for a control byte in a text, a rack position of 40, a negative
// first sample or 31 racks. The error names the solution and field, and the text written
// afterwards is unchanged.
TEST_F(Translator, ClientRecordWithAControlByteOrBadRackIsRefusedWhole) {
  MakeSequence(seq_, f_.metrics(), settings_);
  const std::string before = trans_.ST_GetAsString();
  TSequenceClientRecord record;
  record.Racks.assign(30, TvSAMPLERRACK{0, 102, 0, 1, 0, 0, 0, 0, 0});
  record.Solutions.resize(1);
  SetSolutionText(record.Solutions[0].suzBatchId, "lot\x02" "7");
  try {
    trans_.TranslateRecordToSequence(record, CLIENT_APP_ICP);
    ADD_FAILURE();
  } catch (const EInvalidParameter& e) {
    EXPECT_NE(std::string(e.what()).find("client solution 1 suzBatchId"), std::string::npos) << e.what();
  }
  SetSolutionText(record.Solutions[0].suzBatchId, "lot 7");
  record.Racks[3].bPosition = 40;
  EXPECT_THROW(trans_.TranslateRecordToSequence(record, CLIENT_APP_ICP), EInvalidParameter);
  record.Racks[3].bPosition = 0;
  record.Racks[4].FirstSamplePosition = -3;
  EXPECT_THROW(trans_.TranslateRecordToSequence(record, CLIENT_APP_ICP), EInvalidParameter);
  record.Racks.resize(31);
  record.Racks[4].FirstSamplePosition = 1;
  EXPECT_THROW(trans_.TranslateRecordToSequence(record, CLIENT_APP_ICP), EInvalidParameter);
  EXPECT_EQ(trans_.ST_GetAsString(), before);
}

// ST_CalcCRC32 gives the same value as zlib's crc32 started from 0, and 0 for empty input.
TEST(Crc32, MatchesZlib) {
  EXPECT_EQ(ST_CalcCRC32(""), 0u);
  for (const std::string s : {"a", "123456789", "High Level Interface v1.0\x02"}) {
    EXPECT_EQ(ST_CalcCRC32(s), crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  }
}

}  // namespace
}  // namespace ostrel64
