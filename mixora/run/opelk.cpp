/*
 * Binds a sampler server loaded in-process and registers an event sink on it. It then drives
 * probe, pump and rinse operations while keeping a locked snapshot of position, readiness and
 * syringe contents. SetSampler must succeed first; each operation checks the binding, makes server
 * calls through Call, which throws EPelkError on a failed HRESULT, and treats a nonzero result
 * code as a plain false. Server events reach HandleEvent through TPelkSink and update the same
 * state under lock_. Progress and status go out through OnMsg as numbered messages, sent with
 * lock_ released.
 */
#include "mixora/run/opelk.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "mixora/services/odebuglog.h"
#include "mixora/services/oformat.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/records/RackRecords.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/folders.h"
#include "platform/com/inproc.h"
#include "platform/com/variant.h"
#include "platform/ini/ini_file.h"

namespace mixora {

namespace com = platform::com;
using namespace platform::com;
using ostrel64::IDilutor;
using ostrel64::IForms;
using ostrel64::IHighLevelV1;
using ostrel64::ISampler;

namespace {

// Appended after a carriage return to each start-up failure message.
constexpr const char* kUnavailable = "\rSome software functions will be unavailable";

// Entry and exit trace lines of one operation.
class TTraceOp {
 public:
  // Formats and logs the entry line only when tracing is on, so the formatting cost is skipped
  // otherwise; the name is kept for the leave line.
  TTraceOp(const char* name, std::string_view fmt, std::initializer_list<TFormatArg> args) : name_(name) {
    if (TraceOn()) DebugEnter(Format(fmt, args));
  }
  // Logs name=result and passes the result through, so callers write return t.Leave(x).
  bool Leave(bool result) {
    if (TraceOn()) DebugLeave(std::string(name_) + "=" + BoolToStr(result));
    return result;
  }

 private:
  const char* name_;
};

// Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
bool IsTrue(VARIANT_BOOL b) { return b != com::VARIANT_FALSE; }

}  // namespace

// ---- Event sink

// The link's event sink. Holds the link weakly: Detach makes every later event a no-op,
// also one that a server thread delivers from a sink list copied before the disconnect.
class TPelkSink final : public com::Implements<com::IDispatch> {
 public:
  explicit TPelkSink(TPelk* owner) : owner_(owner) {}
  // Takes the same lock as Invoke, so once Detach returns no handler is still running on the owner
  // and none will start.
  void Detach() {
    std::lock_guard g(lock_);
    owner_ = nullptr;
  }

  // Reports zero type infos; events are told apart in Invoke only by their dispatch id.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, com::ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, com::DISPPARAMS* params, com::VARIANT*, com::EXCEPINFO*,
                 UINT*) override {
    // Each argument is converted to a 32-bit integer; one that cannot be converted becomes 0, so
    // argument positions never shift.
    std::vector<long> args;
    if (params) {
      // The parameter array holds the last argument first.
      for (UINT i = params->cArgs; i-- > 0;) {
        com::Variant v;
        // With cArgs 3, rgvarg[2] is pushed first and ends up as args[0].
        if (SUCCEEDED(com::VariantChangeType(&v, &params->rgvarg[i], 0, com::VT_I4))) {
          args.push_back(v.lVal);
        } else {
          args.push_back(0);
        }
      }
    }
    // The lock is held for the whole handler, which is what lets Detach wait out an event in
    // progress.
    std::lock_guard g(lock_);
    if (owner_) {
      try {
        owner_->HandleEvent(id, args);
      } catch (...) {
        // A failing server call inside an event handler must not cross back into the server.
      }
    }
    return S_OK;
  }

 protected:
  // A query for the sampler's event interface gets this sink's own IDispatch; other extra
  // interfaces get null.
  void* QueryExtra(const IID& iid) override {
    return iid == ostrel64::ISamplerEvents::iid ? static_cast<com::IDispatch*>(this) : nullptr;
  }

 private:
  std::mutex lock_;
  TPelk* owner_;
};

// ---- Construction

TPelk::TPelk() = default;

// Exceptions are swallowed because a destructor must not throw.
TPelk::~TPelk() {
  try {
    ClearSampler();
  } catch (...) {
  }
}

// Converts millilitres to pump steps, rounded to nearest: 0.25 mL is 250 µL divided by kStepUl.
std::int32_t TPelk::Steps(double volumeMl) {
  return static_cast<std::int32_t>(std::nearbyint(volumeMl * 1000.0 / kStepUl));
}

// A no-op when OnMsg is empty.
void TPelk::DoMsg(int code, int data, const std::string& text) {
  if (OnMsg) OnMsg(code, data, text);
}

// Sends message 306 with the new value only when the status really changes; the callback runs
// after the lock is released.
void TPelk::SetStatus(int value) {
  {
    std::lock_guard g(lock_);
    if (st_.Status == value) return;
    st_.Status = value;
  }
  DoMsg(306, value, "");
}

// Returns a copy, so callers read one consistent snapshot; syringe and slug volumes are derived
// from step counts as steps × kStepUl / 1000 mL.
TPelkState TPelk::State() const {
  std::lock_guard g(lock_);
  TPelkState s = st_;
  s.SyringeVol = static_cast<float>(syringeSteps_ * kStepUl / 1000.0);
  s.SlugVol = static_cast<float>(airSteps_ * kStepUl / 1000.0);
  return s;
}

std::string TPelk::DriverVersion() const {
  std::lock_guard g(lock_);
  return driverVersion_;
}

std::string TPelk::FirmwareVersion() const {
  std::lock_guard g(lock_);
  return firmwareVersion_;
}

// False without an abort source; a value of 2 or more means abort.
bool TPelk::AbortRequested() const { return abortSource_ && abortSource_->load() >= 2; }

