// The configuration text "High Level Interface v1.0": the whole set-up (racks, standard
// positions, tray, solutions, solution types, the sequencer's timing) as one 8-bit text,
// framed by its CRC-32 so that a damaged text is refused whole. Also the copy of racks and
// solutions to and from a client record in memory.
//
//   TSeqTrans trans(sequence, &metrics, settings);
//   std::string text;  trans.ST_GetAsString(text);
//   if (!trans.ST_SetFromString(text)) report(trans.ST_LastError());  // nothing was changed
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/sequencer/USequenceProperties.h"

namespace ostrel64 {

// Bytes of the text's framing.
inline constexpr char ST_CRC_END = '\x01';
inline constexpr char ST_FIELD_END = '\x02';
inline constexpr char ST_BLANK = '\x06';
inline constexpr char ST_DATA = '\x07';
inline constexpr const char* ST_HEADING = "High Level Interface v1.0";

// Bounds of the sequencer's timing, seconds.
inline constexpr int MAX_SAMPLE_TIME = 3600;
inline constexpr int MAX_RINSE_TIME = 3600;

// The sequencer's settings carried by the text.
struct TSequencerSettings {
  bool RinseBetweenSolutions = false;
  std::int32_t SampleTime = 0;  // seconds
  std::int32_t RinseTime = 3;   // seconds
};

// What a client hands over in memory: 30 rack records and any number of solutions.
struct TSequenceClientRecord {
  std::vector<TvSAMPLERRACK> Racks;
  std::vector<TvSolutionViewRecord> Solutions;
};

// The client application kinds (TClientApplication of the contract).
inline constexpr int CLIENT_APP_TAVOR = 0;
inline constexpr int CLIENT_APP_LUMETRA = 1;
inline constexpr int CLIENT_APP_ICP = 2;
inline constexpr int CLIENT_APP_ICPMS = 3;

// CRC-32 (reflected 0xEDB88320, initial 0xFFFFFFFF, final complement); 0 for no bytes.
std::uint32_t ST_CalcCRC32(std::string_view bytes);

class TSeqTrans {
 public:
  // `metrics` may be null: no tray file name, no zones, no solution types.
  TSeqTrans(TvSequence& sequence, TvAutosamplerMetrics* metrics, TSequencerSettings& settings);

  // The framed text of the current set-up.
  void ST_GetAsString(std::string& text);
  std::string ST_GetAsString() {
    std::string t;
    ST_GetAsString(t);
    return t;
  }
  // Parses the whole text first and applies it only when every field is sound; false, with
  // ST_LastError saying what was wrong, and nothing changed otherwise.
  bool ST_SetFromString(std::string_view text);
  const std::string& ST_LastError() const { return mLastError; }

  // Field writers, each appending one field.
  void ST_ClearString() { mStringSequence.clear(); }
  void ST_AddString(std::string_view bytes);  // 8-bit text as it goes on the wire
  void ST_AddInteger(std::int32_t value);
  void ST_AddFloat(double value);
  void ST_AddBoolean(bool value);
  void ST_AddData() { mStringSequence += ST_DATA; }
  void ST_AddBlank() { mStringSequence += ST_BLANK; }
  void ST_AddCRC();
  // True when the frame's CRC matches its payload; the payload becomes the text to read.
  bool ST_CheckCRC(std::string_view text);

  const std::string& ST_StringSequence() const { return mStringSequence; }

  // Client record: only for client kinds 1, 2 and 3; kind 1 numbers positions from 0.
  void TranslateRecordToSequence(const TSequenceClientRecord& record, int clientApplication);
  void TranslateRecordFromSequence(TSequenceClientRecord& record, int clientApplication) const;

 private:
  std::string mStringSequence;
  std::string mLastError;
  TvSequence& mSequence;
  TvAutosamplerMetrics* mMetrics;
  TSequencerSettings& mSettings;
};

}  // namespace ostrel64
