/*
 * Exercises the test server library loaded directly with dlopen: the class factory and reference
 * counts, dispatch by name, argument coercion and by-reference parameters, records passed as byte
 * arrays, the standard dispatch errors, events through connection points, creation through the
 * registry, and how the class factory handles an object that fails to build. ServerTest loads the
 * library, takes the Counter factory and holds one new object through both ICounter and IDispatch.
 * Id and Call wrap GetIDsOfNames and Invoke so that tests name members and pass arguments in
 * natural order. RegistryServerTest and the ClassFactory and InprocServer tests build their own
 * objects instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <type_traits>

#include "platform/com/classfactory.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/errorinfo.h"
#include "platform/com/folders.h"
#include "platform/com/inproc.h"
#include "platform/com/tests/sink.h"
#include "platform/com/tests/testserver/ComTest_TLB.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace platform::com {
namespace {

using comtest::ICounter;
using comtest::ICounterEvents;

class ServerTest : public ::testing::Test {
 protected:
  // Each step needs the one before it; a fatal failure here stops SetUp, and gtest then skips the
  // test body.
  void SetUp() override {
    std::string error;
    server_ = InprocServer::Load(COM_TEST_SERVER, &error);
    ASSERT_NE(server_, nullptr) << error;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server_->GetClassObject(comtest::CLSID_Counter, IClassFactory::iid, factory.put_void()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, ICounter::iid, counter_.put_void()), S_OK);
    ASSERT_EQ(counter_.As(disp_), S_OK);
  }

  // A failed lookup is only a non-fatal expectation, so the returned id stays 0.
  DISPID Id(const char* name) {
    std::u16string w = Utf8ToUtf16(name);
    LPOLESTR names[] = {w.data()};
    DISPID id = 0;
    EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << name;
    return id;
  }

  // Calls by name with arguments in natural order.
  HRESULT Call(const char* name, WORD flags, std::vector<Variant> args, Variant* result = nullptr,
               UINT* argErr = nullptr, EXCEPINFO* excep = nullptr) {
    // IDispatch wants arguments last first, so Split(47, &tens, &units) is passed as {units, tens,
    // 47}.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    // A put must name its value DISPID_PROPERTYPUT as the one named argument. Named arguments
    // occupy the first slots of rgvarg, and after the reversal the value, last in natural order,
    // is in slot 0.
    const bool isPut = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS p{reversed.data(), isPut ? &put : nullptr, static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
    // Invoke leaves 99 untouched when it reports no argument, which is how the error table below
    // tells the two cases apart.
    UINT err = 99;
    if (result) VariantClear(result);  // Invoke writes the result without looking at it
    const HRESULT hr = disp_->Invoke(Id(name), GUID_NULL, 0, flags, &p, result, excep, &err);
    if (argErr) *argErr = err;
    return hr;
  }

  std::unique_ptr<InprocServer> server_;
  ComPtr<ICounter> counter_;
  ComPtr<IDispatch> disp_;
};

// Returns S_FALSE because counter_ and disp_ still hold the object.
TEST_F(ServerTest, FactoryQueryAndReferencesToZero) {
  EXPECT_EQ(server_->CanUnloadNow(), S_FALSE);
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(counter_.As(a), S_OK);
  ASSERT_EQ(disp_.As(b), S_OK);
  EXPECT_EQ(a.get(), b.get());  // one identity
  ComPtr<IConnectionPointContainer> cpc;
  EXPECT_EQ(counter_.As(cpc), S_OK);
  // The pointer starts non-null so the test can show that a refused QueryInterface clears it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(counter_->QueryInterface(ICounterEvents::iid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(counter_->QueryInterface(IUnknown::iid, nullptr), E_POINTER);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(server_->GetClassObject(comtest::CLSID_Counter, IClassFactory::iid, factory.put_void()), S_OK);
  void* obj = nullptr;
  // Any outer object is refused, since the class cannot be aggregated.
  EXPECT_EQ(factory->CreateInstance(a.get(), IUnknown::iid, &obj), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(server_->GetClassObject(GUID_NULL, IClassFactory::iid, &obj), CLASS_E_CLASSNOTAVAILABLE);
  factory->LockServer(1);
  factory.Reset();

  a.Reset();
  b.Reset();
  cpc.Reset();
  disp_.Reset();
  // Now counter_ holds the only reference: AddRef gives 2, Release gives 1, and Detach then
  // Release destroys the object at 0.
  EXPECT_EQ(counter_->AddRef(), 2u);
  EXPECT_EQ(counter_->Release(), 1u);
  EXPECT_EQ(counter_.Detach()->Release(), 0u);
  EXPECT_EQ(server_->CanUnloadNow(), S_FALSE);  // still locked
  ComPtr<IClassFactory> again;
  ASSERT_EQ(server_->GetClassObject(comtest::CLSID_Counter, IClassFactory::iid, again.put_void()), S_OK);
  again->LockServer(0);
  // The test expects S_OK while `again` is still held, so the factory reference alone does not
  // keep the library in use.
  EXPECT_EQ(server_->CanUnloadNow(), S_OK);
}

TEST_F(ServerTest, DispatchFindsNamesWhateverTheirCase) {
  for (const char* name : {"Increment", "INCREMENT", "increment"}) EXPECT_EQ(Id(name), 1);
  std::u16string member = u"split", param = u"UNITS", bad = u"Nope";
  LPOLESTR names[] = {member.data(), param.data()};
  DISPID ids[2];
  // The first name is the member and the rest are its parameters: split gives 4, and its parameter
  // UNITS gives 2.
  EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, names, 2, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 2);
  LPOLESTR unknown[] = {bad.data()};
  // The failed name's slot is set to DISPID_UNKNOWN.
  EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, unknown, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

TEST_F(ServerTest, DispatchCallsMethodsPropertiesAndOutParameters) {
  Variant r;
  EXPECT_EQ(Call("Increment", DISPATCH_METHOD, {Variant::Int(5)}, &r), S_OK);
  EXPECT_EQ(r.ToString(), "5");
  // The text "2" is coerced to the integer parameter; the counter goes from 5 to 7, and that new
  // value is returned.
  EXPECT_EQ(Call("Increment", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant::Text("2")}, &r), S_OK);  // coerced
  EXPECT_EQ(r.lVal, 7);
  EXPECT_EQ(Call("Value", DISPATCH_PROPERTYPUT, {Variant::Int(40)}), S_OK);
  EXPECT_EQ(Call("Value", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.lVal, 40);
  EXPECT_EQ(Call("Name", DISPATCH_PROPERTYPUT, {Variant::Text("\xC3\xA9tage")}), S_OK);
  EXPECT_EQ(Call("Name", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(r.ToString(), "\xC3\xA9tage");
  // Indexed property: index first, value last.
  EXPECT_EQ(Call("Item", DISPATCH_PROPERTYPUT, {Variant::Int(2), Variant::Int(99)}), S_OK);
  // Item(2) is the middle element, because List prints its bounds as 1..3.
  EXPECT_EQ(Call("Item", DISPATCH_PROPERTYGET, {Variant::Int(2)}, &r), S_OK);
  EXPECT_EQ(r.lVal, 99);
  EXPECT_EQ(Call("List", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.ToString(), "[1..3: 10, 99, 30]");
  // Out parameters by reference, of the exact type or as variants.
  LONG tens = 0;
  Variant units;
  // tens is written straight through a VT_I4 reference; units, passed by VT_VARIANT reference,
  // receives a VT_I4 variant.
  EXPECT_EQ(Call("Split", DISPATCH_METHOD, {Variant::Int(47), Variant::Ref(VT_I4, &tens), Variant::Ref(VT_VARIANT, &units)}), S_OK);
  EXPECT_EQ(tens, 4);
  EXPECT_EQ(units.vt, VT_I4);
  EXPECT_EQ(units.lVal, 7);
  // 8-bit texts travel as COM strings.
  EXPECT_EQ(Call("Echo", DISPATCH_METHOD, {Variant::Text("conf_read(sys_ver)")}, &r), S_OK);
  EXPECT_EQ(r.ToString(), "echo:conf_read(sys_ver)");
  // With the counter at 40 from the put above, the result is 20.
  EXPECT_EQ(Call("Scale", DISPATCH_METHOD, {Variant::Float(0.5f), Variant::Bool(true)}, &r), S_OK);
  EXPECT_EQ(r.lVal, 20);
  EXPECT_EQ(Call("Colour", DISPATCH_METHOD, {Variant::Int(comtest::clBlue)}, &r), S_OK);
  EXPECT_EQ(r.lVal, comtest::clRed);
  // Pointer-sized integers: a window id in, an address in and out.
  LONG_PTR address = LONG_PTR{1} << 40;
  Variant window;
  window.vt = VT_UI8;
  window.ullVal = 0x7fff00001234ull;
  EXPECT_EQ(Call("Handle", DISPATCH_METHOD, {window, Variant::Ref(VT_I8, &address)}, &r), S_OK);
  EXPECT_EQ(address, 0x7fff00001235);
  EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  // A result nobody asked for is freed, not leaked.
  EXPECT_EQ(Call("Name", DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
}

// Each dual interface's IDispatch serves its own members, even where names are shared.
TEST_F(ServerTest, EachDualInterfaceDispatchesItsOwnMembers) {
  ComPtr<comtest::IStatus> status;
  ASSERT_EQ(counter_.As(status), S_OK);
  // IStatus is a second dual interface at a different pointer from the object's default IDispatch.
  IDispatch* statusDisp = status.get();
  EXPECT_NE(static_cast<void*>(statusDisp), static_cast<void*>(disp_.get()));
  std::u16string inc = u"Increment", split = u"Split";
  LPOLESTR incName[] = {inc.data()}, splitName[] = {split.data()};
  DISPID id = 0;
  ASSERT_EQ(statusDisp->GetIDsOfNames(GUID_NULL, incName, 1, 0, &id), S_OK);
  // On IStatus, Increment has DISPID 2 rather than ICounter's 1, and Split is unknown.
  EXPECT_EQ(id, 2);
  EXPECT_EQ(statusDisp->GetIDsOfNames(GUID_NULL, splitName, 1, 0, &id), DISP_E_UNKNOWNNAME);
  Variant r;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // These calls go straight to Invoke, bypassing Call, so r is overwritten without a VariantClear.
  ASSERT_EQ(statusDisp->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  ASSERT_EQ(statusDisp->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.ToString(), "value 1");
  ComPtr<IDispatch> fromStatus;
  ASSERT_EQ(status.As(fromStatus), S_OK);
  EXPECT_EQ(fromStatus.get(), disp_.get());  // IDispatch of the object is its default interface's
}

// A record that holds text comes with the full header, at the layout of its description.
static_assert(sizeof(comtest::TLabel) == 16 && offsetof(comtest::TLabel, colour) == 8);
static_assert(std::is_same_v<decltype(comtest::TLabel::text), BSTR>);

TEST_F(ServerTest, RecordsTravelAsByteArraysOfTheirSize) {
  // The 8-byte TPoint (3, -4) goes out as an 8-byte VT_UI1 array, and Mirror returns (-3, 4) in
  // the same form.
  comtest::TPoint p{3, -4};
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, sizeof p);
  std::memcpy(bytes->pvData, &p, sizeof p);
  Variant r;
  EXPECT_EQ(Call("Mirror", DISPATCH_METHOD, {Variant::Array(bytes)}, &r), S_OK);
  ASSERT_EQ(r.vt, VT_ARRAY | VT_UI1);
  comtest::TPoint back{};
  std::memcpy(&back, r.parray->pvData, sizeof back);
  EXPECT_EQ(back.x, -3);
  EXPECT_EQ(back.y, 4);

  SAFEARRAY* inout = SafeArrayCreateVector(VT_UI1, 0, sizeof p);
  std::memcpy(inout->pvData, &p, sizeof p);
  Variant holder = Variant::Array(inout);
  // Swap gets the array by reference through holder.parray; afterwards x and y are exchanged, so
  // (3, -4) reads back as (-4, 3).
  EXPECT_EQ(Call("Swap", DISPATCH_METHOD, {Variant::Ref(VT_ARRAY | VT_UI1, &holder.parray)}), S_OK);
  std::memcpy(&back, holder.parray->pvData, sizeof back);
  EXPECT_EQ(back.x, -4);
  EXPECT_EQ(back.y, 3);
}

TEST_F(ServerTest, BadCallsGetTheStandardErrorsNotACrash) {
  struct Row {
    const char* name;
    const char* member;
    WORD flags;
    std::vector<Variant> args;
    HRESULT hr;
    UINT argErr;  // 99: not set
  };
  LONG slot = 0;
  // A record array must be VT_UI1 and exactly sizeof(TPoint) bytes: 3 bytes, or a VT_I4 array, is
  // a type mismatch at index 0.
  SAFEARRAY* shortRecord = SafeArrayCreateVector(VT_UI1, 0, 3);
  SAFEARRAY* wrongType = SafeArrayCreateVector(VT_I4, 0, 2);
  // argErr counts in reversed order; for three arguments natural position i is slot 2-i, so the
  // middle argument is 1 either way. The overflow row fails because 1<<40 does not fit the 4-byte
  // colour enumeration.
  const Row rows[] = {
      {"too few", "Increment", DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, 99},
      {"too many", "Increment", DISPATCH_METHOD, {Variant::Int(1), Variant::Int(2)}, DISP_E_BADPARAMCOUNT, 99},
      {"text for a number", "Increment", DISPATCH_METHOD, {Variant::Text("five")}, DISP_E_TYPEMISMATCH, 0},
      {"second of three", "Split", DISPATCH_METHOD, {Variant::Int(1), Variant::Int(2), Variant::Ref(VT_I4, &slot)}, DISP_E_TYPEMISMATCH, 1},
      {"null out pointer", "Split", DISPATCH_METHOD, {Variant::Int(1), Variant::Ref(VT_I4, nullptr), Variant::Ref(VT_I4, &slot)}, E_POINTER, 1},
      {"record of wrong size", "Mirror", DISPATCH_METHOD, {Variant::Array(shortRecord)}, DISP_E_TYPEMISMATCH, 0},
      {"array of wrong type", "Mirror", DISPATCH_METHOD, {Variant::Array(wrongType)}, DISP_E_TYPEMISMATCH, 0},
      {"overflow", "Colour", DISPATCH_METHOD, {Variant::Int64(1LL << 40)}, DISP_E_OVERFLOW, 0},
      {"put of a method", "Increment", DISPATCH_PROPERTYPUT, {Variant::Int(1)}, DISP_E_MEMBERNOTFOUND, 99},
      {"method call of a get", "List", DISPATCH_PROPERTYPUT, {Variant::Int(1)}, DISP_E_MEMBERNOTFOUND, 99},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // This 0 is overwritten by Call with its own 99 sentinel whenever Invoke does not report an
    // argument.
    UINT argErr = 0;
    Variant result;
    EXPECT_EQ(Call(r.member, r.flags, r.args, &result, &argErr), r.hr);
    EXPECT_EQ(argErr, r.argErr);
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // 999 is no member's id; a null DISPPARAMS is E_INVALIDARG; any named argument on a method call
  // is DISP_E_NONAMEDARGS.
  EXPECT_EQ(disp_->Invoke(999, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  DISPID named = 0;
  Variant arg = Variant::Int(1);
  DISPPARAMS withName{&arg, &named, 1, 1};
  EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
}

TEST_F(ServerTest, MemberFailureComesBackAsExceptionWithItsText) {
  EXCEPINFO excep{};
  Variant r;
  // Through Invoke the failure comes back as DISP_E_EXCEPTION, with the member's HRESULT in scode
  // and its text as BSTRs that the caller frees below.
  EXPECT_EQ(Call("Fail", DISPATCH_METHOD, {}, &r, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_UNEXPECTED);
  EXPECT_EQ(BstrToUtf8(excep.bstrDescription), "the counter refuses");
  EXPECT_EQ(BstrToUtf8(excep.bstrSource), "ComTest.Counter");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  // Through the virtual table the failure and the thread's error information arrive as they are.
  LONG unused = 0;
  // Through the virtual table there is no EXCEPINFO: Fail returns E_UNEXPECTED, and the text can
  // be reached only through GetErrorInfo.
  EXPECT_EQ(counter_->Fail(&unused), E_UNEXPECTED);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK);
}

TEST_F(ServerTest, SinksReceiveEventsByDispatchId) {
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(counter_.As(cpc), S_OK);
  ComPtr<IConnectionPoint> point;
  // The container offers only the event interface, not plain IDispatch.
  EXPECT_EQ(cpc->FindConnectionPoint(IDispatch::iid, point.put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(cpc->FindConnectionPoint(ICounterEvents::iid, point.put()), S_OK);
  IID iid{};
  point->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, ICounterEvents::iid);

  auto first = MakeObject<RecordingSink>(ICounterEvents::iid);
  auto second = MakeObject<RecordingSink>(ICounterEvents::iid);
  auto refuses = MakeObject<RecordingSink>(GUID_NULL);
  DWORD c1 = 0, c2 = 0, c3 = 0;
  ASSERT_EQ(point->Advise(first->Identity(), &c1), S_OK);
  ASSERT_EQ(point->Advise(second->Identity(), &c2), S_OK);
  // A sink made for GUID_NULL is refused at Advise.
  EXPECT_EQ(point->Advise(refuses->Identity(), &c3), CONNECT_E_CANNOTCONNECT);
  EXPECT_NE(c1, c2);

  ComPtr<IEnumConnections> conns;
  ASSERT_EQ(point->EnumConnections(conns.put()), S_OK);
  CONNECTDATA data[3];
  ULONG fetched = 0;
  // Asking for three connections returns S_FALSE with the two that exist, in Advise order; each
  // pUnk comes back AddRef'd, so the caller releases it.
  EXPECT_EQ(conns->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, c1);
  EXPECT_EQ(data[1].dwCookie, c2);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(cpc->EnumConnectionPoints(points.put()), S_OK);
  ComPtr<IConnectionPoint> listed;
  EXPECT_EQ(points->Next(1, listed.put(), nullptr), S_OK);
  EXPECT_EQ(listed.get(), point.get());

  LONG r = 0;
  counter_->Fire(2);
  counter_->put_Name(Bstr("n").get());
  // Events are recorded as dispid(arguments): Fire(2) raises event 1 twice with values 0 and 1,
  // and put_Name raises event 2 with the new name.
  EXPECT_EQ(first->Events(), (std::vector<std::string>{"1(0, False)", "1(1, False)", "2(n)"}));
  EXPECT_EQ(second->Count(), 3u);

  EXPECT_EQ(point->Unadvise(c1), S_OK);
  // A cookie already removed is CONNECT_E_NOCONNECTION.
  EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
  counter_->Increment(1, &r);
  counter_->Fire(1);
  EXPECT_EQ(first->Count(), 3u);
  // The second sink only goes from 3 to 4, so Increment raised no event and Fire(1) raised one.
  EXPECT_EQ(second->Count(), 4u);
  EXPECT_EQ(point->Unadvise(c2), S_OK);
}

// A sink that fails ends the round: the failure comes back to the code that fired the event and
// the sinks after it do not hear of it.
TEST_F(ServerTest, AFailingSinkEndsTheRound) {
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(counter_.As(cpc), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(cpc->FindConnectionPoint(ICounterEvents::iid, point.put()), S_OK);
  auto first = MakeObject<RecordingSink>(ICounterEvents::iid);
  auto failing = MakeObject<RecordingSink>(ICounterEvents::iid);
  auto last = MakeObject<RecordingSink>(ICounterEvents::iid);
  // Sinks are called in Advise order, so the failing sink comes after first and before last.
  failing->answer = E_ACCESSDENIED;
  DWORD c1 = 0, c2 = 0, c3 = 0;
  ASSERT_EQ(point->Advise(first->Identity(), &c1), S_OK);
  ASSERT_EQ(point->Advise(failing->Identity(), &c2), S_OK);
  ASSERT_EQ(point->Advise(last->Identity(), &c3), S_OK);
  EXPECT_EQ(counter_->Fire(1), E_ACCESSDENIED);
  EXPECT_EQ(first->Count(), 1u);
  EXPECT_EQ(failing->Count(), 1u);
  EXPECT_EQ(last->Count(), 0u);
  EXPECT_EQ(point->Unadvise(c2), S_OK);
  EXPECT_EQ(counter_->Fire(1), S_OK);
  EXPECT_EQ(last->Count(), 1u);
  point->Unadvise(c1);
  point->Unadvise(c3);
}

// The class registration below is written through the fixture's registry.
class RegistryServerTest : public platform::registry::TempRegistry {};

TEST_F(RegistryServerTest, CreatesThroughTheRegisteredLibrary) {
  std::string error;
  auto server = InprocServer::Load(COM_TEST_SERVER, &error);
  ASSERT_NE(server, nullptr) << error;
  ComPtr<IDispatch> obj;
  // The library is loaded but not yet registered, so creation through the registry fails.
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, obj.put_void()),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(server->RegisterServer(), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID("ComTest.Counter", &clsid), S_OK);
  EXPECT_EQ(clsid, comtest::CLSID_Counter);
  // The registered default value is the library's canonical path.
  EXPECT_EQ(FindServerLibrary(clsid).value_or(""), std::filesystem::canonical(COM_TEST_SERVER).string());

  // A bare file name: not in the program's folder, so found in the folder the registration recorded.
  platform::registry::Registry reg(platform::registry::RootKey::ClassesRoot);
  ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + GuidToString(clsid) + "\\InprocServer32", false));
  // The default value is replaced with the bare file name.
  reg.WriteString("", std::filesystem::path(COM_TEST_SERVER).filename().string());
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, obj.put_void()), S_OK);
  // ... and a library of that name in the program's folder comes first.
  {
    // The process id in the name keeps concurrent runs from sharing a link.
    const std::string bare = "comtest-" + std::to_string(::getpid()) + ".so";
    const auto recorded = dir_ / bare;
    const auto local = ProgramFolder() / bare;
    const auto library = std::filesystem::canonical(COM_TEST_SERVER);
    // Two links to the same library: one in the fixture's folder, which is recorded as Folder, and
    // one in the program's folder.
    std::filesystem::create_symlink(library, recorded);
    std::filesystem::create_symlink(library, local);
    struct Cleanup {
      std::filesystem::path path;
      ~Cleanup() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
      }
    } cleanup{local};
    reg.WriteString("", bare);
    reg.WriteString("Folder", dir_.string());
    // When both folders hold the name, the program's folder wins; once that link is gone, the
    // recorded folder is used.
    EXPECT_EQ(FindServerLibrary(clsid).value_or(""), local.string());
    std::filesystem::remove(local);
    EXPECT_EQ(FindServerLibrary(clsid).value_or(""), recorded.string());
    reg.WriteString("", std::filesystem::path(COM_TEST_SERVER).filename().string());
  }
  reg.WriteString("Folder", "/nonexistent");
  // The bare name is in neither folder, so nothing is found.
  EXPECT_FALSE(FindServerLibrary(clsid, &error).has_value());
  EXPECT_NE(error.find("not found"), std::string::npos) << error;

  obj.Reset();
  // The object is released and unused libraries freed before the registration is removed.
  CoFreeUnusedLibraries();
  EXPECT_EQ(server->UnregisterServer(), S_OK);
  EXPECT_EQ(CLSIDFromProgID("ComTest.Counter", &clsid), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(FindServerLibrary(comtest::CLSID_Counter).has_value());
}

// An object whose construction or Initialize fails: the creation fails with an HRESULT and the
// reason in the thread's error information; no exception leaves the factory, nothing is handed out.
template <int Mode>
class FailingObject final : public Implements<IDispatch> {
 public:
  // Counts objects whose constructor finished and whose destructor has not yet run; Mode 0 throws
  // before counting.
  static inline int alive = 0;
  FailingObject() {
    if (Mode == 0) throw std::runtime_error("no such port");
    ++alive;
  }
  ~FailingObject() override { --alive; }
  // Mode 1 throws, Mode 2 fails with E_ACCESSDENIED, and any other mode succeeds.
  HRESULT Initialize() {
    if (Mode == 1) throw std::runtime_error("port COM1 cannot be opened");
    return Mode == 2 ? E_ACCESSDENIED : S_OK;
  }
  // The IDispatch members are never called; they exist only to make the class concrete.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

template <int Mode>
void ExpectCreationFails(HRESULT expected, const char* text) {
  ModuleCounter module;
  auto factory = MakeObject<ClassFactory>(module, &CreateInstanceOf<FailingObject<Mode>>);
  // A non-null start shows that a failed creation clears the out pointer.
  void* obj = reinterpret_cast<void*>(1);
  HRESULT hr = S_OK;
  EXPECT_NO_THROW(hr = factory->CreateInstance(nullptr, IDispatch::iid, &obj));
  EXPECT_EQ(hr, expected);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(FailingObject<Mode>::alive, 0);  // a half-built object is freed
  ComPtr<IErrorInfo> info;
  // Mode 2 fails with a plain HRESULT, so there is no error text to check.
  if (text) {
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(BstrToUtf8(description), text);
    SysFreeString(description);
  }
}

// A thrown exception becomes E_UNEXPECTED with its message as the error description; a failing
// HRESULT passes through unchanged.
TEST(ClassFactory, FailedCreationIsReportedNotThrown) {
  ExpectCreationFails<0>(E_UNEXPECTED, "no such port");
  ExpectCreationFails<1>(E_UNEXPECTED, "port COM1 cannot be opened");
  ExpectCreationFails<2>(E_ACCESSDENIED, nullptr);
}

TEST(InprocServer, LoadFailuresNameTheReason) {
  std::string error;
  EXPECT_EQ(InprocServer::Load("/nonexistent/lib.so", &error), nullptr);
  // The loader's reason includes the path that failed.
  EXPECT_NE(error.find("/nonexistent/lib.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::com
