// IDispatch: late binding by name and dispatch id. DispatchImpl<Itf> serves a dual interface's
// IDispatch from its type library (names found whatever their case, arguments checked and
// converted, standard errors for unknown names, wrong counts and wrong types); the type
// library generator writes the DispatchTraits<Itf> it needs.
//
//   class Sampler : public Implements<DispatchImpl<ISampler>, ...> { ... };
//   DISPID id;  obj->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);  obj->Invoke(id, ..., &params, &result, ...);
#pragma once

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/typelib.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace platform::com {

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;

struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order: the last one first
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  void* pfnDeferredFillIn;
  SCODE scode;
};

class ITypeInfo;  // not served: type information comes from the type library file

class IDispatch : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, const IID& riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excep, UINT* argErr) = 0;

 protected:
  ~IDispatch() = default;
};

// One dispatch call on its way to a member.
struct DispCall {
  DISPPARAMS* params;
  VARIANT* result;   // may be null: the caller does not want the result
  UINT* argErr;      // may be null
  bool memberFailed = false;  // the member itself returned a failure
};

// What the generator writes for each dual interface.
template <class Itf>
struct DispatchTraits;
//   static const InterfaceDesc& Desc();
//   static HRESULT Call(Itf* obj, const FuncDesc& member, DispCall& call);

// GetIDsOfNames over a description: the member name first, then parameter names of that member.
HRESULT DispGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, UINT count, DISPID* ids);

// Finds the member for (id, flags), checks named and counted arguments, runs call, and turns a
// failure of the member into DISP_E_EXCEPTION with the thread's error information.
template <class F>
HRESULT DispInvoke(const InterfaceDesc& desc, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr, F&& call);

namespace detail {
const FuncDesc* ResolveMember(const InterfaceDesc& desc, DISPID id, WORD flags, HRESULT& hr);
HRESULT CheckArguments(const FuncDesc& f, WORD flags, const DISPPARAMS* params);
HRESULT MemberFailed(HRESULT hr, EXCEPINFO* excep);
}  // namespace detail

template <class F>
HRESULT DispInvoke(const InterfaceDesc& desc, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT* argErr, F&& call) {
  HRESULT hr = S_OK;
  const FuncDesc* f = detail::ResolveMember(desc, id, flags, hr);
  if (!f) return hr;
  hr = detail::CheckArguments(*f, flags, params);
  if (FAILED(hr)) return hr;
  if (result) VariantInit(result);
  DispCall dc{params, result, argErr};
  hr = call(*f, dc);
  if (FAILED(hr) && dc.memberFailed) return detail::MemberFailed(hr, excep);
  return hr;
}

// --- argument conversion ----------------------------------------------------------------

