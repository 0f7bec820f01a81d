/*
 * Tests TReplyFramer, which cuts a received byte stream into reply lines ended by CR, and
 * DecodeString, which sorts one line into Ok, Err, MalformedErr or Other. Every framing row is fed
 * as two pieces split at each offset and then one byte at a time, so the lines must not depend on
 * how reads split the stream. Diluter packets inside a reply may hold CR, brackets or ETX in their
 * status, data or checksum bytes, and the framer must keep those bytes inside the line. A line
 * that has not yet seen its CR is held back, never delivered.
 */
#include "ostrel64/link/ReplyFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel64 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A diluter packet as the instrument wraps it: "--" SYNC STX addr status data ETX checksum "--".
Bytes Packet(std::uint8_t status, std::string_view data, std::uint8_t checksum) {
  // The literal is split after \x02 so that the address character "0" is not read as more digits
  // of the hex escape.
  std::string p = "--\xFF\x02" "0";
  p += static_cast<char>(status);
  p += data;
  p += '\x03';
  p += static_cast<char>(checksum);
  p += "--";
  return B(p);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Collector {
  std::vector<std::string> lines;
  int oversized = 0;
  // The second argument marks a line that passed the bound (64 bytes here); such lines are only
  // counted, so `lines` collects just the ones delivered whole.
  TReplyFramer framer{[this](std::string_view l, bool over) {
                        if (over)
                          ++oversized;
                        else
                          lines.emplace_back(l);
                      },
                      64};
};

TEST(ReplyFramer, FramesLinesWhateverTheSplit) {
  const struct {
    const char* name;
    Bytes stream;
    std::vector<std::string> lines;
  } rows[] = {
      {"ok", B("OK(12)\r"), {"OK(12)"}},
      {"two lines", B("ERR(5)\rERR(6)\r"), {"ERR(5)", "ERR(6)"}},
      {"CR inside brackets stays", B("OK(a\rb)\r"), {"OK(a\rb)"}},
      {"CR LF line ends", B("move_z(3)\r\nOK\r\n"), {"move_z(3)", "OK"}},
      {"unterminated tail kept back", B("OK(1)\rOK(2"), {"OK(1)"}},
      {"packet with CR checksum",
       Cat({B("OK("), Packet(0x60, "512", 13), B(")\r")}),
       {std::string("OK(--\xFF\x02" "0\x60" "512\x03\r--)")}},
      {"packet with brackets in it",
       Cat({B("OK("), Packet(')', "(", '('), B(")\rOK\r")}),
       {std::string("OK(--\xFF\x02" "0)(\x03(--)"), "OK"}},
      {"packet with status ETX", Cat({B("OK("), Packet(3, "", 13), B(")\r")}),
       {std::string("OK(--\xFF\x02" "0\x03\x03\r--)")}},
      {"echoed packet", Cat({B("aux_write("), Packet(')', "Q", 13), B(")\r")}),
       {std::string("aux_write(--\xFF\x02" "0)Q\x03\r--)")}},
      {"not a packet after all", B("OK(--\xFF" "x)\r"), {std::string("OK(--\xFFx)")}},
      {"packet whose end byte is damaged ends with its frame",
       B(std::string("OK(--\xFF\x02" "0\x60" "512X\x35--)\rOK\r")),
       {std::string("OK(--\xFF\x02" "0\x60" "512X\x35--)"), "OK"}},
      {"packet cut short ends with its frame", B(std::string("OK(--\xFF\x02" "0\x60--)\r")),
       {std::string("OK(--\xFF\x02" "0\x60--)")}},
  };
  for (const auto& row : rows) {
    // Whole, byte by byte, and split at every offset.
    for (std::size_t split = 0; split <= row.stream.size(); ++split) {
      Collector c;
      c.framer.Feed(std::span(row.stream).first(split));
      c.framer.Feed(std::span(row.stream).subspan(split));
      EXPECT_EQ(c.lines, row.lines) << row.name << " split at " << split;
    }
    Collector c;
    // Each byte is fed as a span of one, the smallest read a port can deliver.
    for (std::uint8_t b : row.stream) c.framer.Feed(std::span(&b, 1));
    EXPECT_EQ(c.lines, row.lines) << row.name << " byte by byte";
  }
}

TEST(ReplyFramer, ResetDropsThePartialLine) {
  Collector c;
  c.framer.Feed(B("OK(stale"));
  EXPECT_TRUE(c.framer.HasPartialLine());
  c.framer.Reset();
  c.framer.Feed(B("OK(1)\r"));
  EXPECT_EQ(c.lines, std::vector<std::string>{"OK(1)"});
}

TEST(ReplyFramer, OversizedLineIsReportedOnceAndResynchronises) {
  Collector c;  // bound 64
  // "OK(" plus 100 bytes passes the 64-byte bound inside the first feed; the y's that follow still
  // belong to that line, so exactly one oversize report is expected, and the framer is back in
  // step for "OK(2)" after the CR.
  c.framer.Feed(B("OK(" + std::string(100, 'x')));
  c.framer.Feed(B(std::string(100, 'y') + "\rOK(2)\r"));
  EXPECT_EQ(c.oversized, 1);
  EXPECT_EQ(c.lines, std::vector<std::string>{"OK(2)"});
}

TEST(ReplyFramer, UnendedPacketFallsBackToText) {
  Collector c;
  Bytes s = B("OK(--\xFF\x02" "0\x60");
  // A packet header followed by one more byte than a packet may carry, and no ETX: the framer must
  // stop treating it as a packet and read the rest as text, so the later ")\r" ends the line.
  s.insert(s.end(), TReplyFramer::kMaxPacketData + 1, 'a');  // no ETX ever
  // Bound the line above the packet so the fall-back, not the line bound, ends it.
  TReplyFramer f([&](std::string_view l, bool) { c.lines.emplace_back(l); }, 1024);
  f.Feed(s);
  f.Feed(B(")\r"));
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0].substr(0, 3), "OK(");
}

