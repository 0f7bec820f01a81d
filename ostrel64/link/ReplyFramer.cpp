/*
 * Splits the serial byte stream into reply lines with a small state machine. TextByte tracks round
 * brackets and ends a line at a CR outside them, while the packet states in Feed walk through a
 * diluter packet byte by byte, so that its binary bytes are appended without being read as text.
 * Append enforces the line bound by raising overflow_, after which Feed only looks for a CR.
 * EndLine hands the finished line to the callback and resets every state. DecodeString stands
 * apart and classifies one finished line.
 */
#include "ostrel64/link/ReplyFramer.h"

#include <charconv>
#include <utility>

namespace ostrel64 {

namespace {
constexpr std::uint8_t kCR = 13;
constexpr std::uint8_t kLF = 10;
constexpr std::uint8_t kSync = 255;
constexpr std::uint8_t kStx = 2;
constexpr std::uint8_t kEtx = 3;
}  // namespace

TReplyFramer::TReplyFramer(LineEvent onLine, std::size_t maxLine)
    : onLine_(std::move(onLine)), maxLine_(maxLine) {
  line_.reserve(64);
}

void TReplyFramer::Reset() {
  line_.clear();
  inBrackets_ = false;
  packet_ = Packet::None;
  overflow_ = false;
}

void TReplyFramer::Append(std::uint8_t b) {
  if (line_.size() >= maxLine_) {
    overflow_ = true;
    return;
  }
  line_.push_back(static_cast<char>(b));
}

void TReplyFramer::EndLine() {
  // The flag is read before Reset clears it; an oversized line is reported with an empty view
  // because its text was cut at the bound.
  const bool oversized = overflow_;
  std::string line;
  line.swap(line_);
  Reset();
  if (oversized)
    onLine_(std::string_view(), true);
  else
    onLine_(line, false);
  // The string taken out for the callback is swapped back and emptied, so the next line reuses its
  // allocation.
  line_.swap(line);  // keep the capacity
  line_.clear();
}

bool TReplyFramer::EndsWithFrameClose() const {
  constexpr std::string_view kClose = "--)";
  // The close is only looked for in bytes after the opening bracket, so the bracket itself cannot
  // pass for the end of the frame.
  return line_.size() >= bracketAt_ + kClose.size() &&
         std::string_view(line_).substr(line_.size() - kClose.size()) == kClose;
}

void TReplyFramer::TextByte(std::uint8_t b) {
  if (!inBrackets_) {
    if (b == kCR) {
      EndLine();
      return;
    }
    // An LF right after a line ended by CR is dropped; an LF in the middle of a line is kept as
    // text.
    if (b == kLF && line_.empty()) return;  // a CR LF line end
    Append(b);
    if (b == '(') {
      inBrackets_ = true;
      // bracketAt_ is the line size just after "(", so "(--" followed by a 255 is seen when the
      // line has grown by exactly three bytes past it.
      bracketAt_ = line_.size();
    }
    return;
  }
  Append(b);
  if (b == ')') {
    inBrackets_ = false;
  } else if (b == kSync && line_.size() == bracketAt_ + 3 &&
             line_.compare(bracketAt_, 2, "--") == 0) {
    packet_ = Packet::WantStx;
  }
}

void TReplyFramer::Feed(std::span<const std::uint8_t> chunk) {
  for (const std::uint8_t b : chunk) {
    // Once the bound is passed, every byte other than CR is dropped.
    if (overflow_) {
      // The bracket state of a line that long is not to be trusted: resynchronise on any CR.
      if (b == kCR) EndLine();
      continue;
    }
    switch (packet_) {
      case Packet::None:
        TextByte(b);
        break;
      case Packet::WantStx:
        if (b == kStx) {
          Append(b);
          packet_ = Packet::WantAddress;
        } else {
          // A sync byte not followed by STX is no packet; this byte is handled as text, with
          // inBrackets_ still set.
          packet_ = Packet::None;  // not a packet: plain text inside the brackets
          TextByte(b);
        }
        break;
      case Packet::WantAddress:
        Append(b);
        packet_ = Packet::WantStatus;
        break;
      case Packet::WantStatus:
        Append(b);
        packet_ = Packet::Data;
        packetData_ = 0;
        break;
      case Packet::Data:
        // Inside packet data a CR is normally just data; it ends the line only when the line
        // already ends with "--)".
        if (b == kCR && EndsWithFrameClose()) {
          // The packet's end byte was lost or damaged, but its frame ended: the line ends
          // here, and the packet is read (and refused) as it came.
          EndLine();
          break;
        }
        Append(b);
        if (b == kEtx)
          packet_ = Packet::WantChecksum;
        else if (++packetData_ > kMaxPacketData)
          packet_ = Packet::None;
        break;
      case Packet::WantChecksum:
        Append(b);
        packet_ = Packet::None;  // back inside the brackets: "--)" follows
        break;
    }
  }
}

TReplyLine DecodeString(std::string_view line) {
  TReplyLine r;
  if (line == "OK") {
    r.kind = TReplyLine::Kind::Ok;
    return r;
  }
  // "OK()" has exactly four characters and gives Ok with an empty value.
  if (line.size() >= 4 && line.substr(0, 3) == "OK(" && line.back() == ')') {
    r.kind = TReplyLine::Kind::Ok;
    r.value = std::string(line.substr(3, line.size() - 4));
    return r;
  }
  if (line.substr(0, 3) == "ERR") {
    r.kind = TReplyLine::Kind::MalformedErr;
    // "ERR(1)" is the shortest well-formed error, with six characters; anything shorter, or
    // without the brackets, stays MalformedErr.
    if (line.size() < 6 || line[3] != '(' || line.back() != ')') return r;
    const std::string_view digits = line.substr(4, line.size() - 5);
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The digits must fill the whole bracket and give a positive number: "ERR(007)" gives 7, while
    // "ERR(-3)", "ERR(0)" and a number beyond 32 bits (out of range for from_chars) stay
    // MalformedErr.
    if (ec != std::errc() || end != digits.data() + digits.size() || n <= 0 || digits[0] == '+')
      return r;
    r.kind = TReplyLine::Kind::Err;
    r.error = n;
    return r;
  }
  // Any other line keeps the default kind, Other.
  return r;
}

}  // namespace ostrel64