namespace detail {

template <class T>
constexpr VARTYPE VtOf() {
  if constexpr (std::is_enum_v<T>) return VT_I4;
  else if constexpr (std::is_same_v<T, std::int32_t>) return VT_I4;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return VT_UINT;
  else if constexpr (std::is_same_v<T, std::uint8_t>) return VT_UI1;
  else if constexpr (std::is_same_v<T, char>) return VT_I1;
  else if constexpr (std::is_same_v<T, std::int16_t>) return VT_BOOL;  // VARIANT_BOOL
  else if constexpr (std::is_same_v<T, float>) return VT_R4;
  else if constexpr (std::is_same_v<T, double>) return VT_R8;
  else if constexpr (std::is_same_v<T, std::int64_t>) return VT_I8;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return VT_UI8;
  else if constexpr (std::is_same_v<T, BSTR>) return VT_BSTR;
  else if constexpr (std::is_same_v<T, VARIANT>) return VT_VARIANT;
  else return VT_EMPTY;
}

template <class T>
constexpr bool kIsScalar = VtOf<T>() != VT_EMPTY && VtOf<T>() != VT_BSTR && VtOf<T>() != VT_VARIANT;
// Records travel over dispatch as arrays of their bytes (VT_ARRAY | VT_UI1, exact size).
template <class T>
constexpr bool kIsRecord = std::is_class_v<T> && std::is_trivially_copyable_v<T> && !std::is_same_v<T, VARIANT>;

template <class T>
T ScalarOf(const VARIANT& v) {
  switch (VtOf<T>()) {
    case VT_I4: return static_cast<T>(v.lVal);
    case VT_UINT: return static_cast<T>(v.uintVal);
    case VT_UI1: return static_cast<T>(v.bVal);
    case VT_I1: return static_cast<T>(v.cVal);
    case VT_BOOL: return static_cast<T>(v.boolVal);
    case VT_R4: return static_cast<T>(v.fltVal);
    case VT_R8: return static_cast<T>(v.dblVal);
    case VT_I8: return static_cast<T>(v.llVal);
    case VT_UI8: return static_cast<T>(v.ullVal);
    default: return T{};
  }
}

template <class T>
void SetScalar(VARIANT& v, T value) {
  v.vt = VtOf<T>();
  switch (VtOf<T>()) {
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_I1: v.cVal = static_cast<CHAR>(value); break;
    case VT_BOOL: v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R4: v.fltVal = static_cast<FLOAT>(value); break;
    case VT_R8: v.dblVal = static_cast<DOUBLE>(value); break;
    case VT_I8: v.llVal = static_cast<LONGLONG>(value); break;
    case VT_UI8: v.ullVal = static_cast<ULONGLONG>(value); break;
    default: break;
  }
}

HRESULT BytesFromVariant(const VARIANT& v, void* out, size_t size);  // VT_ARRAY|VT_UI1 of exactly size
HRESULT BytesToVariant(VARIANT& v, const void* in, size_t size);
SAFEARRAY** ByteArraySlot(VARIANT& v);  // VT_BYREF|VT_ARRAY|VT_UI1 target, or null

// An [in] or [in,out]/[out] argument.
template <class P, class = void>
struct Arg;

template <class T>
struct Arg<T, std::enable_if_t<kIsScalar<T>>> {
  T value{};
  HRESULT Load(VARIANT& v) {
    Variant c;
    const HRESULT hr = VariantChangeType(&c, &v, 0, VtOf<T>());
    if (FAILED(hr)) return hr;
    value = ScalarOf<T>(c);
    if constexpr (std::is_same_v<T, std::int16_t>) value = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  T Get() { return value; }
  void Finish() {}
};

template <>
struct Arg<BSTR> {
  Variant holder;
  HRESULT Load(VARIANT& v) { return VariantChangeType(&holder, &v, 0, VT_BSTR); }
  BSTR Get() { return holder.bstrVal; }
  void Finish() {}
};

// 8-bit text: travels as a COM string, reaches the member as UTF-8.
template <>
struct Arg<char*> {
  std::string text;
  HRESULT Load(VARIANT& v) {
    Variant c;
    const HRESULT hr = VariantChangeType(&c, &v, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    text = BstrToUtf8(c.bstrVal);
    return S_OK;
  }
  char* Get() { return text.data(); }
  void Finish() {}
};

template <class T>
struct Arg<T, std::enable_if_t<kIsRecord<T>>> {
  T value{};
  HRESULT Load(VARIANT& v) {
    const VARIANT* src = (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? v.pvarVal : &v;
    return BytesFromVariant(*src, &value, sizeof(T));
  }
  T Get() { return value; }
  void Finish() {}
};

// [out] and [in,out]: the caller passes a reference of the exact type (or a reference to a
// variant, which receives the value); a null reference is E_POINTER.
template <class T>
struct Arg<T*, std::enable_if_t<kIsScalar<T> || std::is_same_v<T, BSTR>>> {
  T local{};
  T* target = nullptr;
  VARIANT* variantSlot = nullptr;
  HRESULT Load(VARIANT& v) {
    if (!(v.vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
    if (!v.byref) return E_POINTER;
    if (v.vt == (VT_BYREF | VtOf<T>())) {
      target = static_cast<T*>(v.byref);
      return S_OK;
    }
    if (v.vt == (VT_BYREF | VT_VARIANT)) {
      variantSlot = v.pvarVal;
      if constexpr (kIsScalar<T>) {
        if (variantSlot->vt != VT_EMPTY) {
          Variant c;
          if (SUCCEEDED(VariantChangeType(&c, variantSlot, 0, VtOf<T>()))) local = ScalarOf<T>(c);
        }
      }
      target = &local;
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  T* Get() { return target; }
  void Finish() {
    if (!variantSlot) return;
    VariantClear(variantSlot);
    if constexpr (std::is_same_v<T, BSTR>) {
      variantSlot->vt = VT_BSTR;
      variantSlot->bstrVal = local;
    } else {
      SetScalar(*variantSlot, local);
    }
  }
};

template <class T>
struct Arg<T*, std::enable_if_t<kIsRecord<T>>> {
  T local{};
  SAFEARRAY** slot = nullptr;
  VARIANT* variantSlot = nullptr;
  HRESULT Load(VARIANT& v) {
    if (!(v.vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
    if (!v.byref) return E_POINTER;
    if (v.vt == (VT_BYREF | VT_VARIANT)) {
      variantSlot = v.pvarVal;
      return variantSlot->vt == VT_EMPTY ? S_OK : BytesFromVariant(*variantSlot, &local, sizeof(T));
    }
    slot = ByteArraySlot(v);
    if (!slot) return DISP_E_TYPEMISMATCH;
    VARIANT view;
    VariantInit(&view);
    view.vt = VT_ARRAY | VT_UI1;
    view.parray = *slot;
    return *slot ? BytesFromVariant(view, &local, sizeof(T)) : S_OK;
  }
  T* Get() { return &local; }
  void Finish() {
    if (variantSlot) {
      VariantClear(variantSlot);
      BytesToVariant(*variantSlot, &local, sizeof(T));
    } else if (slot) {
      Variant fresh;
      BytesToVariant(fresh, &local, sizeof(T));
      SafeArrayDestroy(*slot);
      *slot = fresh.parray;
      fresh.vt = VT_EMPTY;
    }
  }
};

// The [out,retval] slot.
template <class P>
struct Ret;

template <class T>
struct Ret<T*> {
  T value{};
  T* Get() { return &value; }
  void Store(VARIANT* result) {
    if constexpr (kIsScalar<T>) {
      if (result) SetScalar(*result, value);
    } else if constexpr (std::is_same_v<T, BSTR>) {
      if (result) {
        result->vt = VT_BSTR;
        result->bstrVal = value;
      } else {
        SysFreeString(value);
      }
    } else if constexpr (std::is_same_v<T, char*>) {
      if (result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringUtf8(value ? value : "");
      }
      CoTaskMemFree(value);
    } else if constexpr (std::is_same_v<T, VARIANT>) {
      if (result)
        *result = value;
      else
        VariantClear(&value);
    } else if constexpr (kIsRecord<T>) {
      if (result) BytesToVariant(*result, &value, sizeof(T));
    } else {
      static_assert(sizeof(T) == 0, "result type not served by dispatch");
    }
  }
  // A failed member may still have written a result that it owns.
  void Discard() {
    if constexpr (std::is_same_v<T, BSTR>) SysFreeString(value);
    if constexpr (std::is_same_v<T, char*>) CoTaskMemFree(value);
    if constexpr (std::is_same_v<T, VARIANT>) VariantClear(&value);
  }
  Ret() {
    if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&value);
  }
};

template <bool IsRet, class P>
struct SlotFor {
  using type = Arg<P>;
};
template <class P>
struct SlotFor<true, P> {
  using type = Ret<P>;
};

template <bool HasRetval, class Obj, class Fn, class... A, size_t... Is>
HRESULT InvokeImpl(Obj* obj, Fn fn, DispCall& call, std::index_sequence<Is...>) {
  constexpr size_t n = sizeof...(A);
  constexpr size_t nin = n - (HasRetval ? 1 : 0);
  if (call.params->cArgs != nin) return DISP_E_BADPARAMCOUNT;
  std::tuple<typename SlotFor<HasRetval && Is == n - 1, A>::type...> argSlots;
  HRESULT hr = S_OK;
  auto load = [&](auto& slot, size_t i) {
    if constexpr (requires { slot.Load(std::declval<VARIANT&>()); }) {
      if (FAILED(hr)) return;
      const size_t at = nin - 1 - i;
      hr = slot.Load(call.params->rgvarg[at]);
      if (FAILED(hr) && call.argErr) *call.argErr = static_cast<UINT>(at);
    }
  };
  (load(std::get<Is>(argSlots), Is), ...);
  (void)load;
  if (FAILED(hr)) return hr;
  hr = (obj->*fn)(std::get<Is>(argSlots).Get()...);
  if (FAILED(hr)) {
    if constexpr (HasRetval) std::get<n - 1>(argSlots).Discard();
    call.memberFailed = true;
    return hr;
  }
  auto finish = [&](auto& slot) {
    if constexpr (requires { slot.Finish(); }) slot.Finish();
  };
  (finish(std::get<Is>(argSlots)), ...);
  (void)finish;
  if constexpr (HasRetval) std::get<n - 1>(argSlots).Store(call.result);
  return S_OK;
}

}  // namespace detail

// Calls a member through its C++ slot with the dispatch arguments converted to its parameter
// types; HasRetval says that the last parameter is the [out,retval] one.
template <bool HasRetval, class Obj, class Itf, class... A>
HRESULT InvokeMember(Obj* obj, HRESULT (Itf::*fn)(A...), DispCall& call) {
  return detail::InvokeImpl<HasRetval, Obj, HRESULT (Itf::*)(A...), A...>(obj, fn, call,
                                                                         std::index_sequence_for<A...>{});
}

// IDispatch of one dual interface, served from its description.
template <class Itf>
class DispatchImpl : public Itf {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(DispatchTraits<Itf>::Desc(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override {
    return DispInvoke(DispatchTraits<Itf>::Desc(), id, flags, params, result, excep, argErr,
                      [this](const FuncDesc& f, DispCall& call) {
                        return DispatchTraits<Itf>::Call(static_cast<Itf*>(this), f, call);
                      });
  }

 protected:
  ~DispatchImpl() = default;
};

// Calls a member of a dispatch object by id with arguments in their natural order; the result
// (if any) goes to *result. For events and for clients.
HRESULT InvokeByDispid(IDispatch* target, DISPID id, WORD flags, std::initializer_list<VARIANT> args,
                       VARIANT* result = nullptr, EXCEPINFO* excep = nullptr);

}  // namespace platform::com
