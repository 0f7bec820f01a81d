// The mapping between LineSettings and termios, kept pure so it can be tested as a table.
// Private to the serial layer: nothing above it sees termios.
//
//   termios t = current;  if (auto err = apply_line_settings(wanted, t)) fail(*err);
//   tcsetattr(fd, TCSANOW, &t); tcgetattr(fd, &back); auto diff = settings_not_taken(wanted, back);
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "platform/serial/line_settings.h"

namespace platform::serial {

// Raw binary line: no echo, no line editing, no character translation, reads return what
// has arrived (VMIN 1, VTIME 0), receiver on, modem control lines ignored.
void make_raw(termios& t);

// make_raw() plus the settings. Returns the text of the first setting that termios cannot
// express (an unknown rate, 1.5 stop bits, DTR/DSR flow control, codes out of range);
// `t` is then unspecified.
std::optional<std::string> apply_line_settings(const LineSettings& settings, termios& t);

// Decodes rate, data bits, parity, stop bits and flow control; a rate outside the table
// reads as 0.
LineSettings read_line_settings(const termios& t);

// Empty when every setting of `wanted` holds in `actual` (flow control only when `wanted`
// sets one); otherwise names each that did not take, with the value asked and the value
// the device has: "parity: asked odd, the device has none".
std::string settings_not_taken(const LineSettings& wanted, const termios& actual);

}  // namespace platform::serial
