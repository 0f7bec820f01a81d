/*
 * Implements a scripted sampler server for tests. Most overridden members pass through Note, which
 * appends an entry to a call log, raises a per-name counter and checks the FailOn table for an
 * instrument error code. Movement members track a current (rack, tube), and dilutor members move
 * liquid between a syringe total and a per-tube dispensed map. All of this state sits behind one
 * mutex. Events leave through the single ISamplerEvents connection point made in the constructor,
 * and Source wraps the object so that every CLSID_Ostrel64 creation yields this same instance.
 */
#include "mixora/run/tests/fake_sampler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/classfactory.h"
#include "platform/com/variant.h"

namespace mixora::test {

namespace {

// Hands out the one fake object it was made with.
class TFakeFactory final : public Implements<IClassFactory> {
 public:
  // The ComPtr keeps the fake alive for as long as any factory built from it exists.
  explicit TFakeFactory(ComPtr<TFakeSampler> fake) : fake_(std::move(fake)) {}
  // Follows class-factory rules: a null out pointer gives E_POINTER, *object is cleared before any
  // other exit, and aggregation is refused. The cast to ISampler* picks one IUnknown path among
  // the fake's many interfaces; the call still reaches TFakeSampler::QueryInterface, so Lacks
  // applies here too.
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return static_cast<ISampler*>(fake_.get())->QueryInterface(iid, object);
  }
  HRESULT LockServer(INT) override { return S_OK; }

 private:
  ComPtr<TFakeSampler> fake_;
};

}  // namespace

// events_ keeps the address of the one point Add creates, so Fire and HasSinks reach it without a
// lookup.
TFakeSampler::TFakeSampler() : points_(Identity()) { events_ = &points_.Add(ISamplerEvents::iid); }

TFakeSampler::~TFakeSampler() = default;

// The memset leaves every field not set here at zero. D1 is 0x1000 plus the id, so id 3 gives
// 0x1003. The records keep their addresses when Racks grows, because only the unique_ptrs move;
// get_RackDetails relies on that.
void TFakeSampler::AddRack(std::uint8_t id, const std::string& name, int tubes, int tubeVolumeMl, int probeHeight) {
  auto rec = std::make_unique<ostrel64::TSamplerRackRec>();
  std::memset(rec.get(), 0, sizeof *rec);
  ostrel64::SetShortString(rec->Name, name);
  rec->RackTypeID = id;
  rec->aGUID.D1 = 0x1000u + id;
  rec->NumberOfRows = 1;
  rec->NumberOfColumns = static_cast<std::int16_t>(tubes);
  rec->NumberOfTubes = static_cast<std::int16_t>(tubes);
  rec->TubeVolume = tubeVolumeMl;
  rec->probeHeight = static_cast<std::int16_t>(probeHeight);
  Racks.push_back(std::move(rec));
}

// Replaces any earlier entry for the name. nth is matched against the counter Note has kept since
// construction, which nothing resets, so the count does not restart at FailOn.
void TFakeSampler::FailOn(const std::string& name, int nth, int code, bool raise) {
  std::lock_guard g(lock_);
  failures_[name] = TFailure{nth, code, raise};
}

// In this file only SamplerProbeUp consults this table, through HrFails.
void TFakeSampler::FailHr(const std::string& name, int nth) {
  std::lock_guard g(lock_);
  hrFailures_[name] = nth;
}

// Counters and the call log survive, so a later FailOn still counts from the first call ever made.
void TFakeSampler::ClearFailures() {
  std::lock_guard g(lock_);
  failures_.clear();
  hrFailures_.clear();
}

// Must run after Note has counted the current call: after FailHr("SamplerProbeUp", 2), the second
// ProbeUp makes the count 2 and this returns true.
bool TFakeSampler::HrFails(const std::string& name) {
  std::lock_guard g(lock_);
  auto it = hrFailures_.find(name);
  return it != hrFailures_.end() && counts_[name] == it->second;
}

std::vector<std::string> TFakeSampler::Calls() const {
  std::lock_guard g(lock_);
  return calls_;
}

