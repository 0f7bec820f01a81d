// The high-level sequencer: turns "the next solution of this type" into instrument moves. It
// walks the solutions of the setup sequence by type, asks the operator to load the next tray
// through the loading guide, moves the probe through the driver, keeps a state and status
// text for the client, an audit log, and renumbers tubes when a solution type is defined or
// placed. Actions run on the caller's thread; the state and status text may be read from
// any thread.
//
//   TSolutionSequenceObject sso(&driver, &metrics);
//   sso.SSO_DefineType(5, 3, "Samples");  if (sso.SSO_FindFirst(5)) while (sso.SSO_FindNext(5)) {}
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/sequencer/USequenceProperties.h"
#include "ostrel64/sequencer/USequenceTranslator.h"
#include "ostrel64/sequencer/USequencerDriver.h"

namespace ostrel64 {

enum TSequencerState : std::uint8_t {
  sIdle = 0,
  sResetting = 1,
  sReset = 2,
  sParking = 3,
  sPark = 4,
  sRinsing = 5,
  sRinse = 6,
  sStopping = 7,
  sStop = 8,
  sMoving = 9,
  sSampling = 10,
  sError = 11,
};

// Largest number of solutions DefineType makes for one type: 30 racks of 96 tubes.
inline constexpr int MAX_SOLUTIONS_OF_TYPE = MAX_NUMBER_SAMPLERRACKS * 96;

// Shows the setup form as loading guide: (parent window, non-modal, configure style,
// loading guide) -> confirmed.
using TLoadingGuideProc = std::function<bool(std::intptr_t parent, bool nonModal, int configureStyle, bool loadingGuide)>;
// The client's tube set-up: (rack, tube, type, extra, message, metrics, sequence).
using TExtSolutionRenumberProc = std::function<void(int rack, int tube, int type, int extra, std::string& message,
                                                    TvAutosamplerMetrics* metrics, TvSequence* sequence)>;
using TSetSamplerRacksProc = std::function<void(TvSequence& sequence)>;
using TSamplerEventProc = std::function<void(const std::string& text)>;

class TSolutionSequenceObject {
 public:
  // `driver` and `metrics` may be null (actions then fail). Sets gSetupSequence.
  TSolutionSequenceObject(TSequencerDriver* driver, TvAutosamplerMetrics* metrics);
  ~TSolutionSequenceObject();
  TSolutionSequenceObject(const TSolutionSequenceObject&) = delete;
  TSolutionSequenceObject& operator=(const TSolutionSequenceObject&) = delete;

  void SSO_Initialise();

  // Actions; true on success.
  bool SSO_Reset();
  bool SSO_Park();
  bool SSO_Rinse();
  bool SSO_Stop();
  bool SSO_MoveTo(int type, int number, const std::string& name);
  bool SSO_FindFirst(int type);
  bool SSO_FindNext(int type);
  bool SSO_SampleComplete();
  bool SSO_ShowLoadingGuide();

  std::string SSO_GetConfiguration();
  bool SSO_SetConfiguration(std::string_view text);
  // Why the last SSO_SetConfiguration was refused.
  std::string SSO_ConfigurationError() const;

  bool SSO_DefineType(int type, int size, const std::string& caption);
  bool SSO_ShowType(int type, bool show);
  bool SSO_ClearNames(int type);
  bool SSO_SetNames(int type, int number, bool used, const std::string& name);
  std::string SSO_GetSolutionPosition(int type, int number, const std::string& name);

  std::string SSO_GetState();
  std::string SSO_GetAudit() const;
  bool SSO_AddToAuditLog(const std::string& text);
  bool SSO_ClearAuditLog();
  void SSO_SetSamplerEvent(TSamplerEventProc callback);
  bool SSO_GetOnlineState();
  void SSO_SetState(TSequencerState state);
  TSequencerState SSO_State() const { return mSamplerState.load(); }
  int SSO_GetNextTray() const { return mCurrentVirtualTray.load(); }
  void Set_Sampler(TSequencerDriver* driver);
  void SSO_TriggerStatusUpdate(const std::string& text);
  void SSO_ReportSamplerErrors(std::int32_t code);

