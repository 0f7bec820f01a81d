/*
 * Unit tests for the runtime's value layer: GUID text parsing and printing, length-prefixed BSTR
 * strings and their UTF-8/UTF-16 conversion, Variant type conversion, SAFEARRAY bounds and
 * locking, and per-thread error info. Most tests are tables of rows run in a loop. SCOPED_TRACE
 * names the input of the row that fails, so one bad row doesn't hide the others.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace platform::com {
namespace {

TEST(Guid, ParsesAndPrintsTheUsualText) {
  // MakeGuid works in a constant expression, so the static_asserts below check its field split at
  // compile time. GuidToString then prints the value back in upper case with braces.
  constexpr GUID clsid = MakeGuid("{8060E068-5093-465E-8A38-920B7F39349D}");
  static_assert(clsid.Data1 == 0x8060E068 && clsid.Data2 == 0x5093 && clsid.Data3 == 0x465E);
  static_assert(clsid.Data4[0] == 0x8A && clsid.Data4[7] == 0x9D);
  EXPECT_EQ(GuidToString(clsid), "{8060E068-5093-465E-8A38-920B7F39349D}");
  struct Row {
    const char* text;
    bool ok;
  };
  // Only rows marked ok must parse, and each one that does must equal clsid. So lower case and
  // missing braces change the text but not the value.
  const Row rows[] = {
      {"{8060e068-5093-465e-8a38-920b7f39349d}", true},  // lower case
      {"8060E068-5093-465E-8A38-920B7F39349D", true},    // no braces
      {"{8060E068-5093-465E-8A38-920B7F39349D", false},  // one brace
      {"{8060E068-5093-465E-8A38920B7F39349D}", false},  // dash missing
      {"{8060E068-5093-465E-8A38-920B7F39349G}", false},  // not hex
      {"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const auto g = ParseGuid(r.text);
    EXPECT_EQ(g.has_value(), r.ok);
    if (g) {
      EXPECT_EQ(*g, clsid);
    }
  }
}

TEST(Bstr, KeepsLengthPrefixAndRoundTripsUtf8) {
  struct Row {
    const char* utf8;
    size_t units;
  };
  // units counts UTF-16 code units, not UTF-8 bytes, so multi-byte rows have fewer units than
  // bytes, and the last row's four bytes give two units.
  const Row rows[] = {
      {"", 0}, {"Pelk3", 5}, {"\xC3\xA9t\xC3\xA9", 3}, {"\xE2\x82\xAC 5", 3}, {"\xF0\x9F\x98\x80", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    Bstr b(r.utf8);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b.length(), r.units);
    // The byte length is always twice the unit count, and the unit just past the end must be a
    // zero terminator.
    EXPECT_EQ(SysStringByteLen(b.get()), r.units * 2);
    EXPECT_EQ(b.get()[r.units], 0);
    EXPECT_EQ(b.utf8(), r.utf8);
  }
  // Embedded zeros count; nullptr is the empty text.
  const char16_t withZero[] = {u'a', 0, u'b'};
  // The view is built with an explicit length, so the zero in the middle is kept and counted
  // instead of ending the text.
  Bstr z(std::u16string_view(withZero, 3));
  EXPECT_EQ(z.length(), 3u);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrToUtf8(nullptr), "");
  // Broken input becomes replacement characters, never a read past the end.
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
  // Each byte that can't begin or continue a valid sequence becomes its own replacement character,
  // while the valid byte between them passes through unchanged.
  EXPECT_EQ(Utf8ToUtf16("\xE2\x28\xA1"), u"\uFFFD(\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong: neither byte starts a character
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Variant, ChangesTypeWithDotDecimalsAndRangeChecks) {
  struct Row {
    Variant from;
    VARTYPE to;
    HRESULT hr;
    const char* text;  // the converted value as text
  };
  // Rows with a null text expect failure with out left VT_EMPTY. Text converts with a dot decimal
  // and with surrounding spaces trimmed, but a comma decimal is a type mismatch. Values outside
  // the target range give DISP_E_OVERFLOW, e.g. 300 into VT_UI1 or -1 into VT_UINT. Doubles round
  // ties to even (2.5 gives 2, 3.5 gives 4). True converts to -1, any non-zero number converts to
  // True, and an empty variant becomes "" or 0.
  const Row rows[] = {
      {Variant::Int(42), VT_BSTR, S_OK, "42"},
      {Variant::Float(2.5f), VT_BSTR, S_OK, "2.5"},
      {Variant::Text("2.5"), VT_R4, S_OK, "2.5"},
      {Variant::Text(" 17 "), VT_I4, S_OK, "17"},
      {Variant::Text("2,5"), VT_R8, DISP_E_TYPEMISMATCH, nullptr},
      {Variant::Text("abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {Variant::Int(300), VT_UI1, DISP_E_OVERFLOW, nullptr},
      {Variant::Int(-1), VT_UINT, DISP_E_OVERFLOW, nullptr},
      {Variant::Double(2.5), VT_I4, S_OK, "2"},  // to even, as the platform rounds
      {Variant::Double(3.5), VT_I4, S_OK, "4"},
      {Variant::Int(5), VT_BOOL, S_OK, "True"},
      {Variant::Text("false"), VT_BOOL, S_OK, "False"},
      {Variant::Bool(true), VT_I4, S_OK, "-1"},
      {Variant::Int64(1LL << 40), VT_I4, DISP_E_OVERFLOW, nullptr},
      {Variant::Int64(1LL << 40), VT_BSTR, S_OK, "1099511627776"},
      {Variant(), VT_BSTR, S_OK, ""},
      {Variant(), VT_I4, S_OK, "0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.from.ToString() + " -> " + VarTypeName(r.to));
    Variant out;
    // out is fresh for every row, so the VT_EMPTY check on failure shows that a refused conversion
    // leaves the output empty.
    EXPECT_EQ(VariantChangeType(&out, &r.from, 0, r.to), r.hr);
    if (r.text) {
      EXPECT_EQ(out.vt, r.to);
      EXPECT_EQ(out.ToString(), r.text);
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY);
    }
  }
  LONG target = 7;
  // A by-reference variant is followed to its target, so converting it to VT_R8 reads the 7 stored
  // in target. A null reference gives E_POINTER instead of a read.
  Variant ref = Variant::Ref(VT_I4, &target);
  Variant out;
  EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 7.0);
  Variant nullRef = Variant::Ref(VT_I4, nullptr);
  EXPECT_EQ(VariantChangeType(&out, &nullRef, 0, VT_R8), E_POINTER);
}

TEST(SafeArray, KeepsItsLowerBoundAndOwnsItsTexts) {
  // A vector of three BSTRs with lower bound 1: valid indexes are 1..3, and the reported upper
  // bound is 3, not 2.
  SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 1, 3);
  ASSERT_NE(list, nullptr);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(list, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(list, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  for (LONG i = 1; i <= 3; ++i) {
    // Each Bstr is freed at the end of its iteration, which only works because the array stores
    // its own copy.
    Bstr text(std::to_string(i * 10));
    BSTR raw = text.get();
    EXPECT_EQ(SafeArrayPutElement(list, &i, &raw), S_OK);  // copies
  }
  LONG outside[] = {0, 4};
  BSTR dummy = nullptr;
  // Both indexes just outside 1..3 are refused with DISP_E_BADINDEX, and dummy is not written.
  for (LONG i : outside) EXPECT_EQ(SafeArrayGetElement(list, &i, &dummy), DISP_E_BADINDEX);
  Variant v = Variant::Array(list);
  // Copying the Variant copies the array itself, so the copy has its own parray, while its text
  // still shows the bounds and all three strings.
  Variant copy = v;
  EXPECT_EQ(copy.ToString(), "[1..3: 10, 20, 30]");
  EXPECT_NE(copy.parray, v.parray);

  // An empty list has bounds 1..0, not an empty variant.
  Variant empty = Variant::Array(SafeArrayCreateVector(VT_I4, 1, 0));
  EXPECT_EQ(empty.vt, VT_ARRAY | VT_I4);
  EXPECT_EQ(SafeArrayGetLBound(empty.parray, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(empty.parray, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 0);

  void* data = nullptr;
  // While data access is held, the array is locked and destroying it is refused. Unaccessing
  // releases the lock before empty goes out of scope.
  EXPECT_EQ(SafeArrayAccessData(empty.parray, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(empty.parray), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(empty.parray), S_OK);
  // A record element type is not accepted here, so no array is created.
  EXPECT_EQ(SafeArrayCreateVector(VT_RECORD, 0, 1), nullptr);
}

TEST(ErrorInfo, IsKeptPerThreadAndTakenOnce) {
  SetErrorText(GUID_NULL, "src", "first thread");
  std::thread([] {
    ComPtr<IErrorInfo> none;
    // The new thread sees no error info although the main thread set one, because the info is kept
    // per thread. Setting its own text there leaves the main thread's untouched.
    EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
    SetErrorText(GUID_NULL, "src", "second thread");
  }).join();
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr text;
  info->GetDescription(text.put());
  EXPECT_EQ(text.utf8(), "first thread");
  // GetErrorInfo hands the info over and clears it, so a second call on the same thread finds
  // nothing.
  EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
}

}  // namespace
}  // namespace platform::com
