// Error information per thread: a failing member leaves a description here for its caller,
// who takes it out (and so clears the slot) with GetErrorInfo.
//
//   platform::com::SetErrorText(ISampler::iid, "ostrel64", "Port COM3 cannot be opened");
//   ComPtr<IErrorInfo> info;  if (GetErrorInfo(0, info.put()) == S_OK) ...
#pragma once

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace platform::com {

class IErrorInfo : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  using Base = IUnknown;
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

// Replaces this thread's error information (nullptr clears it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands this thread's error information to the caller and clears it; S_FALSE when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
// A new error object with these texts.
ComPtr<IErrorInfo> CreateErrorInfo(const GUID& guid, std::string_view source, std::string_view description);
// SetErrorInfo of a new error object.
void SetErrorText(const GUID& guid, std::string_view source, std::string_view description);

}  // namespace platform::com
