// The contract's plain header on its own, in an executable that links nothing of the component
// runtime: the records keep the sizes the full header checks and read the bytes the server gets
// off the wire; the enumerations are 32-bit as in the library.
#include "ostrel64/typelib/NonOstrelSampler_Types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

// Had the plain header brought in a header of the component runtime, these names would already
// be that runtime's types and the declarations would not compile.
namespace platform::com {
using BSTR = void;
using HRESULT = void;
}  // namespace platform::com

namespace ostrel64 {
namespace {

TEST(ContractTypes, RecordsAndEnumerationsHaveTheSizesOfTheFullHeader) {
  static_assert(sizeof(TSamplerRecipeRec) == 56 && alignof(TSamplerRecipeRec) == 1);
  static_assert(sizeof(TSamplerStateRec) == 16 && alignof(TSamplerStateRec) == 2);
  static_assert(sizeof(TDilutorParameters) == 20 && alignof(TDilutorParameters) == 1);
  static_assert(std::is_same_v<std::underlying_type_t<TMoveID>, std::int32_t>);
  static_assert(midGoToTube == 0 && midCmdString == 11 && stDontCare == 4);
  static_assert(NonOstrelSamplerMajorVersion == 1 && NonOstrelSamplerMinorVersion == 0);
}

// A recipe as the server receives it: packed little-endian bytes, each field at its offset.
TEST(ContractTypes, ARecipeReadsTheBytesOfTheWire) {
  unsigned char wire[56] = {};
  wire[0] = 2;                      // destRack
  wire[1] = 7;                      // destTube
  wire[2] = 0x2C, wire[3] = 0x01;   // destHeight 300
  wire[5] = 6;                      // numSamples
  wire[12] = 0xC0, wire[13] = 0x3F; // sample1_vol 1.5
  wire[46] = 4;                     // sample6_rack
  wire[48] = 0x10, wire[49] = 0x27; // sample6_height 10000
  wire[53] = 0x40;                  // sample6_vol 2.0
  TSamplerRecipeRec recipe;
  std::memcpy(&recipe, wire, sizeof recipe);
  // Packed fields are read by value: a reference to one may be misaligned.
  EXPECT_EQ(recipe.destRack, 2);
  EXPECT_EQ(recipe.destTube, 7);
  EXPECT_EQ(int{recipe.destHeight}, 300);
  EXPECT_EQ(recipe.numSamples, 6);
  EXPECT_EQ(float{recipe.sample1_vol}, 1.5f);
  EXPECT_EQ(recipe.sample6_rack, 4);
  EXPECT_EQ(int{recipe.sample6_height}, 10000);
  EXPECT_EQ(float{recipe.sample6_vol}, 2.0f);
}

}  // namespace
}  // namespace ostrel64
