/*
 * Models the diluter pump behind aux_write. receive checks a framed packet (sync, STX, address,
 * sequence, command, ETX, XOR checksum), execute runs its one command, and answer builds the
 * framed reply that take_reply hands out once. A frame that fails the framing check gets no reply
 * at all. Plunger moves take effect at once but keep the pump busy until the scaled travel time
 * has passed; while busy, moves and valve changes answer kBusy. error_ keeps the error of the last
 * command that was not a query, and queries report it.
 */
#include "emulator/Pump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace emu {
namespace {

constexpr const char* kFirmware = "EMU-DILUTER 1.00";

// Operand of a pump command: absent, a decimal number, or malformed.
struct Operand {
  bool present = false;
  bool valid = true;
  int value = 0;
};

// An empty operand is absent but valid. Trailing characters, a sign, negatives or overflow make it
// invalid.
Operand parse_operand(std::string_view text) {
  Operand op;
  if (text.empty()) return op;
  op.present = true;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), op.value);
  op.valid = ec == std::errc() && end == text.data() + text.size() && op.value >= 0;
  return op;
}

// An absent operand never satisfies a range, so "A" alone is an invalid operand.
bool in(const Operand& op, int lo, int hi) { return op.present && op.value >= lo && op.value <= hi; }

}  // namespace

// XOR of every byte from STX through ETX inclusive; the sync byte and the checksum itself are
// excluded.
unsigned char Pump::checksum(std::string_view stx_to_etx) {
  unsigned char sum = 0;
  for (char c : stx_to_etx) sum ^= static_cast<unsigned char>(c);
  return sum;
}

// Builds a command frame with sequence character '1', laid out as receive expects.
std::string Pump::packet(std::string_view command) {
  std::string body;
  body += static_cast<char>(kStx);
  body += kAddress;
  body += '1';
  body += command;
  body += static_cast<char>(kEtx);
  std::string out(1, static_cast<char>(kSync));
  out += body;
  out += static_cast<char>(checksum(body));
  return out;
}

void Pump::receive(std::string_view p, Clock::time_point now) {
  // FF 02 addr seq command... 03 checksum
  if (p.size() < 6 || static_cast<unsigned char>(p[0]) != kSync ||
      static_cast<unsigned char>(p[1]) != kStx ||
      static_cast<unsigned char>(p[p.size() - 2]) != kEtx || p[2] != kAddress) {
    return;
  }
  // The body runs from STX through ETX, the span the checksum covers.
  std::string_view body = p.substr(1, p.size() - 2);
  if (checksum(body) != static_cast<unsigned char>(p.back())) {
    error_ = kChecksum;
    answer(kChecksum, {}, now);
    return;
  }
  // The command lies between the sequence byte and ETX.
  std::string_view command = p.substr(4, p.size() - 6);
  std::string data;
  int error = execute(command, now, data);
  answer(error, data, now);
}

// A reply is returned once; a later packet overwrites an unread reply.
std::string Pump::take_reply() { return std::exchange(reply_, {}); }

void Pump::answer(int error, std::string_view data, Clock::time_point now) {
  std::string body;
  body += static_cast<char>(kStx);
  body += kReplyAddress;
  // The status byte carries the idle bit only when no move is in progress, plus the error's low
  // bits.
  body += static_cast<char>(kStatusBase | (busy(now) ? 0 : kIdleBit) | (error & kErrorMask));
  body += data;
  body += static_cast<char>(kEtx);
  reply_.assign(1, static_cast<char>(kSync));
  reply_ += body;
  reply_ += static_cast<char>(checksum(body));
}

int Pump::move_to(int target, Clock::time_point now) {
  // The time is distance over speed_ times the scale: 3000 steps at speed 1500 and scale 1 keeps
  // the pump busy for 2 s.
  const double seconds = std::abs(target - plunger_) / static_cast<double>(speed_) * motion_scale_;
  busy_until_ = now + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(seconds));
  plunger_ = target;
  if (plunger_ > max_plunger_) max_plunger_ = plunger_;
  return kNoError;
}

