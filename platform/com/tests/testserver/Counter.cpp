// The runtime's test server: one class, Counter, served through a class factory and the four
// entry points, with a dual interface and an event source.
#include <cstring>
#include <mutex>
#include <string>

#include "platform/com/classfactory.h"
#include "platform/com/connection.h"
#include "platform/com/errorinfo.h"
#include "platform/com/folders.h"
#include "platform/com/inproc.h"
#include "platform/com/tests/testserver/ComTest_TLB.h"

namespace comtest {
namespace {

using namespace platform::com;

// Passed to every class factory made in DllGetClassObject and to every Counter through module_.
// DllCanUnloadNow answers from its CanUnload.
ModuleCounter gModule;

class Counter final : public Implements<DispatchImpl<ICounter>, DispatchImpl<IStatus>, IConnectionPointContainer> {
 public:
  // Members are built in declaration order. points_ is made from the object's identity before
  // events_ binds to the point that points_.Add registers for ICounterEvents. Reordering the
  // fields would bind events_ to an object not yet built.
  Counter() : module_(gModule), points_(Identity()), events_(points_.Add(ICounterEvents::iid)) {}
  // Sinks are disconnected while events_ still refers to a live point.
  ~Counter() override { events_.DisconnectAll(); }

  // value_ is atomic and += returns the new total, so value 5 incremented by 3 returns 8 even when
  // calls overlap.
  HRESULT Increment(LONG by, LONG* result) override {
    *result = value_ += by;
    return S_OK;
  }
  HRESULT get_Value(LONG* result) override {
    *result = value_;
    return S_OK;
  }
  HRESULT put_Value(LONG value) override {
    value_ = value;
    return S_OK;
  }
  HRESULT get_Name(BSTR* result) override {
    *result = Bstr(name_).release();
    return S_OK;
  }
  HRESULT put_Name(BSTR value) override {
    name_ = BstrToUtf8(value);
    events_.Fire(ICounterEvents::Renamed, {Variant::Text(name_)});
    return S_OK;
  }
  // Items are 1-based: index 1..3 maps to items_[0..2], and any other index is E_INVALIDARG with
  // result untouched.
  HRESULT get_Item(LONG index, LONG* result) override {
    if (index < 1 || index > 3) return E_INVALIDARG;
    *result = items_[index - 1];
    return S_OK;
  }
  HRESULT put_Item(LONG index, LONG value) override {
    if (index < 1 || index > 3) return E_INVALIDARG;
    items_[index - 1] = value;
    return S_OK;
  }
  // Uses C++ truncating division: 47 gives 4 and 7, and -47 gives -4 and -7.
  HRESULT Split(LONG value, LONG* tens, LONG* units) override {
    if (!tens || !units) return E_POINTER;
    *tens = value / 10;
    *units = value % 10;
    return S_OK;
  }
  HRESULT Echo(LPSTR text, LPSTR* result) override {
    const std::string out = std::string("echo:") + text;
    *result = static_cast<char*>(CoTaskMemAlloc(out.size() + 1));
    std::memcpy(*result, out.c_str(), out.size() + 1);
    return S_OK;
  }
  HRESULT get_List(VARIANT* result) override {
    // A fresh 1-based array holding copies of the three items. The caller owns it through result.
    SAFEARRAY* list = SafeArrayCreateVector(VT_I4, 1, 3);
    for (LONG i = 1; i <= 3; ++i) SafeArrayPutElement(list, &i, &items_[i - 1]);
    result->vt = VT_ARRAY | VT_I4;
    result->parray = list;
    return S_OK;
  }
  // Fires Changed once per count with arguments (i, i >= 100). It stops at the first failing fire
  // and returns that code; a count of zero or less fires nothing.
  HRESULT Fire(LONG count) override {
    for (LONG i = 0; i < count; ++i) {
      const HRESULT hr = events_.Fire(ICounterEvents::Changed, {Variant::Int(i), Variant::Bool(i >= 100)});
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  HRESULT Mirror(TPoint p, TPoint* result) override {
    *result = TPoint{-p.x, -p.y};
    return S_OK;
  }
  // Rounding adds half away from zero before truncating. Value 5 times 0.5 is 2.5, returned as 3
  // when round is set and as 2 otherwise; -2.5 rounds to -3.
  HRESULT Scale(FLOAT factor, VARIANT_BOOL round, LONG* result) override {
    const float v = static_cast<float>(value_) * factor;
    *result = static_cast<LONG>(round ? v + (v < 0 ? -0.5f : 0.5f) : v);
    return S_OK;
  }
  // Error info is set on the calling thread before failing, so a client can read the description
  // after E_UNEXPECTED.
  HRESULT Fail(LONG*) override {
    SetErrorText(ICounter::iid, "ComTest.Counter", "the counter refuses");
    return E_UNEXPECTED;
  }
  HRESULT Swap(TPoint* p) override {
    std::swap(p->x, p->y);
    return S_OK;
  }
  // A zero handle gives false and address 1; any other handle gives true and the handle plus one.
  HRESULT Handle(OLE_HANDLE window, LONG_PTR* address, VARIANT_BOOL* result) override {
    *result = window != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    *address = static_cast<LONG_PTR>(window) + 1;
    return S_OK;
  }
  // Cycles through three values: 0 gives 1, 1 gives 2, and 2 gives 0.
  HRESULT Colour(TColour c, TColour* result) override {
    *result = static_cast<TColour>((c + 1) % 3);
    return S_OK;
  }

  // IStatus: its own dispatch names, one of them shared with ICounter.
  HRESULT get_Text(BSTR* result) override {
    *result = Bstr("value " + std::to_string(value_.load())).release();
    return S_OK;
  }
  // Shares value_ with ICounter, so calls through either interface change the same count.
  HRESULT Increment(VARIANT_BOOL* result) override {
    ++value_;
    *result = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override { return points_.EnumConnectionPoints(out); }
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
    return points_.FindConnectionPoint(iid, out);
  }

 private:
  ModuleRef module_;
  ConnectionPoints points_;
  ConnectionPoint& events_;
  std::atomic<LONG> value_{0};
  std::string name_;
  LONG items_[3] = {10, 20, 30};
};

// Returns the address of a function inside this module, so ModulePath can find the library file
// that holds it.
const void* Self() { return reinterpret_cast<const void*>(&Self); }

}  // namespace
}  // namespace comtest

using namespace platform::com;

// A new ClassFactory is made for each call, and *object is nulled first so it is null on every
// failure path.
PLATFORM_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == comtest::CLSID_Counter)) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = MakeObject<ClassFactory>(comtest::gModule, &CreateInstanceOf<comtest::Counter>);
  return factory->QueryInterface(iid, object);
}

PLATFORM_COM_EXPORT HRESULT DllCanUnloadNow() { return comtest::gModule.CanUnload() ? S_OK : S_FALSE; }

PLATFORM_COM_EXPORT HRESULT DllRegisterServer() {
  // Records the class with its ProgID, apartment threading, its type library and the path of the
  // library holding this code.
  ClassRegistration r{comtest::CLSID_Counter, "Runtime test counter", ModulePath(comtest::Self()).string(), "Apartment",
                      "ComTest.Counter", comtest::LIBID_ComTestLib};
  return RegisterInprocServer(r);
}

PLATFORM_COM_EXPORT HRESULT DllUnregisterServer() {
  return UnregisterInprocServer(comtest::CLSID_Counter, "ComTest.Counter");
}
