// What the server's tests share: the library loaded with dlopen and its class factory, as a
// client uses it, a folder of its own for the sampler folder, registry and ports, and a sink
// that records every event with its arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "platform/com/classfactory.h"
#include "platform/com/connection.h"
#include "platform/com/errorinfo.h"
#include "platform/com/inproc.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64::testing {

using namespace platform::com;

// One event as a sink saw it: its DISPID and its arguments as integers, in natural order.
struct TEvent {
  DISPID id;
  std::vector<long> args;
  friend bool operator==(const TEvent&, const TEvent&) = default;
};

// An ISamplerEvents sink, called through IDispatch::Invoke as every sink is.
class TRecordingSink final : public Implements<ISamplerEvents> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    TEvent e{id, {}};
    for (UINT i = params->cArgs; i-- > 0;) {
      Variant v;
      VariantChangeType(&v, &params->rgvarg[i], 0, VT_I4);
      e.args.push_back(v.lVal);
    }
    std::lock_guard lock(mLock);
    mEvents.push_back(e);
    return S_OK;
  }
  std::vector<TEvent> Events() const {
    std::lock_guard lock(mLock);
    return mEvents;
  }
  std::vector<TEvent> Of(DISPID id) const {
    std::vector<TEvent> out;
    for (const auto& e : Events())
      if (e.id == id) out.push_back(e);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mLock);
    mEvents.clear();
  }

 private:
  mutable std::mutex mLock;
  std::vector<TEvent> mEvents;
};

// The error information the last failing member left on this thread.
inline std::string LastErrorText() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::string out = BstrToUtf8(text);
  SysFreeString(text);
  return out;
}

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    dir_ = folder_->path();
    ::setenv("OSTREL64_DATA_DIR", (dir_ / "data").c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", (dir_ / "ports").c_str(), 1);
    ::setenv("OSTREL_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    ::setenv("OSTREL_WINDOWS_DIR", (dir_ / "windows").c_str(), 1);
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    std::string error;
    server_ = InprocServer::Load(OSTREL64_LIBRARY, &error);
    ASSERT_TRUE(server_) << error;
  }
  void TearDown() override {
    server_.reset();
    folder_.reset();
  }

  // A new object through the class factory, with the asked interface.
  template <class I>
  ComPtr<I> Create() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(server_->GetClassObject(CLSID_Ostrel64, IClassFactory::iid, factory.put_void()), S_OK);
    ComPtr<I> obj;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, I::iid, obj.put_void()), S_OK) << LastErrorText();
    }
    return obj;
  }

  // Connects a sink to the object's ISamplerEvents point; the cookie disconnects it.
  static DWORD Connect(IUnknown* obj, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> cpc;
    EXPECT_EQ(obj->QueryInterface(IConnectionPointContainer::iid, cpc.put_void()), S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(cpc->FindConnectionPoint(ISamplerEvents::iid, point.put()), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
  }
  static void Disconnect(IUnknown* obj, DWORD cookie) {
    ComPtr<IConnectionPointContainer> cpc;
    obj->QueryInterface(IConnectionPointContainer::iid, cpc.put_void());
    ComPtr<IConnectionPoint> point;
    cpc->FindConnectionPoint(ISamplerEvents::iid, point.put());
    point->Unadvise(cookie);
  }

  std::optional<platform::testing::TempFolder> folder_;
  std::filesystem::path dir_;
  std::unique_ptr<InprocServer> server_;
};

}  // namespace ostrel64::testing
