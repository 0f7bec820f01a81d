// The diluter pump on the instrument's accessory port: takes the binary packets that arrive
// inside "aux_write(--...--)", keeps the plunger, valve, speeds and busy state, and holds the
// answer packet that the next "aux_read" fetches.
//
//   emu::Pump pump;  pump.receive(emu::Pump::packet("W4"), now);
//   std::string answer = pump.take_reply();   // FF 02 '0' status ... 03 checksum
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace emu {

class Pump {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kFullStroke = 5058;      // steps of a full syringe
  static constexpr unsigned char kSync = 0xFF, kStx = 0x02, kEtx = 0x03;
  static constexpr char kAddress = '2';         // the pump's own address
  static constexpr char kReplyAddress = '0';    // address of the host, on every answer
  static constexpr unsigned char kStatusBase = 0x40, kIdleBit = 0x20, kErrorMask = 0x1F;

  // Pump error numbers carried in the low five bits of the status byte.
  enum Error : int {
    kNoError = 0, kNotInitialised = 1, kInvalidCommand = 2, kInvalidOperand = 3,
    kChecksum = 4, kBusy = 7, kLimit = 8,
  };

  // XOR of the bytes from STX to ETX, both included (the sync byte is not counted).
  static unsigned char checksum(std::string_view stx_to_etx);
  // A host packet for `command`, as the driver wraps it: FF 02 '2' '1' command 03 checksum.
  static std::string packet(std::string_view command);

  // One packet from the accessory port. Packets that are not addressed to this pump or
  // are not framed FF 02 ... 03 checksum are ignored, as the pump would; all others leave
  // an answer packet.
  void receive(std::string_view packet, Clock::time_point now);
  // The waiting answer packet (empty when there is none); it is consumed.
  std::string take_reply();

  bool busy(Clock::time_point now) const { return now < busy_until_; }
  int plunger() const { return plunger_; }
  int max_plunger() const { return max_plunger_; }  // the fullest the syringe has been
  int valve() const { return valve_; }
  bool initialised() const { return initialised_; }
  int speed() const { return speed_; }
  // Multiplies how long a plunger move keeps the pump busy; 0: moves end at once.
  void set_motion_scale(double scale) { motion_scale_ = scale; }

 private:
  int execute(std::string_view command, Clock::time_point now, std::string& data);
  int move_to(int target, Clock::time_point now);
  void answer(int error, std::string_view data, Clock::time_point now);

  int plunger_ = 0;
  int max_plunger_ = 0;
  int valve_ = 0;
  bool initialised_ = false;
  int speed_ = 250;         // top speed "V", steps per second
  int error_ = kNoError;    // error of the last command that was not a query
  double motion_scale_ = 1.0;
  Clock::time_point busy_until_{};
  std::string reply_;
};

}  // namespace emu