TEST(DecodeString, DecodesOkErrAndTheRest) {
  using K = TReplyLine::Kind;
  const struct {
    std::string line;
    K kind;
    std::string value;
    std::int32_t error;
  } rows[] = {
      {"OK(12)", K::Ok, "12", 0},
      {"OK", K::Ok, "", 0},
      {"OK()", K::Ok, "", 0},
      {"OK(1.5,2,3)", K::Ok, "1.5,2,3", 0},
      {"OK(a\rb)", K::Ok, "a\rb", 0},
      {"ERR(12)", K::Err, "", 12},
      {"ERR(77)", K::Err, "", 77},  // unknown numbers pass through
      {"ERR(2147483647)", K::Err, "", 2147483647},
      {"ERR(2147483648)", K::MalformedErr, "", 0},
      {"ERR(0)", K::MalformedErr, "", 0},  // would read as success
      {"ERR(-3)", K::MalformedErr, "", 0},
      {"ERR(+3)", K::MalformedErr, "", 0},
      {"ERR(x)", K::MalformedErr, "", 0},
      {"ERR()", K::MalformedErr, "", 0},
      {"ERR(12", K::MalformedErr, "", 0},
      {"ERR", K::MalformedErr, "", 0},
      {"OK(12", K::Other, "", 0},
      {"OKAY", K::Other, "", 0},
      {"position_read", K::Other, "", 0},
      {"", K::Other, "", 0},
  };
  // An ERR value must be a positive decimal fitting in 32 bits: 2147483647 passes and 2147483648
  // does not, and 0, a sign, no digits or a missing ")" make MalformedErr; an unclosed OK is Other
  // instead.
  for (const auto& r : rows) {
    const TReplyLine d = DecodeString(r.line);
    EXPECT_EQ(d.kind, r.kind) << r.line;
    EXPECT_EQ(d.value, r.value) << r.line;
    EXPECT_EQ(d.error, r.error) << r.line;
  }
}

}  // namespace
}  // namespace ostrel64
