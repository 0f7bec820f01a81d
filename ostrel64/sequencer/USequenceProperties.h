// The sequence a high-level client hands the server: up to 30 racks with their use and tube
// ranges, 205 standard positions, the tray record and the list of solutions, each with its
// rack and tube. Setters check their arguments and raise EInvalidParameter or
// EInvalidPropertyValue with texts made by CreateExceptionString.
//
//   TvSequence seq(metrics);  seq.Data().PelkRack(1)->SetRackType(21);
//   TvSolutionViewRecord* s = seq.SolutionList().AddSolution();  s->bType = 5;
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/records/TrayRecord.h"

namespace ostrel64 {

inline constexpr int MAX_NUMBER_SAMPLERRACKS = 30;
inline constexpr int MAX_NUMBER_STDSOLPOSITIONS = 205;
inline constexpr int MAX_SOLUTION_LABEL_LENGTH = 20;  // characters; 21 UTF-16 units with the terminator
inline constexpr std::uint8_t UNASSIGNED_RACK = 255;  // bRack of a solution without a tube

inline constexpr std::uint8_t SEQUENCE_RACKUSE_QC_AND_CAL_STDS = 101;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_SAMPLE = 102;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_DILUTION = 103;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_CAL_STDS = 104;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_QC_STDS = 105;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_RINSE = 106;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_NONE = 107;
inline constexpr std::uint8_t SEQUENCE_RACKUSE_CAL_SAMPLES = 108;

// The sampler type whose racks are zones of the tray.
inline constexpr int SAMPLER_TYPE_ZONED = 4;

// A failed check of an argument (index, rack type, position ...).
class EInvalidParameter : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Kinds and reasons of CreateExceptionString.
enum TExceptionKind : int { ekIndexParameter = 1, ekParameter = 2, ekDataMember = 3 };
enum TExceptionReason : int { erInvalid = 1, erNotAssigned = 2, erOutOfRange = 3 };

// The text of a failed check, e.g. kind 2: "Parameter(aiType = 7) is out of range in call to
// TvAutoSamplerRack.RackType."
std::string CreateExceptionString(int kind, const std::string& name, const std::string& value, int reason,
                                  const std::string& place);
inline bool SolutionPositionIsValid(int i, int max) { return i >= 1 && i <= max; }
[[noreturn]] void ProceduralException(const std::string& text);

// A text that is to travel in the configuration text must be Windows-1252 and free of the
// text's own control bytes (0x01, 0x02, 0x06, 0x07); raises EInvalidParameter naming `field`.
void CheckConfigurationText(const std::string& utf8, const std::string& field);

#pragma pack(push, 1)

struct TvSAMPLERRACK {
  std::uint8_t bType;
  std::uint8_t bRackUse;
  std::uint8_t bPosition;
  std::int16_t FirstSamplePosition;
  std::int16_t FirstDilutionPosition;
  std::int16_t LastDilutionPosition;
  std::int16_t numTubes;
  std::int16_t maxTubes;
  std::int16_t lastSample;
};

struct TvSTDSOLPOSITION {
  std::uint32_t uStdType;
  std::uint32_t uStdNumber;
  std::uint32_t uRackPosition;
  std::uint32_t uTubePosition;
};

struct TFileTime {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

struct TvSolutionViewRecord {
  std::uint32_t uSolutionId;
  TFileTime ftDateTime;
  char16_t suzLabel[21];
  std::uint8_t bRack;  // 1-based; UNASSIGNED_RACK = no tube
  std::uint8_t bType;  // solution type id; 0 in a query = any
  std::uint16_t Tube;
  std::uint8_t bGroupType;
  std::uint8_t boolUsedInSequence;  // 1 = to be sampled
  std::uint16_t Spare1;
  float fltSpare2;
  float fltActualVolume;
  float fltActualWeight;
  std::uint32_t uStatus;
  float fltStatedDilutionFactor;
  std::uint32_t uNumber;
  char16_t suzCustomerId[21];
  char16_t suzBatchId[21];
  char16_t suzCustomerSolutionId[21];
};

#pragma pack(pop)

static_assert(sizeof(TvSAMPLERRACK) == 15);
static_assert(offsetof(TvSAMPLERRACK, FirstSamplePosition) == 3);
static_assert(offsetof(TvSAMPLERRACK, numTubes) == 9);
static_assert(sizeof(TvSTDSOLPOSITION) == 16);
static_assert(sizeof(TvSolutionViewRecord) == 212);
static_assert(offsetof(TvSolutionViewRecord, suzLabel) == 12);
static_assert(offsetof(TvSolutionViewRecord, bRack) == 54);
static_assert(offsetof(TvSolutionViewRecord, Tube) == 56);
static_assert(offsetof(TvSolutionViewRecord, Spare1) == 60);
static_assert(offsetof(TvSolutionViewRecord, uStatus) == 74);
static_assert(offsetof(TvSolutionViewRecord, suzCustomerId) == 86);
static_assert(offsetof(TvSolutionViewRecord, suzBatchId) == 128);
static_assert(offsetof(TvSolutionViewRecord, suzCustomerSolutionId) == 170);

// Label of a solution record as UTF-8, and back (cut to `max` characters).
std::string SolutionText(const char16_t (&field)[21]);
void SetSolutionText(char16_t (&field)[21], const std::string& utf8, int max = MAX_SOLUTION_LABEL_LENGTH);

// One rack of the sequence on an ordinary platen. Geometry from the metrics it was made with.
class TvAutoSamplerRack {
 public:
  explicit TvAutoSamplerRack(TvAutosamplerMetrics* metrics);
  virtual ~TvAutoSamplerRack() = default;
  TvAutoSamplerRack(const TvAutoSamplerRack&) = delete;
  TvAutoSamplerRack& operator=(const TvAutoSamplerRack&) = delete;

