// The instrument link: the main program's one client of the sampler server. It loads the
// server through its class factory, keeps its interfaces, registers the program's rack uses
// and solution types, receives the server's events through a sink of its own, keeps its
// picture of the probe position and the syringe contents, and reports through OnMsg (301
// error text, 303 status text, 304 position or link state, 305 help, 306 link status).
//
//   mixora::TPelk pelk;  pelk.OnMsg = [&](int code, int data, const std::string& t) { ... };
//   pelk.SetSampler(ostrel64::CLSID_Ostrel64);  pelk.MoveTo(1, 2, 5);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oracktypes.h"
#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "platform/com/classfactory.h"
#include "platform/com/guid.h"

namespace mixora {

// Where the link finds the server. Empty fields take the installed defaults.
struct TServerSource {
  // The type library the link checks first; empty: <Windows folder>/NonOstrelSampler.tlb.
  std::string TypeLibraryPath;
  // The server library; empty: the one registered for the class, else the program folder's.
  std::string LibraryPath;
  // In place of loading a library (tests): the class-object entry to call.
  std::function<platform::com::HRESULT(const platform::com::CLSID&, const platform::com::IID&, void**)> ClassObject;
  // The folder of the custom platen files; empty: <sampler folder>/Samplers/Pelk3.
  std::string SamplerFolder;
};

// The link's state as one copy.
struct TPelkState {
  bool Online = false, SamplerReady = false, DiluterReady = false;
  int Status = 0;  // 0 offline, 1 initialising, 2 idle, 3 moving
  int Rack = 0, Tube = 0, Height = 0;
  float RinseVolumeSinceDraw = 0;
  int RinseSecondsSinceDraw = 0;
  bool Primed = false;
  float SyringeVol = 0, SlugVol = 0, ProbeSideVol = 0;
  bool LiquidAtTip = false;
};

// A server call that failed at the COM level (not an instrument error code).
class EPelkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPelkSink;

class TPelk : public IPelkLists {
 public:
  using TOnMsg = std::function<void(int code, int data, const std::string& text)>;
  static constexpr double kStepUl = 4.35;  // one pump step
  static constexpr int kRaised = 160;

  TPelk();
  ~TPelk() override;
  TPelk(const TPelk&) = delete;
  TPelk& operator=(const TPelk&) = delete;

  // ---- Binding (the window's thread)
  void SetSource(TServerSource source) { source_ = std::move(source); }
  // Binds; failures reach OnMsg as 301 and leave the link unbound. A failing server call on
  // the way throws EPelkError (the link is then unbound as well). Binding asks the instrument
  // for its firmware version unless `readVersion` is false; then the next operation asks, or
  // ReadFirmwareVersion on a thread that may wait for the instrument's reply.
  void SetSampler(const platform::com::CLSID& classId, bool readVersion = true);
  // Asks for the firmware version once after each change to online; true when a version
  // came (FirmwareVersion has it).
  bool ReadFirmwareVersion();
  void ClearSampler();
  void SetSimulateMode(bool value);
  bool Bound() const { return bound_.load(); }
  bool Simulate() const { return simulate_; }

  TOnMsg OnMsg;  // set before binding
  // The worker's run state: operations refuse while it is 2 or more (unless flag bit 2).
  void SetAbortSource(const std::atomic<int>* runState) { abortSource_ = runState; }
  bool AbortRequested() const;
  // Scales the rinse wait (tests set 0).
  void SetDelayScale(double scale) { delayScale_.store(scale); }

  // ---- Operations (the worker's thread, Stop from any thread); true when done
  bool IsReady(int flag);
  bool MoveTo(int flag, int rack, int tube);
  bool ProbeUp(int flag);
  bool ProbeDown(int flag, int height);
  bool Park(int flag, bool left);
  bool Align(int flag);
  bool ResetZ(int flag);
  bool DrawSoln(int flag, int speed, float volume);
  bool DrawAirSlug(int flag, int speed, float volume);
  bool DrawDiluent(int flag, int dilspeed, float volume);
  bool Expel(int flag, int speed, int dilspeed);
  bool DilutorBypass(int flag);
  bool DilutorOutput(int flag);
  bool Stop(int flag);
  bool Rinse(int flag, int seconds, float volume);
  bool Prime(int flag, int cycles);
  bool Mix(int flag, int cycles, int volume, int drawHeight, int drawSpeed, int dispenseHeight,
           int dispenseSpeed);
  void SetProbeSpeeds(int down, int up);
  void SetManualValveCommands(bool value);
  bool SetRackType(int position, const TRackType* rackType);
  std::string FmtError(int error);

