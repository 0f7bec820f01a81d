// A dispatch sink for the tests: answers the event interface it is made for and records every
// event it receives as "dispid(arg, arg)".
//
//   auto sink = MakeObject<RecordingSink>(comtest::ICounterEvents::iid);
//   point->Advise(sink->Identity(), &cookie);  ...  sink->Events()
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace platform::com {

class RecordingSink final : public Implements<IDispatch> {
 public:
  explicit RecordingSink(const IID& events) : events_(events) {}

  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string text = std::to_string(id) + "(";
    for (UINT i = params->cArgs; i-- > 0;) text += VariantToString(params->rgvarg[i]) + (i ? ", " : "");
    std::lock_guard lock(mutex_);
    events_seen_.push_back(text + ")");
    return answer;
  }

  HRESULT answer = S_OK;  // what Invoke returns

  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_seen_;
  }
  size_t Count() const {
    std::lock_guard lock(mutex_);
    return events_seen_.size();
  }

 protected:
  void* QueryExtra(const IID& iid) override { return iid == events_ ? static_cast<IDispatch*>(this) : nullptr; }

 private:
  IID events_;
  mutable std::mutex mutex_;
  std::vector<std::string> events_seen_;
};

}  // namespace platform::com