  virtual void SetRackType(int type);
  virtual void SetRackUse(int use);
  virtual void SetPosition(int position);
  virtual void SetFirstSamplePosition(int position);
  virtual void SetFirstDilutionPosition(int position);
  virtual void SetLastDilutionPosition(int position);
  virtual void FillDefaultAutosamplerRack();
  virtual bool IsFitted() const;
  virtual bool IsNOTFitted() const;
  virtual void Assign(const TvAutoSamplerRack& source);

  int RackType() const { return mSamplerRack.bType; }
  int RackUse() const { return mSamplerRack.bRackUse; }
  int Position() const { return mSamplerRack.bPosition; }
  int FirstSamplePosition() const { return mSamplerRack.FirstSamplePosition; }
  int FirstDilutionPosition() const { return mSamplerRack.FirstDilutionPosition; }
  int LastDilutionPosition() const { return mSamplerRack.LastDilutionPosition; }

  const TvSAMPLERRACK& SamplerRack() const { return mSamplerRack; }
  TvSAMPLERRACK AsTvPelkRack() const { return mSamplerRack; }
  // The 15 bytes as they come, unchecked (configuration text and client record).
  void UpdateFromTvPelkRack(const TvSAMPLERRACK& rack) { mSamplerRack = rack; }
  // Direct field access for ClearPelkRacks.
  TvSAMPLERRACK& RawRack() { return mSamplerRack; }

 protected:
  int TubesOfType() const;  // metrics NumberOfTubes(RackType); 0 without metrics
  TvAutosamplerMetrics* mMetrics;
  TvSAMPLERRACK mSamplerRack{};
};

// A rack that is a zone of the tray (sampler type 4).
class TvZonedSamplerRack : public TvAutoSamplerRack {
 public:
  explicit TvZonedSamplerRack(TvAutosamplerMetrics* metrics);

  void SetRackType(int type) override;
  void SetRackUse(int use) override;
  void SetPosition(int position) override;
  void SetFirstSamplePosition(int position) override;
  void SetFirstDilutionPosition(int position) override;
  void SetLastDilutionPosition(int position) override;
  void FillDefaultAutosamplerRack() override;
  bool IsFitted() const override;
  bool IsNOTFitted() const override;
  // Raises EInvalidParameter unless the source is zoned too.
  void Assign(const TvAutoSamplerRack& source) override;

 private:
  int ZoneTubeCount() const;
};

class TvSequenceData {
 public:
  explicit TvSequenceData(TvAutosamplerMetrics* metrics);
  TvSequenceData(const TvSequenceData&) = delete;
  TvSequenceData& operator=(const TvSequenceData&) = delete;

  TvAutoSamplerRack* GetPelkRack(int i) const;  // nullptr outside 1..30
  TvAutoSamplerRack* PelkRack(int i) const { return GetPelkRack(i); }
  void SetPelkRack(int i, const TvAutoSamplerRack& rack);