// Each server call made through here is timed into serverNs_ and counted in serverCalls_. A failed
// HRESULT becomes an EPelkError, so callers only ever see success codes.
template <class F>
com::HRESULT TPelk::Call(const char* what, F&& f) {
  if (TraceOn()) DebugLogFmt("server %s", {what});
  const auto t0 = std::chrono::steady_clock::now();
  const HRESULT hr = f();
  serverNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  ++serverCalls_;
  if (FAILED(hr)) throw EPelkError(Format("The sampler server refused %s (error 0x%.8x)", {what, static_cast<unsigned>(hr)}));
  return hr;
}

// ---- Binding

void TPelk::SetSampler(const com::CLSID& classId, bool readVersion) {
  if (TraceOn()) DebugEnterFmt("TPelk.SetSampler(iid=%s)", {com::GuidToString(classId)});
  // Starts from an unbound link, so a second call replaces the first binding.
  ClearSampler();
  // Any return or exception before bound_ is set undoes the partial binding, leaving the interface
  // pointers empty.
  struct TUnbindOnExit {
    TPelk* p;
    ~TUnbindOnExit() {
      if (!p->bound_.load()) {
        try {
          p->ClearSampler();
        } catch (...) {
        }
      }
    }
  } unbindOnExit{this};

  // The library is looked up only when neither a path nor a class-object function was supplied:
  // the registered server first, then a library in the program folder.
  std::string libraryPath = source_.LibraryPath;
  if (libraryPath.empty() && !source_.ClassObject) {
    if (auto found = com::FindServerLibrary(classId)) {
      libraryPath = *found;
    } else {
      libraryPath = (com::ProgramFolder() / "libostrel64.so").string();
    }
  }
  {
    std::lock_guard g(lock_);
    // The driver version stays Unknown for this binding; nothing below changes it.
    driverVersion_ = "Unknown";
  }

  // The type library must be readable; nothing is read from it.
  const std::string tlb = source_.TypeLibraryPath.empty()
                              ? com::WindowsFile("NonOstrelSampler.tlb").string()
                              : source_.TypeLibraryPath;
  if (!std::ifstream(tlb, std::ios::binary).is_open()) {
    DoMsg(301, 0, Format("Unable to load type library \"%s\"", {tlb}) + kUnavailable);
    return;
  }

  // A supplied class-object function replaces loading a library altogether.
  std::function<HRESULT(const com::CLSID&, const com::IID&, void**)> classObject = source_.ClassObject;
  if (!classObject) {
    std::string reason;
    // Load's owning pointer is turned into shared ownership so library_, the keep list and the
    // lambda below can all hold it.
    std::shared_ptr<com::InprocServer> lib(com::InprocServer::Load(libraryPath, &reason).release());
    if (!lib) {
      if (TraceOn()) DebugLogFmt("load failed: %s", {reason});
      // The message depends on why loading failed: a library without the class-object entry point
      // gets its own wording.
      if (reason.ends_with("has no entry point DllGetClassObject")) {
        DoMsg(301, 0, std::string("Unable to access Pelk3 communications module") + kUnavailable);
      } else {
        DoMsg(301, 0, Format("Unable to load Pelk3 communications module \"%s\"", {libraryPath}) + kUnavailable);
      }
      return;
    }
    library_ = lib;
    // Loaded libraries stay for the process: objects of the server may outlive this link.
    static std::mutex keepLock;
    static std::vector<std::shared_ptr<com::InprocServer>> keep;
    {
      std::lock_guard g(keepLock);
      keep.push_back(lib);
    }
    // The lambda holds its own reference, so the library stays loaded while the function exists.
    classObject = [lib](const com::CLSID& c, const com::IID& i, void** p) { return lib->GetClassObject(c, i, p); };
  }

  com::ComPtr<com::IClassFactory> factory;
  HRESULT hr = E_FAIL;
  // An exception from a supplied class-object function counts as failure, like a failed HRESULT.
  try {
    hr = classObject(classId, com::IClassFactory::iid, factory.put_void());
  } catch (...) {
    hr = E_FAIL;
  }
  if (FAILED(hr) || !factory) {
    DoMsg(301, 0, std::string("Unable to start Pelk3 communications module") + kUnavailable);
    return;
  }
  // Creation asks for the high-level interface; the other interfaces are queried from it.
  hr = factory->CreateInstance(nullptr, IHighLevelV1::iid, samplerHL_.put_void());
  if (FAILED(hr) || !samplerHL_) {
    DoMsg(301, 0, std::string("Unable to start Pelk3 communications module") + kUnavailable);
    return;
  }
  // Both further interfaces come from the same object; a server lacking either is rejected.
  samplerHL_.As(sampler_);
  samplerHL_.As(forms_);
  if (!sampler_ || !forms_) {
    DoMsg(301, 0, std::string("Unable to load Pelk3 communications module") + kUnavailable);
    return;
  }

  // The dilutor interface is taken only when the server reports it enabled; pumping operations
  // check dilutor_ and return false without it.
  VARIANT_BOOL dil = com::VARIANT_FALSE;
  Call("DilutorEnabled", [&] { return sampler_->get_DilutorEnabled(&dil); });
  if (IsTrue(dil)) samplerHL_.As(dilutor_);
  Call("ClientApp", [&] { return sampler_->put_ClientApp(ostrel64::caLumetra); });

  // Registers rack uses and solution types with fixed ids; each goes through Call, so a refusal
  // ends binding with an EPelkError and the exit guard unbinds.
  const std::pair<const char*, long> uses[] = {
      {"Calibration Standards", 104}, {"Samples", 102}, {"Dilutions", 103}, {"Calibration Samples", 105}};
  for (const auto& use : uses) {
    com::Bstr b(use.first);
    const long id = use.second;
    Call("AddRackUse", [&] { return forms_->AddRackUse(b.get(), id); });
  }
  struct TSol {
    const char* name;
    long id, colour;
    ostrel64::TSolutionType type;
  };
  const TSol sols[] = {{"Sample", 1, 0xFF0000, ostrel64::stSample},
                       {"Calibration", 3, 0x0000FF, ostrel64::stCalibration},
                       {"Calibration/QC", 101, 0x008000, ostrel64::stCalibration},
                       {"Sample/QC", 100, 0x800080, ostrel64::stCalibration},
                       {"Dilution", 36, 0xFFFFFF, ostrel64::stDilution},
                       {"Not assigned", 0, 0x000000, ostrel64::stDontCare}};
  for (const TSol& s : sols) {
    com::Bstr b(s.name);
    Call("AddSolutionType", [&] { return forms_->AddSolutionType(b.get(), s.id, s.colour, s.type); });
  }

  // The sink is detached in ClearSampler; cookie_ is nonzero only after Advise, which ClearSampler
  // uses to decide on Unadvise.
  sink_ = com::MakeObject<TPelkSink>(this);
  com::ComPtr<com::IConnectionPointContainer> cpc;
  Call("IConnectionPointContainer", [&] { return sampler_.As(cpc); });
  com::ComPtr<com::IConnectionPoint> cp;
  Call("FindConnectionPoint", [&] { return cpc->FindConnectionPoint(ostrel64::ISamplerEvents::iid, cp.put()); });
  Call("Advise", [&] { return cp->Advise(sink_->Identity(), &cookie_); });

  // Simulate mode is sent before the lists are filled and the online state is read; in simulate
  // mode the link goes online without asking the server.
  Call("SimulateMode", [&] { return sampler_->put_SimulateMode(simulate_ ? com::VARIANT_TRUE : com::VARIANT_FALSE); });
  FillPlatenTypes();
  FillRackDefs();
  if (simulate_) {
    GoOnline();
  } else {
    VARIANT_BOOL on = com::VARIANT_FALSE;
    Call("online", [&] { return samplerHL_->get_online(&on); });
    if (IsTrue(on)) {
      GoOnline();
    } else {
      GoOffline();
    }
  }
  // GoOnline set firmwarePending_, so this reads the version now instead of at the next operation.
  if (readVersion) ReadFirmwareVersion();
  // Set last: only now does the exit guard leave the binding in place.
  bound_ = true;
  if (TraceOn()) DebugLeave("TPelk.SetSampler=TRUE");
}

