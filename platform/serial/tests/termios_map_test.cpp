/*
 * Table tests of the termios mapping. Each row starts from a cooked termios, applies LineSettings,
 * and checks the speed, the flag bits that must be set or clear, and the raw-line bits. It also
 * checks that read_line_settings and settings_not_taken agree with what was asked. Further tables
 * check refusals by their error text, and that a device which changes bits is reported setting by
 * setting.
 */
#include "platform/serial/termios_map.h"

#include <gtest/gtest.h>

using platform::serial::FlowControl;
using platform::serial::LineSettings;

namespace {

// Each bit set here is one some row must clear or keep, so a mapping that only ORs bits in would
// fail; B38400 differs from every rate the rows ask for.
termios cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | INPCK;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ISIG;
  t.c_cflag = CS7 | PARENB | CRTSCTS;
  cfsetspeed(&t, B38400);
  return t;
}

struct MapRow {
  const char* name;
  LineSettings settings;
  speed_t speed;
  tcflag_t cflag_set;    // bits that must be set
  tcflag_t cflag_clear;  // bits that must be clear
  tcflag_t iflag_set;
  tcflag_t iflag_clear;
};

}  // namespace

TEST(TermiosMap, MapsEachSettingOntoTermios) {
  // any is zero: as a mask to set or clear it demands nothing, and as the expected value of a
  // masked check it means every bit in the mask is clear.
  const tcflag_t any = 0;
  const MapRow rows[] = {
      {"9600 8N1", {9600, 0, 0, 8, FlowControl::none}, B9600, CS8 | CLOCAL | CREAD,
       PARENB | CSTOPB | CRTSCTS, any, IXON | IXOFF | INPCK | ICRNL},
      {"57600 odd", {57600, 1, 0, 8, FlowControl::none}, B57600, PARENB | PARODD, CMSPAR, any, INPCK},
      {"115200 even 2 stop", {115200, 2, 2, 7, FlowControl::none}, B115200, CS7 | PARENB | CSTOPB,
       PARODD | CMSPAR, any, any},
      {"mark", {19200, 3, 0, 8, FlowControl::none}, B19200, PARENB | CMSPAR | PARODD, any, any, any},
      {"space", {4800, 4, 0, 8, FlowControl::none}, B4800, PARENB | CMSPAR, PARODD, any, any},
      {"5 bits", {110, 0, 0, 5, FlowControl::none}, B110, CS5, CSIZE & ~CS5, any, any},
      {"RTS/CTS", {9600, 0, 0, 8, FlowControl::cts}, B9600, CRTSCTS, any, any, IXON | IXOFF},
      {"XON/XOFF", {9600, 0, 0, 8, FlowControl::software}, B9600, any, CRTSCTS, IXON | IXOFF, any},
      // keep: the device's handshake and parity check stay as they were
      {"keep flow", {9600, 0, 0, 8, FlowControl::keep}, B9600, CRTSCTS, any, IXON | INPCK, any},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    termios t = cooked();
    ASSERT_EQ(platform::serial::apply_line_settings(row.settings, t), std::nullopt);
    EXPECT_EQ(cfgetospeed(&t), row.speed);
    EXPECT_EQ(cfgetispeed(&t), row.speed);
    EXPECT_EQ(t.c_cflag & row.cflag_set, row.cflag_set);
    EXPECT_EQ(t.c_cflag & row.cflag_clear, any);
    EXPECT_EQ(t.c_iflag & row.iflag_set, row.iflag_set);
    EXPECT_EQ(t.c_iflag & row.iflag_clear, any);
    // always a raw binary line
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), any);
    EXPECT_EQ(t.c_oflag & OPOST, any);
    // VMIN 1 makes a read return as soon as one byte is there.
    EXPECT_EQ(t.c_cc[VMIN], 1);

    LineSettings back = platform::serial::read_line_settings(t);
    // keep is not a state termios can hold, so the decoded handshake is overwritten with keep
    // before the settings are compared.
    if (row.settings.flow == FlowControl::keep) back.flow = FlowControl::keep;
    EXPECT_EQ(back, row.settings);
    // The empty string means every asked setting holds in t.
    EXPECT_EQ(platform::serial::settings_not_taken(row.settings, t), "");
  }
}

TEST(TermiosMap, RefusesWhatTermiosCannotExpress) {
  const struct {
    LineSettings settings;
    const char* error;
  } rows[] = {
      {{14400, 0, 0, 8, FlowControl::none}, "baud rate 14400 is not supported"},
      {{56000, 0, 0, 8, FlowControl::none}, "baud rate 56000 is not supported"},
      {{0, 0, 0, 8, FlowControl::none}, "baud rate 0 is not supported"},
      {{-9600, 0, 0, 8, FlowControl::none}, "baud rate -9600 is not supported"},
      {{9600, 0, 1, 8, FlowControl::none}, "1.5 stop bits are not supported"},
      {{9600, 0, 3, 8, FlowControl::none}, "stop bits code 3"},
      {{9600, 0, 0, 9, FlowControl::none}, "byte size 9 is not supported"},
      {{9600, 0, 0, 4, FlowControl::none}, "byte size 4 is not supported"},
      {{9600, 5, 0, 8, FlowControl::none}, "parity code 5"},
      {{9600, 0, 0, 8, FlowControl::dtr}, "DTR/DSR flow control is not supported"},
  };
  // Each row must be refused, with the row's text somewhere in the message; stop bits code 3 and
  // parity code 5 lie beyond the codes the mapping knows.
  for (const auto& row : rows) {
    termios t = cooked();
    const auto err = platform::serial::apply_line_settings(row.settings, t);
    ASSERT_TRUE(err.has_value()) << row.error;
    EXPECT_NE(err->find(row.error), std::string::npos) << *err;
  }
}

TEST(TermiosMap, NamesEachSettingTheDeviceDidNotTake) {
  // Asks 9600 baud, odd parity, stop bits code 2 (two), 7 data bits and RTS/CTS.
  const LineSettings wanted{9600, 1, 2, 7, FlowControl::cts};
  termios t{};
  ASSERT_EQ(platform::serial::apply_line_settings(wanted, t), std::nullopt);
  // what a pseudo-terminal does with it: 8 bits, no parity, rate and the rest kept
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8;
  // Only the two changed settings are named, byte size before parity, joined by "; ".
  EXPECT_EQ(platform::serial::settings_not_taken(wanted, t),
            "byte size: asked 7, the device has 8; parity: asked odd, the device has none");

  // Rate, stop bits and handshake are now changed as well; these are checked by fragment, so their
  // order is not fixed.
  cfsetspeed(&t, B4800);
  t.c_cflag &= ~(CSTOPB | CRTSCTS);
  const std::string all = platform::serial::settings_not_taken(wanted, t);
  EXPECT_NE(all.find("baud rate: asked 9600, the device has 4800"), std::string::npos) << all;
  EXPECT_NE(all.find("stop bits: asked 2, the device has 1"), std::string::npos) << all;
  EXPECT_NE(all.find("flow control: asked RTS/CTS, the device has none"), std::string::npos) << all;
}