  bool SolutionsRenumber(int rack, int tube, int type, int extra, std::string& message, TvAutosamplerMetrics* metrics,
                         TvSequence* sequence);
  bool SSO_RenumberTubes(int rack, int firstTubeMinusOne, int type, std::string& message);

  // Virtual tray and rack of a 1-based rack with n racks per tray.
  static int SSO_CalcCurrentVirtualTray(int rack, int n);
  static int SSO_CalcCurrentVirtualRack(int rack, int n);
  int RacksPerTray() const;

  // Properties.
  bool SSO_CFR() const { return mCFRMode; }
  void SetSSO_CFR(bool v) { mCFRMode = v; }
  bool SSO_ReadOnly() const { return mReadOnlyMode; }
  void SetSSO_ReadOnly(bool v) { mReadOnlyMode = v; }
  bool SSO_Online() const { return mSamplerOnline.load(); }
  bool SSO_TrayExtensionFitted() const { return mTrayExtensionFitted; }
  void SetSSO_TrayExtensionFitted(bool v) { mTrayExtensionFitted = v; }
  bool SSO_RinseBetweenSolutions() const { return mSettings.RinseBetweenSolutions; }
  void SetSSO_RinseBetweenSolutions(bool v) { mSettings.RinseBetweenSolutions = v; }
  int SSO_SampleTime() const { return mSettings.SampleTime; }
  void SetSSO_SampleTime(int seconds);  // 0..MAX_SAMPLE_TIME, else EInvalidPropertyValue
  int SSO_RinseTime() const { return mSettings.RinseTime; }
  void SetSSO_RinseTime(int seconds);  // 0..MAX_RINSE_TIME, else EInvalidPropertyValue
  int SSO_LastRack() const { return mLastRack; }
  int SSO_LastTube() const { return mLastTube; }
  int SSO_CurrentSolutionType() const { return mCurrentSolutionType; }
  int SSO_CurrentSolution() const { return mCurrentSolution; }
  TSequencerDriver* Sampler() const { return mSampler; }

  TLoadingGuideProc LoadingGuide;
  TExtSolutionRenumberProc ExternalTubeRenumber;
  TSetSamplerRacksProc SetSamplerRacks;
  // Raised by SolutionsRenumber for the sampler object's TubeSetupEvent, with the same
  // arguments, whether or not the client procedure is set.
  std::function<void(int rack, int tube, int type, int extra)> TubeSetupEvent;
  // The wait while the probe is in a solution (tests replace it).
  std::function<void(int milliseconds)> SampleWait;

  TvSequence& Sequence() { return *mSetupSequence; }
  TSeqTrans& SeqTrans() { return *mSeqTrans; }

 private:
  bool MoveToSolution(const TvSolutionViewRecord& s, int& virtualRack, bool& refused);
  bool SampleCurrent(const TvSolutionViewRecord& s);
  void EndWalk();
  void SetStatusPosition(int rack, int tube);
  int GetStartingTube(int type) const;
  int GetStartingRack(int type) const;
  int TubesOfRack(int rack) const;

  std::vector<std::string> mAuditLog;
  mutable std::mutex mAuditLock;
  bool mCFRMode = false;
  bool mReadOnlyMode = false;
  TvSolListPtr mSequence;
  int mCurrentSolution = 0;
  int mCurrentSolutionType = -1;
  std::atomic<bool> mSamplerOnline{false};
  std::atomic<TSequencerState> mSamplerState{sIdle};
  // Rack and tube of the solution being moved to or sampled, for the status text.
  std::atomic<int> mStatusRack{0};
  std::atomic<int> mStatusTube{0};
  TSamplerEventProc mCallback;
  mutable std::mutex mCallbackLock;
  bool mTrayExtensionFitted = false;
  std::atomic<int> mCurrentVirtualTray{1};
  TSequencerSettings mSettings;
  int mLastRack = -1;
  int mLastTube = -1;
  TSequencerDriver* mSampler;
  TvAutosamplerMetrics* mMetrics;
  std::unique_ptr<TvSequence> mSetupSequence;
  std::unique_ptr<TSeqTrans> mSeqTrans;
};

}  // namespace ostrel64
