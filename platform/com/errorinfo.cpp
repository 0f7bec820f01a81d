/*
 * Keeps one error object per thread and serves IErrorInfo for it. SetErrorInfo and SetErrorText
 * replace this thread's slot, and GetErrorInfo moves the reference out to the caller, which leaves
 * the slot empty, so each error can be read only once. ErrorInfo holds the GUID and two texts
 * given at creation, and reports an empty help file and help context 0.
 */
#include "platform/com/errorinfo.h"

#include <string>

namespace platform::com {
namespace {

class ErrorInfo final : public Implements<IErrorInfo> {
 public:
  ErrorInfo(const GUID& guid, std::string_view source, std::string_view description)
      : guid_(guid), source_(source), description_(description) {}
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* s) override { return Give(source_, s); }
  HRESULT GetDescription(BSTR* s) override { return Give(description_, s); }
  HRESULT GetHelpFile(BSTR* s) override { return Give(Bstr(), s); }
  HRESULT GetHelpContext(DWORD* c) override {
    if (!c) return E_POINTER;
    *c = 0;
    return S_OK;
  }

 private:
  // Releases a Bstr made from b to the caller, who then owns that string, while the object keeps
  // its own text for later calls.
  static HRESULT Give(const Bstr& b, BSTR* out) {
    if (!out) return E_POINTER;
    *out = Bstr(b).release();
    return S_OK;
  }
  GUID guid_;
  Bstr source_, description_;
};

// Shared library: one slot per thread for every module of the process.
thread_local ComPtr<IErrorInfo> tErrorInfo;

}  // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  tErrorInfo = info;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = tErrorInfo.Detach();
  return *info ? S_OK : S_FALSE;
}

ComPtr<IErrorInfo> CreateErrorInfo(const GUID& guid, std::string_view source, std::string_view description) {
  return ComPtr<IErrorInfo>(new ErrorInfo(guid, source, description));
}

void SetErrorText(const GUID& guid, std::string_view source, std::string_view description) {
  tErrorInfo = CreateErrorInfo(guid, source, description);
}

}  // namespace platform::com
