// Cuts the bytes the host sends into command lines. A line ends at CR, except inside the
// binary packet of "aux_write(--" ... "--)": its bytes (the checksum may be CR) are taken
// as they come, from the sync byte up to ETX and the checksum byte after it.
//
//   emu::CommandFramer f;
//   for (char c : bytes) if (auto line = f.push(c)) run(*line);
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace emu {

class CommandFramer {
 public:
  static constexpr std::size_t kMaxLine = 512;  // longer lines are cut here (and then fail)

  // One byte from the host; returns the finished line (without its CR) when it ends one.
  // LF and empty lines are dropped.
  std::optional<std::string> push(char byte);
  void reset();

 private:
  enum class Mode { Text, Packet, Checksum };
  std::string line_;
  Mode mode_ = Mode::Text;
};

}  // namespace emu
