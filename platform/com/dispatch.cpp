/*
 * Implements the dispatch pieces that work from an InterfaceDesc: name lookup, member resolution,
 * argument checks, and the conversion of a member failure into EXCEPINFO. It also provides helpers
 * that copy fixed-size byte blocks to and from VT_UI1 safe arrays. InvokeByDispid is the calling
 * side: it turns arguments given in natural order into the reversed DISPPARAMS that Invoke
 * expects. HResultName maps known result codes to their names for messages.
 */
#include "platform/com/dispatch.h"

#include <algorithm>
#include <vector>

#include "platform/com/errorinfo.h"

namespace platform::com {

// names[0] is the member and the rest are its parameter names. Every id is set to DISPID_UNKNOWN
// first, so any name left unresolved by an early return reads as unknown.
HRESULT DispGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // A null member name cannot match, so it fails like an unknown one.
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  const std::string member = Utf16ToUtf8(std::u16string_view(names[0]));
  const FuncDesc* f = desc.FindByName(member);
  if (!f) return DISP_E_UNKNOWNNAME;
  ids[0] = f->dispid;
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    const std::string pname = names[i] ? Utf16ToUtf8(std::u16string_view(names[i])) : std::string();
    // Each parameter name counts as unknown until it matches. The first unmatched name ends the
    // call, leaving the ids after it unknown.
    hr = DISP_E_UNKNOWNNAME;
    // Parameters are numbered in their natural order, as named arguments expect.
    for (size_t p = 0; p < f->ArgCount(); ++p) {
      if (NamesEqual(f->params[p].name, pname)) {
        // Names {Move, speed} against params (target, speed) give ids {f->dispid, 1}.
        ids[i] = static_cast<DISPID>(p);
        hr = S_OK;
        break;
      }
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

namespace detail {

// Put flags look up only the property-put entry. Otherwise a method is preferred, and the
// property-get is tried when the flags also allow it, so a METHOD|PROPERTYGET call finds either
// kind.
const FuncDesc* ResolveMember(const InterfaceDesc& desc, DISPID id, WORD flags, HRESULT& hr) {
  hr = DISP_E_MEMBERNOTFOUND;
  const FuncDesc* f = nullptr;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    f = desc.FindByDispid(id, InvokeKind::PropertyPut);
  } else {
    if (flags & DISPATCH_METHOD) f = desc.FindByDispid(id, InvokeKind::Method);
    if (!f && (flags & DISPATCH_PROPERTYGET)) f = desc.FindByDispid(id, InvokeKind::PropertyGet);
  }
  if (f) hr = S_OK;
  return f;
}

// Named arguments are accepted only as the single DISPID_PROPERTYPUT marker of a put. Because the
// count includes the value being put, a put's FuncDesc must count that value in ArgCount.
HRESULT CheckArguments(const FuncDesc& f, WORD flags, const DISPPARAMS* params) {
  if (!params) return E_INVALIDARG;
  // A nonzero count with no argument array is rejected before any argument is read.
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs) {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (!params->rgdispidNamedArgs) return E_INVALIDARG;
    if (!put || params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_NONAMEDARGS;
  }
  if (params->cArgs != f.ArgCount()) return DISP_E_BADPARAMCOUNT;
  return S_OK;
}

// Copies the thread's error information into EXCEPINFO and returns DISP_E_EXCEPTION, leaving the
// real code in scode. Without an EXCEPINFO, the raw code is returned instead.
HRESULT MemberFailed(HRESULT hr, EXCEPINFO* excep) {
  if (!excep) return hr;
  std::memset(excep, 0, sizeof *excep);
  excep->scode = hr;
  ComPtr<IErrorInfo> info;
  // Only S_OK counts as found, since GetErrorInfo answers S_FALSE when no error information was
  // set.
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    info->GetSource(&excep->bstrSource);
    info->GetDescription(&excep->bstrDescription);
  }
  return DISP_E_EXCEPTION;
}

// Only a non-null VT_UI1 array whose first bound has exactly size elements is accepted; a 16-byte
// block needs a 16-element array.
HRESULT BytesFromVariant(const VARIANT& v, void* out, size_t size) {
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return DISP_E_TYPEMISMATCH;
  if (v.parray->rgsabound[0].cElements != size) return DISP_E_TYPEMISMATCH;
  std::memcpy(out, v.parray->pvData, size);
  return S_OK;
}

// v takes ownership of the new array, and its previous contents are overwritten without being
// cleared, so v must hold nothing that needs freeing.
HRESULT BytesToVariant(VARIANT& v, const void* in, size_t size) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  if (!psa) return E_OUTOFMEMORY;
  std::memcpy(psa->pvData, in, size);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = psa;
  return S_OK;
}

