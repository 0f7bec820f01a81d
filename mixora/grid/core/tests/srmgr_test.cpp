/*
 * Tests TpsStringResource, a reader for binary string tables built by EncodeStringResource. Lookup
 * by id returns UTF-8 text or an empty string, and RaiseOnMissing turns a miss into an exception
 * naming the id. Damaged tables are refused on construction with a message that names the fault.
 * The tests also open a table compiled into the program by name, and check GetGridString and the
 * texts carried by the grid exceptions.
 */
#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/SRMgr.h"

#include <gtest/gtest.h>

using namespace mixora::grid;

namespace {

std::vector<std::byte> Table(std::vector<std::pair<std::uint32_t, std::u16string>> entries) {
  return EncodeStringResource(entries);
}

// Writes v low byte first into the four bytes starting at offset at; the damage rows use it to
// overwrite header and entry fields.
void PutU32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(v >> (8 * i));
}

}  // namespace

TEST(StringResource, LooksUpFirstLastMissingAndOutOfRange) {
  TpsStringResource table(Table({{10, u"ten"}, {20, u"tw\u00e9nty"}, {30, u"\U0001F600"}}));
  struct Row {
    std::uint32_t id;
    std::string text;
  } rows[] = {{10, "ten"}, {30, "\xF0\x9F\x98\x80"}, {20, "tw\xC3\xA9nty"}, {15, ""},
              {0, ""},     {9, ""},                  {31, ""},              {0xFFFFFFFF, ""}};
  // Stored UTF-16 texts come back as UTF-8. Ids between, below or above the stored ones, including
  // the largest 32-bit id, give an empty string.
  for (const Row& r : rows) EXPECT_EQ(table.GetString(r.id), r.text) << r.id;
}

TEST(StringResource, EmptyTableFindsNothing) {
  TpsStringResource empty(Table({}));
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.GetString(0), "");
  EXPECT_EQ(empty.GetString(1), "");
}

TEST(StringResource, RaiseOnMissingNamesTheId) {
  TpsStringResource table(Table({{5, u"x"}}));
  // With RaiseOnMissing set, a missing id throws instead of returning empty, and the message
  // carries the id in decimal.
  table.RaiseOnMissing = true;
  try {
    table.GetString(7);
    FAIL();
  } catch (const ETpsStringResourceError& e) {
    EXPECT_STREQ(e.what(), "String not found: 7");
  }
}

TEST(StringResource, MalformedTablesAreRefused) {
  const auto good = Table({{1, u"ab"}, {2, u"cd"}});
  struct Row {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
    const char* message_part;
  } rows[] = {
      {"magic", [](auto& b) { b[3] = std::byte{'1'}; }, "Invalid TPString resource"},
      {"short", [](auto& b) { b.resize(6); }, "Invalid TPString resource"},
      {"count", [](auto& b) { PutU32(b, 4, 0x40000000); }, "entry count 1073741824"},
      {"offset", [](auto& b) { PutU32(b, 8 + 12 + 4, 0xFFFFFFF0); }, "entry 1 (id 2) text at offset"},
      {"length", [](auto& b) { PutU32(b, 8 + 8, 1000); }, "past the resource size"},
      {"order", [](auto& b) { PutU32(b, 8 + 12, 1); }, "not above the id before it"},
      {"truncated", [](auto& b) { b.pop_back(); }, "entry 1 (id 2)"},
  };
  // Going by the damaged offsets, the entry count sits at byte 4, and 12-byte entries start at
  // byte 8, each holding id, text offset and length in that order. Each damage must make the
  // constructor throw, and only part of the message is checked.
  for (const Row& r : rows) {
    auto bytes = good;
    r.damage(bytes);
    try {
      TpsStringResource t(bytes);
      // Reaching this line means a damaged table was accepted.
      ADD_FAILURE() << r.name << " accepted";
    } catch (const ETpsStringResourceError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message_part), std::string::npos) << r.name << ": " << e.what();
    }
  }
}

TEST(StringResource, CompiledInTablesOpenAndMissingOnesAreNamed) {
  // SRMGR_STRINGS is a table compiled into the program. Its text for id 5 is the same message
  // raised for a damaged magic.
  TpsStringResource own("SRMGR_STRINGS");
  EXPECT_EQ(own.Count(), 5u);
  EXPECT_EQ(own.GetString(5), "Invalid TPString resource");
  try {
    TpsStringResource missing("NO_SUCH_TABLE");
    FAIL();
  } catch (const ETpsStringResourceError& e) {
    EXPECT_STREQ(e.what(), "String resource not found: NO_SUCH_TABLE");
  }
}

TEST(GridStrings, TextsAndLowSixteenBits) {
  struct Row {
    std::uint32_t id;
    const char* text;
  } rows[] = {
      {34275, "Default"},          {34275 + 65536, "Default"}, {34284, "Grid"},
      {34277, "(Unknown)"},        {32843, "ccWordRight"},      {33843, ""},
      {33768, "ccNone"},           {33768 + 74, "ccWordLeft"},   {0, ""},
      {40000, ""},                 {34223, "row number out of bounds"},
  };
  // GetGridString uses only the low 16 bits of the id, so 34275 + 65536 gives the same text as
  // 34275. Ids with no entry give an empty string.
  for (const Row& r : rows) EXPECT_EQ(GetGridString(r.id), r.text) << r.id;
}

TEST(GridStrings, ExceptionsCarryTheirTexts) {
  EXPECT_STREQ(ESAEOutOfBounds().what(), "Index is out of bounds for sparse array");
  EXPECT_STREQ(ESAEAtMaxSize().what(), "Sparse array is at the maximum size");
  EXPECT_STREQ(ETableNotFound().what(), "Command table not found or command table index out of range");
  EXPECT_STREQ(EDuplicateCommand().what(), "Duplicate command found while adding a new command to the table");
  EXPECT_STREQ(ENoControllerAssigned().what(), "No Controller assigned");
  EXPECT_STREQ(EGridTable(SMaxColumns).what(), "has maximum number of columns already");
  // Binding ESAEAtMaxSize to ESparseArrayError and the successful dynamic_cast show both levels of
  // the hierarchy beneath EGrdException.
  const ESparseArrayError& base = ESAEAtMaxSize();
  EXPECT_NE(dynamic_cast<const EGrdException*>(&base), nullptr);
}
