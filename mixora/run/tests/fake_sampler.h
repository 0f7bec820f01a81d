// An in-process stand-in for the sampler server: it notes every call, answers what the
// instrument link asks at binding, keeps a syringe and the liquid dispensed into each tube,
// fails chosen calls and raises events to the connected sinks.
//
//   auto fake = MakeObject<TFakeSampler>();
//   fake->FailOn("SamplerGotoTube", 3, 24);       // the third move times out
//   TServerSource src = fake->Source(tlbPath);      // hand to TPelk or TWorker
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "mixora/run/opelk.h"
#include "mixora/run/tests/fake_sampler_base.h"
#include "ostrel64/records/RackRecords.h"

namespace mixora::test {

class TFakeSampler : public TFakeSamplerBase {
 public:
  TFakeSampler();
  ~TFakeSampler() override;
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (Lacks && iid == *Lacks) {
      if (object) *object = nullptr;
      return E_NOINTERFACE;
    }
    return TFakeSamplerBase::QueryInterface(iid, object);
  }

  // ---- Set before binding
  bool Online = true;
  bool Dilutor = true;
  // An interface the object says it lacks (none when null), as an older server would.
  const platform::com::IID* Lacks = nullptr;
  std::int32_t PlatenId = 1100;
  int PlatenPositions = 5;
  // Rack records served by RackDetails.
  std::vector<std::unique_ptr<ostrel64::TSamplerRackRec>> Racks;
  void AddRack(std::uint8_t id, const std::string& name, int tubes, int tubeVolumeMl, int probeHeight = 10);

  // The nth call (from 1; 0 = every call) of member `name` returns `code`; with `raise` the
  // fake raises ErrorDetected(code) first, as the server does for an instrument error.
  void FailOn(const std::string& name, int nth, int code, bool raise = true);
  // The nth call of `name` fails at the COM level (E_FAIL), as a broken server would.
  void FailHr(const std::string& name, int nth);
  void ClearFailures();
  // Called at the start of every member with its name (from the calling thread).
  std::function<void(const std::string&)> OnCall;

  // ---- Read by tests
  std::vector<std::string> Calls() const;
  int Count(const std::string& prefix) const;
  double SyringeUl() const;
  double MaxSyringeUl() const;
  // µL dispensed into (platen position, tube); the rinse station is (0, 0).
  double DispensedUl(int position, int tube) const;
  std::map<int, long> RackTypesSet() const;

  // Raises an event on every connected sink (on the calling thread).
  void Fire(DISPID id, std::vector<VARIANT> args);
  bool HasSinks() const;

  // A source that creates this object through a class factory of its own.
  TServerSource Source(const std::string& typeLibraryPath);

  // ---- IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;

  // ---- Members the link relies on
  HRESULT SamplerStop(LONG* result) override;
  HRESULT SamplerGotoTube(UINT rackNo, UINT tubeNo, VARIANT_BOOL wait, LONG* result) override;
  HRESULT SamplerProbeDown(LONG height, VARIANT_BOOL wait, LONG* result) override;
  HRESULT SamplerProbeUp(VARIANT_BOOL wait, LONG* result) override;
  HRESULT SamplerGoToPark(VARIANT_BOOL parkLeft, VARIANT_BOOL wait, LONG* result) override;
  HRESULT SamplerGoToRinse(LONG volume, VARIANT_BOOL wait, LONG* result) override;
  HRESULT SamplerGoToAlign(VARIANT_BOOL wait, LONG* result) override;
  HRESULT SamplerDoCommandString(LPSTR commandString, LONG* result) override;
  HRESULT SamplerDoCommandStringWithResponse(LPSTR commandString, BSTR* response, LONG* result) override;
  HRESULT EndRinse(LONG* result) override;
  HRESULT get_DilutorEnabled(VARIANT_BOOL* result) override;
  HRESULT get_online(VARIANT_BOOL* result) override;
  HRESULT get_SamplerStateRecord(TSamplerStateRec* result) override;
  HRESULT ConvertErrorCodeToString(LONG code, BSTR* result) override;
  HRESULT get_AllPlatenTypes(VARIANT* result) override;
  HRESULT get_PlatenString(LONG platenType, BSTR* result) override;
  HRESULT get_NumberOfRacksOnPlaten(LONG platenType, LONG* result) override;
  HRESULT get_RackTypes(LONG* result) override;
  HRESULT get_RackDetails(LONG index, LONG_PTR* result) override;
  HRESULT put_PlatenType(LONG value) override;
  HRESULT put_rackType(LONG position, LONG value) override;
  HRESULT put_SimulateMode(VARIANT_BOOL value) override;
  HRESULT AddRackUse(BSTR name, LONG id) override;
  HRESULT AddSolutionType(BSTR name, LONG id, LONG colour, TSolutionType type) override;
  HRESULT Dilutor_DrawSample(BYTE rack, BYTE tube, FLOAT volume, LONG speed, LONG* result) override;
  HRESULT Dilutor_DrawDiluent(FLOAT volume, LONG* result) override;
  HRESULT Dilutor_ReleaseAll(LONG speed, LONG* result) override;
  HRESULT Dilutor_Release(FLOAT volume, LONG speed, LONG* result) override;
  HRESULT Dilutor_DoCommand(LPSTR command) override;

 protected:
  HRESULT Stub(const char* name) override;

 private:
  // Notes the call and gives its result code (0 unless a failure is due).
  LONG Note(const std::string& name, const std::string& args = {});

  ConnectionPoints points_;
  ConnectionPoint* events_;
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  std::map<std::string, int> counts_;
  struct TFailure {
    int nth, code;
    bool raise;
  };
  std::map<std::string, TFailure> failures_;
  std::map<std::string, int> hrFailures_;
  bool HrFails(const std::string& name);
  double syringeUl_ = 0, maxSyringeUl_ = 0;
  int rack_ = 0, tube_ = 0;
  std::map<std::pair<int, int>, double> dispensed_;
  std::map<int, long> rackTypesSet_;
};

}  // namespace mixora::test