// Returns the caller's array slot of a by-reference byte array so a member can replace that array;
// any other type gives nullptr.
SAFEARRAY** ByteArraySlot(VARIANT& v) {
  return v.vt == (VT_BYREF | VT_ARRAY | VT_UI1) ? v.pparray : nullptr;
}

}  // namespace detail

HRESULT InvokeByDispid(IDispatch* target, DISPID id, WORD flags, std::initializer_list<VARIANT> args, VARIANT* result,
                       EXCEPINFO* excep) {
  if (!target) return E_POINTER;
  // Invoke takes arguments last-first, so {a, b} is passed as rgvarg {b, a}.
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  // A put passes its argument as the named DISPID_PROPERTYPUT, which CheckArguments requires for
  // puts.
  DISPID putId = DISPID_PROPERTYPUT;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &putId : nullptr,
                    static_cast<UINT>(reversed.size()), put ? 1u : 0u};
  // The index of a failing argument is received here but not passed back to the caller.
  UINT argErr = 0;
  return target->Invoke(id, GUID_NULL, 0, flags, &params, result, excep, &argErr);
}

// Unlisted codes give an empty string rather than nullptr, so the result can be printed as it is.
const char* HResultName(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_NOTIMPL: return "E_NOTIMPL";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_POINTER: return "E_POINTER";
    case E_ABORT: return "E_ABORT";
    case E_FAIL: return "E_FAIL";
    case E_UNEXPECTED: return "E_UNEXPECTED";
    case E_ACCESSDENIED: return "E_ACCESSDENIED";
    case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case E_INVALIDARG: return "E_INVALIDARG";
    case CLASS_E_NOAGGREGATION: return "CLASS_E_NOAGGREGATION";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    case REGDB_E_CLASSNOTREG: return "REGDB_E_CLASSNOTREG";
    case CO_E_DLLNOTFOUND: return "CO_E_DLLNOTFOUND";
    case CO_E_ERRORINDLL: return "CO_E_ERRORINDLL";
    case DISP_E_UNKNOWNINTERFACE: return "DISP_E_UNKNOWNINTERFACE";
    case DISP_E_MEMBERNOTFOUND: return "DISP_E_MEMBERNOTFOUND";
    case DISP_E_PARAMNOTFOUND: return "DISP_E_PARAMNOTFOUND";
    case DISP_E_TYPEMISMATCH: return "DISP_E_TYPEMISMATCH";
    case DISP_E_UNKNOWNNAME: return "DISP_E_UNKNOWNNAME";
    case DISP_E_NONAMEDARGS: return "DISP_E_NONAMEDARGS";
    case DISP_E_BADVARTYPE: return "DISP_E_BADVARTYPE";
    case DISP_E_EXCEPTION: return "DISP_E_EXCEPTION";
    case DISP_E_OVERFLOW: return "DISP_E_OVERFLOW";
    case DISP_E_BADINDEX: return "DISP_E_BADINDEX";
    case DISP_E_ARRAYISLOCKED: return "DISP_E_ARRAYISLOCKED";
    case DISP_E_BADPARAMCOUNT: return "DISP_E_BADPARAMCOUNT";
    case DISP_E_PARAMNOTOPTIONAL: return "DISP_E_PARAMNOTOPTIONAL";
    case TYPE_E_INVDATAREAD: return "TYPE_E_INVDATAREAD";
    case TYPE_E_REGISTRYACCESS: return "TYPE_E_REGISTRYACCESS";
    case TYPE_E_LIBNOTREGISTERED: return "TYPE_E_LIBNOTREGISTERED";
    case TYPE_E_ELEMENTNOTFOUND: return "TYPE_E_ELEMENTNOTFOUND";
    case TYPE_E_CANTLOADLIBRARY: return "TYPE_E_CANTLOADLIBRARY";
    case CONNECT_E_NOCONNECTION: return "CONNECT_E_NOCONNECTION";
    case CONNECT_E_ADVISELIMIT: return "CONNECT_E_ADVISELIMIT";
    case CONNECT_E_CANNOTCONNECT: return "CONNECT_E_CANNOTCONNECT";
    case STG_E_FILENOTFOUND: return "STG_E_FILENOTFOUND";
    default: return "";
  }
}

}  // namespace platform::com
