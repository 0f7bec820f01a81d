/*
 * Checks the stream string codec and the file-id header by exact bytes. WriteStreamString output
 * is compared with hand-built bytes: a two-byte little-endian length, then the text in the
 * single-byte code page. ReadStreamString decodes the same bytes back and must consume all of
 * them. Further checks cover the 65535-byte limit, the wording of errors on cut-short input, the
 * short-string reader's capacity, and ReadFileId's tag and version checks.
 */
#include "mixora/services/ostreamstr.h"

#include <gtest/gtest.h>

namespace {

using namespace mixora;

// Each int is narrowed to a byte, so the tables can mix character literals and numbers in the
// 0–255 range.
std::vector<std::byte> Bytes(std::initializer_list<int> v) {
  std::vector<std::byte> out;
  for (int b : v) out.push_back(static_cast<std::byte>(b));
  return out;
}

// Copies the writer's bytes into a vector so that EXPECT_EQ can compare them against a Bytes()
// table.
std::vector<std::byte> Written(const TByteWriter& w) {
  return {w.Bytes().begin(), w.Bytes().end()};
}

TEST(StreamString, BytesOnTheWire) {
  struct Row {
    std::string text;
    std::vector<std::byte> bytes;
  } rows[] = {
      {"", Bytes({0, 0})},
      {"Cu", Bytes({2, 0, 'C', 'u'})},
      {std::string("a\0b", 3), Bytes({3, 0, 'a', 0, 'b'})},
      {"\xC3\xA9\xE2\x82\xAC", Bytes({2, 0, 0xE9, 0x80})},  // "é€" in Windows-1252
  };
  for (const auto& r : rows) {
    TByteWriter w;
    WriteStreamString(w, r.text);
    EXPECT_EQ(Written(w), r.bytes);
    // The expected table is decoded, not the writer's output, so the reader is checked on its own;
    // Remaining() of zero shows that it stops exactly after the length and the payload.
    TByteReader rd(r.bytes);
    EXPECT_EQ(ReadStreamString(rd), r.text);
    EXPECT_EQ(rd.Remaining(), 0u);
  }
}

TEST(StreamString, LongestTextRoundTripsAndLongerIsRefused) {
  TByteWriter w;
  const std::string longest(65535, 'x');
  WriteStreamString(w, longest);
  TByteReader r(w.Bytes());
  EXPECT_EQ(ReadStreamString(r), longest);
  // 65536 is one past the largest value a two-byte length holds, while 65535 round-trips above.
  EXPECT_THROW(WriteStreamString(w, std::string(65536, 'x')), EStreamError);
  EXPECT_THROW(WriteStreamString(w, "\xCE\xBC"), EStreamError);  // Greek mu has no byte
}

TEST(StreamString, CutShortInputNamesTheOffset) {
  const auto bytes = Bytes({'X', 5, 0, 'a', 'b'});
  TByteReader r(bytes);
  // One byte is consumed first, so the string starts at offset 1. Its payload starts at offset 3,
  // after the length 5, and only 'a' and 'b' remain, which gives the numbers in the message.
  r.ReadU8("lead");
  try {
    ReadStreamString(r);
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "stream string starting at offset 1 at offset 3: needs 5 bytes, 2 left");
  }
  // A single byte cannot even hold the two-byte length.
  const auto one = Bytes({7});
  TByteReader r1(one);
  EXPECT_THROW(ReadStreamString(r1), EStreamError);
}

TEST(ShortStreamString, KeepsAtMostTheCapacityButConsumesAll) {
  // Here the length is one byte. Capacity 2 keeps "ab", but all four payload bytes are consumed,
  // so the next byte read is 'Z'.
  const auto bytes = Bytes({4, 'a', 'b', 'c', 'd', 'Z'});
  TByteReader r(bytes);
  EXPECT_EQ(ReadShortStreamString(r, 2), "ab");
  EXPECT_EQ(r.ReadU8("next"), 'Z');
}

TEST(FileId, HeaderAndChecks) {
  TByteWriter w;
  WriteFileId(w, "RPSF", 9);
  // The header is the four tag characters followed by the version as a 32-bit little-endian
  // number.
  EXPECT_EQ(Written(w), Bytes({'R', 'P', 'S', 'F', 9, 0, 0, 0}));

  struct Row {
    std::vector<std::byte> bytes;
    int highest;
    int version;       // expected when no error
    const char* error;  // expected error text, or nullptr
  } rows[] = {
      {Bytes({'R', 'P', 'S', 'F', 9, 0, 0, 0}), 9, 9, nullptr},
      {Bytes({'R', 'P', 'S', 'F', 0xFF, 0xFF, 0xFF, 0xFF}), 9, -1, nullptr},  // caller checks < 1
      {Bytes({'R', 'P', 'S', 'F', 9, 0, 0, 0}), 8, 0, "File was created by a later program version"},
      {Bytes({'R', 'P', 'S', 'X', 1, 0, 0, 0}), 9, 0, "Invalid file format"},
      {Bytes({'R', 'P'}), 9, 0, "Invalid file format"},
      {Bytes({'R', 'P', 'S', 'F', 1}), 9, 0, "Invalid file format"},
  };
  for (const auto& r : rows) {
    TByteReader rd(r.bytes);
    // Rows without error text expect a version back; all-ones bytes read as -1, because ReadFileId
    // leaves the lower bound to its caller.
    if (!r.error) {
      EXPECT_EQ(ReadFileId(rd, "RPSF", r.highest), r.version);
      continue;
    }
    try {
      // A wrong tag and a header cut short both give the same format error text.
      ReadFileId(rd, "RPSF", r.highest);
      ADD_FAILURE() << "no error for " << r.error;
    } catch (const EFileFormatError& e) {
      EXPECT_STREQ(e.what(), r.error);
    }
  }
}

}  // namespace
