/*
 * Builds and reads the diluter pump's framed packets and converts volumes and speeds to the pump's
 * units. A command packet is the sync and start bytes, address, sequence, command, end byte and an
 * XOR checksum. ParseDilutorReply checks the same frame on a reply and splits out its status byte
 * and data. The unit conversions round halves to even through a local helper, so their results do
 * not depend on the floating-point rounding mode.
 */
#include "ostrel64/driver/DilutorPacket.h"

#include <cmath>

namespace ostrel64 {

namespace {

// Rounds to the nearest integer, halves to even, whatever the current rounding mode.
long RoundHalfEven(double v) {
  const double floor = std::floor(v);
  const double diff = v - floor;
  // Example: 2.5 and 3.5 give 2 and 4; -2.5 has floor -3 and diff 0.5, and -3 is odd, so the
  // result is -2.
  if (diff > 0.5) return static_cast<long>(floor) + 1;
  if (diff < 0.5) return static_cast<long>(floor);
  const long f = static_cast<long>(floor);
  return f % 2 == 0 ? f : f + 1;
}

}  // namespace

std::uint8_t CalculateCRC(std::string_view command) {
  // ParseDilutorReply XORs every byte between the sync byte and the checksum, so both checks cover
  // the same frame positions.
  std::uint8_t crc = ADDR_d ^ STX_d ^ SEQ_d ^ ETX_d;
  for (char c : command) crc ^= static_cast<std::uint8_t>(c);
  return crc;
}

std::string DilutorPacket(std::string_view command) {
  std::string p;
  p.reserve(command.size() + 6);
  p += static_cast<char>(SYNC_d);
  p += static_cast<char>(STX_d);
  p += static_cast<char>(ADDR_d);
  p += static_cast<char>(SEQ_d);
  p += command;
  p += static_cast<char>(ETX_d);
  p += static_cast<char>(CalculateCRC(command));
  return p;
}

std::string AuxWriteCommand(std::string_view command) { return "aux_write(--" + DilutorPacket(command) + "--)"; }

TDilutorCommandClass ClassifyDilutorCommand(std::string_view command) {
  TDilutorCommandClass c;
  if (command.empty()) {
    c.recognised = false;
    return c;
  }
  const char first = command[0];
  if (first == '#') {
    // A lone '#' reads '\0' as its second byte and is unrecognised.
    const char second = command.size() > 1 ? command[1] : '\0';
    if (second == 'I') c.returnsValue = true;
    else if (second != 'L' && second != 'M' && second != 'T' && second != 'o') c.recognised = false;
    return c;
  }
  switch (first) {
    case 'A': case 'D': case 'P': case 'W':
      c.setsBusy = true;
      break;
    case '?': case '&': case 'Q':
      c.returnsValue = true;
      break;
    case 'B': case 'I': case 'K': case 'L': case 'O': case 'V': case 'c': case 'l': case 'o': case 'v': case '=':
      break;
    default:
      c.recognised = false;
  }
  return c;
}

TDilutorReply ParseDilutorReply(std::string_view packet) {
  TDilutorReply r;
  // No packet at all is not an error: the reply stays valid and only empty turns false below.
  if (packet.empty()) return r;
  r.empty = false;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(packet[i]); };
  if (packet.size() < 6) {
    r.valid = false;
    r.problem = "pump reply of " + std::to_string(packet.size()) + " bytes is too short for a packet";
    return r;
  }
  if (byte(0) != SYNC_d || byte(1) != STX_d || byte(packet.size() - 2) != ETX_d) {
    r.valid = false;
    r.problem = "pump reply is not framed FF 02 ... 03 checksum";
    return r;
  }
  std::uint8_t crc = 0;
  for (std::size_t i = 1; i + 1 < packet.size(); ++i) crc ^= byte(i);
  if (crc != byte(packet.size() - 1)) {
    r.valid = false;
    r.problem = "pump reply checksum " + std::to_string(byte(packet.size() - 1)) + " where " +
                std::to_string(crc) + " was due";
    return r;
  }
  const std::uint8_t status = byte(3);
  r.idle = (status & 0x20) != 0;
  r.pumpError = status & 0x1F;
  // Data is everything from byte 4 up to the ETX: a 6-byte packet, the shortest accepted, has
  // none, and an 8-byte one has 2 bytes.
  r.data = std::string(packet.substr(4, packet.size() - 6));
  return r;
}

int VolumeToSteps(double microlitres) {
  // Far beyond any stroke, and a few such counts still add up inside an int.
  constexpr int kMaxSteps = 1'000'000'000;
  // Written as !(x > 0) so NaN also gives 0. Example: 100 microlitres are 22.99 steps, which
  // rounds to 23.
  if (!(microlitres > 0)) return 0;
  const double steps = microlitres / 4.35;
  // Infinity and oversized volumes stop at kMaxSteps before the int conversion.
  if (!(steps < kMaxSteps)) return kMaxSteps;
  return static_cast<int>(RoundHalfEven(steps));
}

// Example: speed 1 gives 1000 / 261 = 3.83, which rounds to velocity 4.
int SpeedToVelocity(double speed) { return static_cast<int>(RoundHalfEven(speed * 1000.0 / 261.0)); }

}  // namespace ostrel64
