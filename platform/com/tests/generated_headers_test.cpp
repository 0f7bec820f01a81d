// The generator's plain header of the test server's contract, alone: it holds the enumerations
// and the records whose fields are plain, and leaves the record that holds text to the full
// header (see server_test.cpp).
#include "platform/com/tests/testserver/ComTest_Types.h"

#include <gtest/gtest.h>

#include <cstddef>

// TLabel holds a BSTR: had the plain header defined it, this declaration would not compile.
namespace comtest {
using TLabel = int;
}  // namespace comtest

namespace {

TEST(GeneratedPlainHeader, HoldsEnumerationsAndRecordsOfPlainFields) {
  static_assert(sizeof(comtest::TPoint) == 8 && alignof(comtest::TPoint) == 4);
  static_assert(offsetof(comtest::TPoint, y) == 4);
  static_assert(comtest::clBlue == 2 && sizeof(comtest::TColour) == 4);
  EXPECT_EQ(comtest::ComTestLibMajorVersion, 1);
}

}  // namespace
