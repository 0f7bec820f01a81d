/*
 * Translates LineSettings to and from termios. apply_line_settings checks every field before
 * touching t, then sets a raw line, rate, byte size, parity, stop bits and flow control;
 * read_line_settings maps a termios back, and settings_not_taken compares the two after the device
 * has been set. make_raw also serves alone when a port is configured without settings.
 */
#include "platform/serial/termios_map.h"

#include <array>
#include <utility>

namespace platform::serial {
namespace {

// Pairs each baud rate with its termios speed; the table is searched linearly in both directions,
// and 0 pairs with B0.
constexpr std::array<std::pair<std::int32_t, speed_t>, 31> kRates{{
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}, {0, B0},
}};

std::optional<speed_t> speed_of(std::int32_t baud) {
  // Zero and negative rates are refused here, so 0 can never select B0, which hangs up the line.
  if (baud <= 0) return std::nullopt;
  for (const auto& [rate, speed] : kRates)
    if (rate == baud) return speed;
  return std::nullopt;
}

std::int32_t baud_of(speed_t speed) {
  for (const auto& [rate, s] : kRates)
    if (s == speed) return rate;
  // A speed missing from the table gives 0, which messages print as "another rate".
  return 0;
}

}  // namespace

void make_raw(termios& t) {
  // Clears input processing so bytes arrive unchanged: no CR and NL mapping, no stripping of the
  // eighth bit, no break handling and no XANY restart.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IUCLC | IXANY | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Non-canonical input without echo and without signal characters.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CLOCAL ignores modem control lines and CREAD enables the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  // A read returns once one byte is there, without an inter-byte timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

std::optional<std::string> apply_line_settings(const LineSettings& s, termios& t) {
  const auto speed = speed_of(s.baud);
  if (!speed) return "baud rate " + std::to_string(s.baud) + " is not supported";
  // All checks come before make_raw, so a refused setting leaves t exactly as it was.
  if (s.byte_size < 5 || s.byte_size > 8)
    return "byte size " + std::to_string(s.byte_size) + " is not supported (5 to 8)";
  if (s.parity > 4) return "parity " + parity_name(s.parity) + " is not one of 0 (none) to 4 (space)";
  // Code 1 means 1.5 stop bits, which termios cannot express.
  if (s.stop_bits == 1) return "1.5 stop bits are not supported";
  if (s.stop_bits > 2) return "stop bits " + stop_bits_name(s.stop_bits) + " is not one of 0 (1), 2 (2)";
  if (s.flow == FlowControl::dtr) return "DTR/DSR flow control is not supported";
  // Catches values above 4 that reach the enum through a cast.
  if (static_cast<int>(s.flow) > 4) return "flow control " + flow_control_name(s.flow) + " is unknown";

  make_raw(t);
  cfsetispeed(&t, *speed);
  cfsetospeed(&t, *speed);

  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // Sizes 5 to 8 index 0 to 3 of kSizes, so 7 selects CS7.
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[s.byte_size - 5];

  // Parity bits are cleared first so the device's previous parity cannot remain.
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  switch (s.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    // Mark uses CMSPAR with PARODD and space uses CMSPAR alone; read_line_settings maps them back
    // the same way.
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }

  if (s.stop_bits == 2) {
    t.c_cflag |= CSTOPB;
  } else {
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  }

  // Every flow-control choice but "keep" starts from a line without handshake and without
  // parity checking of received bytes.
  if (s.flow != FlowControl::keep) {
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | INPCK | IGNPAR);
    if (s.flow == FlowControl::cts) t.c_cflag |= CRTSCTS;
    if (s.flow == FlowControl::software) t.c_iflag |= IXON | IXOFF;
  }
  // With keep, CRTSCTS, IXON, IXOFF, INPCK and IGNPAR stay as tcgetattr returned them.
  return std::nullopt;
}

LineSettings read_line_settings(const termios& t) {
  LineSettings s;
  const speed_t in = cfgetispeed(&t);
  const speed_t out = cfgetospeed(&t);
  // Different input and output speeds give 0, unless the input speed is B0, which means the same
  // as the output; for example input B9600 with output B19200 gives 0.
  s.baud = in == out || in == B0 ? baud_of(out) : 0;

  switch (t.c_cflag & CSIZE) {
    case CS5: s.byte_size = 5; break;
    case CS6: s.byte_size = 6; break;
    case CS7: s.byte_size = 7; break;
    // The default also covers CS8.
    default: s.byte_size = 8; break;
  }

  if ((t.c_cflag & PARENB) == 0) {
    s.parity = 0;
  } else if ((t.c_cflag & CMSPAR) != 0) {
    s.parity = (t.c_cflag & PARODD) != 0 ? 3 : 4;
  } else {
    s.parity = (t.c_cflag & PARODD) != 0 ? 1 : 2;
  }

  // Only 0 or 2 can come back, since 1.5 bits cannot be set.
  s.stop_bits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;

  if ((t.c_cflag & CRTSCTS) != 0) {
    s.flow = FlowControl::cts;
  } else if ((t.c_iflag & (IXON | IXOFF)) != 0) {
    s.flow = FlowControl::software;
  } else {
    // dtr and keep are never reported.
    s.flow = FlowControl::none;
  }
  return s;
}

std::string settings_not_taken(const LineSettings& wanted, const termios& actual) {
  const LineSettings got = read_line_settings(actual);
  std::string out;
  const auto add = [&out](const char* what, const std::string& asked, const std::string& has) {
    if (!out.empty()) out += "; ";
    out += std::string(what) + ": asked " + asked + ", the device has " + has;
  };
  const auto rate = [](std::int32_t b) { return b > 0 ? std::to_string(b) : std::string("another rate"); };
  if (got.baud != wanted.baud) add("baud rate", rate(wanted.baud), rate(got.baud));
  if (got.byte_size != wanted.byte_size)
    add("byte size", std::to_string(wanted.byte_size), std::to_string(got.byte_size));
  if (got.parity != wanted.parity) add("parity", parity_name(wanted.parity), parity_name(got.parity));
  if (got.stop_bits != wanted.stop_bits)
    add("stop bits", stop_bits_name(wanted.stop_bits), stop_bits_name(got.stop_bits));
  // keep is never compared, since the device's flow control was left as it was. A full result
  // reads, for example, "parity: asked even, the device has none; stop bits: asked 2, the device
  // has 1".
  if (wanted.flow != FlowControl::keep && got.flow != wanted.flow)
    add("flow control", flow_control_name(wanted.flow), flow_control_name(got.flow));
  return out;
}

}  // namespace platform::serial
