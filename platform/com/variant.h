// Variants with the types the contracts use, and one-dimensional variant arrays with their lower
// bound (the contracts' lists are 1-based).
//
//   SAFEARRAY* list = SafeArrayCreateVector(VT_I4, 1, 3);   LONG i = 1, v = 42;
//   SafeArrayPutElement(list, &i, &v);   Variant holder;  holder.vt = VT_ARRAY | VT_I4;  holder.parray = list;
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/types.h"

namespace platform::com {

class IUnknown;
class IDispatch;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// One-dimensional only.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
  VARTYPE vt;  // element type
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    BYTE bVal;
    CHAR cVal;
    SHORT iVal;
    USHORT uiVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    LONGLONG* pllVal;
    ULONGLONG* pullVal;
    LONG* plVal;
    ULONG* pulVal;
    INT* pintVal;
    UINT* puintVal;
    BYTE* pbVal;
    CHAR* pcVal;
    SHORT* piVal;
    USHORT* puiVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (text, reference, array; nothing behind VT_BYREF) and empties it.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);  // deep copy; dest is cleared first
// Converts between the scalar types and text (numbers as text use '.'), following references.
// DISP_E_TYPEMISMATCH when there is no conversion, DISP_E_OVERFLOW when the value does not fit.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// Element size for the element types an array may hold; 0 for others.
ULONG VarTypeSize(VARTYPE vt);
const char* VarTypeName(VARTYPE vt);  // "VT_I4", "VT_ARRAY|VT_I4" is not produced: base names only

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);  // dims must be 1
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out);
UINT SafeArrayGetDim(const SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt);
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, UINT dim, LONG* bound);  // lower - 1 when empty
// Copies the element out (a new BSTR, an added reference, a deep variant copy).
HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* index, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* index, const void* value);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// Owns what it holds; cleared on destruction.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(this, &o);
    return *this;
  }
  ~Variant() { VariantClear(this); }

  static Variant Int(LONG v);
  static Variant Bool(bool v);
  static Variant Float(FLOAT v);
  static Variant Double(DOUBLE v);
  static Variant Int64(LONGLONG v);
  static Variant Text(std::string_view utf8);
  static Variant Array(SAFEARRAY* owned);  // the element type's VT_ARRAY variant
  static Variant Ref(VARTYPE vt, void* target);  // VT_BYREF | vt to a caller's slot

  // Human-readable: numbers with '.', texts in UTF-8, arrays as "[1..3: a, b, c]".
  std::string ToString() const;
};

std::string VariantToString(const VARIANT& v);

}  // namespace platform::com
