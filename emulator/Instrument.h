// The instrument as a pure model, without I/O: one command line in, the echo and reply
// bytes out, with the time the motion takes before the reply. Keeps the arm, probe,
// relays, configuration, rack and platen types and the diluter pump behind "aux_write".
//
//   emu::Instrument inst;
//   emu::Response r = inst.handle("move_sample(1,3)", now);   // r.reply == "OK\r"
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "emulator/Pump.h"

namespace emu {

struct Response {
  std::string echo;   // the command line and CR while echo is on, else empty
  std::string reply;  // "OK(...)\r" or "ERR(n)\r"
  std::chrono::steady_clock::duration delay{};  // motion time before the reply is sent
};

// Firmware error numbers the instrument answers with.
enum InstrumentError : int {
  kInvalidCommand = 16,
  kInvalidParamCount = 17,
  kParamOutOfRange = 18,
  kInvalidConfigVar = 19,
  kConfigValueOutOfRange = 20,
};

// What reached one place on the platen through the probe, in pump steps: liquid dispensed
// into it, liquid drawn out of it, and air dispensed into it.
struct Liquid {
  int liquid_in = 0;
  int liquid_out = 0;
  int air_in = 0;
  int net() const { return liquid_in - liquid_out; }
};

// One stretch of the syringe's contents: air, or liquid from a place (x, y in 0.1 mm; the
// reservoir is {-1, -1}).
struct Segment {
  bool air = false;
  std::pair<int, int> source{-1, -1};
  int steps = 0;
};

class Instrument {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kRackPositions = 5;
  static constexpr int kMaxTube = 120;
  static constexpr double kMaxX = 600, kMaxY = 400, kMaxZ = 160;  // arm travel, mm

  explicit Instrument(double motion_scale = 0.0);

  // Runs one command line (without its CR).
  Response handle(std::string_view line, Clock::time_point now);
  // Echoes the line and answers ERR(err) without running it (an injected fault).
  Response reject(std::string_view line, int err);

  void set_motion_scale(double scale);
  void set_pump_present(bool present) { pump_present_ = present; }
  void set_travelling_rinse(bool present) { travelling_rinse_ = present; }

  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }
  int rack() const { return rack_; }
  int tube() const { return tube_; }
  bool echo() const { return echo_; }
  const std::array<char, 4>& relays() const { return relays_; }
  int rack_type(int position) const { return rack_types_.at(static_cast<std::size_t>(position)); }
  int platen_type() const { return platen_; }
  bool pump_present() const { return pump_present_; }
  bool travelling_rinse() const { return travelling_rinse_; }
  // A configuration variable's last written value; 0 when never written.
  double config(const std::string& name) const;
  const Pump& pump() const { return pump_; }
  // What each place received, by its position in 0.1 mm (tube 0 of any rack, the rinse
  // station, is {0, 0}); places never touched are absent.
  const std::map<std::pair<int, int>, Liquid>& places() const { return places_; }
  Liquid place(double x_mm, double y_mm) const;
  // The syringe from the probe end to the reservoir end.
  const std::deque<Segment>& syringe() const { return syringe_; }
  // Liquid and air sent to waste through the valve (dispenses not through the probe).
  int waste_steps() const { return waste_; }
  // Where move_sample(rack, tube) puts the arm, in millimetres.
  static std::pair<double, double> tube_position(int rack, int tube);
  Pump& pump() { return pump_; }

 private:
  std::string run(std::string_view line, Clock::time_point now, Clock::duration& delay);
  void account(int plunger_before, int valve);
  std::string error(int n);
  Clock::duration motion(double seconds) const;
  Clock::duration move_xy(double x, double y);

  double motion_scale_;
  double x_ = 0, y_ = 0, z_ = 0;
  int rack_ = 0, tube_ = 0;
  bool echo_ = true;
  std::array<char, 4> relays_{'0', '0', '0', '0'};
  std::array<int, kRackPositions> rack_types_{6, 60, 60, 60, 6};
  int platen_ = 0;
  bool pump_present_ = true;
  bool travelling_rinse_ = false;
  int latched_error_ = 0;  // last ERR sent, reported once by "error_read"
  std::map<std::string, double, std::less<>> config_;
  Pump pump_;
  std::map<std::pair<int, int>, Liquid> places_;
  std::deque<Segment> syringe_;
  int waste_ = 0;
};

}  // namespace emu
