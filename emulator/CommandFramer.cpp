/*
 * Splits host bytes into command lines. Text mode ends a line at CR, while Packet and Checksum
 * keep every byte, CR included, through ETX and the one byte after it.
 */
#include "emulator/CommandFramer.h"

#include <string_view>

namespace emu {
namespace {
constexpr std::string_view kAuxWrite = "aux_write(--";
constexpr char kSync = '\xFF', kEtx = '\x03';
}  // namespace

void CommandFramer::reset() {
  line_.clear();
  mode_ = Mode::Text;
}

std::optional<std::string> CommandFramer::push(char byte) {
  switch (mode_) {
    case Mode::Packet:
      if (byte == kEtx) mode_ = Mode::Checksum;
      break;
    case Mode::Checksum:
      mode_ = Mode::Text;
      break;
    case Mode::Text:
      if (byte == '\r') {
        std::string line = std::move(line_);
        reset();
        if (line.empty()) return std::nullopt;
        return line;
      }
      if (byte == '\n') return std::nullopt;
      // Only a sync byte that arrives while the line is exactly the aux_write prefix opens a
      // packet.
      if (byte == kSync && std::string_view(line_) == kAuxWrite) mode_ = Mode::Packet;
      break;
  }
  if (line_.size() < kMaxLine) {
    line_ += byte;
  } else {
    mode_ = Mode::Text;  // an over-long packet must not swallow every CR that follows
  }
  return std::nullopt;
}

}  // namespace emu
