// Reply framing of the instrument's serial line: turns received chunks, however the line split
// them, into whole reply lines, and decodes one line into OK, ERR or something else.
//
//   TReplyFramer framer([](std::string_view line, bool oversized) { ... });
//   framer.Feed(chunk);  // calls back once per line ended by a CR outside brackets
//
// A line ends at a CR outside round brackets; a CR inside brackets belongs to the line. The
// diluter's binary packet (bytes 255, 2, address, status, data..., 3, checksum) inside
// "(--" ... "--)" is framed by its structure, so its bytes (CR and brackets included) neither
// end the line nor open or close brackets; a packet whose end byte never comes ends with its
// frame, at a CR after "--)". A partial line is kept across chunks. A line longer
// than the bound is reported once as oversized and the rest of it, up to the next CR, dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel64 {

class TReplyFramer {
 public:
  using LineEvent = std::function<void(std::string_view line, bool oversized)>;

  static constexpr std::size_t kDefaultMaxLine = 4096;
  static constexpr std::size_t kMaxPacketData = 256;  // longer: not a packet after all

  explicit TReplyFramer(LineEvent onLine, std::size_t maxLine = kDefaultMaxLine);

  void Feed(std::span<const std::uint8_t> chunk);
  void Reset();  // drops the partial line
  bool HasPartialLine() const { return !line_.empty() || overflow_; }

 private:
  enum class Packet : std::uint8_t { None, WantStx, WantAddress, WantStatus, Data, WantChecksum };

  void TextByte(std::uint8_t b);
  void Append(std::uint8_t b);
  void EndLine();
  bool EndsWithFrameClose() const;  // the line so far ends with the packet frame's "--)"

  LineEvent onLine_;
  std::size_t maxLine_;
  std::string line_;
  bool inBrackets_ = false;
  std::size_t bracketAt_ = 0;  // size of line_ just after the opening bracket
  Packet packet_ = Packet::None;
  std::size_t packetData_ = 0;
  bool overflow_ = false;
};

// One decoded reply line.
struct TReplyLine {
  enum class Kind : std::uint8_t {
    Ok,           // "OK" or "OK(value)"
    Err,          // "ERR(n)", n a positive 32-bit number
    MalformedErr, // begins with "ERR" but is not ERR(n) with a valid n
    Other,        // anything else: an echoed command, noise
  };
  Kind kind = Kind::Other;
  std::string value;  // Ok: the text between the brackets
  std::int32_t error = 0;  // Err: n
};

TReplyLine DecodeString(std::string_view line);

}  // namespace ostrel64
