// Fuzz target over reply framing and decoding: the input is a stream of reply bytes and the
// points where the line splits it into chunks. Whatever the split, the framer must give the
// same lines as for the whole stream, and no line may decode into something inconsistent.
//
// Input: byte 0 = number of cuts (mod 8), then one byte per cut (offset into the stream,
// modulo its length + 1), then the stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "ostrel64/link/ReplyFramer.h"

namespace {

using ostrel64::DecodeString;
using ostrel64::TReplyFramer;
using ostrel64::TReplyLine;

struct Lines {
  std::vector<std::string> lines;
  int oversized = 0;
};

Lines Frame(std::span<const std::uint8_t> stream, const std::vector<std::size_t>& cuts) {
  Lines out;
  TReplyFramer framer(
      [&](std::string_view line, bool over) {
        if (over)
          ++out.oversized;
        else
          out.lines.emplace_back(line);
      },
      256);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    if (cut < from) continue;
    framer.Feed(stream.subspan(from, cut - from));
    from = cut;
  }
  framer.Feed(stream.subspan(from));
  return out;
}

#define Check(ok) \
  do {            \
    if (!(ok)) {  \
      std::fprintf(stderr, "reply_fuzz: check failed at line %d: %s\n", __LINE__, #ok); \
      std::abort(); \
    }             \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t ncuts = data[0] % 8;
  if (size < 1 + ncuts) return 0;
  const std::span<const std::uint8_t> stream(data + 1 + ncuts, size - 1 - ncuts);
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < ncuts; ++i) cuts.push_back(data[1 + i] % (stream.size() + 1));

  const Lines whole = Frame(stream, {});
  const Lines split = Frame(stream, cuts);
  Check(whole.lines == split.lines && whole.oversized == split.oversized);

  for (const std::string& line : whole.lines) {
    Check(line.size() <= 256);
    const TReplyLine d = DecodeString(line);
    switch (d.kind) {
      case TReplyLine::Kind::Ok:
        Check(line.rfind("OK", 0) == 0);
        Check(d.value.size() + (d.value.empty() && line == "OK" ? 2 : 4) == line.size());
        Check(d.error == 0);
        break;
      case TReplyLine::Kind::Err:
        Check(d.error > 0 && line.rfind("ERR(", 0) == 0 && line.back() == ')');
        Check(line.find_first_not_of("0123456789", 4) == line.size() - 1);
        break;
      case TReplyLine::Kind::MalformedErr:
        Check(line.rfind("ERR", 0) == 0 && d.error == 0);
        break;
      case TReplyLine::Kind::Other:
        Check(d.value.empty() && d.error == 0);
        break;
    }
  }
  return 0;
}
