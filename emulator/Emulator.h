// The instrument emulator: answers the instrument's serial command language (and the
// diluter's tunnelled pump protocol) on a pseudo-terminal, keeps the arm, probe, relay and
// syringe state, and injects faults. A test fixture: it shares no code with the driver.
//
//   emu::Emulator e({.link_path = dir / "COM1", .baud = 9600});
//   e.start();                                   // the driver opens dir/COM1
//   e.inject({.kind = emu::FaultKind::NoReply, .command = "position_read"});
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Instrument.h"

namespace emu {

enum class FaultKind {
  NoReply,     // swallow the command, answer nothing
  LateReply,   // answer after `delay`
  SplitReply,  // write the first half of the reply, pause `delay`, write the rest
  Garbled,     // replace some reply bytes with noise (the CR stays, so the line ends)
  ErrReply,    // answer ERR(err) instead of the normal reply
  HangUp,      // close the line when the command arrives (the peer sees a hang-up)
  DamagedPacketEnd,  // "aux_read": the pump packet's end byte (ETX) arrives as noise
};

struct Fault {
  FaultKind kind = FaultKind::NoReply;
  std::string command{};  // command name it applies to ("move_sample"); empty: any command
  int err = 16;           // ErrReply: the error number
  std::chrono::milliseconds delay{0};
  int count = 1;        // matching commands it applies to; -1: until cleared
};

struct Options {
  std::filesystem::path link_path{};  // stable symbolic link to the pseudo-terminal (required)
  int baud = 0;                     // 0: no pacing; else each byte takes 10 bits at this rate
  double motion_scale = 0.0;        // multiplies the arm's motion times; 0: moves are instant
};

struct State {
  double x_mm = 0, y_mm = 0, z_mm = 0;  // arm and probe position as position_read reports it
  int rack = 0, tube = 0;               // last move_sample target
  bool echo = true;                     // command echo (conf_write(hip_a_echo, n))
  char relays[4] = {'0', '0', '0', '0'};
  int syringe_steps = 0;                // diluter plunger position
  int max_syringe_steps = 0;            // the fullest the syringe has been
  int valve = 0;                        // diluter valve position
  bool pump_present = true;
  bool pump_busy = false;
};

class Emulator {
 public:
  explicit Emulator(Options options);
  ~Emulator();  // stops serving; removes the link unless someone pointed it elsewhere
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Opens a new pseudo-terminal, points the link at it, serves it. The first start takes the
  // lock "<link>.lock" for the emulator's life; std::runtime_error while another holds it.
  void start();
  void stop();   // closes the pseudo-terminal (the peer sees a hang-up); the link stays, but
                 // points at a path that cannot exist until the next start()
  bool running() const;
  std::filesystem::path device_path() const;  // the pseudo-terminal the link points at

  void inject(Fault fault);  // faults apply in the order injected
  void clear_faults();
  void set_pump_present(bool present);
  void set_travelling_rinse(bool present);  // what "dip_read" reports (default: absent)
  void set_motion_scale(double scale);      // applies from the next command on

  State state() const;
  // What reached the tube (rack, tube) or the point (x, y) mm through the probe; tube 0 is
  // the rinse station.
  Liquid tube_liquid(int rack, int tube) const;
  Liquid place_liquid(double x_mm, double y_mm) const;
  // The syringe's contents from the probe end, and what went to waste through the valve.
  std::vector<Segment> syringe() const;
  int waste_steps() const;
  std::vector<std::string> commands() const;  // every command line received, in order
  // The command lines the instrument itself answered with ERR, in order, each with its answer
  // ("conf_write(stpr_x_vf,0.000000) -> ERR(20)"); injected ERR faults are not among them.
  std::vector<std::string> refused() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace emu