  // ---- Lists (set up at binding; the worker's thread afterwards)
  void FillRackDefs();
  void FillPlatenTypes();
  void ClearPlatenTypes();
  std::vector<std::pair<std::string, const TPlatenType*>> FillPlatenStrings() const;
  const TPlatenType* FindPlatenId(std::int32_t id) const override;
  bool SetPlatenType(std::int32_t platenId);
  const TPlatenType* CurrentPlaten() const { return currentPlaten_.load(); }
  TRackTypes& RackTypes() override { return rackTypes_; }
  std::atomic<std::int32_t> PlacedPlatenId{-1};  // the platen the last rack plan was made for
  bool ReadComPortSetting();
  std::string ComPort = "COM1";

  // ---- State, safe from any thread
  TPelkState State() const;
  bool Online() const { return State().Online; }
  float SyringeVol() const { return State().SyringeVol; }
  float SlugVol() const { return State().SlugVol; }
  bool LiquidAtTip() const { return State().LiquidAtTip; }
  float RinseVolumeSinceDraw() const { return State().RinseVolumeSinceDraw; }
  std::string DriverVersion() const;
  std::string FirmwareVersion() const;

  // Time spent inside server calls and their number, for the run benchmark.
  std::int64_t ServerNanoseconds() const { return serverNs_.load(); }
  std::int64_t ServerCalls() const { return serverCalls_.load(); }

  // The server's interfaces while bound (null otherwise); the window's forms use IForms.
  ostrel64::IForms* Forms() const { return forms_.get(); }
  ostrel64::ISampler* Sampler() const { return sampler_.get(); }

  // Steps of a volume in mL, rounded half to even.
  static std::int32_t Steps(double volumeMl);

 private:
  friend class TPelkSink;
  void DoMsg(int code, int data, const std::string& text);
  void SetStatus(int value);
  void GoOnline();
  void GoOffline();
  void HandleEvent(int dispid, const std::vector<long>& args);
  bool Fail(const char* what, bool result);
  void SendFactors(bool down, bool up);
  void ClearSyringe();
  bool Wait100ms();
  template <class F>
  platform::com::HRESULT Call(const char* what, F&& f);

  TServerSource source_;
  platform::com::ComPtr<ostrel64::ISampler> sampler_;
  platform::com::ComPtr<ostrel64::IHighLevelV1> samplerHL_;
  platform::com::ComPtr<ostrel64::IForms> forms_;
  platform::com::ComPtr<ostrel64::IDilutor> dilutor_;
  platform::com::ComPtr<TPelkSink> sink_;
  platform::com::DWORD cookie_ = 0;
  std::shared_ptr<void> library_;  // the loaded server library, kept for the process

  TRackTypes rackTypes_;
  std::vector<std::unique_ptr<TPlatenType>> platens_;
  std::atomic<const TPlatenType*> currentPlaten_{nullptr};

  bool simulate_ = false;
  std::atomic<bool> bound_{false};
  const std::atomic<int>* abortSource_ = nullptr;
  std::atomic<double> delayScale_{1.0};
  std::atomic<bool> firmwarePending_{false};

  mutable std::mutex lock_;  // guards the fields below (written by server threads too)
  TPelkState st_;
  std::int32_t syringeSteps_ = 0, probeSteps_ = 0, diluentSteps_ = 0, airSteps_ = 0;
  std::string driverVersion_ = "Unknown", firmwareVersion_ = "Unknown";

  float downFactor_ = 2.5f, upFactor_ = 1.75f;
  float sentDown_ = 0, sentUp_ = 0;  // under lock_
  std::atomic<std::int64_t> serverNs_{0}, serverCalls_{0};
};

}  // namespace mixora