void TPelk::ClearSampler() {
  // The lists are emptied first, since they describe the server being released.
  rackTypes_.Clear();
  ClearPlatenTypes();
  // Detached before disconnecting, so an event already in flight finds no owner.
  if (sink_) sink_->Detach();
  if (sampler_) {
    if (cookie_ != 0) {
      com::ComPtr<com::IConnectionPointContainer> cpc;
      com::ComPtr<com::IConnectionPoint> cp;
      if (SUCCEEDED(sampler_.As(cpc)) && SUCCEEDED(cpc->FindConnectionPoint(ostrel64::ISamplerEvents::iid, cp.put()))) {
        cp->Unadvise(cookie_);
      }
      cookie_ = 0;
    }
    // These calls bypass Call, so a failure here neither throws nor stops the teardown.
    sampler_->put_OnLineOffLineChange(0);
    sampler_->put_MoveComplete(0);
    sampler_->put_ErrorDetected(0);
    sampler_->put_CommandComplete(0);
    sampler_->put_TubeSetupEvent(0);
  }
  sampler_.Reset();
  forms_.Reset();
  dilutor_.Reset();
  samplerHL_.Reset();
  sink_.Reset();
  {
    std::lock_guard g(lock_);
    driverVersion_ = "Unknown";
    firmwareVersion_ = "Unknown";
  }
  bound_ = false;
}

void TPelk::SetSimulateMode(bool value) {
  // Remembered for the next SetSampler and sent now only if bound.
  simulate_ = value;
  if (sampler_) Call("SimulateMode", [&] { return sampler_->put_SimulateMode(value ? com::VARIANT_TRUE : com::VARIANT_FALSE); });
}

// ---- Link state

void TPelk::ClearSyringe() {
  // Does not lock; each caller holds lock_ around it.
  syringeSteps_ = probeSteps_ = diluentSteps_ = airSteps_ = 0;
  st_.ProbeSideVol = 0;
  st_.LiquidAtTip = false;
}

void TPelk::GoOnline() {
  int status;
  {
    std::lock_guard g(lock_);
    st_.Online = true;
    st_.Rack = st_.Tube = st_.Height = 0;
    st_.RinseVolumeSinceDraw = 0;
    st_.RinseSecondsSinceDraw = 0;
    st_.Primed = false;
    // Clearing the sent factors makes SendFactors send both again at the next probe move.
    sentDown_ = sentUp_ = 0;
    status = st_.Status;
  }
  // The firmware version is asked for by the next operation: an event may come on the
  // server's own reading thread, which must not wait for a reply of its own.
  firmwarePending_ = true;
  // The online text goes out only when the status was below 2.
  if (status < 2) DoMsg(303, 0, "Pelk3 online");
  SetStatus(2);
  DoMsg(304, 0, "");
}

void TPelk::GoOffline() {
  {
    std::lock_guard g(lock_);
    st_.Online = false;
    st_.SamplerReady = false;
    st_.Rack = st_.Tube = st_.Height = 0;
    st_.RinseVolumeSinceDraw = 0;
    st_.RinseSecondsSinceDraw = 0;
    st_.Primed = false;
  }
  SetStatus(0);
  DoMsg(303, 0, "Pelk3 offline");
  DoMsg(304, 0, "");
}

