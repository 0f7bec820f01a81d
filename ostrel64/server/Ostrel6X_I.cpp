/*
 * Serves the autosampler to COM clients: one object owns a stack made of the geometry model, the
 * serial driver, the action thread and the solution sequencer. Initialize or SamplerCreate builds
 * that stack, and SamplerDestroy or the destructor drops it. Each interface member takes a shared
 * reference to the current stack under a lock, so a stack torn down meanwhile stays alive until
 * the member returns. Members then run through a few helpers (Driver, Seq, Command, List and
 * others) that check the result pointer, report a missing stack and turn exceptions into HRESULTs
 * with error text. Members that use the sequencer also hold the stack's sequencer lock. Driver
 * notices reach clients through a shared event hub that calls the client's procedure addresses and
 * fires the connected sinks outside any lock.
 */
#include "ostrel64/server/Ostrel6X_I.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/driver/uRS232SamplerConfig.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/sequencer/USolutionSequence.h"
#include "ostrel64/server/UCallback.h"
#include "ostrel64/server/USamplerActionThread.h"
#include "ostrel64/server/USamplerForms.h"
#include "platform/com/classfactory.h"
#include "platform/com/errorinfo.h"
#include "platform/codepage/codepage.h"

namespace ostrel64 {

using namespace platform::com;

namespace {

// The module counter of the server, handed out by ServerModule and referenced by each object
// through its mModule field.
ModuleCounter gModule;
// Source name put on every error text that Fail and SetConfiguration record.
constexpr const char* kSource = "Ostrel64.Sampler";

// The diluter parameters a client gets from DefaultDilutorParameters.
constexpr TDilutorParameters kDefaultDilutorParameters = {1, 50, 10, 3, 50, 13, 5, 10, 120, 10,
                                                          13, 13, 1, 10, 9, 13, 15, 13, 1, 1};

// Reads the pause scale for the driver from the environment variable kTimeScaleVariable; anything
// not fully parsed as a finite number of zero or more gives 1.0. Example: "0.5" gives 0.5, "0"
// gives 0, while "2x" (trailing text), "-1" (negative), "inf" and an unset or empty variable all
// give 1.0.
double TimeScaleFromEnvironment() {
  const char* text = std::getenv(kTimeScaleVariable);
  if (!text || !*text) return 1.0;
  char* end = nullptr;
  // strtod leaves end at the first byte it could not read, so the test that *end is '\0' refuses
  // text with anything after the number.
  const double v = std::strtod(text, &end);
  return end && *end == '\0' && std::isfinite(v) && v >= 0 ? v : 1.0;
}

// Records "member: why" as the thread's COM error text under kSource and hands hr back unchanged,
// so a member can write return Fail(...). Example: Fail(E_POINTER, "SamplerStop", "no place for
// the result") returns E_POINTER with the text "SamplerStop: no place for the result".
HRESULT Fail(HRESULT hr, std::string_view member, std::string_view why) {
  SetErrorText(GUID_NULL, kSource, std::string(member) + ": " + std::string(why));
  return hr;
}

// Maps a C++ bool onto the COM truth values; incoming VARIANT_BOOLs are read back with != 0, so
// any non-zero value counts as true.
VARIANT_BOOL Vb(bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }

// Refuses any byte below 0x20 (tab, CR and LF included) and DEL. The cast to unsigned char lets
// bytes of 0x80 and above through, so 8-bit and UTF-8 text passes. Example: "GO 1" passes, "GO
// 1\r" fails on the CR.
bool TextIsSafe(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// The notices of the driver as the object passes them on: client procedures first, then every
// sink connected at the time of the notice. Shared with the driver's listeners, so a notice in
// flight on a driver thread keeps it alive; the object keeps its connection point alive
// for as long as its stack lives.
// True on a thread while it delivers a notice: a client that tears the sampler down from its
// sink must not make the driver's own thread wait for itself.
thread_local int tInNotice = 0;

// Relays driver notices and form clicks to the client: each driver notice first calls the matching
// client procedure address, if one is set, and then fires the dispatch method on every sink
// connected at that moment. Form clicks (Help, RackTubeClick, OptionsClick) fire sinks only. The
// object and each driver listener hold it by shared pointer, so a notice running on a driver
// thread keeps it alive while the object goes.
class TEventHub final : public ISamplerFormEvents {
 public:
  // Keeps a pointer to the object's event connection point; Close sets it to null, and from then
  // on Fire sends nothing.
  explicit TEventHub(ConnectionPoint& point) : mPoint(&point) {}

  // The object is going: no notice reaches its connection point any more.
  void Close() {
    // Takes the same lock as Fire's snapshot of the sinks. Once Close returns, no later notice
    // reads the point, but a Fire that already copied its sink list still delivers to those sinks.
    std::lock_guard lock(mLock);
    mPoint = nullptr;
  }

  // Client procedure addresses held as integers, 0 meaning none. They are atomic because a client
  // thread sets them while driver threads read them.
  std::atomic<std::intptr_t> OnlineProc{0};
  std::atomic<std::intptr_t> MoveCompleteProc{0};
  std::atomic<std::intptr_t> ErrorProc{0};
  std::atomic<std::intptr_t> CommandCompleteProc{0};
  std::atomic<std::intptr_t> MoveInitiatedProc{0};  // no member sets it

  // Zeroes every procedure slot; TearDown calls it so no client procedure runs for a stack that is
  // going.
  void Clear() {
    for (auto* p : {&OnlineProc, &MoveCompleteProc, &ErrorProc, &CommandCompleteProc, &MoveInitiatedProc}) *p = 0;
  }

  // Reads the sampler state once and passes the address of that local record to the client
  // procedure, so the address is valid only during the call. The sinks then get the online flag
  // and the sampler, diluter and rinse-pump readiness flags as four booleans.
  void Online(TBasicSampler& driver) {
    TSamplerState state;
    driver.GetSamplerState(state);
    // The client procedure gets a pointer to the state record rather than a status code.
    Call(OnlineProc, reinterpret_cast<std::intptr_t>(&state));
    Fire(ISamplerEvents::OnLineOffLineChange,
                {Variant::Bool(driver.GetSamplerOnlineState()), Variant::Bool(state.fSamplerReady),
                 Variant::Bool(state.fDiluterReady), Variant::Bool(state.fRinsePumpReady)});
  }
  // The client procedure gets -1 rather than the move id; only the sinks receive the id.
  void MoveComplete(TMoveID id) {
    Call(MoveCompleteProc, -1);
    Fire(ISamplerEvents::MoveComplete, {Variant::Int(id)});
  }
  // Same split as MoveComplete: -1 to the procedure, the move id to the sinks.
  void MoveInitiated(TMoveID id) {
    Call(MoveInitiatedProc, -1);
    Fire(ISamplerEvents::OnMoveInitiated, {Variant::Int(id)});
  }
  // The driver's error code goes unchanged to both the procedure and the sinks.
  void Error(std::int32_t code) {
    Call(ErrorProc, code);
    Fire(ISamplerEvents::ErrorDetected, {Variant::Int(code)});
  }
  // The value goes only to the procedure; the sinks' CommandComplete method takes no arguments.
  void CommandComplete(std::int32_t value) {
    Call(CommandCompleteProc, value);
    Fire(ISamplerEvents::CommandComplete, {});
  }
  // Sink-only notices: no client procedure slot exists for these.
  void JustOnlineButBusy() { Fire(ISamplerEvents::JustBecomeOnlineButStillBusy, {}); }
  // Raised through the sequencer's TubeSetupEvent, which TSamplerStack connects to this hub.
  void TubeSetup() { Fire(ISamplerEvents::TubeSetupEvent, {}); }
  // The form's help context is offset by 111000 before it reaches the sinks. Example: context 5
  // arrives as 111005.
  void Help(int context) override { Fire(ISamplerEvents::HelpButonClick, {Variant::Int(111000 + context)}); }
  // The form counts racks from 0 and the sinks from 1, so rack 0 goes out as 1; the tube number
  // passes unchanged.
  void RackTubeClick(int rack, int tube) override {
    Fire(ISamplerEvents::RackTubeClick, {Variant::Int(rack + 1), Variant::Int(tube)});
  }
  // The options button of the setup form was pressed.
  void OptionsClick() override { Fire(ISamplerEvents::OptionsClick, {}); }

 private:
  // Each sink connected now, called outside any lock: a client may connect or disconnect from
  // any thread, also from its own sink.
  void Fire(DISPID id, std::initializer_list<VARIANT> args) {
    // The vector holds a counted reference to each sink, so a sink that disconnects during
    // delivery stays alive until the loop ends.
    std::vector<ComPtr<IUnknown>> sinks;
    {
      std::lock_guard lock(mLock);
      // After Close the object is going and its connection point may already be gone, so nothing
      // is fired.
      if (!mPoint) return;
      sinks = mPoint->Sinks();
    }
    // The thread-local counter tells TearDown that it runs inside a notice, so it hands the
    // stack's release to another thread instead of waiting on driver threads from one of them.
    ++tInNotice;
    for (const auto& sink : sinks) {
      // The first sink whose call fails ends delivery of this notice; the sinks after it in the
      // list do not get it.
      if (FAILED(InvokeByDispid(static_cast<IDispatch*>(sink.get()), id, DISPATCH_METHOD, args))) break;
    }
    --tInNotice;
  }
  // Loads the slot once, so a client clearing it concurrently cannot make the test and the call
  // see different values. The counter is raised around the call for the same reason as in Fire.
  void Call(std::atomic<std::intptr_t>& proc, std::intptr_t value) {
    if (const auto p = proc.load()) {
      ++tInNotice;
      IntToFunction(p)(value);
      --tInNotice;
    }
  }

  // Guards only mPoint; the sink calls themselves run after the lock is released.
  std::mutex mLock;
  // Null once Close has run.
  ConnectionPoint* mPoint;
};

// The instrument stack of one object: geometry model, driver, action thread, in that order
// built and in the reverse torn down; the driver's listeners go before the driver.
class TSamplerStack {
 public:
  // Builds the stack in dependency order. The settings file is created first because both the
  // geometry model and the driver configuration read it. The metrics are published through the
  // global _AutosamplerMetrics, then the driver is built with its pause scale, the action thread
  // is bound to the driver, and the driver listeners are registered. Last come the sequencer port
  // and the sequencer. A throw from any step leaves the object without this stack, because Build
  // publishes it only after construction.
  explicit TSamplerStack(std::shared_ptr<TEventHub> hub) : mHub(std::move(hub)) {
    // Every later step reads the same settings file path, so it is computed once.
    const std::string ini = SettingsFilePath();
    EnsureServerSettingsFile(ini);
    metrics = std::make_unique<TvOstrel6XSamplerMetrics>(1, ini);
    // Global pointer used outside this stack; the destructor clears it only while it still points
    // at this stack's metrics.
    _AutosamplerMetrics = metrics.get();
    driver = std::make_unique<TOstrel6xRS232Sampler>(TRS232SamplerConfig(ini));
    // A scale from the environment changes the driver's pauses; 1.0 is the value used when the
    // variable is not usable.
    driver->SetPauseScale(TimeScaleFromEnvironment());
    thread = std::make_unique<TSamplerThread>();
    thread->SetSampler(driver.get());
    TOstrel6xRS232Sampler* d = driver.get();
    // Each listener captures its own shared copy of the hub, so the hub outlives the object while
    // a driver thread is inside a listener.
    auto hub_ = mHub;
    // The bool the driver passes is ignored; the hub queries the driver directly for the online
    // and readiness state.
    mOnline = d->FOnlineStateChange.Add([hub_, d](bool&) { hub_->Online(*d); });
    mMoveComplete = d->FMoveComplete.Add([hub_](TMoveID id) { hub_->MoveComplete(id); });
    mMoveInitiated = d->FMoveInitiated.Add([hub_](TMoveID id) { hub_->MoveInitiated(id); });
    mError = d->FErrorEvent.Add([hub_](std::int32_t code) { hub_->Error(code); });
    mCommandComplete = d->FCommandComplete.Add([hub_](std::int32_t v) { hub_->CommandComplete(v); });
    mBusy = d->FOnJustBecomeOnlineButStillBusy.Add([hub_] { hub_->JustOnlineButBusy(); });
    // The sequencer reaches the instrument through this adapter over the driver rather than
    // through the driver itself; both the port and the sequencer hold raw pointers and must go
    // before the driver.
    port = std::make_unique<TSamplerSequencerDriver>(*driver);
    sso = std::make_unique<TSolutionSequenceObject>(port.get(), metrics.get());
    // A guide that cannot be shown (no forms, a walk off the GUI thread) stops the walk with
    // a status text that says why; the walk does not ask again by itself.
    sso->LoadingGuide = [q = sso.get()](std::intptr_t parent, bool nonModal, int configure, bool loadingGuide) {
      // Runs when the sequencer wants the loading guide. It returns false to stop the walk, after
      // posting a status text that names the reason.
      ISamplerForms* forms = SamplerForms();
      if (!forms) {
        q->SSO_TriggerStatusUpdate("The loading guide cannot be shown: the sampler setup form is not there in this build");
        return false;
      }
      // The form handle written by the forms module is not passed back to the sequencer.
      std::intptr_t form = 0;
      try {
        // The sequencer passes configure as an int; any non-zero value selects the configure mode
        // of the form.
        return forms->ShowCustomPelkEditorForm(parent, nonModal, configure != 0, loadingGuide, form);
      } catch (const std::exception& e) {
        // Only std::exception types are caught here; the text of the exception becomes part of the
        // status the client reads.
        q->SSO_TriggerStatusUpdate(std::string("The loading guide cannot be shown: ") + e.what());
        return false;
      }
    };
    // The four values from the sequencer are dropped; sinks get a TubeSetupEvent with no
    // arguments.
    sso->TubeSetupEvent = [hub_](int, int, int, int) { hub_->TubeSetup(); };
  }

  // Tears down in reverse build order. Driver events are disabled and the driver is stopped first,
  // so no new notice starts and a call waiting in the driver returns. The sequencer and its port
  // go before the thread and the driver they use. The thread is joined, the listeners are removed
  // before the driver is destroyed, and the metrics go last.
  ~TSamplerStack() {
    driver->DisableSamplerEvents();
    driver->Stop();
    sso.reset();
    port.reset();
    thread.reset();  // joins: no queued action runs on a driver that is going
    driver->FOnlineStateChange.Remove(mOnline);
    driver->FMoveComplete.Remove(mMoveComplete);
    driver->FMoveInitiated.Remove(mMoveInitiated);
    driver->FErrorEvent.Remove(mError);
    driver->FCommandComplete.Remove(mCommandComplete);
    driver->FOnJustBecomeOnlineButStillBusy.Remove(mBusy);
    driver.reset();  // stops the port's threads
    // Another object's stack may have put its own metrics into the global since this one was
    // built; that pointer is left in place.
    if (_AutosamplerMetrics == metrics.get()) _AutosamplerMetrics = nullptr;
    metrics.reset();
  }

  std::unique_ptr<TvOstrel6XSamplerMetrics> metrics;
  std::unique_ptr<TOstrel6xRS232Sampler> driver;
  std::unique_ptr<TSamplerThread> thread;
  std::unique_ptr<TSamplerSequencerDriver> port;
  std::unique_ptr<TSolutionSequenceObject> sso;
  std::mutex ssoLock;  // the sequencer and its sequence are used by one member at a time
  // Guards currentPlaten and hasCurrentPlaten, which put_PlatenType writes after the driver
  // accepts a platen.
  std::mutex platenLock;
  // Copy of the geometry model's record for the platen type the driver last accepted.
  TCustomPlatenRec currentPlaten{};
  // False until put_PlatenType succeeds once on this stack.
  bool hasCurrentPlaten = false;

 private:
  // Shared with the driver listeners registered in the constructor.
  std::shared_ptr<TEventHub> mHub;
  using Id = std::uint64_t;
  // Handles returned by each event's Add; the destructor passes them to Remove, one per event.
  Id mOnline = 0, mMoveComplete = 0, mMoveInitiated = 0, mError = 0, mCommandComplete = 0, mBusy = 0;
};

using StackPtr = std::shared_ptr<TSamplerStack>;

// The fields of a sequence rack that IRacksInformation reads and writes. The rack record is
// packed, so each field is reached by its name.
enum class RackField { Type, Use, Position, FirstSample, FirstDilution, LastDilution, NumTubes, MaxTubes, LastSample };

// Widens any rack field to long so that one getter serves both the byte fields and the 16-bit
// fields.
long ReadRackField(const TvSAMPLERRACK& r, RackField f) {
  switch (f) {
    case RackField::Type: return r.bType;
    case RackField::Use: return r.bRackUse;
    case RackField::Position: return r.bPosition;
    case RackField::FirstSample: return r.FirstSamplePosition;
    case RackField::FirstDilution: return r.FirstDilutionPosition;
    case RackField::LastDilution: return r.LastDilutionPosition;
    case RackField::NumTubes: return r.numTubes;
    case RackField::MaxTubes: return r.maxTubes;
    case RackField::LastSample: return r.lastSample;
  }
  // Reached only by a RackField value outside the enumerators; gives 0.
  return 0;
}

// The byte fields take 0..255 and the others take the int16 range -32768..32767. Example: a Type
// of 256 is refused, while a FirstSample of -1 passes and one of 40000 is refused.
bool RackFieldTakes(RackField f, long v) {
  const bool byteField = f == RackField::Type || f == RackField::Use || f == RackField::Position;
  return byteField ? v >= 0 && v <= 255 : v >= -32768 && v <= 32767;
}

// Narrows the value to the field's width. RackPut checks RackFieldTakes before calling this, so
// the casts receive only values that fit and none wraps.
void WriteRackField(TvSAMPLERRACK& r, RackField f, long v) {
  const auto b = static_cast<std::uint8_t>(v);
  const auto w = static_cast<std::int16_t>(v);
  switch (f) {
    case RackField::Type: r.bType = b; break;
    case RackField::Use: r.bRackUse = b; break;
    case RackField::Position: r.bPosition = b; break;
    case RackField::FirstSample: r.FirstSamplePosition = w; break;
    case RackField::FirstDilution: r.FirstDilutionPosition = w; break;
    case RackField::LastDilution: r.LastDilutionPosition = w; break;
    case RackField::NumTubes: r.numTubes = w; break;
    case RackField::MaxTubes: r.maxTubes = w; break;
    case RackField::LastSample: r.lastSample = w; break;
  }
}

// The COM object clients create. It implements the sampler, high-level, forms, rack, diluter and
// relay dispatch interfaces plus a connection point container for ISamplerEvents. The stack
// pointer can be swapped by SamplerCreate and SamplerDestroy while other members run, so every
// member works on a shared copy taken under mStackLock.
class TSampler final
    : public Implements<DispatchImpl<ISampler>, DispatchImpl<IHighLevelV1>, DispatchImpl<ITavorHighLevelV1>,
                        DispatchImpl<IForms>, DispatchImpl<IRacksInformation>, DispatchImpl<IDilutor>,
                        DispatchImpl<IDilutorParameters>, DispatchImpl<IRelays>, IConnectionPointContainer> {
 public:
  // mEvents refers into mPoints and mHub refers to mEvents, so these members must stay declared in
  // this order; the event point is the only one added.
  TSampler()
      : mModule(gModule),
        mPoints(Identity()),
        mEvents(mPoints.Add(ISamplerEvents::iid)),
        mHub(std::make_shared<TEventHub>(mEvents)) {}

  // Unregisters the hub from the forms and closes it first, so a notice still running on a driver
  // thread no longer reaches the connection point. The stack is torn down next. Sinks are
  // disconnected last, after no notice can reach them.
  ~TSampler() override {
    ClearSamplerFormEvents(mHub.get());
    mHub->Close();
    TearDown();
    mEvents.DisconnectAll();
  }

  // Builds the stack at creation; a throw from any build step becomes E_FAIL with the exception's
  // text as the error info.
  HRESULT Initialize() {
    try {
      Build();
    } catch (const std::exception& e) {
      return Fail(E_FAIL, "creating the sampler", e.what());
    }
    return S_OK;
  }

  // --- IConnectionPointContainer ----------------------------------------------------------
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override { return mPoints.EnumConnectionPoints(out); }
  // Only the ISamplerEvents point was added, so other interface ids are answered by mPoints.
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
    return mPoints.FindConnectionPoint(iid, out);
  }

  // --- ISampler ---------------------------------------------------------------------------
  HRESULT SamplerStop(LONG* result) override {
    // The driver's own status code travels in result, and the HRESULT is S_OK even when that code
    // reports a failure. HRESULT failures cover only a null result, a missing stack or an
    // exception.
    return Driver("SamplerStop", result, [](TSamplerStack& s, LONG* r) { *r = s.driver->Stop(); });
  }
  // Clamp turns rack and tube numbers above INT_MAX into -1 rather than letting them reach the
  // driver as large negative ints.
  HRESULT SamplerGotoTube(UINT rackNo, UINT tubeNo, VARIANT_BOOL wait, LONG* result) override {
    return Driver("SamplerGotoTube", result, [&](TSamplerStack& s, LONG* r) {
      *r = s.driver->GotoTube(Clamp(rackNo), Clamp(tubeNo), wait != 0);
    });
  }
  // The unnamed VARIANT_BOOL is not used; the probe is lowered to the given height.
  HRESULT SamplerProbeDown(LONG height, VARIANT_BOOL, LONG* result) override {
    return Driver("SamplerProbeDown", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->ProbeDown(height); });
  }
  HRESULT SamplerProbeUp(VARIANT_BOOL, LONG* result) override {
    return Driver("SamplerProbeUp", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->ProbeUp(); });
  }
  // parkLeft chooses the park side; wait decides whether the driver call returns after the move
  // finishes.
  HRESULT SamplerGoToPark(VARIANT_BOOL parkLeft, VARIANT_BOOL wait, LONG* result) override {
    return Driver("SamplerGoToPark", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.driver->GoToPark(parkLeft != 0, wait != 0); });
  }
  // The unnamed wait flag is not passed on; the driver's GoToRinse takes only the volume.
  HRESULT SamplerGoToRinse(LONG volume, VARIANT_BOOL, LONG* result) override {
    return Driver("SamplerGoToRinse", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->GoToRinse(volume); });
  }
  // A NaN or infinite dip time is refused before the driver sees it.
  HRESULT SamplerDip(FLOAT dipTime, LONG height, LONG* result) override {
    if (!std::isfinite(dipTime)) return Fail(E_INVALIDARG, "SamplerDip", "the dip time is not a number");
    return Driver("SamplerDip", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->Dip(dipTime, height); });
  }
  // The align runs on the action thread; a caller that waits gets its outcome.
  HRESULT SamplerGoToAlign(VARIANT_BOOL wait, LONG* result) override {
    // The lambda captures wait by reference; it runs inside Driver before this member returns, so
    // the reference stays valid.
    return Driver("SamplerGoToAlign", result, [&](TSamplerStack& s, LONG* r) {
      // With wait set, the call blocks until the action thread finishes the align and reports its
      // code.
      if (wait) {
        *r = s.thread->AlignAndWait();
      } else {
        // The align is only queued; result is set to 0 at once and carries no outcome of the
        // align.
        s.thread->Align();
        *r = 0;
      }
    });
  }
  // Non-finite stir times are refused before the driver sees them; the wait flag is ignored.
  HRESULT SamplerStir(FLOAT stirTime, VARIANT_BOOL, LONG* result) override {
    if (!std::isfinite(stirTime)) return Fail(E_INVALIDARG, "SamplerStir", "the stir time is not a number");
    return Driver("SamplerStir", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->Stir(stirTime); });
  }
  // The recipe arrives by value and is handed to the driver's Mix; the wait flag is ignored.
  HRESULT SamplerMix(TSamplerRecipeRec recipe, VARIANT_BOOL, LONG* result) override {
    return Driver("SamplerMix", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->Mix(recipe); });
  }
  // Reports the driver's status value in result.
  HRESULT SamplerGetStatus(LONG* result) override {
    return Driver("SamplerGetStatus", result, [](TSamplerStack& s, LONG* r) { *r = s.driver->GetStatus(); });
  }
  // Rack and tube go through Clamp; the coordinates, height and status number are passed as given.
  HRESULT SamplerGoToXYPosition(UINT rack, UINT tube, LONG xPos, LONG yPos, LONG height, LONG statusNum,
                                VARIANT_BOOL wait, LONG* result) override {
    // The lambda runs before this member returns, so capturing every argument by reference is
    // enough.
    return Driver("SamplerGoToXYPosition", result, [&](TSamplerStack& s, LONG* r) {
      *r = s.driver->GoToXYPosition(Clamp(rack), Clamp(tube), xPos, yPos, height, statusNum, wait != 0);
    });
  }
  // Served by ProbeDown with the requested height; the second LONG is not used.
  HRESULT SamplerABSGoToProbeHeight(LONG probeHeight, LONG, LONG* result) override {
    return Driver("SamplerABSGoToProbeHeight", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.driver->ProbeDown(probeHeight); });
  }
  // Both the position and the type go through Clamp, so values above INT_MAX arrive at the driver
  // as -1.
  HRESULT SamplerSetRackType(UINT rackPos, UINT rackType, LONG* result) override {
    return Driver("SamplerSetRackType", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.driver->SetRackType(Clamp(rackPos), Clamp(rackType)); });
  }
  // Command checks the text before the driver sees it; the driver's return code becomes result.
  HRESULT SamplerDoCommandString(LPSTR commandString, LONG* result) override {
    return Command("SamplerDoCommandString", commandString, result,
                   [](TSamplerStack& s, const std::string& c) { return s.driver->DoCommandString(c); });
  }
  // The client's record is ignored; the driver fills a local state that is dropped, and only its
  // return code reaches result.
  HRESULT SamplerWaitForReadyState(TSamplerStateRec, LONG* result) override {
    return Driver("SamplerWaitForReadyState", result, [](TSamplerStack& s, LONG* r) {
      TSamplerState state;
      *r = s.driver->WaitForReadyState(state);
    });
  }
  // The driver's bool becomes a VARIANT_BOOL.
  HRESULT SamplerSendTrayHome(VARIANT_BOOL* result) override {
    return Driver("SamplerSendTrayHome", result, [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->SendTrayHome()); });
  }
  // The driver's bool becomes a VARIANT_BOOL.
  HRESULT SamplerFeedTray(VARIANT_BOOL* result) override {
    return Driver("SamplerFeedTray", result, [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->FeedTray()); });
  }
  // A fixed id, answered without touching the stack, so it also works after SamplerDestroy.
  HRESULT get_SamplerID(CHAR* result) override {
    return Constant("SamplerID", result, CHAR{'0'});
  }
  // Builds a stack again after SamplerDestroy; with a stack already present it returns 0 without
  // rebuilding. A build failure reports E_FAIL with the exception text and leaves no stack.
  HRESULT SamplerCreate(LONG, LONG, LONG* result) override {
    // result is checked before any build, so a null result never leaves a built stack behind.
    if (!result) return Fail(E_POINTER, "SamplerCreate", "no place for the result");
    if (Stack()) {
      *result = 0;  // the stack is there: nothing to build
      return S_OK;
    }
    try {
      Build();
    } catch (const std::exception& e) {
      return Fail(E_FAIL, "SamplerCreate", e.what());
    }
    *result = 0;
    return S_OK;
  }
  // After this, members that need the stack fail with the text from Gone until SamplerCreate
  // builds a new one.
  HRESULT SamplerDestroy(LONG* result) override {
    if (!result) return Fail(E_POINTER, "SamplerDestroy", "no place for the result");
    TearDown();
    *result = 0;
    return S_OK;
  }
  // Same checks as SamplerDoCommandString, sent through the driver's second command path.
  HRESULT SamplerDoCommandString2(LPSTR commandString, LONG* result) override {
    return Command("SamplerDoCommandString2", commandString, result,
                   [](TSamplerStack& s, const std::string& c) { return s.driver->SamplerDoCommandString2(c); });
  }
  // Read through the sequencer's sampler port under the sequencer lock, so it cannot interleave
  // with a walk.
  HRESULT get_RinseTime(LONG* result) override {
    return Seq("RinseTime", result, [](TSolutionSequenceObject& q, LONG* r) { *r = q.Sampler()->RinseTime(); });
  }
  // A negative value is refused before the lock is taken. Example: -5 gives E_INVALIDARG with "a
  // rinse time of -5 s is negative".
  HRESULT put_RinseTime(LONG value) override {
    if (value < 0) return Fail(E_INVALIDARG, "RinseTime", "a rinse time of " + std::to_string(value) + " s is negative");
    return SeqNoResult("RinseTime", [&](TSolutionSequenceObject& q) { q.Sampler()->SetRinseTime(value); });
  }
  // The address of a client procedure; 0 turns it off, and the hub calls it on every online
  // change.
  HRESULT put_OnLineOffLineChange(LONG_PTR value) override { return SetProc(mHub->OnlineProc, value); }
  // Procedure address the hub calls with -1 after each completed move.
  HRESULT put_MoveComplete(LONG_PTR value) override { return SetProc(mHub->MoveCompleteProc, value); }
  // Procedure address the hub calls with each driver error code.
  HRESULT put_ErrorDetected(LONG_PTR value) override { return SetProc(mHub->ErrorProc, value); }
  // The object keeps listening to the driver: 0 stops only the client procedure, and setting
  // one again brings it back.
  HRESULT put_CommandComplete(LONG_PTR value) override { return SetProc(mHub->CommandCompleteProc, value); }
  HRESULT put_TubeSetupEvent(LONG_PTR value) override {
    mTubeSetupProc = value;
    return S_OK;
  }
  // Positions outside 0..31 are refused before the driver is asked.
  HRESULT get_rackType(LONG RackPosition, LONG* result) override {
    if (RackPosition < 0 || RackPosition >= 32)
      return Fail(E_INVALIDARG, "rackType", "rack position " + std::to_string(RackPosition) + " is outside 0..31");
    return Driver("rackType", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->GetRackType(RackPosition); });
  }
  // Routes through SamplerSetRackType, so negative numbers become large UINTs that Clamp maps to
  // -1. Example: position -1 becomes 0xFFFFFFFF, which reaches the driver as -1. A non-zero driver
  // code becomes E_FAIL with the code's text.
  HRESULT put_rackType(LONG RackPosition, LONG value) override {
    LONG r = 0;
    const HRESULT hr = SamplerSetRackType(static_cast<UINT>(RackPosition), static_cast<UINT>(value), &r);
    if (FAILED(hr)) return hr;
    if (r != 0) return Fail(E_FAIL, "rackType", "rack type " + std::to_string(value) + " at position " +
                                                   std::to_string(RackPosition) + " refused: " + ErrorText(r));
    return S_OK;
  }
  // Standard rack types from the geometry model, returned as a one-based array of VT_I4.
  HRESULT get_CalRackTypes(VARIANT* result) override {
    return List("CalRackTypes", result, [](TvAutosamplerMetrics& m) { return m.GetNumberOfStandardRacksTypesAvailible(); },
                [](TvAutosamplerMetrics& m, int i) { return m.GetStandardRackType(i); });
  }
  // Description from the geometry model; the second argument is passed as 0. The text is converted
  // from UTF-8 into a new BSTR.
  HRESULT get_RackDescription(LONG rackType, BSTR* result) override {
    return Driver("RackDescription", result, [&](TSamplerStack& s, BSTR* r) {
      *r = SysAllocStringUtf8(s.metrics->ReportsDescriptionOfRackType(rackType, 0));
    });
  }
  // Tube count of a rack type taken from the geometry model, not from the instrument.
  HRESULT get_RackCapacity(LONG rackType, LONG* result) override {
    return Driver("RackCapacity", result, [&](TSamplerStack& s, LONG* r) { *r = s.metrics->NumberOfTubes(rackType); });
  }
  // All sample rack types known to the geometry model, in its order.
  HRESULT get_AllRackTypes(VARIANT* result) override {
    return List("AllRackTypes", result, [](TvAutosamplerMetrics& m) { return m.GetTOTALNumberOfSampleRackTypesAvailable(); },
                [](TvAutosamplerMetrics& m, int i) { return m.GetSampleRackTypeFromAllTypes(i); });
  }
  // Unlike members served by Driver, an unknown rack type is an argument error rather than a value
  // in result.
  HRESULT get_TubeVolume(LONG rackType, LONG* result) override {
    if (!result) return Fail(E_POINTER, "TubeVolume", "no place for the result");
    StackPtr s = Stack();
    if (!s) return Gone("TubeVolume");
    TSamplerRackRec rack;
    if (!s->metrics->GetRackRecord(rackType, rack))
      return Fail(E_INVALIDARG, "TubeVolume", "rack type " + std::to_string(rackType) + " is not known");
    *result = rack.TubeVolume;
    return S_OK;
  }
  // Whether the geometry model says the sampler can dilute, not whether a diluter answers.
  HRESULT get_DilutorEnabled(VARIANT_BOOL* result) override {
    return Driver("DilutorEnabled", result,
                  [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.metrics->GetHasCapabilityToDilute()); });
  }
  // Rack positions without extensions, as counted by the geometry model.
  HRESULT get_NumRackPositions(LONG* result) override {
    return Driver("NumRackPositions", result, [](TSamplerStack& s, LONG* r) { *r = s.metrics->GetNumRacks_NOExt(); });
  }
  // Fixed answers that need no stack.
  HRESULT get_FixedStandardRack(VARIANT_BOOL* result) override { return Constant("FixedStandardRack", result, VARIANT_TRUE); }
  // Fixed answer: position 0.
  HRESULT get_DefaultCalRackPos(LONG* result) override { return Constant("DefaultCalRackPos", result, LONG{0}); }
  // Fixed answer: type 11.
  HRESULT get_DefaultCalRackType(LONG* result) override { return Constant("DefaultCalRackType", result, LONG{11}); }
  // Fixed answer that needs no stack.
  HRESULT get_CanRecogniseRacks(VARIANT_BOOL* result) override {
    return Constant("CanRecogniseRacks", result, VARIANT_FALSE);
  }
  // Asks the driver whether the diluter is connected; Dilutor_IsConnected gives the same answer.
  HRESULT get_DilutorOnline(VARIANT_BOOL* result) override {
    return Driver("DilutorOnline", result,
                  [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->Dilutor_IsConnected()); });
  }
  // The lambda does not use the stack, but Driver still requires one, so this fails with the text
  // from Gone after SamplerDestroy.
  HRESULT get_ErrorString(LONG ErrorCode, BSTR* result) override {
    return Driver("ErrorString", result,
                  [&](TSamplerStack&, BSTR* r) { *r = SysAllocStringUtf8(ErrorText(ErrorCode)); });
  }
  // Builds a fresh zeroed record from one driver state read plus five rack type queries.
  HRESULT get_SamplerStateRecord(TSamplerStateRec* result) override {
    return Driver("SamplerStateRecord", result, [](TSamplerStack& s, TSamplerStateRec* r) {
      TSamplerState state;
      s.driver->GetSamplerState(state);
      TSamplerStateRec rec{};
      rec.samplerReady = Vb(state.fSamplerReady);
      rec.diluterReady = Vb(state.fDiluterReady);
      rec.error = state.usError;
      // The five rack type fields of the record, filled from positions 0..4 in order.
      std::uint8_t* types[] = {&rec.rackType1, &rec.rackType2, &rec.rackType3, &rec.rackType4, &rec.rackType5};
      // Each rack type is cut to a byte. Example: a type of 21 fits, while a type of 300 would
      // arrive as 44.
      for (int p = 0; p < 5; ++p) *types[p] = static_cast<std::uint8_t>(s.driver->GetRackType(p));
      rec.rack = state.bRack;
      rec.tube = state.bTube;
      rec.height = state.bHeight;
      rec.rinsePumpReady = Vb(state.fRinsePumpReady);
      *r = rec;
    });
  }
  // Non-finite coordinates are refused before the driver sees them.
  HRESULT IsPositionPossible(FLOAT xPos, FLOAT yPos, VARIANT_BOOL* result) override {
    if (!std::isfinite(xPos) || !std::isfinite(yPos))
      return Fail(E_INVALIDARG, "IsPositionPossible", "a coordinate is not a number");
    return Driver("IsPositionPossible", result,
                  [&](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->IsPositionPossible(xPos, yPos)); });
  }
  // Same result and checks as get_ErrorString.
  HRESULT ConvertErrorCodeToString(LONG ErrorCode, BSTR* result) override { return get_ErrorString(ErrorCode, result); }
  HRESULT get_PlatenType(LONG* result) override {
    // The platen type as the driver reports it.
    return Driver("PlatenType", result, [](TSamplerStack& s, LONG* r) { *r = s.driver->GetPlatenType(); });
  }
  // An unknown platen type changes nothing and is refused, so the client learns of it.
  HRESULT put_PlatenType(LONG value) override {
    // The geometry model checks the type first, so the driver is not asked about an unknown one.
    // The stored record changes only after the driver accepts with 0, under platenLock.
    StackPtr s = Stack();
    if (!s) return Gone("PlatenType");
    TCustomPlatenRec platen;
    if (!s->metrics->GetPlatenInfo(value, platen))
      return Fail(E_INVALIDARG, "PlatenType", "platen type " + std::to_string(value) + " is not known");
    // A non-zero code leaves currentPlaten as it was and becomes E_FAIL with the code's text.
    const std::int32_t r = s->driver->SetPlatenType(value);
    if (r != 0) return Fail(E_FAIL, "PlatenType", "platen type " + std::to_string(value) + " refused: " + ErrorText(r));
    std::lock_guard lock(s->platenLock);
    s->currentPlaten = platen;
    s->hasCurrentPlaten = true;
    return S_OK;
  }
  // Number of entries in the geometry model's rack list; RackDetails indexes the same list.
  HRESULT get_RackTypes(LONG* result) override {
    return Driver("RackTypes", result,
                  [](TSamplerStack& s, LONG* r) { *r = static_cast<LONG>(s.metrics->maiRackMetrics.size()); });
  }
  // Hands out the raw address of a rack record owned by the geometry model. It stays valid only
  // while this stack and that list entry exist.
  HRESULT get_RackDetails(LONG listIndex, LONG_PTR* result) override {
    if (!result) return Fail(E_POINTER, "RackDetails", "no place for the result");
    StackPtr s = Stack();
    if (!s) return Gone("RackDetails");
    const auto& list = s->metrics->maiRackMetrics;
    // Example: with 3 entries, index 3 is refused as "outside 0..2"; with an empty list, every
    // index is refused as "outside 0..-1".
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= list.size())
      return Fail(E_INVALIDARG, "RackDetails", "list index " + std::to_string(listIndex) + " is outside 0.." +
                                                   std::to_string(static_cast<long>(list.size()) - 1));
    *result = reinterpret_cast<LONG_PTR>(list[static_cast<std::size_t>(listIndex)].get());
    return S_OK;
  }
  // Ends a rinse and reports the driver's code.
  HRESULT EndRinse(LONG* result) override {
    return Driver("EndRinse", result, [](TSamplerStack& s, LONG* r) { *r = s.driver->EndRinse(); });
  }
  // Platen types known to the geometry model, one-based array.
  HRESULT get_AllPlatenTypes(VARIANT* result) override {
    return List("AllPlatenTypes", result, [](TvAutosamplerMetrics& m) { return m.GetNumberOfPlatenTypesAvailible(); },
                [](TvAutosamplerMetrics& m, int i) { return m.GetPlatenType(i); });
  }
  // The platen name is read from the geometry model's record and converted into a BSTR.
  HRESULT get_PlatenString(LONG PlatenType, BSTR* result) override {
    if (!result) return Fail(E_POINTER, "PlatenString", "no place for the result");
    StackPtr s = Stack();
    if (!s) return Gone("PlatenString");
    TCustomPlatenRec platen;
    if (!s->metrics->GetPlatenInfo(PlatenType, platen))
      return Fail(E_INVALIDARG, "PlatenString", "platen type " + std::to_string(PlatenType) + " is not known");
    *result = SysAllocStringUtf8(ShortStringText(platen.Name));
    return S_OK;
  }
  // Asked of the geometry model, so it works for any platen type, not just the current one.
  HRESULT get_NumberOfRacksOnPlaten(LONG PlatenType, LONG* result) override {
    return Driver("NumberOfRacksOnPlaten", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.metrics->GetNumberOfRacksOnPlaten(PlatenType); });
  }
  // Reads the driver's simulate flag.
  HRESULT get_SimulateMode(VARIANT_BOOL* result) override {
    return Driver("SimulateMode", result, [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->SimulateMode()); });
  }
  // Sets the driver's simulate flag.
  HRESULT put_SimulateMode(VARIANT_BOOL value) override {
    return DriverNoResult("SimulateMode", [&](TSamplerStack& s) { s.driver->SetSimulateMode(value != 0); });
  }
  // Whether the driver reports a travelling rinse.
  HRESULT get_IsTravellingRinsePresent(VARIANT_BOOL* result) override {
    return Driver("IsTravellingRinsePresent", result,
                  [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->TravellingRinse()); });
  }
  // Stored in the shared form state, not in the stack. FromRecord and ToRecord read it later to
  // pick the record translation, so it works even without a stack.
  HRESULT put_ClientApp(TClientApplication value) override {
    if (value < 0 || value > 3)
      return Fail(E_INVALIDARG, "ClientApp", "client application " + std::to_string(value) + " is outside 0..3");
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.ClientApplication = value; });
    return S_OK;
  }
  // Reads the driver's debug flag.
  HRESULT get_DebugOn(VARIANT_BOOL* result) override {
    return Driver("DebugOn", result, [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->GetDebugOn()); });
  }
  // Sets the driver's debug flag.
  HRESULT put_DebugOn(VARIANT_BOOL value) override {
    return DriverNoResult("DebugOn", [&](TSamplerStack& s) { s.driver->SetDebugOn(value != 0); });
  }
  // Fixed answer: type 21.
  HRESULT get_DefaultSampleRackType(LONG* result) override { return Constant("DefaultSampleRackType", result, LONG{21}); }
  // The count comes from the size of the geometry model's rack list, and each index i goes to
  // GetSampleRackType(i).
  HRESULT get_AllRackTypesForCurrentPlaten(VARIANT* result) override {
    return List("AllRackTypesForCurrentPlaten", result,
                [](TvAutosamplerMetrics& m) { return static_cast<int>(m.maiRackMetrics.size()); },
                [](TvAutosamplerMetrics& m, int i) { return m.GetSampleRackType(i); });
  }
  // The lower bound is always 0; the upper bound comes from the geometry model's current sampler
  // type.
  HRESULT GetProbeHeightBounds(LONG* MinHeight, LONG* MaxHeight) override {
    if (!MinHeight || !MaxHeight) return Fail(E_POINTER, "GetProbeHeightBounds", "no place for a bound");
    StackPtr s = Stack();
    if (!s) return Gone("GetProbeHeightBounds");
    *MinHeight = 0;
    *MaxHeight = s->metrics->GetMaxDownHeightForCurrentSamplerType();
    return S_OK;
  }
  // The volume goes into the geometry model's rack record, where TubeVolume reads it.
  HRESULT SetTubeVolume(LONG rackType, LONG volume) override {
    // Every record with this type id in all three lists of the geometry model is updated, not only
    // the first one, so the lists stay in step. Null entries are skipped. A type found in none of
    // them is refused.
    StackPtr s = Stack();
    if (!s) return Gone("SetTubeVolume");
    if (volume < 0) return Fail(E_INVALIDARG, "SetTubeVolume", "a tube volume of " + std::to_string(volume) + " is negative");
    bool found = false;
    for (auto* list : {&s->metrics->maiRackMetrics, &s->metrics->mStandardRackTypeList, &s->metrics->mSampleRackTypeList}) {
      for (auto& rack : *list) {
        if (rack && rack->RackTypeID == rackType) {
          rack->TubeVolume = volume;
          found = true;
        }
      }
    }
    if (!found) return Fail(E_INVALIDARG, "SetTubeVolume", "rack type " + std::to_string(rackType) + " is not known");
    return S_OK;
  }
  // Label of a rack position from the geometry model, returned as a new BSTR.
  HRESULT GetAutosamplerRackLabelFromPosition(LONG aiRackPosition, BSTR* result) override {
    return Driver("GetAutosamplerRackLabelFromPosition", result, [&](TSamplerStack& s, BSTR* r) {
      *r = SysAllocStringUtf8(s.metrics->GetAutosamplerRackLabelFromPosition(aiRackPosition));
    });
  }
  // Passes the flag to the driver.
  HRESULT put_ManualValveCommands(VARIANT_BOOL value) override {
    return DriverNoResult("ManualValveCommands", [&](TSamplerStack& s) { s.driver->SetManualValveCommands(value != 0); });
  }
  // All three pointers are checked before any is written, so a partial result is never left
  // behind.
  HRESULT GetCurrentXYZcoords(FLOAT* x, FLOAT* y, FLOAT* z) override {
    if (!x || !y || !z) return Fail(E_POINTER, "GetCurrentXYZcoords", "no place for a coordinate");
    StackPtr s = Stack();
    if (!s) return Gone("GetCurrentXYZcoords");
    const auto xyz = s->driver->CurrentXYZ();
    *x = xyz[0];
    *y = xyz[1];
    *z = xyz[2];
    return S_OK;
  }
  // Response is checked before Command runs, so a bad response pointer fails before anything is
  // sent.
  HRESULT SamplerDoCommandStringWithResponse(LPSTR commandString, BSTR* Response, LONG* result) override {
    if (!Response) return Fail(E_POINTER, "SamplerDoCommandStringWithResponse", "no place for the response");
    return Command("SamplerDoCommandStringWithResponse", commandString, result,
                   [&](TSamplerStack& s, const std::string& c) {
                     TReceivedResult r;
                     const std::int32_t code = s.driver->DoCommandStringWithResponse(c, r);
                     // The BSTR the caller passed in is freed before the new one replaces it, so
                     // Response must hold null or a BSTR the caller owns.
                     SysFreeString(*Response);
                     *Response = SysAllocStringUtf8(r.Value.empty() ? r.ReplyText : r.Value);
                     return code;
                   });
  }
  HRESULT get_RinseStationAndRackPositionOverlapExists(VARIANT_BOOL* result) override {
    return Constant("RinseStationAndRackPositionOverlapExists", result, VARIANT_FALSE);
  }

  // --- IDilutor ---------------------------------------------------------------------------
  HRESULT Dilutor_Initialise(LONG* result) override {
    // Initialises the diluter and reports the driver's code.
    return Driver("Dilutor_Initialise", result, [](TSamplerStack& s, LONG* r) { *r = s.driver->Dilutor_Initialise(); });
  }
  // The prime runs on the action thread; the caller gets its outcome.
  HRESULT Dilutor_Prime(LONG cycles, LONG* result) override {
    // Runs on the action thread and blocks until the prime ends, so result carries its outcome.
    return Driver("Dilutor_Prime", result, [&](TSamplerStack& s, LONG* r) { *r = s.thread->PrimeAndWait(cycles); });
  }
  HRESULT Dilutor_Rinse(LONG cycles, LONG* result) override {
    // The second driver argument is fixed at 0.
    return Driver("Dilutor_Rinse", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->DilutorRinse(cycles, 0); });
  }
  // Non-finite volumes are refused. The driver takes the speed before the volume, which is the
  // reverse of this member's argument order.
  HRESULT Dilutor_DrawSample(BYTE bRack, BYTE bTube, FLOAT volume, LONG speed, LONG* result) override {
    if (!std::isfinite(volume)) return Fail(E_INVALIDARG, "Dilutor_DrawSample", "the volume is not a number");
    return Driver("Dilutor_DrawSample", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.driver->Dilutor_DrawSample(bRack, bTube, speed, volume); });
  }
  // Non-finite volumes are refused before the driver sees them.
  HRESULT Dilutor_DrawDiluent(FLOAT volume, LONG* result) override {
    if (!std::isfinite(volume)) return Fail(E_INVALIDARG, "Dilutor_DrawDiluent", "the volume is not a number");
    return Driver("Dilutor_DrawDiluent", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.driver->Dilutor_DrawDiluent(volume); });
  }
  // Releases all held liquid at the given speed.
  HRESULT Dilutor_ReleaseAll(LONG speed, LONG* result) override {
    return Driver("Dilutor_ReleaseAll", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->Dilutor_ReleaseAll(speed); });
  }
  // Same swap as DrawSample: the driver gets speed, then volume.
  HRESULT Dilutor_Release(FLOAT volume, LONG speed, LONG* result) override {
    if (!std::isfinite(volume)) return Fail(E_INVALIDARG, "Dilutor_Release", "the volume is not a number");
    return Driver("Dilutor_Release", result,
                  [&](TSamplerStack& s, LONG* r) { *r = s.driver->Dilutor_Release(speed, volume); });
  }
  // The driver's return code lands in a local variable and is dropped; only check failures reach
  // the client.
  HRESULT Dilutor_DoCommand(LPSTR command) override {
    LONG ignored = 0;
    return Command("Dilutor_DoCommand", command, &ignored,
                   [](TSamplerStack& s, const std::string& c) { return s.driver->Dilutor_DoCommand(c); });
  }
  // The packet is copied with its terminator into memory from CoTaskMemAlloc, which the caller
  // frees with CoTaskMemFree. A failed allocation throws bad_alloc, which Driver turns into
  // E_OUTOFMEMORY.
  HRESULT Dilutor_GetResponse(LPSTR* result) override {
    return Driver("Dilutor_GetResponse", result, [](TSamplerStack& s, LPSTR* r) {
      std::string packet;
      s.driver->Dilutor_GetResponse(packet);
      char* out = static_cast<char*>(CoTaskMemAlloc(packet.size() + 1));
      if (!out) throw std::bad_alloc();
      std::memcpy(out, packet.c_str(), packet.size() + 1);
      *r = out;
    });
  }
  // Same answer and checks as get_DilutorOnline.
  HRESULT Dilutor_IsConnected(VARIANT_BOOL* result) override { return get_DilutorOnline(result); }
  HRESULT get_TotalDilutionVolume(LONG* result) override {
    // Read from the shared form state, so it needs no stack.
    return FormValue("TotalDilutionVolume", result, [](const TSamplerFormState& f) { return f.TotalVolume; });
  }
  // Written to the shared form state only; Configure and ShowLoadingGuideForm overwrite this field
  // with their saved values before they show the form.
  HRESULT put_TotalDilutionVolume(LONG value) override {
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.TotalVolume = value; });
    return S_OK;
  }
  HRESULT get_MaximumDilution(LONG* result) override {
    // Read from the shared form state, so it needs no stack.
    return FormValue("MaximumDilution", result, [](const TSamplerFormState& f) { return f.MaximumDilution; });
  }
  HRESULT put_MaximumDilution(LONG value) override {
    // Written to the shared form state only, in the same way as TotalDilutionVolume.
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.MaximumDilution = value; });
    return S_OK;
  }
  HRESULT get_PreMixMode(TPreMixMode* result) override {
    // The driver's stored pre-mix mode, cast to the interface's enumeration.
    return Driver("PreMixMode", result,
                  [](TSamplerStack& s, TPreMixMode* r) { *r = static_cast<TPreMixMode>(s.driver->DiluterSettings().PreMixMode); });
  }
  HRESULT put_PreMixMode(TPreMixMode value) override {
    // Only modes 0..2 are accepted; an accepted mode is written together with the current SS mode,
    // so the SS mode is kept.
    if (value < 0 || value > 2) return Fail(E_INVALIDARG, "PreMixMode", "pre-mix mode " + std::to_string(value) + " is outside 0..2");
    return DriverNoResult("PreMixMode", [&](TSamplerStack& s) {
      const TDiluterSettings d = s.driver->DiluterSettings();
      s.driver->SetMixModes(d.SSMode, value);
    });
  }
  // Each valve member runs a driver method through Valve; the method's return code is not
  // reported.
  HRESULT Dilutor_SwitchToInput() override { return Valve("Dilutor_SwitchToInput", &TOstrel6xRS232Sampler::Dilutor_Switch_To_Input); }
  HRESULT Dilutor_SwitchToOutput() override { return Valve("Dilutor_SwitchToOutput", &TOstrel6xRS232Sampler::Dilutor_Switch_To_Output); }
  HRESULT Dilutor_SetValvesSyringeProbe() override {
    return Valve("Dilutor_SetValvesSyringeProbe", &TOstrel6xRS232Sampler::Dilutor_SetValves_Syringe_Probe);
  }
  HRESULT Dilutor_SetValvesSyringeDiluent() override {
    return Valve("Dilutor_SetValvesSyringeDiluent", &TOstrel6xRS232Sampler::Dilutor_SetValves_Syringe_Diluent);
  }
  HRESULT Dilutor_SetValvesInstProbe() override {
    return Valve("Dilutor_SetValvesInstProbe", &TOstrel6xRS232Sampler::Dilutor_SetValves_Inst_Probe);
  }
  HRESULT Dilutor_SetValvesInstRinse() override {
    return Valve("Dilutor_SetValvesInstRinse", &TOstrel6xRS232Sampler::Dilutor_SetValves_Inst_Rinse);
  }
  // Setting and PutSetting read or change one field of the diluter settings; PutSetting writes
  // back the whole record with the other fields unchanged.
  HRESULT get_SampleDrawSpeed(LONG* result) override { return Setting("SampleDrawSpeed", result, &TDiluterSettings::SampleDrawSpeed); }
  HRESULT put_SampleDrawSpeed(LONG value) override { return PutSetting("SampleDrawSpeed", value, &TDiluterSettings::SampleDrawSpeed); }
  HRESULT get_SampleDispenseSpeed(LONG* result) override {
    // The interface's dispense speed is the driver's sample release speed.
    return Setting("SampleDispenseSpeed", result, &TDiluterSettings::SampleReleaseSpeed);
  }
  HRESULT put_SampleDispenseSpeed(LONG value) override {
    return PutSetting("SampleDispenseSpeed", value, &TDiluterSettings::SampleReleaseSpeed);
  }
  HRESULT get_DiluentDrawSpeed(LONG* result) override { return Setting("DiluentDrawSpeed", result, &TDiluterSettings::DiluentDrawSpeed); }
  HRESULT put_DiluentDrawSpeed(LONG value) override { return PutSetting("DiluentDrawSpeed", value, &TDiluterSettings::DiluentDrawSpeed); }
  HRESULT get_DiluentDispenceSpeed(LONG* result) override {
    // The interface's dispence speed is the driver's diluent release speed.
    return Setting("DiluentDispenceSpeed", result, &TDiluterSettings::DiluentReleaseSpeed);
  }
  HRESULT put_DiluentDispenceSpeed(LONG value) override {
    return PutSetting("DiluentDispenceSpeed", value, &TDiluterSettings::DiluentReleaseSpeed);
  }

  // --- IDilutorParameters -----------------------------------------------------------------
  HRESULT get_DilutorParameters(TDilutorParameters* result) override {
    // Packs twenty diluter settings into the first twenty bytes of the client's record, in the
    // order of the array below. Each value is cut to a byte. Example: a setting of 300 arrives as
    // 44.
    return Driver("DilutorParameters", result, [](TSamplerStack& s, TDilutorParameters* r) {
      const TDiluterSettings d = s.driver->DiluterSettings();
      const int values[20] = {d.PreMixSSMixCycles,  d.PreMixSSSamplingHeight, d.PreMixSSSampleVolume, d.PreMixSSSampleRate,
                              d.PreMixSSDispenseHeight, d.PreMixSSDispenseRate, d.SamplePickupHeight, d.SampleDrawSpeed,
                              d.DiluentDrawSpeed, d.SampleReleaseHeight, d.SampleReleaseSpeed, d.DiluentReleaseSpeed,
                              d.SSMixCycles, d.SSSamplingHeight, d.SSSampleVolume, d.SSSampleRate, d.SSDispenseHeight,
                              d.SSDispenseRate, d.PreMixMode, d.SSMode};
      // The record is filled byte by byte, so its layout must match the order of values.
      auto* bytes = reinterpret_cast<std::uint8_t*>(r);
      for (int i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(values[i]);
    });
  }
  // Starts from the driver's current settings, so settings outside these twenty keep their values.
  // Each of the first twenty bytes of the client's record is copied into the matching field, in
  // the same order the getter uses.
  HRESULT put_DilutorParameters(TDilutorParameters value) override {
    return DriverNoResult("DilutorParameters", [&](TSamplerStack& s) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
      TDiluterSettings d = s.driver->DiluterSettings();
      int* fields[20] = {&d.PreMixSSMixCycles,  &d.PreMixSSSamplingHeight, &d.PreMixSSSampleVolume, &d.PreMixSSSampleRate,
                         &d.PreMixSSDispenseHeight, &d.PreMixSSDispenseRate, &d.SamplePickupHeight, &d.SampleDrawSpeed,
                         &d.DiluentDrawSpeed, &d.SampleReleaseHeight, &d.SampleReleaseSpeed, &d.DiluentReleaseSpeed,
                         &d.SSMixCycles, &d.SSSamplingHeight, &d.SSSampleVolume, &d.SSSampleRate, &d.SSDispenseHeight,
                         &d.SSDispenseRate, &d.PreMixMode, &d.SSMode};
      // Bytes are unsigned here, so each field receives a value in 0..255.
      for (int i = 0; i < 20; ++i) *fields[i] = b[i];
      s.driver->SetDiluterSettings(d);
    });
  }
  HRESULT get_DefaultDilutorParameters(TDilutorParameters* result) override {
    // Fixed defaults from kDefaultDilutorParameters; they need no stack.
    return Constant("DefaultDilutorParameters", result, kDefaultDilutorParameters);
  }

  // --- IRelays ----------------------------------------------------------------------------
  HRESULT get_Relay_Count(LONG* result) override {
    // Relay count from the driver.
    return Driver("Relay_Count", result, [](TSamplerStack& s, LONG* r) { *r = s.driver->Relay_GetCount(); });
  }
  HRESULT Relay_Open(LONG index, LONG* result) override {
    // The relay index goes to the driver unchecked; the driver's code is returned in result.
    return Driver("Relay_Open", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->Relay_Open(index); });
  }
  HRESULT Relay_Close(LONG index, LONG* result) override {
    // Same as Relay_Open for closing.
    return Driver("Relay_Close", result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->Relay_Close(index); });
  }
  HRESULT Relay_IsOpen(LONG index, VARIANT_BOOL* IsOpen, LONG* result) override {
    // IsOpen is checked here because Driver checks only result.
    if (!IsOpen) return Fail(E_POINTER, "Relay_IsOpen", "no place for the relay's state");
    return Driver("Relay_IsOpen", result, [&](TSamplerStack& s, LONG* r) {
      // The driver reports the state through a bool, which is written as a VARIANT_BOOL only after
      // the call.
      bool open = false;
      *r = s.driver->Relay_IsOpen(index, open);
      *IsOpen = Vb(open);
    });
  }

  // --- IForms -----------------------------------------------------------------------------
  // The loading guide shows the total volume and maximum dilution of the last Configure.
  HRESULT ShowLoadingGuideForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    // Puts the values from the last successful Configure into the form state. The same values are
    // applied again after the form returns, so changes made in the guide do not stay in the shared
    // state.
    const auto savedPair = [this](TSamplerFormState& f) {
      f.TotalVolume = mSavedTotalVolume;
      f.MaximumDilution = mSavedMaximumDilution;
    };
    ChangeSamplerFormState(savedPair);
    const HRESULT hr = ShowSetupForm("ShowLoadingGuideForm", parent, parented, false, true, theForm, result);
    ChangeSamplerFormState(savedPair);
    return hr;
  }
  // Each Close member shuts the same setup form that the Show members open.
  HRESULT CloseLoadingGuideForm() override { return CloseSetupForm(); }
  HRESULT ShowManualControlForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    // The setup form in manual control mode: neither configure nor loading guide.
    return ShowSetupForm("ShowManualControlForm", parent, parented, false, false, theForm, result);
  }
  HRESULT CloseManualControlForm() override { return CloseSetupForm(); }
  HRESULT ShowSamplerConfigureForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    // The setup form with configure set.
    return ShowSetupForm("ShowSamplerConfigureForm", parent, parented, true, false, theForm, result);
  }
  HRESULT CloseSamplerConfigureForm() override { return CloseSetupForm(); }
  HRESULT ShowCustomPRWizardForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR* theForm, VARIANT_BOOL* result) override {
    if (!theForm || !result) return Fail(E_POINTER, "ShowCustomPRWizardForm", "no place for the results");
    // Forms records an error text when the module is absent; returning E_NOTIMPL here leaves that
    // text in place.
    ISamplerForms* forms = Forms("ShowCustomPRWizardForm", TServerForm::CustomPRWizard);
    if (!forms) return E_NOTIMPL;
    // After SamplerDestroy the wizard gets a null driver rather than failing.
    StackPtr s = Stack();
    std::intptr_t form = 0;
    try {
      *result = Vb(forms->ShowCustomPRWizard(s ? s->driver.get() : nullptr, static_cast<std::intptr_t>(parent), parented != 0, form));
    } catch (const ESamplerFormsError& e) {
      return FormsFailed("ShowCustomPRWizardForm", e);
    }
    *theForm = form;
    return S_OK;
  }
  HRESULT CloseCustomPRWizardForm() override {
    // A missing forms module counts as nothing to close.
    if (ISamplerForms* forms = SamplerForms()) forms->CloseCustomPRWizard();
    return S_OK;
  }
  HRESULT ShowCOMMSSetupForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR*) override {
    // Unlike the speed and diluter forms, this form needs a stack, because the port is reopened
    // afterwards.
    ISamplerForms* forms = Forms("ShowCOMMSSetupForm", TServerForm::PortSettings);
    if (!forms) return E_NOTIMPL;
    StackPtr s = Stack();
    if (!s) return Gone("ShowCOMMSSetupForm");
    int shown = 0;
    try {
      shown = forms->ShowCOMMPortSetupForm(s->driver.get(), static_cast<std::intptr_t>(parent), parented != 0);
    } catch (const ESamplerFormsError& e) {
      return FormsFailed("ShowCOMMSSetupForm", e);
    }
    // When the form reports 1, the port is closed and opened again.
    if (shown == 1) {
      s->driver->CloseCOMMSPort();
      s->driver->OpenCOMMSPort();
    }
    return S_OK;
  }
  HRESULT CloseCOMMS() override {
    if (ISamplerForms* forms = SamplerForms()) forms->CloseCOMMPortSetupForm();
    return S_OK;
  }
  HRESULT ShowSamplerSpeedSettingsForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR*) override {
    // A null driver is passed on when there is no stack.
    ISamplerForms* forms = Forms("ShowSamplerSpeedSettingsForm", TServerForm::SpeedSettings);
    if (!forms) return E_NOTIMPL;
    StackPtr s = Stack();
    try {
      forms->ShowSpeedSettings(static_cast<std::intptr_t>(parent), s ? s->driver.get() : nullptr, parented != 0);
    } catch (const ESamplerFormsError& e) {
      return FormsFailed("ShowSamplerSpeedSettingsForm", e);
    }
    return S_OK;
  }
  HRESULT CloseSamplerSpeedSettingForm() override {
    if (ISamplerForms* forms = SamplerForms()) forms->CloseSpeedSettings();
    return S_OK;
  }
  HRESULT ShowDilutorMixParametersForm(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR*) override {
    // A null driver is passed on when there is no stack.
    ISamplerForms* forms = Forms("ShowDilutorMixParametersForm", TServerForm::DiluterSetup);
    if (!forms) return E_NOTIMPL;
    StackPtr s = Stack();
    try {
      forms->ShowDiluterSetup(static_cast<std::intptr_t>(parent), s ? s->driver.get() : nullptr, parented != 0);
    } catch (const ESamplerFormsError& e) {
      return FormsFailed("ShowDilutorMixParametersForm", e);
    }
    return S_OK;
  }
  HRESULT CloseDilutorMixParametersForm() override {
    if (ISamplerForms* forms = SamplerForms()) forms->CloseDiluterSetup();
    return S_OK;
  }
  HRESULT get_RackTubeSetupLocked(VARIANT_BOOL* result) override {
    // Read from the shared form state; a locked worksheet comes back as VARIANT_TRUE.
    return FormValue("RackTubeSetupLocked", result, [](const TSamplerFormState& f) { return Vb(f.CurrentWorksheetLocked); });
  }
  HRESULT put_RackTubeSetupLocked(VARIANT_BOOL value) override {
    // Stored in the shared form state for the setup form to read.
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.CurrentWorksheetLocked = value != 0; });
    return S_OK;
  }
  HRESULT get_IsOKToCloseGoToForm(VARIANT_BOOL* result) override {
    // Answered only while the setup form exists; otherwise E_FAIL with an explanation.
    if (!result) return Fail(E_POINTER, "IsOKToCloseGoToForm", "no place for the result");
    ISamplerForms* forms = SamplerForms();
    if (!forms || !forms->SetupFormExists())
      return Fail(E_FAIL, "IsOKToCloseGoToForm", "the sampler setup form is not open");
    *result = Vb(forms->MayCloseSetupForm());
    return S_OK;
  }
  HRESULT AddRackUse(BSTR name, LONG Id) override {
    // Appends to a list shared by all objects; adding the same id again keeps both entries.
    gRackUses.push_back(TRackUse{Id, BstrToUtf8(name)});
    return S_OK;
  }
  // The new solution type goes into this stack's geometry model and is lost when the stack is torn
  // down.
  HRESULT AddSolutionType(BSTR name, LONG Id, LONG Colour, TSolutionType SolutionType) override {
    StackPtr s = Stack();
    if (!s) return Gone("AddSolutionType");
    s->metrics->AddSolutionType(BstrToUtf8(name), Id, static_cast<TColor>(Colour), SolutionType);
    return S_OK;
  }
  HRESULT EnableOptionsButton(VARIANT_BOOL Enabled) override {
    // Kept in the form state for forms opened later; an open setup form is told at once.
    ChangeSamplerFormState([&](TSamplerFormState& f) {
      f.OptionsButtonUsed = true;
      f.OptionsButtonEnabled = Enabled != 0;
    });
    if (ISamplerForms* forms = SamplerForms(); forms && forms->SetupFormExists()) forms->EnableOptionsButton();
    return S_OK;
  }
  HRESULT EnableDilutions(VARIANT_BOOL Enable) override {
    // Kept in the form state; an open setup form is told at once.
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.DilutionEnable = Enable != 0; });
    if (ISamplerForms* forms = SamplerForms(); forms && forms->SetupFormExists()) forms->EnableDilutions();
    return S_OK;
  }
  HRESULT SelectRackTube(LONG rack, LONG tube) override {
    // Without an open setup form the selection is dropped and S_OK is returned.
    if (ISamplerForms* forms = SamplerForms(); forms && forms->SetupFormExists()) forms->SelectRackTube(rack, tube);
    return S_OK;
  }
  HRESULT ShowSamplerConfigureFormNoIni(OLE_HANDLE parent, VARIANT_BOOL parented, LONG_PTR* theForm,
                                        TDilutorParameters* dilnParams, VARIANT_BOOL* result) override {
    // The caller's parameters replace those from the settings file while the form is shown.
    if (!dilnParams) return Fail(E_POINTER, "ShowSamplerConfigureFormNoIni", "no diluter parameters");
    // The comma operator lets Forms record its error text before E_NOTIMPL is returned.
    if (!SamplerForms()) return Forms("ShowSamplerConfigureFormNoIni", TServerForm::SetupForm), E_NOTIMPL;
    ChangeSamplerFormState([&](TSamplerFormState& f) {
      f.UseIniForDilnParams = false;
      f.HasDilnParams = true;
      f.DilnParams = *dilnParams;
    });
    const HRESULT hr = ShowSetupForm("ShowSamplerConfigureFormNoIni", parent, parented, true, false, theForm, result);
    // Runs even when the form failed: the caller gets back the parameters the form state holds,
    // and ini parameters are switched back on.
    ChangeSamplerFormState([&](TSamplerFormState& f) {
      *dilnParams = f.DilnParams;
      f.UseIniForDilnParams = true;
    });
    return hr;
  }
  HRESULT get_displayedProbeHeight(LONG* result) override {
    if (!result) return Fail(E_POINTER, "displayedProbeHeight", "no place for the result");
    ISamplerForms* forms = SamplerForms();
    if (!forms || !forms->SetupFormExists()) return Fail(E_FAIL, "displayedProbeHeight", "the sampler setup form is not open");
    // The probe height is parsed from the text the setup form shows.
    const std::string text = forms->ProbeHeightText();
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The text must be a whole base-10 number with nothing after it that fits 32 bits. Example:
    // "120" gives 120, while "12a", "" and "5000000000" give E_FAIL.
    if (text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
      return Fail(E_FAIL, "displayedProbeHeight", "the probe height \"" + text + "\" is not a whole number");
    *result = static_cast<LONG>(v);
    return S_OK;
  }
  HRESULT put_displayedProbeHeight(LONG value) override {
    ISamplerForms* forms = SamplerForms();
    if (!forms || !forms->SetupFormExists()) return Fail(E_FAIL, "displayedProbeHeight", "the sampler setup form is not open");
    // The form shows the value as decimal text.
    forms->SetProbeHeightText(std::to_string(value));
    return S_OK;
  }
  HRESULT ShowRinseStationsForm() override { return S_OK; }

  // --- IRacksInformation ------------------------------------------------------------------
  HRESULT get_aRackType(LONG index, BYTE* result) override { return RackGet("aRackType", index, result, RackField::Type); }
  // The IRacksInformation members map each property onto one field of the sequence rack at index
  // 1..30 through RackGet and RackPut.
  HRESULT put_aRackType(LONG index, BYTE value) override { return RackPut("aRackType", index, value, RackField::Type); }
  HRESULT get_aRackUse(LONG index, BYTE* result) override { return RackGet("aRackUse", index, result, RackField::Use); }
  HRESULT put_aRackUse(LONG index, BYTE value) override { return RackPut("aRackUse", index, value, RackField::Use); }
  HRESULT get_aRackPosition(LONG index, BYTE* result) override {
    return RackGet("aRackPosition", index, result, RackField::Position);
  }
  HRESULT put_aRackPosition(LONG index, BYTE value) override {
    return RackPut("aRackPosition", index, value, RackField::Position);
  }
  HRESULT get_FirstSamplePosition(LONG index, LONG* result) override {
    return RackGet("FirstSamplePosition", index, result, RackField::FirstSample);
  }
  HRESULT put_FirstSamplePosition(LONG index, LONG value) override {
    return RackPut("FirstSamplePosition", index, value, RackField::FirstSample);
  }
  HRESULT get_FirstDilutionPosition(LONG index, LONG* result) override {
    return RackGet("FirstDilutionPosition", index, result, RackField::FirstDilution);
  }
  HRESULT put_FirstDilutionPosition(LONG index, LONG value) override {
    return RackPut("FirstDilutionPosition", index, value, RackField::FirstDilution);
  }
  HRESULT get_LastDilutionPosition(LONG index, LONG* result) override {
    return RackGet("LastDilutionPosition", index, result, RackField::LastDilution);
  }
  HRESULT put_LastDilutionPosition(LONG index, LONG value) override {
    return RackPut("LastDilutionPosition", index, value, RackField::LastDilution);
  }
  HRESULT get_numTubes(LONG index, LONG* result) override { return RackGet("numTubes", index, result, RackField::NumTubes); }
  HRESULT put_numTubes(LONG index, LONG value) override { return RackPut("numTubes", index, value, RackField::NumTubes); }
  HRESULT get_maxTubes(LONG index, LONG* result) override { return RackGet("maxTubes", index, result, RackField::MaxTubes); }
  HRESULT put_maxTubes(LONG index, LONG value) override { return RackPut("maxTubes", index, value, RackField::MaxTubes); }
  HRESULT get_lastSample(LONG index, LONG* result) override {
    return RackGet("lastSample", index, result, RackField::LastSample);
  }
  HRESULT put_lastSample(LONG index, LONG value) override {
    return RackPut("lastSample", index, value, RackField::LastSample);
  }
  HRESULT get_noOfRacks(LONG* result) override {
    // Number of racks held in the setup sequence's data.
    return Seq("noOfRacks", result, [](TSolutionSequenceObject& q, LONG* r) { *r = q.Sequence().Data().GetNumberPelkRacks(); });
  }
  HRESULT put_noOfRacks(LONG value) override {
    // The value goes to the sequence data as given; the shown code does not check its range.
    return SeqNoResult("noOfRacks", [&](TSolutionSequenceObject& q) { q.Sequence().Data().SetNumberPelkRacks(value); });
  }

  // --- IHighLevelV1 and ITavorHighLevelV1 -------------------------------------------------
  HRESULT Reset(VARIANT_BOOL* result) override { return SeqBool("Reset", result, [](auto& q) { return q.SSO_Reset(); }); }
  // Each SeqBool member runs one sequencer call under the sequencer lock and returns its bool as a
  // VARIANT_BOOL.
  HRESULT Park(VARIANT_BOOL* result) override { return SeqBool("Park", result, [](auto& q) { return q.SSO_Park(); }); }
  HRESULT Rinse(VARIANT_BOOL* result) override { return SeqBool("Rinse", result, [](auto& q) { return q.SSO_Rinse(); }); }
  HRESULT MoveTo(LONG sampleType, LONG number, BSTR name, VARIANT_BOOL* result) override {
    // The BSTR is converted before the lock is taken, so the lock covers only the sequencer call.
    const std::string text = BstrToUtf8(name);
    return SeqBool("MoveTo", result, [&](auto& q) { return q.SSO_MoveTo(sampleType, number, text); });
  }
  HRESULT FindFirst(LONG sampleType, VARIANT_BOOL* result) override {
    // Starts a walk over the solutions of one type; FindNext then steps on until it returns false,
    // as the threaded test's walks do.
    return SeqBool("FindFirst", result, [&](auto& q) { return q.SSO_FindFirst(sampleType); });
  }
  HRESULT FindNext(LONG sampleType, VARIANT_BOOL* result) override {
    return SeqBool("FindNext", result, [&](auto& q) { return q.SSO_FindNext(sampleType); });
  }
  HRESULT SampleComplete(VARIANT_BOOL* result) override {
    return SeqBool("SampleComplete", result, [](auto& q) { return q.SSO_SampleComplete(); });
  }
  HRESULT ShowLoadingGuide(OLE_HANDLE, VARIANT_BOOL* result) override {
    // Without the forms module the sequencer's guide could not be shown, so the call fails before
    // the walk starts.
    if (!SamplerForms()) return Forms("ShowLoadingGuide", TServerForm::SetupForm), E_NOTIMPL;
    return SeqBool("ShowLoadingGuide", result, [](auto& q) { return q.SSO_ShowLoadingGuide(); });
  }
  HRESULT ShowManualControl(OLE_HANDLE parent, VARIANT_BOOL* result) override {
    LONG_PTR form = 0;
    // A non-zero handle marks the form as parented; the form handle is not passed back.
    return ShowSetupForm("ShowManualControl", parent, Vb(parent != 0), false, false, &form, result);
  }
  HRESULT DefineType(LONG sampleType, LONG size, BSTR caption, VARIANT_BOOL* result) override {
    // The caption is converted before the lock is taken.
    const std::string text = BstrToUtf8(caption);
    return SeqBool("DefineType", result, [&](auto& q) { return q.SSO_DefineType(sampleType, size, text); });
  }
  HRESULT ShowType(LONG sampleType, VARIANT_BOOL show, VARIANT_BOOL* result) override {
    // Shows or hides one solution type in the sequence.
    return SeqBool("ShowType", result, [&](auto& q) { return q.SSO_ShowType(sampleType, show != 0); });
  }
  HRESULT Configure(OLE_HANDLE parent, VARIANT_BOOL* result) override {
    // Loads the values saved by the last successful Configure into the form state, then shows the
    // setup form in configure mode. Only when the form returns true are the values taken from the
    // form state and saved again.
    if (!result) return Fail(E_POINTER, "Configure", "no place for the result");
    if (!SamplerForms()) return Forms("Configure", TServerForm::SetupForm), E_NOTIMPL;
    ChangeSamplerFormState([&](TSamplerFormState& f) {
      f.TotalVolume = mSavedTotalVolume;
      f.MaximumDilution = mSavedMaximumDilution;
    });
    LONG_PTR form = 0;
    const HRESULT hr = ShowSetupForm("Configure", parent, Vb(parent != 0), true, false, &form, result);
    if (SUCCEEDED(hr) && *result) {
      const TSamplerFormState f = SamplerFormState();
      mSavedTotalVolume = f.TotalVolume;
      mSavedMaximumDilution = f.MaximumDilution;
    }
    return hr;
  }
  HRESULT get_online(VARIANT_BOOL* result) override {
    // The driver's online state, read without the sequencer lock.
    return Driver("online", result, [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.driver->GetSamplerOnlineState()); });
  }
  HRESULT get_Status(BSTR* result) override {
    // Takes the sequencer lock, so it waits while another member's sequencer call is running.
    return Seq("Status", result, [](TSolutionSequenceObject& q, BSTR* r) { *r = SysAllocStringUtf8(q.SSO_GetState()); });
  }
  // The configuration text is 8-bit text: each byte crosses as its Windows-1252 character, so
  // the text comes back byte for byte and its CRC still holds.
  HRESULT get_GetConfiguration(BSTR* result) override {
    // Each byte of the stored configuration becomes one Windows-1252 character in UTF-8 before the
    // BSTR is built.
    return Seq("GetConfiguration", result, [](TSolutionSequenceObject& q, BSTR* r) {
      *r = SysAllocStringUtf8(platform::codepage::cp1252_to_utf8(q.SSO_GetConfiguration()));
    });
  }
  HRESULT SetConfiguration(BSTR Configuration, VARIANT_BOOL* result) override {
    // Converted before the lock is taken; a character that Windows-1252 cannot hold ends the call
    // with E_INVALIDARG and nothing is applied.
    const auto bytes = platform::codepage::utf8_to_cp1252(BstrToUtf8(Configuration));
    if (!bytes.ok())
      return Fail(E_INVALIDARG, "SetConfiguration", "the configuration text holds a character outside Windows-1252");
    return Seq("SetConfiguration", result, [&](TSolutionSequenceObject& q, VARIANT_BOOL* r) {
      const bool ok = q.SSO_SetConfiguration(bytes.text);
      // A refusal by the sequencer returns S_OK with VARIANT_FALSE; the reason is left as error
      // text for the client to read.
      if (!ok) SetErrorText(GUID_NULL, kSource, "SetConfiguration: " + q.SSO_ConfigurationError());
      *r = Vb(ok);
    });
  }
  // The client's status procedure receives the address of the status text (UTF-8, valid
  // during the call).
  HRESULT put_SamplerEvent(LONG_PTR value) override {
    // A value of 0 removes the status callback. Otherwise the address is wrapped so that each
    // status text reaches the client as a char pointer.
    return SeqNoResult("SamplerEvent", [&](TSolutionSequenceObject& q) {
      if (value == 0) {
        q.SSO_SetSamplerEvent(nullptr);
        return;
      }
      // The wrapper keeps the converted procedure by value, so it does not depend on this call's
      // locals.
      const TClientProcedure proc = IntToFunction(static_cast<std::intptr_t>(value));
      q.SSO_SetSamplerEvent([proc](const std::string& text) { proc(reinterpret_cast<std::intptr_t>(text.c_str())); });
    });
  }
  HRESULT ClearNames(LONG sampleType, VARIANT_BOOL* result) override {
    // Clears the names of one solution type.
    return SeqBool("ClearNames", result, [&](auto& q) { return q.SSO_ClearNames(sampleType); });
  }
  HRESULT SetName(LONG sampleType, LONG number, BSTR name, VARIANT_BOOL used, VARIANT_BOOL* result) override {
    const std::string text = BstrToUtf8(name);
    // used is passed as a bool together with the name.
    return SeqBool("SetName", result, [&](auto& q) { return q.SSO_SetNames(sampleType, number, used != 0, text); });
  }
  HRESULT GetNameExtention(LONG sampleType, LONG number, BSTR name, BSTR* result) override {
    const std::string text = BstrToUtf8(name);
    // The text returned is the sequencer's solution position for this type, number and name.
    return Seq("GetNameExtention", result, [&](TSolutionSequenceObject& q, BSTR* r) {
      *r = SysAllocStringUtf8(q.SSO_GetSolutionPosition(sampleType, number, text));
    });
  }
  HRESULT CFRMode(VARIANT_BOOL CFROn, VARIANT_BOOL ReadOnly, VARIANT_BOOL* result) override {
    // Both flags are set under one lock, so no other sequencer call sees one set without the
    // other; result is always VARIANT_TRUE.
    return Seq("CFRMode", result, [&](TSolutionSequenceObject& q, VARIANT_BOOL* r) {
      q.SetSSO_CFR(CFROn != 0);
      q.SetSSO_ReadOnly(ReadOnly != 0);
      *r = VARIANT_TRUE;
    });
  }
  HRESULT AuditLog(BSTR* result) override {
    // The audit text as the sequencer holds it, returned as a new BSTR.
    return Seq("AuditLog", result, [](TSolutionSequenceObject& q, BSTR* r) { *r = SysAllocStringUtf8(q.SSO_GetAudit()); });
  }
  HRESULT ClearAuditLog(VARIANT_BOOL* result) override {
    return SeqBool("ClearAuditLog", result, [](auto& q) { return q.SSO_ClearAuditLog(); });
  }
  // Stop does not wait for the sequencer: it is how a client ends a walk under way.
  HRESULT Stop(VARIANT_BOOL* result) override {
    // Goes through Driver, not Seq, so it never takes ssoLock, which a walk in another member may
    // be holding.
    return Driver("Stop", result, [](TSamplerStack& s, VARIANT_BOOL* r) { *r = Vb(s.sso->SSO_Stop()); });
  }
  HRESULT DismissSamplerForm() override { return CloseSetupForm(); }
  // Has an effect only while the setup form exists.
  HRESULT EnableDisableSamplerForm(VARIANT_BOOL Enable) override {
    if (ISamplerForms* forms = SamplerForms(); forms && forms->SetupFormExists()) forms->EnableDisableForm(Enable != 0);
    return S_OK;
  }
  // The address is that of a TSequenceClientRecord in the caller's process.
  HRESULT put_ConfigurationFromRecord(LONG_PTR value) override { return FromRecord("ConfigurationFromRecord", value); }
  // Fills the client's record from the sequence, using the client application chosen by
  // put_ClientApp.
  HRESULT GetRackTubeConfiguration(LONG_PTR configPtr) override { return ToRecord("GetRackTubeConfiguration", configPtr); }
  // The overloads with a leading LONG ignore it and do the same as the ones without.
  HRESULT put_ConfigurationFromRecord(LONG, LONG_PTR value) override { return FromRecord("ConfigurationFromRecord", value); }
  HRESULT GetRackTubeConfiguration(LONG, LONG_PTR configPtr) override { return ToRecord("GetRackTubeConfiguration", configPtr); }

 private:
  // The stack is built completely before it is published, so a throw leaves mStack as it was. The
  // hub is then registered with the forms, and the forms get the stack's parts together with a
  // shared reference that keeps them alive.
  void Build() {
    auto stack = std::make_shared<TSamplerStack>(mHub);
    {
      std::lock_guard lock(mStackLock);
      mStack = stack;
    }
    SetSamplerFormEvents(mHub);
    if (ISamplerForms* forms = SamplerForms())
      forms->SetSamplerStack({stack->driver.get(), stack->thread.get(), stack->metrics.get(), stack->sso.get(), stack});
  }

  // Takes the stack away; it goes when the last member that still uses it returns.
  void TearDown() {
    // Every field is cleared even when there is no stack, so calling this twice is harmless.
    StackPtr gone;
    {
      std::lock_guard lock(mStackLock);
      gone = std::move(mStack);
    }
    // Client procedures stop at once, before the stack's threads finish.
    mHub->Clear();
    mTubeSetupProc = 0;
    if (!gone) return;
    // The forms drop their shared reference before the stack is released.
    if (ISamplerForms* forms = SamplerForms()) forms->SetSamplerStack({});
    // Any member still waiting in the driver returns; its own shared reference keeps the stack
    // until that member ends.
    gone->driver->Stop();  // a member waiting in the driver gives up
    // From a notice the threads of the stack cannot be waited for on this thread (it may be
    // one of them): another thread lets the stack go.
    if (tInNotice > 0) std::thread([g = std::move(gone)]() mutable { g.reset(); }).detach();
  }

  // Returns a shared copy; the caller keeps the stack alive for as long as it holds the copy, even
  // across a concurrent TearDown.
  StackPtr Stack() const {
    std::lock_guard lock(mStackLock);
    return mStack;
  }

  // Every member that needs a stack and finds none returns this text.
  static HRESULT Gone(std::string_view member) {
    return Fail(E_FAIL, member, "the sampler was torn down by SamplerDestroy; call SamplerCreate or create a new object");
  }

  // Example: 5 stays 5, 0x7FFFFFFF stays 2147483647, and 0x80000000 becomes -1.
  static int Clamp(UINT v) { return v > 0x7FFFFFFFu ? -1 : static_cast<int>(v); }

  // Asks the driver for the text of a code; without a stack, or with an empty text, it falls back
  // to "error <code>". Example: code 7 with no stack gives "error 7".
  std::string ErrorText(std::int32_t code) {
    std::string text;
    if (StackPtr s = Stack()) s->driver->Convert_Sampler_Error_To_String(code, text);
    return text.empty() ? "error " + std::to_string(code) : text;
  }

  // Common path for members that return a value. It checks the result pointer and fails with the
  // text from Gone when there is no stack. It runs f on the stack while holding a shared
  // reference, turns bad_alloc into E_OUTOFMEMORY and other std::exceptions into E_FAIL with their
  // text.
  template <class T, class F>
  HRESULT Driver(std::string_view member, T* result, F&& f) {
    if (!result) return Fail(E_POINTER, member, "no place for the result");
    StackPtr s = Stack();
    if (!s) return Gone(member);
    try {
      f(*s, result);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      return Fail(E_FAIL, member, e.what());
    }
    return S_OK;
  }
  template <class F>
  HRESULT DriverNoResult(std::string_view member, F&& f) {
    // A dummy result lets the checks and exception handling of Driver serve members that return
    // nothing.
    int unused = 0;
    return Driver(member, &unused, [&](TSamplerStack& s, int*) { f(s); });
  }
  template <class T>
  static HRESULT Constant(std::string_view member, T* result, T value) {
    if (!result) return Fail(E_POINTER, member, "no place for the result");
    *result = value;
    return S_OK;
  }
  template <class T, class F>
  static HRESULT FormValue(std::string_view member, T* result, F&& get) {
    if (!result) return Fail(E_POINTER, member, "no place for the result");
    *result = get(SamplerFormState());
    return S_OK;
  }
  // No check is made on the address; 0 turns the procedure off.
  static HRESULT SetProc(std::atomic<std::intptr_t>& slot, LONG_PTR value) {
    slot = static_cast<std::intptr_t>(value);
    return S_OK;
  }

  // A command text for the instrument: one line of printable text, else nothing is sent.
  template <class F>
  HRESULT Command(std::string_view member, LPSTR text, LONG* result, F&& send) {
    // A command text of one line only: a null or empty text, or one with a control character, is
    // refused before the driver sees it.
    if (!text) return Fail(E_POINTER, member, "no command text");
    const std::string command(text);
    if (command.empty() || !TextIsSafe(command))
      return Fail(E_INVALIDARG, member, "the command text is empty or holds a control character");
    return Driver(member, result, [&](TSamplerStack& s, LONG* r) { *r = send(s, command); });
  }

  HRESULT Valve(std::string_view member, std::int32_t (TOstrel6xRS232Sampler::*op)()) {
    // The member pointer chooses the valve action; its return code is dropped.
    return DriverNoResult(member, [&](TSamplerStack& s) { ((*s.driver).*op)(); });
  }
  HRESULT Setting(std::string_view member, LONG* result, int TDiluterSettings::*field) {
    // Reads one field of a fresh copy of the driver's settings.
    return Driver(member, result, [&](TSamplerStack& s, LONG* r) { *r = s.driver->DiluterSettings().*field; });
  }
  HRESULT PutSetting(std::string_view member, LONG value, int TDiluterSettings::*field) {
    return DriverNoResult(member, [&](TSamplerStack& s) {
      // Read-modify-write of the whole settings record, so the other fields keep their values.
      TDiluterSettings d = s.driver->DiluterSettings();
      d.*field = value;
      s.driver->SetDiluterSettings(d);
    });
  }

  // Builds a one-based SAFEARRAY of VT_I4 from the geometry model. A negative count gives an empty
  // array. Example: a count of 3 fills indexes 1..3 with items 0..2.
  template <class Count, class Item>
  HRESULT List(std::string_view member, VARIANT* result, Count&& count, Item&& item) {
    return Driver(member, result, [&](TSamplerStack& s, VARIANT* r) {
      const int n = count(*s.metrics);
      SAFEARRAY* list = SafeArrayCreateVector(VT_I4, 1, static_cast<ULONG>(n < 0 ? 0 : n));
      // A failed array allocation throws bad_alloc, which Driver reports as E_OUTOFMEMORY.
      if (!list) throw std::bad_alloc();
      for (LONG i = 1; i <= n; ++i) {
        const LONG v = item(*s.metrics, static_cast<int>(i - 1));
        SafeArrayPutElement(list, &i, &v);
      }
      // Releases whatever the caller's VARIANT held before the new array replaces it.
      VariantClear(r);
      r->vt = VT_ARRAY | VT_I4;
      r->parray = list;
    });
  }

  static HRESULT FormsFailed(std::string_view member, const ESamplerFormsError& e) {
    // An error for a form the module does not have becomes E_NOTIMPL; any other forms error
    // becomes E_FAIL.
    return Fail(e.Missing() ? E_NOTIMPL : E_FAIL, member, e.what());
  }

  // Returns null when the forms module is absent, after recording an error text that names the
  // form.
  static ISamplerForms* Forms(std::string_view member, TServerForm form) {
    ISamplerForms* forms = SamplerForms();
    if (!forms) Fail(E_NOTIMPL, member, std::string(ServerFormName(form)) + " is not there yet in this build of the server");
    return forms;
  }

  // Shared path for the setup form in its modes: configure and loadingGuide choose the mode. A
  // forms error maps through FormsFailed, and the form handle is written only on success.
  HRESULT ShowSetupForm(std::string_view member, OLE_HANDLE parent, VARIANT_BOOL parented, bool configure,
                        bool loadingGuide, LONG_PTR* theForm, VARIANT_BOOL* result) {
    if (!theForm || !result) return Fail(E_POINTER, member, "no place for the results");
    ISamplerForms* forms = Forms(member, TServerForm::SetupForm);
    if (!forms) return E_NOTIMPL;
    std::intptr_t form = 0;
    try {
      *result = Vb(forms->ShowCustomPelkEditorForm(static_cast<std::intptr_t>(parent), parented != 0, configure,
                                                   loadingGuide, form));
    } catch (const ESamplerFormsError& e) {
      return FormsFailed(member, e);
    }
    *theForm = form;
    return S_OK;
  }
  static HRESULT CloseSetupForm() {
    // Does nothing when the module is absent or the setup form is not open.
    if (ISamplerForms* forms = SamplerForms(); forms && forms->SetupFormExists()) forms->CloseCustomPelkEditorForm();
    return S_OK;
  }

  // Members served by the high-level sequencer and its setup sequence, one at a time.
  template <class T, class F>
  HRESULT Seq(std::string_view member, T* result, F&& f) {
    // The sequencer lock is taken inside Driver's lambda, so the stack reference is held for as
    // long as the lock is.
    return Driver(member, result, [&](TSamplerStack& s, T* r) {
      std::lock_guard lock(s.ssoLock);
      f(*s.sso, r);
    });
  }
  template <class F>
  HRESULT SeqNoResult(std::string_view member, F&& f) {
    // A dummy result for sequencer members that return nothing.
    int unused = 0;
    return Seq(member, &unused, [&](TSolutionSequenceObject& q, int*) { f(q); });
  }
  template <class F>
  HRESULT SeqBool(std::string_view member, VARIANT_BOOL* result, F&& f) {
    // Converts the sequencer's bool into a VARIANT_BOOL.
    return Seq(member, result, [&](TSolutionSequenceObject& q, VARIANT_BOOL* r) { *r = Vb(f(q)); });
  }

  // Sequence racks are numbered 1..30; 0 and 31 are refused.
  static HRESULT CheckRackIndex(std::string_view member, LONG index) {
    if (index < 1 || index > 30)
      return Fail(E_INVALIDARG, member, "rack index " + std::to_string(index) + " is outside 1..30");
    return S_OK;
  }
  // Reads the rack's packed record and returns the field cast to the interface type.
  template <class T>
  HRESULT RackGet(std::string_view member, LONG index, T* result, RackField field) {
    if (const HRESULT hr = CheckRackIndex(member, index); FAILED(hr)) return hr;
    return Seq(member, result, [&](TSolutionSequenceObject& q, T* r) {
      *r = static_cast<T>(ReadRackField(q.Sequence().Data().GetPelkRack(index)->AsTvPelkRack(), field));
    });
  }
  // Changes that one field and keeps the rack's others.
  HRESULT RackPut(std::string_view member, LONG index, LONG value, RackField field) {
    // Checks both the index and the field's range before the lock is taken. Under the lock it
    // copies the rack's record, changes one field and writes the record back.
    if (const HRESULT hr = CheckRackIndex(member, index); FAILED(hr)) return hr;
    if (!RackFieldTakes(field, value))
      return Fail(E_INVALIDARG, member, "the value " + std::to_string(value) + " does not fit the rack's field");
    return SeqNoResult(member, [&](TSolutionSequenceObject& q) {
      TvAutoSamplerRack* rack = q.Sequence().Data().GetPelkRack(index);
      TvSAMPLERRACK record = rack->AsTvPelkRack();
      WriteRackField(record, field, value);
      rack->UpdateFromTvPelkRack(record);
    });
  }

  // The address is taken as a TSequenceClientRecord in the caller's process. The client
  // application is read from the form state before the lock is taken.
  HRESULT FromRecord(std::string_view member, LONG_PTR address) {
    if (address == 0) return Fail(E_POINTER, member, "no record");
    const int app = SamplerFormState().ClientApplication;
    return SeqNoResult(member, [&](TSolutionSequenceObject& q) {
      q.SeqTrans().TranslateRecordToSequence(*reinterpret_cast<const TSequenceClientRecord*>(address), app);
    });
  }
  // Writes the sequence into the record at that address, using the same client application
  // setting.
  HRESULT ToRecord(std::string_view member, LONG_PTR address) {
    if (address == 0) return Fail(E_POINTER, member, "no record");
    const int app = SamplerFormState().ClientApplication;
    return SeqNoResult(member, [&](TSolutionSequenceObject& q) {
      q.SeqTrans().TranslateRecordFromSequence(*reinterpret_cast<TSequenceClientRecord*>(address), app);
    });
  }

  // Reference to the module counter, held for the life of the object.
  ModuleRef mModule;
  // Holds the object's only connection point, the one for ISamplerEvents.
  ConnectionPoints mPoints;
  // Refers into mPoints, so it must stay declared after mPoints.
  ConnectionPoint& mEvents;
  // Shared with the listeners in the stack; it outlives the object while a notice is running.
  std::shared_ptr<TEventHub> mHub;
  // mutable so that the const Stack() can lock it.
  mutable std::mutex mStackLock;
  // Null before Build and after TearDown.
  StackPtr mStack;
  std::atomic<std::intptr_t> mTubeSetupProc{0};
  // Total volume saved by the last Configure that returned true; 0 until then.
  std::atomic<std::int32_t> mSavedTotalVolume{0};
  // Maximum dilution saved with the total volume.
  std::atomic<std::int32_t> mSavedMaximumDilution{0};
};

}  // namespace

// Gives the rest of the server the module counter defined above.
ModuleCounter& ServerModule() { return gModule; }

// Creates a TSampler for the requested interface.
HRESULT CreateSamplerObject(const IID& iid, void** object) { return CreateInstanceOf<TSampler>(iid, object); }

}  // namespace ostrel64