// Runs one command. Queries report the error of the last command that was not a query;
// every other command's own error becomes that error.
int Pump::execute(std::string_view command, Clock::time_point now, std::string& data) {
  if (command.empty()) return error_ = kInvalidCommand;
  // Commands starting with '#' use two characters, so a lone "#" is too short and answers
  // kInvalidCommand.
  const std::size_t op_len = command[0] == '#' ? 2 : 1;
  if (command.size() < op_len) return error_ = kInvalidCommand;
  const std::string_view op = command.substr(0, op_len);
  const Operand arg = parse_operand(command.substr(op_len));

  // Queries.
  if (op == "Q" || op == "?" || op == "&" || op == "#I") {
    // Only '?' tolerates an operand, which it ignores; a query's own operand error is returned
    // without changing error_.
    if (!arg.valid || (arg.present && op != "?")) return kInvalidOperand;
    if (op == "?") data = std::to_string(plunger_);
    if (op == "&") data = kFirmware;
    if (op == "#I") data = std::to_string(kFullStroke);
    return error_;
  }

  auto result = [&]() -> int {
    if (!arg.valid) return kInvalidOperand;
    const bool moving = busy(now);
    // Two-character ops switch on 0, reach the default and are handled after the switch.
    switch (op.size() == 1 ? op[0] : 0) {
      case 'W':  // initialise: plunger home
        if (arg.present && arg.value > 9) return kInvalidOperand;
        // The checks run in a fixed order: operand first, then busy, then initialisation.
        if (moving) return kBusy;
        initialised_ = true;
        return move_to(0, now);
      case 'A':
        if (!in(arg, 0, kFullStroke)) return kInvalidOperand;
        if (moving) return kBusy;
        if (!initialised_) return kNotInitialised;
        return move_to(arg.value, now);
      case 'P':
        if (!in(arg, 0, kFullStroke)) return kInvalidOperand;
        if (moving) return kBusy;
        if (!initialised_) return kNotInitialised;
        // P and D are relative moves; overrunning either end of the stroke answers kLimit and
        // leaves the plunger where it is.
        if (plunger_ + arg.value > kFullStroke) return kLimit;
        return move_to(plunger_ + arg.value, now);
      case 'D':
        if (!in(arg, 0, kFullStroke)) return kInvalidOperand;
        if (moving) return kBusy;
        if (!initialised_) return kNotInitialised;
        if (plunger_ - arg.value < 0) return kLimit;
        return move_to(plunger_ - arg.value, now);
      case 'o':
        if (!in(arg, 0, 3)) return kInvalidOperand;
        if (moving) return kBusy;
        valve_ = arg.value;
        return kNoError;
      case 'I': case 'O': case 'B':
        if (arg.present) return kInvalidOperand;
        if (moving) return kBusy;
        valve_ = op[0] == 'I' ? 0 : op[0] == 'O' ? 2 : 1;
        return kNoError;
      case 'V':
        if (!in(arg, 1, 6000)) return kInvalidOperand;
        // The speed is accepted even while moving and applies only from the next move.
        speed_ = arg.value;
        return kNoError;
      case 'L': case 'l': case 'v': case 'c':
        // These settings are range-checked but change nothing.
        return in(arg, 1, 20000) ? kNoError : kInvalidOperand;
      case 'K':
        return in(arg, 0, 100) ? kNoError : kInvalidOperand;
      case '=':
        return kNoError;
      default:
        break;
    }
    if (op == "#M" || op == "#L" || op == "#o") return !arg.present || arg.value <= 9 ? kNoError : kInvalidOperand;
    if (op == "#T") return in(arg, 0, kFullStroke) ? kNoError : kInvalidOperand;
    return kInvalidCommand;
  }();
  // Stored so that the next query reports this command's result.
  return error_ = result;
}

}  // namespace emu