void TPelk::HandleEvent(int dispid, const std::vector<long>& args) {
  // Arguments in their natural order.
  auto nat = [&](std::size_t i) { return i < args.size() ? args[i] : 0L; };
  // Zeroes the record first; false when unbound or refused, and then the ready flags stay as they
  // were.
  auto stateRecord = [&](ostrel64::TSamplerStateRec& rec) {
    std::memset(&rec, 0, sizeof rec);
    return sampler_ && SUCCEEDED(sampler_->get_SamplerStateRecord(&rec));
  };
  switch (dispid) {
    // Arguments are online, sampler ready and diluter ready. GoOnline or GoOffline runs only on a
    // change, outside the lock, since both take it.
    case 1: {
      bool changed;
      const bool online = nat(0) != 0;
      {
        std::lock_guard g(lock_);
        changed = online != st_.Online;
        st_.SamplerReady = nat(1) != 0;
        st_.DiluterReady = nat(2) != 0;
      }
      if (changed) {
        if (online) {
          GoOnline();
        } else {
          GoOffline();
        }
      }
      break;
    }
    // Refreshes the ready flags and brings any status above 2 back to 2.
    case 2: {
      ostrel64::TSamplerStateRec rec;
      if (stateRecord(rec)) {
        std::lock_guard g(lock_);
        st_.DiluterReady = rec.diluterReady != 0;
        st_.SamplerReady = rec.samplerReady != 0;
      }
      bool moving;
      {
        std::lock_guard g(lock_);
        moving = st_.Status > 2;
      }
      if (moving) SetStatus(2);
      break;
    }
    case 3: {
      // A nonzero first argument is an error code, shown as message 301 with the server's text for
      // it; a throw from FmtError is caught in Invoke.
      const long code = nat(0);
      if (code != 0) DoMsg(301, 0, FmtError(static_cast<int>(code)));
      ostrel64::TSamplerStateRec rec;
      if (stateRecord(rec)) {
        std::lock_guard g(lock_);
        st_.SamplerReady = rec.samplerReady != 0;
      }
      break;
    }
    case 4: {
      ostrel64::TSamplerStateRec rec;
      if (stateRecord(rec)) {
        std::lock_guard g(lock_);
        st_.SamplerReady = rec.samplerReady != 0;
      }
      break;
    }
    case 7:
      // The first argument is passed on as the data of message 305.
      DoMsg(305, static_cast<int>(nat(0)), "");
      break;
    case 9:
      DoMsg(303, 0, "Pelk3 initializing");
      SetStatus(1);
      break;
    case 10: {
      bool idle;
      {
        std::lock_guard g(lock_);
        // Only status 2 moves to 3; other statuses are left unchanged.
        idle = st_.Status == 2;
      }
      if (idle) SetStatus(3);
      break;
    }
    default:
      // Other ids are only traced.
      if (TraceOn()) DebugLogFmt("TPelk event %d", {dispid});
      break;
  }
}

// ---- Operations

bool TPelk::ReadFirmwareVersion() {
  // exchange clears the pending flag in one step, so the version is asked for at most once per
  // GoOnline, even when the read fails.
  if (!sampler_ || !firmwarePending_.exchange(false)) return false;
  com::BSTR reply = nullptr;
  LONG result = 0;
  char command[] = "conf_read(sys_ver)";
  bool read = false;
  if (SUCCEEDED(sampler_->SamplerDoCommandStringWithResponse(command, &reply, &result))) {
    const std::string text = com::BstrToUtf8(reply);
    // The version is the five characters starting at the V of the first space-V pair; without one
    // the old value stays.
    const auto at = text.find(" V");
    if (at != std::string::npos) {
      std::lock_guard g(lock_);
      firmwareVersion_ = text.substr(at + 1, 5);
      read = true;
    }
  }
  // The reply is freed on every path, also when the call failed and it is still null.
  com::SysFreeString(reply);
  return read;
}

bool TPelk::IsReady(int flag) {
  // Offline fails with a message. The pending firmware read happens here, on the caller's thread,
  // and bit 2 of flag skips the abort check.
  if (!State().Online) {
    DoMsg(301, 0, "Pelk3 is offline");
    return false;
  }
  ReadFirmwareVersion();
  if (flag & 2) return true;
  if (AbortRequested()) {
    DoMsg(301, 0, "Pelk3 operation aborted");
    return false;
  }
  return true;
}

void TPelk::SetProbeSpeeds(int down, int up) {
  if (down == 0) down = 200;
  if (up == 0) up = 140;
  // Factors are speed / 80 clamped to 0.5..5: a down speed of 0 becomes 200 and gives 2.5, 140
  // gives 1.75, and 20 gives 0.25, raised to 0.5. They are only stored here.
  downFactor_ = std::clamp(static_cast<float>(down) / 80.0f, 0.5f, 5.0f);
  upFactor_ = std::clamp(static_cast<float>(up) / 80.0f, 0.5f, 5.0f);
}

void TPelk::SendFactors(bool down, bool up) {
  // A factor is sent only when it differs from the last value sent. sent is updated only after the
  // call, which throws on failure, so a refused command is tried again next time.
  auto send = [&](const char* fmt, float f, float& sent) {
    {
      std::lock_guard g(lock_);  // coming online clears it from the server's thread
      if (f == sent) return;
    }
    // %.3f writes 2.5 as 2.500 in the command.
    std::string cmd = Format(fmt, {static_cast<double>(f)});
    LONG r = 0;
    Call("SamplerDoCommandString", [&] { return sampler_->SamplerDoCommandString(cmd.data(), &r); });
    std::lock_guard g(lock_);
    sent = f;
  };
  if (down) send("conf_write(stpr_zd_vf,%.3f)", downFactor_, sentDown_);
  if (up) send("conf_write(stpr_zu_vf,%.3f)", upFactor_, sentUp_);
}

void TPelk::SetManualValveCommands(bool value) {
  if (sampler_) Call("ManualValveCommands", [&] { return sampler_->put_ManualValveCommands(value ? com::VARIANT_TRUE : com::VARIANT_FALSE); });
}

