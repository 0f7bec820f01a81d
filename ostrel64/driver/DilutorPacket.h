// The diluter pump's packets as they travel inside "aux_write(--...--)" and come back in the
// value of "aux_read": building a command packet, reading a reply packet, the command classes,
// and the pump's units (steps of 4.35 microlitres, velocities).
//
//   std::string line = AuxWriteCommand("Q");            // "aux_write(--" FF 02 "21Q" 03 53 "--)"
//   TDilutorReply r = ParseDilutorReply(packetBytes);    // r.idle, r.error (400 + n), r.data
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel64 {

constexpr std::uint8_t SYNC_d = 255, STX_d = 2, ADDR_d = '2', SEQ_d = '1', ETX_d = 3;

// XOR of the address, STX, sequence, every command byte and ETX.
std::uint8_t CalculateCRC(std::string_view command);
// FF 02 "2" "1" command 03 checksum.
std::string DilutorPacket(std::string_view command);
// The instrument command that carries `command` to the pump.
std::string AuxWriteCommand(std::string_view command);

struct TDilutorCommandClass {
  bool setsBusy = false;
  bool returnsValue = false;
  bool recognised = true;
};
TDilutorCommandClass ClassifyDilutorCommand(std::string_view command);

struct TDilutorReply {
  bool valid = true;      // empty, or framed FF 02 ... 03 checksum with a matching checksum
  bool empty = true;      // no packet at all
  bool idle = false;      // status bit 0x20
  int pumpError = 0;      // the low five status bits
  std::string data;       // bytes between the status byte and ETX
  std::string problem;    // what was wrong with an invalid packet
};
// Reads the packet the instrument passed on (the value of "aux_read" without its "--" wraps).
TDilutorReply ParseDilutorReply(std::string_view packet);

// Whole steps for a volume in microlitres, halves to even; negative volumes give 0, volumes
// of more than 10^9 steps give 10^9.
int VolumeToSteps(double microlitres);
// The "V" velocity for a speed setting: speed x 1000 / 261, halves to even.
int SpeedToVelocity(double speed);

}  // namespace ostrel64