// Prefix match: "SamplerGotoTube" counts "SamplerGotoTube(1,4)" whatever its arguments, and
// "SamplerGo" would also count park, rinse and align calls.
int TFakeSampler::Count(const std::string& prefix) const {
  std::lock_guard g(lock_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

double TFakeSampler::SyringeUl() const {
  std::lock_guard g(lock_);
  return syringeUl_;
}

double TFakeSampler::MaxSyringeUl() const {
  std::lock_guard g(lock_);
  return maxSyringeUl_;
}

double TFakeSampler::DispensedUl(int position, int tube) const {
  std::lock_guard g(lock_);
  auto it = dispensed_.find({position, tube});
  return it == dispensed_.end() ? 0.0 : it->second;
}

std::map<int, long> TFakeSampler::RackTypesSet() const {
  std::lock_guard g(lock_);
  return rackTypesSet_;
}

// IDispatch::Invoke takes arguments last-first, so {a, b} is passed as rgvarg {b, a}. Flag 1 is
// DISPATCH_METHOD. Results are ignored, and sinks that yield no IDispatch are skipped. lock_ is
// not held, so a sink may call back into the fake.
void TFakeSampler::Fire(DISPID id, std::vector<VARIANT> args) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  for (auto& sink : events_->Sinks()) {
    ComPtr<IDispatch> d;
    if (SUCCEEDED(sink.As(d))) d->Invoke(id, GUID_NULL, 0, 1, &params, nullptr, nullptr, nullptr);
  }
}

bool TFakeSampler::HasSinks() const { return events_->HasSinks(); }

// The lambda holds a counted reference, so the fake lives as long as the source. Every ClassObject
// call makes a fresh factory, but all of them hand out this one object.
TServerSource TFakeSampler::Source(const std::string& typeLibraryPath) {
  TServerSource s;
  s.TypeLibraryPath = typeLibraryPath;
  ComPtr<TFakeSampler> self(this);
  s.ClassObject = [self](const CLSID& clsid, const IID& iid, void** object) -> HRESULT {
    if (clsid != CLSID_Ostrel64) return CLASS_E_CLASSNOTAVAILABLE;
    return MakeObject<TFakeFactory>(self)->QueryInterface(iid, object);
  };
  s.SamplerFolder = "/nonexistent-sampler-folder";
  return s;
}

// OnCall runs before the non-recursive mutex is taken, so the callback may call Calls or Count.
// The counter rises even on failing calls. After FailOn("SamplerGotoTube", 3, 24), calls 1 and 2
// return 0, call 3 returns 24 and later calls return 0 again. An nth of 0 fails every call.
LONG TFakeSampler::Note(const std::string& name, const std::string& args) {
  if (OnCall) OnCall(name);
  TFailure failure{};
  bool fail = false;
  {
    std::lock_guard g(lock_);
    calls_.push_back(args.empty() ? name : name + "(" + args + ")");
    const int n = ++counts_[name];
    auto it = failures_.find(name);
    if (it != failures_.end() && (it->second.nth == 0 || it->second.nth == n)) {
      // The failure is copied out so that the event is raised only after the lock is released.
      failure = it->second;
      fail = true;
    }
  }
  if (!fail) return 0;
  if (failure.raise) Fire(3, {Variant::Int(failure.code)});
  return failure.code;
}

// Stubbed members are logged and counted, and a due failure still raises its event, but its code
// is dropped and S_OK is returned.
HRESULT TFakeSampler::Stub(const char* name) {
  Note(name);
  return S_OK;
}

HRESULT TFakeSampler::EnumConnectionPoints(IEnumConnectionPoints** out) { return points_.EnumConnectionPoints(out); }
HRESULT TFakeSampler::FindConnectionPoint(const IID& iid, IConnectionPoint** out) {
  return points_.FindConnectionPoint(iid, out);
}

// The HRESULT stays S_OK, so a FailOn failure shows only in *result.
HRESULT TFakeSampler::SamplerStop(LONG* result) {
  *result = Note("SamplerStop");
  return S_OK;
}

HRESULT TFakeSampler::SamplerGotoTube(UINT rackNo, UINT tubeNo, VARIANT_BOOL, LONG* result) {
  *result = Note("SamplerGotoTube", std::to_string(rackNo) + "," + std::to_string(tubeNo));
  // The position changes only on success, so after a failed move the next release still goes to
  // the previous tube.
  if (*result == 0) {
    std::lock_guard g(lock_);
    rack_ = static_cast<int>(rackNo);
    tube_ = static_cast<int>(tubeNo);
  }
  return S_OK;
}

HRESULT TFakeSampler::SamplerProbeDown(LONG height, VARIANT_BOOL, LONG* result) {
  *result = Note("SamplerProbeDown", std::to_string(height));
  return S_OK;
}

HRESULT TFakeSampler::SamplerProbeUp(VARIANT_BOOL, LONG* result) {
  *result = Note("SamplerProbeUp");
  // The two failures are independent: FailOn sets *result, and FailHr turns the HRESULT into
  // E_FAIL.
  return HrFails("SamplerProbeUp") ? E_FAIL : S_OK;
}

HRESULT TFakeSampler::SamplerGoToPark(VARIANT_BOOL parkLeft, VARIANT_BOOL, LONG* result) {
  *result = Note("SamplerGoToPark", parkLeft ? "left" : "right");
  // Parking sets (0, 0), so releases after a park accumulate under DispensedUl(0, 0).
  if (*result == 0) {
    std::lock_guard g(lock_);
    rack_ = tube_ = 0;
  }
  return S_OK;
}

HRESULT TFakeSampler::SamplerGoToRinse(LONG volume, VARIANT_BOOL, LONG* result) {
  *result = Note("SamplerGoToRinse", std::to_string(volume));
  return S_OK;
}

HRESULT TFakeSampler::SamplerGoToAlign(VARIANT_BOOL, LONG* result) {
  *result = Note("SamplerGoToAlign");
  return S_OK;
}

HRESULT TFakeSampler::SamplerDoCommandString(LPSTR commandString, LONG* result) {
  *result = Note("SamplerDoCommandString", commandString ? commandString : "");
  return S_OK;
}

// The response is allocated even when the call fails; the caller owns the BSTR.
HRESULT TFakeSampler::SamplerDoCommandStringWithResponse(LPSTR commandString, BSTR* response, LONG* result) {
  *result = Note("SamplerDoCommandStringWithResponse", commandString ? commandString : "");
  *response = SysAllocStringUtf8("OK(Pelk3 V2.10b)");
  return S_OK;
}

HRESULT TFakeSampler::EndRinse(LONG* result) {
  *result = Note("EndRinse");
  return S_OK;
}

HRESULT TFakeSampler::get_DilutorEnabled(VARIANT_BOOL* result) {
  // Logged without the get_ prefix that the base stubs keep. The answer comes only from Dilutor,
  // whatever FailOn says; get_online works the same way.
  Note("DilutorEnabled");
  *result = Dilutor ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TFakeSampler::get_online(VARIANT_BOOL* result) {
  Note("online");
  *result = Online ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Not logged, so this call never appears in Calls and cannot be failed.
HRESULT TFakeSampler::get_SamplerStateRecord(TSamplerStateRec* result) {
  std::memset(result, 0, sizeof *result);
  result->samplerReady = VARIANT_TRUE;
  result->diluterReady = Dilutor ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TFakeSampler::ConvertErrorCodeToString(LONG code, BSTR* result) {
  *result = SysAllocStringUtf8("Instrument error " + std::to_string(code));
  return S_OK;
}

// A one-element VT_I4 vector with lower bound 0, holding PlatenId at index 0. The caller owns the
// VARIANT.
HRESULT TFakeSampler::get_AllPlatenTypes(VARIANT* result) {
  SAFEARRAY* list = SafeArrayCreateVector(VT_I4, 0, 1);
  LONG i = 0, v = PlatenId;
  SafeArrayPutElement(list, &i, &v);
  VariantInit(result);
  result->vt = VT_ARRAY | VT_I4;
  result->parray = list;
  return S_OK;
}

HRESULT TFakeSampler::get_PlatenString(LONG, BSTR* result) {
  *result = SysAllocStringUtf8("Fake platen");
  return S_OK;
}

HRESULT TFakeSampler::get_NumberOfRacksOnPlaten(LONG, LONG* result) {
  *result = PlatenPositions;
  return S_OK;
}

HRESULT TFakeSampler::get_RackTypes(LONG* result) {
  *result = static_cast<LONG>(Racks.size());
  return S_OK;
}

// With two racks, indexes 0 and 1 give record addresses, while 2 or -1 give 0.
HRESULT TFakeSampler::get_RackDetails(LONG index, LONG_PTR* result) {
  *result = index >= 0 && index < static_cast<LONG>(Racks.size())
                ? reinterpret_cast<LONG_PTR>(Racks[static_cast<std::size_t>(index)].get())
                : 0;
  return S_OK;
}

HRESULT TFakeSampler::put_PlatenType(LONG value) {
  Note("PlatenType", std::to_string(value));
  return S_OK;
}

// Only the last type set for each position is kept.
HRESULT TFakeSampler::put_rackType(LONG position, LONG value) {
  Note("rackType", std::to_string(position) + "," + std::to_string(value));
  std::lock_guard g(lock_);
  rackTypesSet_[static_cast<int>(position)] = value;
  return S_OK;
}

HRESULT TFakeSampler::put_SimulateMode(VARIANT_BOOL value) {
  Note("SimulateMode", value ? "true" : "false");
  return S_OK;
}

HRESULT TFakeSampler::AddRackUse(BSTR name, LONG id) {
  Note("AddRackUse", BstrToUtf8(name) + "," + std::to_string(id));
  return S_OK;
}

// The colour is written as upper-case hex padded to six digits: 255 gives "0000FF".
HRESULT TFakeSampler::AddSolutionType(BSTR name, LONG id, LONG colour, TSolutionType type) {
  char c[16];
  std::snprintf(c, sizeof c, "%06lX", static_cast<unsigned long>(colour));
  Note("AddSolutionType", BstrToUtf8(name) + "," + std::to_string(id) + "," + c + "," + std::to_string(type));
  return S_OK;
}

// The log truncates the volume (12.7 shows as "12"), but the syringe gets the exact amount.
// Drawing 50 and then 200 of diluent gives SyringeUl 250 and MaxSyringeUl 250.
HRESULT TFakeSampler::Dilutor_DrawSample(BYTE rack, BYTE tube, FLOAT volume, LONG, LONG* result) {
  *result = Note("Dilutor_DrawSample", std::to_string(rack) + "," + std::to_string(tube) + "," +
                                           std::to_string(static_cast<long>(volume)));
  if (*result == 0) {
    std::lock_guard g(lock_);
    syringeUl_ += volume;
    maxSyringeUl_ = std::max(maxSyringeUl_, syringeUl_);
  }
  return S_OK;
}

HRESULT TFakeSampler::Dilutor_DrawDiluent(FLOAT volume, LONG* result) {
  *result = Note("Dilutor_DrawDiluent", std::to_string(static_cast<long>(volume)));
  if (*result == 0) {
    std::lock_guard g(lock_);
    syringeUl_ += volume;
    maxSyringeUl_ = std::max(maxSyringeUl_, syringeUl_);
  }
  return S_OK;
}

// MaxSyringeUl keeps its peak after the syringe is emptied.
HRESULT TFakeSampler::Dilutor_ReleaseAll(LONG speed, LONG* result) {
  *result = Note("Dilutor_ReleaseAll", std::to_string(speed));
  if (*result == 0) {
    std::lock_guard g(lock_);
    dispensed_[{rack_, tube_}] += syringeUl_;
    syringeUl_ = 0;
  }
  return S_OK;
}

// Releases at most what the syringe holds: with 30 inside, Release(50) adds 30 to the tube and
// leaves 0.
HRESULT TFakeSampler::Dilutor_Release(FLOAT volume, LONG, LONG* result) {
  *result = Note("Dilutor_Release", std::to_string(static_cast<long>(volume)));
  if (*result == 0) {
    std::lock_guard g(lock_);
    const double v = std::min<double>(volume, syringeUl_);
    dispensed_[{rack_, tube_}] += v;
    syringeUl_ -= v;
  }
  return S_OK;
}

// There is no result parameter, so a due FailOn code is lost here, though its event still fires.
HRESULT TFakeSampler::Dilutor_DoCommand(LPSTR command) {
  Note("Dilutor_DoCommand", command ? command : "");
  return S_OK;
}

}  // namespace mixora::test