bool TPelk::MoveTo(int flag, int rack, int tube) {
  TTraceOp t("TPelk.MoveTo", "TPelk.MoveTo(flag=%d,rack=%d,tube=%d)", {flag, rack, tube});
  if (!sampler_ || !IsReady(flag)) return t.Leave(false);
  if (dilutor_) Call("Dilutor_SwitchToOutput", [&] { return dilutor_->Dilutor_SwitchToOutput(); });
  SetManualValveCommands(true);
  LONG r = 0;
  Call("SamplerGotoTube", [&] {
    return sampler_->SamplerGotoTube(static_cast<UINT>(rack), static_cast<UINT>(tube), com::VARIANT_TRUE, &r);
  });
  SetManualValveCommands(false);
  // A nonzero result leaves the recorded position as it was.
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Rack = rack;
    st_.Tube = tube;
    // After a move the probe is taken as raised.
    st_.Height = kRaised;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::ProbeUp(int flag) {
  TTraceOp t("TPelk.ProbeUp", "TPelk.ProbeUp(flag=%d)", {flag});
  if (!sampler_ || !IsReady(flag)) return t.Leave(false);
  if (dilutor_) Call("Dilutor_SwitchToOutput", [&] { return dilutor_->Dilutor_SwitchToOutput(); });
  SetManualValveCommands(true);
  // Only the up factor is sent before raising.
  SendFactors(false, true);
  LONG r = 0;
  Call("SamplerProbeUp", [&] { return sampler_->SamplerProbeUp(com::VARIANT_TRUE, &r); });
  SetManualValveCommands(false);
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Height = kRaised;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::ProbeDown(int flag, int height) {
  TTraceOp t("TPelk.ProbeDown", "TPelk.ProbeDown(flag=%d,height=%d)", {flag, height});
  if (!sampler_ || !IsReady(flag)) return t.Leave(false);
  if (dilutor_) Call("Dilutor_SwitchToOutput", [&] { return dilutor_->Dilutor_SwitchToOutput(); });
  SetManualValveCommands(true);
  // Both factors are sent before lowering.
  SendFactors(true, true);
  LONG r = 0;
  Call("SamplerProbeDown", [&] { return sampler_->SamplerProbeDown(height, com::VARIANT_TRUE, &r); });
  SetManualValveCommands(false);
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Height = height;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::Park(int flag, bool left) {
  TTraceOp t("TPelk.Park", "TPelk.Park(flag=%d,left=%s)", {flag, BoolToStr(left)});
  if (!sampler_ || !IsReady(flag)) return t.Leave(false);
  SetManualValveCommands(true);
  if (dilutor_) Call("Dilutor_SwitchToOutput", [&] { return dilutor_->Dilutor_SwitchToOutput(); });
  LONG r = 0;
  Call("SamplerGoToPark", [&] {
    return sampler_->SamplerGoToPark(left ? com::VARIANT_TRUE : com::VARIANT_FALSE, com::VARIANT_TRUE, &r);
  });
  SetManualValveCommands(false);
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    // Parking resets rack, tube and height to 0.
    st_.Rack = st_.Tube = st_.Height = 0;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::Align(int flag) {
  TTraceOp t("TPelk.Align", "TPelk.Align(flag=%d)", {flag});
  if (!sampler_ || !IsReady(flag)) return t.Leave(false);
  LONG r = 0;
  Call("SamplerGoToAlign", [&] { return sampler_->SamplerGoToAlign(com::VARIANT_TRUE, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Rack = st_.Tube = st_.Height = 0;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::ResetZ(int flag) {
  TTraceOp t("TPelk.ResetZ", "TPelk.ResetZ(flag=%d)", {flag});
  // Needs only a binding, not IsReady, so it runs offline and after an abort.
  if (!sampler_) return t.Leave(false);
  LONG r = 0;
  char cmd[] = "reset_z";
  Call("SamplerDoCommandString", [&] { return sampler_->SamplerDoCommandString(cmd, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Height = 0;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::DrawSoln(int flag, int speed, float volume) {
  TTraceOp t("TPelk.DrawSoln", "TPelk.DrawSoln(flag=%d,vol=%.3f,speed=%d)", {flag, volume, speed});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  // Draws at the rack and tube last recorded, not at a passed position.
  const TPelkState s = State();
  LONG r = 0;
  Call("Dilutor_DrawSample", [&] {
    // volume is in mL and the pump takes µL: 0.2 mL is sent as 200.
    return dilutor_->Dilutor_DrawSample(static_cast<BYTE>(s.Rack), static_cast<BYTE>(s.Tube), volume * 1000.0f, speed, &r);
  });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    // A draw restarts the rinse totals and adds the volume to the syringe and probe counters.
    st_.RinseVolumeSinceDraw = 0;
    st_.RinseSecondsSinceDraw = 0;
    syringeSteps_ += Steps(volume);
    probeSteps_ += Steps(volume);
    st_.ProbeSideVol += volume;
    st_.LiquidAtTip = true;
  }
  return t.Leave(true);
}

bool TPelk::DrawAirSlug(int flag, int speed, float volume) {
  TTraceOp t("TPelk.DrawAirSlug", "TPelk.DrawAirSlug(flag=%d,vol=%.2f,speed=%d)", {flag, volume, speed});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  LONG r = 0;
  // The probe is raised first so the pump draws air; the height is then recorded as raised.
  Call("SamplerProbeUp", [&] { return sampler_->SamplerProbeUp(com::VARIANT_TRUE, &r); });
  if (r != 0) return t.Leave(false);
  TPelkState s;
  {
    std::lock_guard g(lock_);
    st_.Height = kRaised;
    s = st_;
  }
  DoMsg(304, 0, "");
  // Rack 0 tube 0 (home, the rinse station) makes the pump draw diluent from the reservoir:
  // an air slug is always drawn through the probe.
  const BYTE tube = static_cast<BYTE>(s.Rack == 0 && s.Tube == 0 ? 1 : s.Tube);
  Call("Dilutor_DrawSample", [&] {
    return dilutor_->Dilutor_DrawSample(static_cast<BYTE>(s.Rack), tube, volume * 1000.0f, speed, &r);
  });
  // A slug the pump did not draw is not in the syringe.
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    syringeSteps_ += Steps(volume);
    probeSteps_ += Steps(volume);
    airSteps_ += Steps(volume);
    st_.ProbeSideVol += volume;
    st_.LiquidAtTip = false;
  }
  return t.Leave(true);
}

bool TPelk::DrawDiluent(int flag, int dilspeed, float volume) {
  TTraceOp t("TPelk.DrawDiluent", "TPelk.DrawDiluent(flag=%d,vol=%.3f,dilspeed=%d)", {flag, volume, dilspeed});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  char b[] = "B";
  // The same B command DilutorBypass sends goes first. The volume counts toward the syringe and
  // diluent, not the probe side.
  Call("Dilutor_DoCommand", [&] { return dilutor_->Dilutor_DoCommand(b); });
  Call("DiluentDrawSpeed", [&] { return dilutor_->put_DiluentDrawSpeed(dilspeed); });
  LONG r = 0;
  Call("Dilutor_DrawDiluent", [&] { return dilutor_->Dilutor_DrawDiluent(volume * 1000.0f, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    syringeSteps_ += Steps(volume);
    diluentSteps_ += Steps(volume);
  }
  return t.Leave(true);
}

bool TPelk::Expel(int flag, int speed, int dilspeed) {
  TTraceOp t("TPelk.Expel", "TPelk.Expel(flag=%d,speed=%d,dilspeed=%d)", {flag, speed, dilspeed});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  const float probeSide = State().ProbeSideVol;
  LONG r = 0;
  // The probe-side volume is released at speed and its steps are taken off the syringe, then the
  // rest goes at dilspeed. With nothing on the probe side only the second release runs.
  if (probeSide > 0) {
    Call("Dilutor_Release", [&] { return dilutor_->Dilutor_Release(probeSide * 1000.0f, speed, &r); });
    if (r != 0) return t.Leave(false);
    std::lock_guard g(lock_);
    syringeSteps_ -= probeSteps_;
    probeSteps_ = 0;
    airSteps_ = 0;
    st_.ProbeSideVol = 0;
  }
  Call("Dilutor_ReleaseAll", [&] { return dilutor_->Dilutor_ReleaseAll(dilspeed, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    // Only after both releases succeed is the syringe taken as empty.
    ClearSyringe();
  }
  return t.Leave(true);
}

bool TPelk::DilutorBypass(int flag) {
  TTraceOp t("TPelk.DilutorBypass", "TPelk.DilutorBypass(flag=%d)", {flag});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  char b[] = "B";
  Call("Dilutor_DoCommand", [&] { return dilutor_->Dilutor_DoCommand(b); });
  return t.Leave(true);
}

bool TPelk::DilutorOutput(int flag) {
  TTraceOp t("TPelk.DilutorOutput", "TPelk.DilutorOutput(flag=%d)", {flag});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  Call("Dilutor_SwitchToOutput", [&] { return dilutor_->Dilutor_SwitchToOutput(); });
  return t.Leave(true);
}

bool TPelk::Stop(int flag) {
  TTraceOp t("TPelk.Stop", "TPelk.Stop(flag=%d)", {flag});
  // Needs only a binding; the dilutor command is sent only after the sampler stop returned 0.
  if (!sampler_) return t.Leave(false);
  LONG r = 0;
  Call("SamplerStop", [&] { return sampler_->SamplerStop(&r); });
  if (r != 0) return t.Leave(false);
  if (dilutor_) {
    char m[] = "#M0";
    Call("Dilutor_DoCommand", [&] { return dilutor_->Dilutor_DoCommand(m); });
  }
  return t.Leave(true);
}

bool TPelk::Wait100ms() {
  // The 100 ms is scaled by delayScale_, and a scale of 0 or less skips sleeping; false once an
  // abort is requested.
  const double scale = delayScale_.load();
  if (scale > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(100.0 * scale));
  return !AbortRequested();
}

bool TPelk::Rinse(int flag, int seconds, float volume) {
  TTraceOp t("TPelk.Rinse", "TPelk.Rinse(flag=%d,vol=%.3f,secs=%d)", {flag, volume, seconds});
  if (!sampler_ || !IsReady(flag)) return t.Leave(false);
  const TPelkState s = State();
  // The probe goes down only over the rinse station.
  if ((s.Rack != 0 || s.Tube != 0) && !MoveTo(flag, 0, 0)) return t.Leave(false);
  // Resets the stored speed factors to their defaults; they are sent at the next SendFactors.
  SetProbeSpeeds(0, 0);
  LONG r = 0;
  Call("SamplerProbeDown", [&] { return sampler_->SamplerProbeDown(0, com::VARIANT_TRUE, &r); });
  if (r != 0) return t.Leave(false);
  if (dilutor_) {
    // The syringe is emptied into the rinse station at 20 before rinsing.
    Call("Dilutor_ReleaseAll", [&] { return dilutor_->Dilutor_ReleaseAll(20, &r); });
    if (r != 0) return t.Leave(false);
  }
  {
    std::lock_guard g(lock_);
    ClearSyringe();
  }
  const std::string fmt = "Rinsing probe with %.2f mL %ds";
  DoMsg(303, 0, Format(fmt, {volume, seconds}));
  Call("RinseTime", [&] { return sampler_->put_RinseTime(0); });
  // Whole millilitres go to the rinse station, and those are what is counted.
  const int wholeMl = volume > 0 ? static_cast<int>(std::floor(volume)) : 0;
  double waitMs = 0;
  if (volume > 0) {
    // 2.7 mL gives wholeMl 2, sent as 2000; with no volume there is no rinse call and no wait.
    Call("SamplerGoToRinse", [&] { return sampler_->SamplerGoToRinse(wholeMl * 1000, com::VARIANT_TRUE, &r); });
    if (r != 0) return t.Leave(false);
    waitMs = seconds * 1000.0;
  }
  const double scale = delayScale_.load();
  // The countdown runs in unscaled milliseconds, because remaining real time is divided by the
  // scale. With 5 s asked and 4.2 s left, (4200 + 999) / 1000 gives 5; at 3.95 s it gives 4 and a
  // new message goes out.
  if (waitMs > 0 && scale > 0) {
    int shown = seconds;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(waitMs * scale);
    for (;;) {
      const double remaining =
          std::chrono::duration<double, std::milli>(end - std::chrono::steady_clock::now()).count() / scale;
      if (remaining <= 0) break;
      const int now = static_cast<int>((remaining + 999) / 1000);
      if (now != shown) {
        shown = now;
        DoMsg(303, 0, Format(fmt, {volume, shown}));
      }
      // An abort ends the wait early; EndRinse still runs.
      if (!Wait100ms()) break;
    }
  }
  if (!sampler_) return t.Leave(false);
  // EndRinse's result is checked only after the B command, so that command is sent either way.
  Call("EndRinse", [&] { return sampler_->EndRinse(&r); });
  if (dilutor_) {
    char b[] = "B";
    Call("Dilutor_DoCommand", [&] { return dilutor_->Dilutor_DoCommand(b); });
  }
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Rack = st_.Tube = st_.Height = 0;
    // Totals since the last draw grow by the whole millilitres and the seconds asked for.
    st_.RinseVolumeSinceDraw += static_cast<float>(wholeMl);
    st_.RinseSecondsSinceDraw += seconds;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::Prime(int flag, int cycles) {
  TTraceOp t("TPelk.Prime", "TPelk.Prime(flag=%d,cycles=%d)", {flag, cycles});
  if (!sampler_ || !dilutor_ || !IsReady(flag)) return t.Leave(false);
  LONG r = 0;
  DoMsg(303, 0, "Moving to rinse");
  // Goes to rack 0 tube 0 directly, without MoveTo and its valve and dilutor steps.
  Call("SamplerGotoTube", [&] { return sampler_->SamplerGotoTube(0, 0, com::VARIANT_TRUE, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Rack = st_.Tube = 0;
  }
  Call("SamplerProbeDown", [&] { return sampler_->SamplerProbeDown(0, com::VARIANT_TRUE, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    st_.Height = 0;
  }
  // Fixed amounts: 20 mL drawn at 130 and released at 20, matching the texts.
  const std::string probeText = Format("Priming probe with %.2f mL diluent at %d ml/min", {20.0, 20});
  DoMsg(303, 0, probeText);
  Call("Dilutor_ReleaseAll", [&] { return dilutor_->Dilutor_ReleaseAll(20, &r); });
  if (r != 0) return t.Leave(false);
  Call("DiluentDrawSpeed", [&] { return dilutor_->put_DiluentDrawSpeed(130); });
  Call("DiluentDispenceSpeed", [&] { return dilutor_->put_DiluentDispenceSpeed(20); });
  DoMsg(303, 0, Format("Priming syringe with %.2f mL diluent at %d ml/min", {20.0, 130}));
  Call("Dilutor_DrawDiluent", [&] { return dilutor_->Dilutor_DrawDiluent(20000.0f, &r); });
  if (r != 0) return t.Leave(false);
  DoMsg(303, 0, probeText);
  Call("Dilutor_ReleaseAll", [&] { return dilutor_->Dilutor_ReleaseAll(20, &r); });
  if (r != 0) return t.Leave(false);
  {
    std::lock_guard g(lock_);
    ClearSyringe();
    // Primed stays set until GoOnline or GoOffline clears it.
    st_.Primed = true;
  }
  DoMsg(304, 0, "");
  return t.Leave(true);
}

bool TPelk::Mix(int flag, int cycles, int volume, int drawHeight, int drawSpeed, int dispenseHeight,
                int dispenseSpeed) {
  (void)flag;
  // Does not call IsReady itself; DrawAirSlug, called with flag 0, does, so each cycle checks for
  // an abort.
  if (!sampler_ || !dilutor_) return false;
  Call("SampleDrawSpeed", [&] { return dilutor_->put_SampleDrawSpeed(drawSpeed); });
  Call("SampleDispenseSpeed", [&] { return dilutor_->put_SampleDispenseSpeed(dispenseSpeed); });
  LONG r = 0;
  // Each cycle draws a 0.5 mL air slug, lowers to drawHeight and draws volume mL from the current
  // tube. It then lowers to dispenseHeight, releases all and clears the syringe counts.
  for (int i = 0; i < cycles; ++i) {
    if (!DrawAirSlug(0, drawSpeed, 0.5f)) return false;
    // Lowers with manual valve commands on and records the new height only on result 0.
    auto down = [&](int height) {
      SetManualValveCommands(true);
      Call("SamplerProbeDown", [&] { return sampler_->SamplerProbeDown(height, com::VARIANT_TRUE, &r); });
      SetManualValveCommands(false);
      if (r != 0) return false;
      {
        std::lock_guard g(lock_);
        st_.Height = height;
      }
      DoMsg(304, 0, "");
      return true;
    };
    if (!down(drawHeight)) return false;
    const TPelkState s = State();
    Call("Dilutor_DrawSample", [&] {
      return dilutor_->Dilutor_DrawSample(static_cast<BYTE>(s.Rack), static_cast<BYTE>(s.Tube),
                                          static_cast<float>(volume) * 1000.0f, drawSpeed, &r);
    });
    if (r != 0) return false;
    if (!down(dispenseHeight)) return false;
    Call("Dilutor_ReleaseAll", [&] { return dilutor_->Dilutor_ReleaseAll(dispenseSpeed, &r); });
    if (r != 0) return false;
    std::lock_guard g(lock_);
    ClearSyringe();
  }
  return true;
}

bool TPelk::SetRackType(int position, const TRackType* rackType) {
  if (!sampler_) return false;
  // A null rack type sets id 0 for that position.
  const long id = rackType ? rackType->RackTypeID() : 0;
  Call("rackType", [&] { return sampler_->put_rackType(position, id); });
  return true;
}

std::string TPelk::FmtError(int error) {
  // Empty when unbound; the BSTR is converted, then freed.
  if (!sampler_) return {};
  com::BSTR text = nullptr;
  Call("ConvertErrorCodeToString", [&] { return sampler_->ConvertErrorCodeToString(error, &text); });
  std::string s = com::BstrToUtf8(text);
  com::SysFreeString(text);
  return s;
}

// ---- Lists

void TPelk::FillRackDefs() {
  // Rebuilt from scratch on each fill; unbound leaves it empty.
  rackTypes_.Clear();
  if (!sampler_) return;
  LONG count = 0;
  Call("RackTypes", [&] { return sampler_->get_RackTypes(&count); });
  for (LONG i = 0; i < count; ++i) {
    LONG_PTR address = 0;
    Call("RackDetails", [&] { return sampler_->get_RackDetails(i, &address); });
    // A zero address is skipped; the record is copied so the list does not point into server
    // memory.
    if (address == 0) continue;
    // The server hands out the address of its own record in this process.
    TRackRecord rec;
    std::memcpy(rec.data(), reinterpret_cast<const void*>(address), rec.size());
    auto rt = std::make_unique<TRackType>();
    rt->SetRecord(rec);
    rackTypes_.Add(std::move(rt));
  }
}

void TPelk::ClearPlatenTypes() {
  // currentPlaten_ points into platens_, so it is cleared with the list.
  currentPlaten_ = nullptr;
  platens_.clear();
}

void TPelk::FillPlatenTypes() {
  ClearPlatenTypes();
  if (!sampler_) return;
  com::Variant all;
  Call("AllPlatenTypes", [&] { return sampler_->get_AllPlatenTypes(&all); });
  // Anything but a non-null array leaves the list empty.
  if ((all.vt & com::VT_ARRAY) == 0 || !all.parray) return;
  // If the bounds cannot be read, lo 0 and hi -1 leave the loop empty.
  LONG lo = 0, hi = -1;
  com::SafeArrayGetLBound(all.parray, 1, &lo);
  com::SafeArrayGetUBound(all.parray, 1, &hi);
  const std::filesystem::path folder = source_.SamplerFolder.empty()
                                           ? std::filesystem::path(ostrel64::SamplerFolder()) / "Samplers" / "Pelk3"
                                           : std::filesystem::path(source_.SamplerFolder);
  for (LONG i = lo; i <= hi; ++i) {
    LONG id = 0;
    VARTYPE vt = com::VT_EMPTY;
    com::SafeArrayGetVartype(all.parray, &vt);
    // Elements may be variants converted to a 32-bit id or plain integers; other element types are
    // skipped.
    if (vt == com::VT_VARIANT) {
      com::Variant element, asInt;
      if (FAILED(com::SafeArrayGetElement(all.parray, &i, &element)) ||
          FAILED(com::VariantChangeType(&asInt, &element, 0, com::VT_I4))) {
        continue;
      }
      id = asInt.lVal;
    } else if (vt == com::VT_I4 || vt == com::VT_INT) {
      if (FAILED(com::SafeArrayGetElement(all.parray, &i, &id))) continue;
    } else {
      continue;
    }
    com::BSTR nameB = nullptr;
    // A platen the server lists but cannot describe is left out.
    if (FAILED(sampler_->get_PlatenString(id, &nameB))) continue;
    const std::string name = com::BstrToUtf8(nameB);
    com::SysFreeString(nameB);

    TPlatenRecord rec{};
    bool have = false;
    // A platen file counts only when it holds a whole record; a short file is ignored.
    std::ifstream f(folder / (name + ".cbp"), std::ios::binary);
    if (f.is_open()) {
      f.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
      have = f.gcount() == static_cast<std::streamsize>(rec.size());
    }
    if (!have && id == ostrel64::OSTREL6X_PLATEN_DEFAULT) {
      // The instrument's built-in platen has no file: its record is built in here too.
      ostrel64::TCustomPlatenRec p = ostrel64::Ostrel6XDefaultPlaten();
      std::memset(&p.Name, 0, sizeof p.Name);
      ostrel64::SetShortString(p.Name, "Pelk3 Default");
      static_assert(sizeof(p) == kPlatenRecordSize);
      std::memcpy(rec.data(), &p, rec.size());
      have = true;
    }
    if (!have) {
      // No platen file: the server's own platen, every position it has defined.
      LONG racks = 0;
      if (FAILED(sampler_->get_NumberOfRacksOnPlaten(id, &racks))) continue;
      ostrel64::TCustomPlatenRec p{};
      ostrel64::SetShortString(p.Name, name);
      p.Number = id;
      p.mWidth = p.mLength = 0.5f;
      for (int k = 0; k < ostrel64::NUM_PLATEN_POSITIONS; ++k) {
        // With 3 racks, positions 0, 1 and 2 get x 100, 200 and 300, and the rest are marked
        // unused.
        p.positions[k].x = k < racks ? 100 * (k + 1) : ostrel64::UNUSED_POSITION_X;
        p.positions[k].y = 0;
      }
      p.baseType = 1;
      static_assert(sizeof(p) == kPlatenRecordSize);
      std::memcpy(rec.data(), &p, rec.size());
    }
    platens_.push_back(std::make_unique<TPlatenType>(rec));
    // Each kept platen is also sent to the server as the platen type, in list order.
    Call("PlatenType", [&] { return sampler_->put_PlatenType(id); });
  }
}

std::vector<std::pair<std::string, const TPlatenType*>> TPelk::FillPlatenStrings() const {
  std::vector<std::pair<std::string, const TPlatenType*>> out;
  // Each pointer stays valid until the list is refilled or cleared.
  for (const auto& p : platens_) out.emplace_back(p->Name(), p.get());
  return out;
}

const TPlatenType* TPelk::FindPlatenId(std::int32_t id) const {
  for (const auto& p : platens_) {
    if (p->Id() == id) return p.get();
  }
  return nullptr;
}

bool TPelk::SetPlatenType(std::int32_t platenId) {
  // Falls back to platen 1100, then to the first listed; false only when the list is empty, and
  // sent to the server only when bound.
  const TPlatenType* p = FindPlatenId(platenId);
  if (!p) p = FindPlatenId(1100);
  if (!p && !platens_.empty()) p = platens_.front().get();
  currentPlaten_ = p;
  if (p && sampler_) Call("PlatenType", [&] { return sampler_->put_PlatenType(p->Id()); });
  return p != nullptr;
}

bool TPelk::ReadComPortSetting() {
  // Always true; a missing setting gives COM1.
  ComPort = platform::ini::read_string(ostrel64::SettingsFilePath(), "COM port parameters", "Port", "COM1");
  return true;
}

}  // namespace mixora
