/*
 * Implements the variant and one-dimensional array functions on plain C storage. A conversion
 * reads the source into a Scalar, following VT_BYREF. Text bound for a number is parsed with
 * ParseNumber, and the value is then range-checked into the target with Fit or formatted with
 * NumberText. An array is one calloc'd block of cbElements-sized slots. ClearElement and
 * CopyElement are the per-slot free and deep copy that destroy, copy, get and put share, and
 * ElementAt turns a bounded index into a slot address.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace platform::com {
namespace {

// The value of a scalar variant (references followed) as one of three forms.
struct Scalar {
  // The kind says which member holds the value: i for Int and for Bool (as -1 or 0), u for Uint, r
  // for Real, text for Text.
  enum Kind { None, Int, Uint, Real, Text, Bool } kind = None;
  long long i = 0;
  unsigned long long u = 0;
  double r = 0;
  std::string text;
};

// Returns false for types it does not list, including VT_NULL, objects, arrays (the VT_ARRAY bit
// keeps the switch from matching) and a VT_BYREF variant with a null pointer. A by-value VT_EMPTY
// reads as 0, but a reference to one is refused. Every integer type except VT_UI8 fits a long
// long, so only VT_UI8 needs Uint.
bool ReadScalar(const VARIANT* v, Scalar& s) {
  const bool ref = (v->vt & VT_BYREF) != 0;
  if (ref && !v->byref) return false;
  switch (v->vt & ~VT_BYREF) {
    case VT_EMPTY: s.kind = Scalar::Int; s.i = 0; return !ref;
    case VT_I1: s.kind = Scalar::Int; s.i = ref ? *v->pcVal : v->cVal; return true;
    case VT_UI1: s.kind = Scalar::Int; s.i = ref ? *v->pbVal : v->bVal; return true;
    case VT_I2: s.kind = Scalar::Int; s.i = ref ? *v->piVal : v->iVal; return true;
    case VT_UI2: s.kind = Scalar::Int; s.i = ref ? *v->puiVal : v->uiVal; return true;
    case VT_I4: s.kind = Scalar::Int; s.i = ref ? *v->plVal : v->lVal; return true;
    case VT_INT: s.kind = Scalar::Int; s.i = ref ? *v->pintVal : v->intVal; return true;
    case VT_UI4: s.kind = Scalar::Int; s.i = ref ? *v->pulVal : v->ulVal; return true;
    case VT_UINT: s.kind = Scalar::Int; s.i = ref ? *v->puintVal : v->uintVal; return true;
    case VT_I8: s.kind = Scalar::Int; s.i = ref ? *v->pllVal : v->llVal; return true;
    case VT_UI8: s.kind = Scalar::Uint; s.u = ref ? *v->pullVal : v->ullVal; return true;
    case VT_R4: s.kind = Scalar::Real; s.r = ref ? *v->pfltVal : v->fltVal; return true;
    case VT_R8: s.kind = Scalar::Real; s.r = ref ? *v->pdblVal : v->dblVal; return true;
    case VT_BOOL: s.kind = Scalar::Bool; s.i = (ref ? *v->pboolVal : v->boolVal) ? -1 : 0; return true;
    case VT_BSTR: s.kind = Scalar::Text; s.text = BstrToUtf8(ref ? *v->pbstrVal : v->bstrVal); return true;
    default: return false;
  }
}

// Trims blanks and tabs, then takes "true" or "false" in any case as -1 or 0. It then tries
// signed, unsigned and floating forms in that order, and each try must consume the whole text.
// "18446744073709551615" overflows long long, so it becomes Uint. " 2.5 " stops both integer tries
// at '.', so it becomes Real 2.5.
bool ParseNumber(std::string_view t, Scalar& s) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t.empty()) return false;
  std::string lower;
  for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "true") { s.kind = Scalar::Int; s.i = -1; return true; }
  if (lower == "false") { s.kind = Scalar::Int; s.i = 0; return true; }
  long long i = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
  if (ec == std::errc() && p == t.data() + t.size()) { s.kind = Scalar::Int; s.i = i; return true; }
  unsigned long long u = 0;
  auto [pu, ecu] = std::from_chars(t.data(), t.data() + t.size(), u);
  if (ecu == std::errc() && pu == t.data() + t.size()) { s.kind = Scalar::Uint; s.u = u; return true; }
  double r = 0;
  auto [pr, ecr] = std::from_chars(t.data(), t.data() + t.size(), r);
  if (ecr == std::errc() && pr == t.data() + t.size()) { s.kind = Scalar::Real; s.r = r; return true; }
  return false;
}

// Writes out only when the value fits T, else DISP_E_OVERFLOW. A Real is first rounded with
// nearbyint, which under the default rounding mode sends 2.5 to 2 and 3.5 to 4. NaN and infinity
// overflow. Int and Bool share the last branch.
template <class T>
HRESULT Fit(const Scalar& s, T& out) {
  if (s.kind == Scalar::Real) {
    if (!std::isfinite(s.r)) return DISP_E_OVERFLOW;
    const double r = std::nearbyint(s.r);
    if (r < static_cast<double>(std::numeric_limits<T>::min()) || r > static_cast<double>(std::numeric_limits<T>::max()))
      return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return S_OK;
  }
  if (s.kind == Scalar::Uint) {
    if (s.u > static_cast<unsigned long long>(std::numeric_limits<T>::max())) return DISP_E_OVERFLOW;
    out = static_cast<T>(s.u);
    return S_OK;
  }
  // Negatives are refused before the unsigned comparison, because the cast would wrap them: -1
  // into VT_UI1 overflows instead of becoming 255.
  if constexpr (std::is_signed_v<T>) {
    if (s.i < static_cast<long long>(std::numeric_limits<T>::min()) || s.i > static_cast<long long>(std::numeric_limits<T>::max()))
      return DISP_E_OVERFLOW;
  } else {
    if (s.i < 0 || static_cast<unsigned long long>(s.i) > std::numeric_limits<T>::max()) return DISP_E_OVERFLOW;
  }
  out = static_cast<T>(s.i);
  return S_OK;
}

double AsDouble(const Scalar& s) {
  return s.kind == Scalar::Real ? s.r : s.kind == Scalar::Uint ? static_cast<double>(s.u) : static_cast<double>(s.i);
}

// to_chars gives the shortest text that reads back to the same value. A value from VT_R4 is
// printed as a float, so 0.1f gives "0.1" and not its double expansion.
std::string NumberText(const Scalar& s, VARTYPE from) {
  char buf[64];
  if (s.kind == Scalar::Real) {
    auto r = from == VT_R4 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(s.r))
                           : std::to_chars(buf, buf + sizeof buf, s.r);
    return std::string(buf, r.ptr);
  }
  if (s.kind == Scalar::Bool) return s.i ? "True" : "False";
  auto r = s.kind == Scalar::Uint ? std::to_chars(buf, buf + sizeof buf, s.u) : std::to_chars(buf, buf + sizeof buf, s.i);
  return std::string(buf, r.ptr);
}

// Frees what one slot owns, by element type; number slots own nothing. Null BSTRs and null
// pointers are accepted, which is what unwritten calloc'd slots hold.
void ClearElement(VARTYPE vt, void* p) {
  switch (vt) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(p)); break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(p)); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (auto* u = *static_cast<IUnknown**>(p)) u->Release();
      break;
    default: break;
  }
}

// Treats dest as raw storage and never frees its old content. A null BSTR copies as null; only a
// failed allocation for a non-null one returns E_OUTOFMEMORY.
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      BSTR copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
      if (s && !copy) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(dest) = copy;
      return S_OK;
    }
    case VT_VARIANT:
      // dest may be uninitialised memory, and VariantCopy clears its destination, so dest is
      // emptied first.
      VariantInit(static_cast<VARIANT*>(dest));
      return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(dest) = u;
      return S_OK;
    }
    default: std::memcpy(dest, src, size); return S_OK;
  }
}

// The offset is computed in long long, so index minus lower bound cannot overflow LONG. With lower
// bound 1 and 3 elements, 1..3 map to offsets 0..2, and 0 or 4 give DISP_E_BADINDEX.
HRESULT ElementAt(const SAFEARRAY* psa, const LONG* index, void** at) {
  if (!psa || !index) return E_INVALIDARG;
  const long long offset = static_cast<long long>(*index) - psa->rgsabound[0].lLbound;
  if (offset < 0 || offset >= psa->rgsabound[0].cElements) return DISP_E_BADINDEX;
  *at = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

}  // namespace

void VariantInit(VARIANT* v) {
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

// A VT_BYREF variant points at storage it does not own, so only its type is reset. If
// SafeArrayDestroy fails on a locked array, the variant is returned unchanged with that error.
HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      if (v->parray) {
        const HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr)) return hr;
      }
    } else {
      switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
        case VT_DISPATCH: if (v->pdispVal) v->pdispVal->Release(); break;
        default: break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

// The copy is built in tmp first: a shallow copy, then the owned part replaced by a new array, a
// new BSTR or an added reference. dest is cleared only after that succeeds, so a failure leaves
// dest as it was. A VT_BYREF source copies only its pointer.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT tmp;
  VariantInit(&tmp);
  tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      if (src->parray) {
        const HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (!tmp.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

// flags are ignored. An identical type is deep-copied. A reference to an object or array becomes a
// by-value copy of its target. Any other source goes through a Scalar. dest is cleared and written
// only at the end of each path, so on an error return it keeps its value.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if ((src->vt & VT_BYREF) && !src->byref) return E_POINTER;
  if (src->vt == vt) {
    // The copy is made before dest is cleared, so dest and src may be the same variant.
    // VariantInit takes ownership away from copy so its destructor frees nothing.
    Variant copy;
    const HRESULT hr = VariantCopy(&copy, src);
    if (FAILED(hr)) return hr;
    VariantClear(dest);
    *dest = copy;
    VariantInit(&copy);
    return S_OK;
  }
  // The target is read into the borrowed variant plain, and VariantCopy adds the reference or
  // copies the array, so dest owns its own. plain owns nothing and is not cleared. Any copy
  // failure is reported as E_OUTOFMEMORY.
  if ((src->vt & ~VT_BYREF) == vt && (vt == VT_UNKNOWN || vt == VT_DISPATCH || (vt & VT_ARRAY))) {
    VARIANT plain;
    VariantInit(&plain);
    plain.vt = vt;
    if (vt & VT_ARRAY)
      plain.parray = *src->pparray;
    else
      plain.punkVal = *src->ppunkVal;
    return VariantCopy(dest, &plain) == S_OK ? S_OK : E_OUTOFMEMORY;
  }
  Scalar s;
  if (!ReadScalar(src, s)) return DISP_E_TYPEMISMATCH;
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  HRESULT hr = S_OK;
  if (vt == VT_BSTR) {
    const VARTYPE from = src->vt & ~VT_BYREF;
    // VT_I4 42 gives "42", VT_BOOL true gives "True", and an empty variant gives empty text.
    const std::string text = s.kind == Scalar::Text ? s.text : from == VT_EMPTY ? std::string() : NumberText(s, from);
    out.bstrVal = SysAllocStringUtf8(text);
  } else {
    // "  300 " parses to Int 300, which Fit then refuses for VT_UI1 with DISP_E_OVERFLOW;
    // non-numeric text is a type mismatch.
    if (s.kind == Scalar::Text) {
      Scalar parsed;
      if (!ParseNumber(s.text, parsed)) return DISP_E_TYPEMISMATCH;
      s = parsed;
    }
    switch (vt) {
      case VT_I1: hr = Fit(s, out.cVal); break;
      case VT_UI1: hr = Fit(s, out.bVal); break;
      case VT_I2: hr = Fit(s, out.iVal); break;
      case VT_UI2: hr = Fit(s, out.uiVal); break;
      case VT_I4: hr = Fit(s, out.lVal); break;
      case VT_INT: hr = Fit(s, out.intVal); break;
      case VT_UI4: hr = Fit(s, out.ulVal); break;
      case VT_UINT: hr = Fit(s, out.uintVal); break;
      case VT_I8: hr = Fit(s, out.llVal); break;
      case VT_UI8: hr = Fit(s, out.ullVal); break;
      case VT_R4: {
        const double d = AsDouble(s);
        // Only finite values beyond float's range overflow; infinities and NaN convert as they
        // are.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) hr = DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
      }
      case VT_R8: out.dblVal = AsDouble(s); break;
      // Any nonzero number becomes VARIANT_TRUE, so both the text "true" (parsed as -1) and 0.5
      // give true.
      case VT_BOOL: out.boolVal = AsDouble(s) != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
      default: return DISP_E_TYPEMISMATCH;
    }
  }
  if (FAILED(hr)) return hr;
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

ULONG VarTypeSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

const char* VarTypeName(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return "VT_EMPTY";
    case VT_NULL: return "VT_NULL";
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_R4: return "VT_R4";
    case VT_R8: return "VT_R8";
    case VT_BSTR: return "VT_BSTR";
    case VT_DISPATCH: return "VT_DISPATCH";
    case VT_ERROR: return "VT_ERROR";
    case VT_BOOL: return "VT_BOOL";
    case VT_VARIANT: return "VT_VARIANT";
    case VT_UNKNOWN: return "VT_UNKNOWN";
    case VT_I1: return "VT_I1";
    case VT_UI1: return "VT_UI1";
    case VT_UI2: return "VT_UI2";
    case VT_UI4: return "VT_UI4";
    case VT_I8: return "VT_I8";
    case VT_UI8: return "VT_UI8";
    case VT_INT: return "VT_INT";
    case VT_UINT: return "VT_UINT";
    case VT_VOID: return "VT_VOID";
    case VT_HRESULT: return "VT_HRESULT";
    case VT_LPSTR: return "VT_LPSTR";
    case VT_RECORD: return "VT_RECORD";
    case VT_USERDEFINED: return "VT_USERDEFINED";
    default: return "VT_?";
  }
}

// calloc zeroes the header, so the lock count starts at 0. It also zeroes every slot, so BSTRs and
// pointers start null and variants start VT_EMPTY, which ClearElement frees without setup. An
// empty array still gets one slot, so a null pvData only means the allocation failed.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  const ULONG size = VarTypeSize(vt);
  if (size == 0) return nullptr;
  auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!psa) return nullptr;
  psa->cDims = 1;
  psa->cbElements = size;
  psa->vt = vt;
  psa->rgsabound[0] = {elements, lowerBound};
  psa->pvData = std::calloc(elements ? elements : 1, size);
  if (!psa->pvData) {
    std::free(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  if (dims != 1 || !bounds) return nullptr;
  return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

// Refuses arrays held by SafeArrayAccessData and leaves them intact; otherwise clears each slot
// before freeing.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  auto* p = static_cast<char*>(psa->pvData);
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) ClearElement(psa->vt, p + size_t{i} * psa->cbElements);
  std::free(psa->pvData);
  std::free(psa);
  return S_OK;
}

// The new array keeps the element type, lower bound and count, and its lock count starts at zero.
// If a slot fails, the partial copy is destroyed; slots not yet reached are still zeros, so
// clearing them frees nothing.
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!psa) return S_OK;
  SAFEARRAY* copy = SafeArrayCreateVector(psa->vt, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
  if (!copy) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    const size_t off = size_t{i} * psa->cbElements;
    const HRESULT hr = CopyElement(psa->vt, static_cast<char*>(copy->pvData) + off,
                                   static_cast<const char*>(psa->pvData) + off, psa->cbElements);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

UINT SafeArrayGetDim(const SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = static_cast<LONG>(psa->rgsabound[0].lLbound + static_cast<long long>(psa->rgsabound[0].cElements) - 1);
  return S_OK;
}

// value must be storage for one element of the array's type, and the caller owns the copy written
// there.
HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* index, void* value) {
  if (!value) return E_INVALIDARG;
  void* at = nullptr;
  const HRESULT hr = ElementAt(psa, index, &at);
  if (FAILED(hr)) return hr;
  return CopyElement(psa->vt, value, at, psa->cbElements);
}

// For owning types the new value is copied into scratch storage sized and aligned for a VARIANT,
// the largest slot. The old slot is cleared only after that copy succeeds, so a failed copy leaves
// the slot unchanged and putting a slot's own value back works.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, const void* value) {
  if (!value) return E_INVALIDARG;
  void* at = nullptr;
  HRESULT hr = ElementAt(psa, index, &at);
  if (FAILED(hr)) return hr;
  if (psa->vt == VT_BSTR || psa->vt == VT_VARIANT || psa->vt == VT_UNKNOWN || psa->vt == VT_DISPATCH) {
    alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
    hr = CopyElement(psa->vt, fresh, value, psa->cbElements);
    if (FAILED(hr)) return hr;
    ClearElement(psa->vt, at);
    std::memcpy(at, fresh, psa->cbElements);
    return S_OK;
  }
  std::memcpy(at, value, psa->cbElements);
  return S_OK;
}

// Each call adds a lock that SafeArrayDestroy honours, to be undone by one SafeArrayUnaccessData.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  ++psa->cLocks;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa || psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

namespace {
template <class Set>
Variant Made(VARTYPE vt, Set set) {
  Variant r;
  r.vt = vt;
  set(r);
  return r;
}
}  // namespace

Variant Variant::Int(LONG v) { return Made(VT_I4, [v](Variant& r) { r.lVal = v; }); }
Variant Variant::Bool(bool v) { return Made(VT_BOOL, [v](Variant& r) { r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }); }
Variant Variant::Float(FLOAT v) { return Made(VT_R4, [v](Variant& r) { r.fltVal = v; }); }
Variant Variant::Double(DOUBLE v) { return Made(VT_R8, [v](Variant& r) { r.dblVal = v; }); }
Variant Variant::Int64(LONGLONG v) { return Made(VT_I8, [v](Variant& r) { r.llVal = v; }); }
Variant Variant::Text(std::string_view utf8) {
  Variant r;
  r.vt = VT_BSTR;
  r.bstrVal = SysAllocStringUtf8(utf8);
  return r;
}
// Takes ownership of owned, and clearing the variant destroys it. A null array gives VT_ARRAY |
// VT_EMPTY, which prints as [].
Variant Variant::Array(SAFEARRAY* owned) {
  Variant r;
  r.vt = static_cast<VARTYPE>(VT_ARRAY | (owned ? owned->vt : VARTYPE{VT_EMPTY}));
  r.parray = owned;
  return r;
}
// Clearing a VT_BYREF variant frees nothing, so target stays the caller's and must outlive the
// variant.
Variant Variant::Ref(VARTYPE vt, void* target) {
  Variant r;
  r.vt = static_cast<VARTYPE>(VT_BYREF | vt);
  r.byref = target;
  return r;
}

std::string Variant::ToString() const { return VariantToString(*this); }

// With lower bound 1, an array holding 7, 8 and 9 prints "[1..3: 7, 8, 9]" and an empty one prints
// "[1..0:]". A scalar that VariantChangeType cannot turn into text prints as its type name in
// angle brackets.
std::string VariantToString(const VARIANT& v) {
  if (v.vt & VT_ARRAY) {
    const SAFEARRAY* psa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    if (!psa) return "[]";
    LONG lo = 0, hi = 0;
    SafeArrayGetLBound(psa, 1, &lo);
    SafeArrayGetUBound(psa, 1, &hi);
    std::string out = "[" + std::to_string(lo) + ".." + std::to_string(hi) + ":";
    for (LONG i = lo; i <= hi; ++i) {
      Variant element;
      // Non-variant slots are copied into the start of element's union with vt set first, so
      // element's destructor frees any BSTR or reference taken.
      if (psa->vt == VT_VARIANT) {
        SafeArrayGetElement(psa, &i, &element);
      } else {
        element.vt = psa->vt;
        SafeArrayGetElement(psa, &i, &element.llVal);
      }
      out += (i == lo ? " " : ", ") + element.ToString();
    }
    return out + "]";
  }
  switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY: return "";
    case VT_NULL: return "null";
    case VT_UNKNOWN: case VT_DISPATCH: return "<object>";
    default: break;
  }
  Variant text;
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return std::string("<") + VarTypeName(v.vt) + ">";
  return BstrToUtf8(text.bstrVal);
}

}  // namespace platform::com
