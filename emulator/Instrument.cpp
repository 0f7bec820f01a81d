/*
 * Runs the instrument's command language on an in-memory model. handle echoes the line while echo
 * is on and adds a CR to what run answers. run parses the line with split_command, checks the
 * parameter count before any range, and sends every refusal through error, which latches the
 * number for error_read. Motion commands set the reply delay from travel distance times
 * motion_scale_. aux_write hands the packet to the pump, and when the plunger moves, account
 * updates the syringe's segment deque and charges each place, keyed in 0.1 mm, with what it gave
 * or received.
 */
#include "emulator/Instrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace emu {
namespace {

// Only spaces and tabs are stripped, not CR or other whitespace.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <typename T>
std::optional<T> parse_number(std::string_view s) {
  T value{};
  // from_chars accepts no leading '+' or whitespace, so "+5" and " 5" fail the whole-string check
  // below.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // Floating from_chars parses "inf" and "nan", so they are turned away here rather than passing
    // the range checks.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

std::string fixed1(double v) {
  char buf[32];
  // One decimal, rounded: 12.345 becomes "12.3"; only a value too long for 32 characters falls
  // back to "0.0".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.0");
}

// A command line split into its name and its bracketed, comma-separated parameters.
struct Parsed {
  std::string_view name;
  std::vector<std::string_view> params;
};

// "relay_write(a, 1)" gives name "relay_write" and params "a", "1". The name is not trimmed, so
// "move_xy (1,2)" gets an unknown name. "f(,)" gives two empty params, which then fail number
// parsing.
std::optional<Parsed> split_command(std::string_view line) {
  Parsed p;
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) {
    p.name = line;
    return p;
  }
  // A line containing '(' is never empty, so back() is valid here; without a closing ')' the
  // caller answers ERR(16).
  if (line.back() != ')') return std::nullopt;
  p.name = line.substr(0, open);
  std::string_view inner = line.substr(open + 1, line.size() - open - 2);
  // "f()" and "f( )" both yield zero parameters rather than one empty one.
  if (trim(inner).empty()) return p;
  while (true) {
    const std::size_t comma = inner.find(',');
    // When no comma is left, substr(0, npos) takes the rest of the text as the last parameter.
    p.params.push_back(trim(inner.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return p;
}

// Range of one configuration variable; false when the name is not one.
bool config_range(std::string_view name, double& lo, double& hi, bool& open_low) {
  // Names of the form stpr_<axis>_<param> have a lower bound that is excluded: "stpr_x_vf" gives
  // (0, 20], so writing 0.000000 answers ERR(20).
  open_low = false;
  if (name.starts_with("stpr_")) {
    std::string_view rest = name.substr(5);
    const std::size_t us = rest.find('_');
    if (us == std::string_view::npos) return false;
    const std::string_view axis = rest.substr(0, us), param = rest.substr(us + 1);
    if (axis != "x" && axis != "t" && axis != "z" && axis != "zd" && axis != "zu") return false;
    open_low = true;
    lo = 0;
    if (param == "vi" || param == "a") hi = 10;
    else if (param == "vf") hi = 20;
    else if (param == "j") hi = 1;
    else return false;
    return true;
  }
  struct Var { std::string_view name; double lo, hi; };
  // These ranges include both ends; hip_a_echo's range is narrowed to exactly 0 or 1 by the
  // caller.
  static constexpr Var vars[] = {
      {"tm_time", 0, 60000}, {"sp_mode", 0, 3}, {"move_z_min", 0, Instrument::kMaxZ},
      {"move_z_max", 0, Instrument::kMaxZ}, {"hip_a_echo", 0, 1},
  };
  for (const Var& v : vars) {
    if (v.name == name) {
      lo = v.lo;
      hi = v.hi;
      return true;
    }
  }
  return false;
}

// Rounds millimetres to whole 0.1 mm so that the same spot reached by different arithmetic shares
// one entry: (40.0, 30.04) becomes (400, 300).
std::pair<int, int> place_key(double x, double y) {
  return {static_cast<int>(std::lround(x * 10)), static_cast<int>(std::lround(y * 10))};
}

// The probe draws liquid when it is this deep (z counts down from the top), air above it.
constexpr double kLiquidDepth = 120;
// The valve the pump's 'O' command selects; only plunger moves through it touch the place under
// the probe.
constexpr int kProbeValve = 2;

constexpr double kXYSpeed = 300;   // mm/s
constexpr double kZSpeed = 100;    // mm/s
// The settle times are added to every move, so even a zero-length move takes time when
// motion_scale_ is non-zero.
constexpr double kXYSettle = 0.15, kZSettle = 0.10, kHomeTime = 1.5;  // s
constexpr const char* kIdentity = "EMU-SAMPLER 1.00";

}  // namespace

// Tube 0 is the rinse station at the origin; racks stand 100 mm apart, their tubes on a
// 15 mm grid of six columns.
std::pair<double, double> Instrument::tube_position(int rack, int tube) {
  // Tube 0 of any rack is the rinse station. Rack 1, tube 8 is column 1, row 1: (40 + 100 + 15, 30
  // + 15) = (155, 45). Rack 4, tube 120 gives (515, 315), inside the 600 by 400 travel.
  if (tube == 0) return {0, 0};
  const int col = (tube - 1) % 6, row = (tube - 1) / 6;
  return {40.0 + 100.0 * rack + 15.0 * col, 30.0 + 15.0 * row};
}

Liquid Instrument::place(double x_mm, double y_mm) const {
  auto it = places_.find(place_key(x_mm, y_mm));
  // A lookup that inserts nothing: an untouched place reads as all zeros.
  return it == places_.end() ? Liquid{} : it->second;
}

// Follows one plunger move: a draw through the probe takes liquid from the place under it
// (air when the probe is not down in it) at the probe end; a draw through another valve
// takes diluent from the reservoir at the other end. A dispense through the probe pushes out
// the probe end first into the place under it; through another valve the reservoir end goes
// to waste.
void Instrument::account(int plunger_before, int valve) {
  // A positive delta is a draw. The syringe's front is the probe end, so probe draws go to the
  // front and reservoir draws to the back with the default source {-1, -1}. Example: drawing 100
  // steps at z 130 adds a 100-step liquid segment and 100 to that place's liquid_out. Dispensing
  // 30 through the probe elsewhere then leaves 70 steps and adds 30 to the new place's liquid_in.
  const int delta = pump_.plunger() - plunger_before;
  const auto here = place_key(x_, y_);
  const bool through_probe = valve == kProbeValve;
  if (delta > 0) {
    Segment seg;
    seg.steps = delta;
    if (through_probe) {
      seg.air = z_ < kLiquidDepth;
      seg.source = here;
      if (!seg.air) places_[here].liquid_out += delta;
      syringe_.push_front(seg);
    } else {
      syringe_.push_back(seg);
    }
    return;
  }
  int left = -delta;
  // Steps left over once the recorded contents are used up are charged nowhere.
  while (left > 0 && !syringe_.empty()) {
    Segment& seg = through_probe ? syringe_.front() : syringe_.back();
    const int take = std::min(left, seg.steps);
    if (through_probe) {
      Liquid& place = places_[here];
      (seg.air ? place.air_in : place.liquid_in) += take;
    } else {
      waste_ += take;
    }
    seg.steps -= take;
    left -= take;
    if (seg.steps == 0) {
      if (through_probe) syringe_.pop_front();
      else syringe_.pop_back();
    }
  }
}

Instrument::Instrument(double motion_scale) : motion_scale_(motion_scale) {
  // The pump shares the arm's scale, so the timing of both parts shrinks or grows together.
  pump_.set_motion_scale(motion_scale);
}

void Instrument::set_motion_scale(double scale) {
  motion_scale_ = scale;
  pump_.set_motion_scale(scale);
}

double Instrument::config(const std::string& name) const {
  auto it = config_.find(name);
  return it == config_.end() ? 0.0 : it->second;
}

Instrument::Clock::duration Instrument::motion(double seconds) const {
  // A scale of 0 makes every motion instant; 2.0 s at scale 0.5 becomes 1 s.
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(seconds * motion_scale_));
}

Instrument::Clock::duration Instrument::move_xy(double x, double y) {
  // Both axes move at once, so the longer leg sets the time: (0,0) to (155,45) takes 0.15 +
  // 155/300, about 0.67 s before scaling.
  const double travel = std::max(std::abs(x - x_), std::abs(y - y_));
  x_ = x;
  y_ = y;
  return motion(kXYSettle + travel / kXYSpeed);
}

std::string Instrument::error(int n) {
  // Every ERR the model sends overwrites the latch, including one sent by reject.
  latched_error_ = n;
  return "ERR(" + std::to_string(n) + ")";
}

Response Instrument::handle(std::string_view line, Clock::time_point now) {
  Response r;
  // The echo is built before run, so conf_write(hip_a_echo,0) is still echoed itself and only
  // later lines go silent.
  if (echo_) r.echo = std::string(line) + '\r';
  // delay is set only by motion commands and stays zero otherwise.
  r.reply = run(line, now, r.delay) + '\r';
  return r;
}

Response Instrument::reject(std::string_view line, int err) {
  Response r;
  // Nothing runs, so no state changes except the latched error.
  if (echo_) r.echo = std::string(line) + '\r';
  r.reply = error(err) + '\r';
  return r;
}

std::string Instrument::run(std::string_view line, Clock::time_point now, Clock::duration& delay) {
  // The accessory tunnel carries a binary packet: it is not split at commas.
  constexpr std::string_view kAuxWrite = "aux_write(";
  // Checked before split_command because the packet may hold commas and parentheses.
  if (line.starts_with(kAuxWrite)) {
    if (!line.ends_with(')')) return error(kInvalidCommand);
    std::string_view wrapped = line.substr(kAuxWrite.size(), line.size() - kAuxWrite.size() - 1);
    // The payload must be wrapped as "--" + packet + "--"; "----" passes with an empty packet,
    // which the pump drops.
    if (wrapped.size() < 4 || !wrapped.starts_with("--") || !wrapped.ends_with("--")) {
      return error(kParamOutOfRange);
    }
    // With no pump the write still answers OK, but the packet is discarded and aux_read answers
    // "OK()".
    if (pump_present_) {
      // The valve is read before the packet runs, so the move is accounted with the valve that was
      // set when it started.
      const int before = pump_.plunger(), valve = pump_.valve();
      pump_.receive(wrapped.substr(2, wrapped.size() - 4), now);
      if (pump_.plunger() != before) account(before, valve);
    }
    return "OK";
  }

  const std::optional<Parsed> cmd = split_command(line);
  if (!cmd) return error(kInvalidCommand);
  const std::string_view name = cmd->name;
  const auto& params = cmd->params;
  // The lambdas index params without bounds checks; each caller checks the count first.
  auto count_is = [&](std::size_t n) { return params.size() == n; };
  auto int_in = [&](std::size_t i, int lo, int hi) -> std::optional<int> {
    auto v = parse_number<int>(params[i]);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
  };
  auto real_in = [&](std::size_t i, double lo, double hi) -> std::optional<double> {
    auto v = parse_number<double>(params[i]);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
  };

  if (name == "position_read" || name == "&" || name == "reset" || name == "dip_read" ||
      name == "error_read" || name == "relay_read" || name == "aux_read") {
    // A wrong count on error_read goes through error and so replaces the latched number.
    if (!count_is(0)) return error(kInvalidParamCount);
    if (name == "position_read") return "OK(" + fixed1(x_) + "," + fixed1(y_) + "," + fixed1(z_) + ")";
    if (name == "&") return std::string("OK(") + kIdentity + ")";
    if (name == "dip_read") return travelling_rinse_ ? "OK(1)" : "OK(0)";
    if (name == "relay_read") return "OK(" + std::string(relays_.begin(), relays_.end()) + ")";
    if (name == "aux_read") {
      std::string packet = pump_present_ ? pump_.take_reply() : std::string();
      return packet.empty() ? "OK()" : "OK(--" + packet + "--)";
    }
    if (name == "error_read") {
      const int n = std::exchange(latched_error_, 0);
      // The report is built directly rather than through error, so reading the error clears it
      // without latching it again.
      return n == 0 ? "OK(0)" : "ERR(" + std::to_string(n) + ")";
    }
    // reset: home every axis
    const double travel = std::max({x_, y_, z_});
    x_ = y_ = z_ = 0;
    rack_ = tube_ = 0;
    latched_error_ = 0;
    delay = motion(kHomeTime + travel / kXYSpeed);
    return "OK";
  }

  if (name == "conf_read") {
    if (!count_is(1)) return error(kInvalidParamCount);
    // sys_ver is the only readable variable; any other name is ERR(18), not ERR(19).
    if (params[0] != "sys_ver") return error(kParamOutOfRange);
    return "OK(Pelk3 V2.04c)";
  }

  if (name == "move_sample" || name == "move_xy" || name == "set_rack" ||
      name == "relay_write" || name == "conf_write") {
    if (!count_is(2)) return error(kInvalidParamCount);
    if (name == "move_sample") {
      auto rack = int_in(0, 0, kRackPositions - 1), tube = int_in(1, 0, kMaxTube);
      if (!rack || !tube) return error(kParamOutOfRange);
      auto [x, y] = tube_position(*rack, *tube);
      delay = move_xy(x, y);
      rack_ = *rack;
      tube_ = *tube;
      return "OK";
    }
    if (name == "move_xy") {
      auto x = real_in(0, 0, kMaxX), y = real_in(1, 0, kMaxY);
      if (!x || !y) return error(kParamOutOfRange);
      delay = move_xy(*x, *y);
      return "OK";
    }
    if (name == "set_rack") {
      auto pos = int_in(0, 0, kRackPositions - 1), type = int_in(1, 0, 149);
      if (!pos || !type) return error(kParamOutOfRange);
      // The rack type is only stored, for rack_type(); it changes no positions.
      rack_types_[static_cast<std::size_t>(*pos)] = *type;
      return "OK";
    }
    if (name == "relay_write") {
      const std::string_view relay = params[0];
      auto value = int_in(1, 0, 1);
      if (relay.size() != 1 || relay[0] < 'a' || relay[0] > 'd' || !value) {
        return error(kParamOutOfRange);
      }
      // Relays a to d map to indices 0 to 3; any non-zero parsed value cannot occur here because
      // the range is 0 to 1.
      relays_[static_cast<std::size_t>(relay[0] - 'a')] = *value ? '1' : '0';
      return "OK";
    }
    // conf_write(name, value)
    double lo = 0, hi = 0;
    bool open_low = false;
    if (!config_range(params[0], lo, hi, open_low)) return error(kInvalidConfigVar);
    auto value = parse_number<double>(params[1]);
    // The check for lo matters only for stpr_ variables, whose lower end is excluded.
    if (!value || *value < lo || *value > hi || (open_low && *value <= lo)) {
      return error(kConfigValueOutOfRange);
    }
    if (params[0] == "hip_a_echo") {
      // Rejects fractions such as 0.5 that pass the 0 to 1 range.
      if (*value != 0 && *value != 1) return error(kConfigValueOutOfRange);
      echo_ = *value == 1;
    }
    // Every accepted variable is stored, hip_a_echo included, so config() reads back the last
    // write.
    config_[std::string(params[0])] = *value;
    return "OK";
  }

  if (name == "move_z" || name == "set_mat") {
    if (!count_is(1)) return error(kInvalidParamCount);
    if (name == "move_z") {
      auto z = real_in(0, 0, kMaxZ);
      if (!z) return error(kParamOutOfRange);
      // The delay comes from the distance to the old z, so it is computed before z_ changes.
      delay = motion(kZSettle + std::abs(*z - z_) / kZSpeed);
      z_ = *z;
      return "OK";
    }
    auto type = int_in(0, 0, 2);
    if (!type) return error(kParamOutOfRange);
    // The platen type, 0 to 2, is only stored.
    platen_ = *type;
    return "OK";
  }

  // Names that are known but called with a count they do not accept are caught earlier as ERR(17);
  // only unknown names reach this ERR(16).
  return error(kInvalidCommand);
}

}  // namespace emu