  int GetNumberPelkRacks() const { return miNumberPelkRacks; }
  int GetNumberStdSolPositions() const { return miNumberStdSolPositions; }
  void SetNumberPelkRacks(int n);
  void SetNumberStdSolPositions(int n);

  bool StandardAdditionsWS() const { return mbStandardAdditionsWS; }
  bool RackExtensionFitted() const { return mbRackExtensionFitted; }
  bool UseCustomRacks() const { return mbUseCustomRacks; }
  void SetStandardAdditionsWS(bool v) { mbStandardAdditionsWS = v; }
  void SetRackExtensionFitted(bool v) { mbRackExtensionFitted = v; }
  void SetUseCustomRacks(bool v) { mbUseCustomRacks = v; }

  void GetStdByPos(int i, TvSTDSOLPOSITION& rec) const;  // raises outside 1..205
  void SetStdByPos(int i, const TvSTDSOLPOSITION& rec);

  void ClearPelkRacks();
  void GetTrayRecord(TvTRAYRECORD& rec) const { rec = *mTrayRecord; }
  void SetTrayRecord(const TvTRAYRECORD& rec) { *mTrayRecord = rec; }
  const TvTRAYRECORD& TrayRecord() const { return *mTrayRecord; }
  void FillDefaultSequence();

  TvAutosamplerMetrics* Metrics() const { return mMetrics; }

 private:
  TvAutosamplerMetrics* mMetrics;
  std::int32_t miNumberPelkRacks = 3;
  std::int32_t miNumberStdSolPositions = 0;
  bool mbStandardAdditionsWS = false;
  bool mbRackExtensionFitted = false;
  bool mbUseCustomRacks = false;
  std::vector<std::unique_ptr<TvAutoSamplerRack>> mPelkRacks;  // [0] is rack 1
  std::vector<TvSTDSOLPOSITION> mStdSolPosition;               // [0] is position 1
  std::unique_ptr<TvTRAYRECORD> mTrayRecord;
};

class TvSolList;
using TvSolListPtr = std::unique_ptr<TvSolList>;

// The solutions, index 1..count. Records are owned by the list and never move while in it.
class TvSolList {
 public:
  TvSolList() = default;
  TvSolList(const TvSolList&) = delete;
  TvSolList& operator=(const TvSolList&) = delete;

  int GetSolutionCount() const { return static_cast<int>(mSolutionList.size()); }
  int SolutionCount() const { return GetSolutionCount(); }
  TvSolutionViewRecord* AddSolution();  // zero-filled
  void AddCopy(const TvSolutionViewRecord& rec) { *AddSolution() = rec; }
  void GetSolution(int i, TvSolutionViewRecord& rec) const;  // raises outside 1..count
  TvSolutionViewRecord* Solution(int i) const;                // nullptr outside 1..count

  TvSolutionViewRecord* FindIthSolution(int type, int i) const;
  TvSolutionViewRecord* FindSolutionByName(const std::string& name) const;
  TvSolListPtr GetAllSolutionsOfType(int type) const;
  TvSolListPtr GetAssignedSolutionsOfType(int type) const;
  std::vector<std::string> FindSolutionsOnRack(int rack) const;
  TvSolListPtr GetSolutionsOnRackX(int rack, const TvAutosamplerMetrics& metrics) const;

  void RemoveSolution(int i);
  void RemoveSolutionsOfType(int type);
  void RemoveAllSolutions();

  // True when the `count` tubes a solution type would take from `startTube` on `rack` hold
  // no solution of another type.
  bool CheckForTubeClash(int type, int rack, const TvAutosamplerMetrics& metrics, int count, int startTube,
                         const TvSequenceData& data) const;

 private:
  std::vector<std::unique_ptr<TvSolutionViewRecord>> mSolutionList;
};

class TvSequence {
 public:
  explicit TvSequence(TvAutosamplerMetrics* metrics);
  TvSequenceData& Data() { return mSeqData; }
  const TvSequenceData& Data() const { return mSeqData; }
  TvSolList& SolutionList() { return mSolutionList; }
  const TvSolList& SolutionList() const { return mSolutionList; }

 private:
  TvSequenceData mSeqData;
  TvSolList mSolutionList;
};

// The sequence of the loaded server, set and cleared by the sequencer that owns it; the
// setup forms edit its racks.
extern TvSequence* gSetupSequence;

}  // namespace ostrel64
