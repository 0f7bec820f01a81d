/*
 * Tests for the sampler settings file: where it is found, the full set of defaults written when it
 * is missing, how each COM key is read and what replaces a damaged value, that writing back keeps
 * keys it does not own, that registering resets only listed keys, and the float and integer
 * helpers behind all of these. Each fixture test gets a fresh test folder, and the settings path
 * is resolved inside it. Expected texts in the file always use "." whatever the process locale.
 */
#include "ostrel64/driver/uRS232SamplerConfig.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel64/geometry/UServerSettings.h"
#include "platform/testing/comma_locale.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "platform/ini/ini_file.h"

namespace ostrel64 {
namespace {

// dir_ is declared before ini_, so the folder exists before SettingsFilePath() resolves the file
// inside it, which the first test checks.
class SettingsFile : public ::testing::Test {
 protected:
  // The text is stored as raw bytes, so each test writes its own "\r\n" line endings.
  void Write(const std::string& text) {
    GeometryTestFolder::Write(ini_, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  GeometryTestFolder dir_;
  std::string ini_ = SettingsFilePath();
};

TEST_F(SettingsFile, LiesBesideTheServerLibraryInAnyCase) {
  EXPECT_EQ(ini_, dir_.file("Ostrel64.ini"));
  Write("");
  // After the rename only a differently cased name exists, and SettingsFilePath() still finds it.
  std::filesystem::rename(ini_, dir_.file("ostrel64.INI"));
  EXPECT_EQ(SettingsFilePath(), dir_.file("ostrel64.INI"));
}

TEST_F(SettingsFile, MissingFileIsWrittenWithEveryDefault) {
  platform::testing::CommaLocale comma;  // numbers in the file take "." whatever the locale
  // Building from a missing file writes every default. The written caption "Pelk3 Autosampler"
  // differs from the reading default "Autosampler" that a missing key gets in the next test.
  TRS232SamplerConfig cfg(ini_);
  EXPECT_EQ(cfg.Caption, "Pelk3 Autosampler");
  EXPECT_EQ(cfg.CommPort, 1);
  EXPECT_EQ(cfg.BaudRate, 9600);
  EXPECT_EQ(cfg.helpFileName, dir_.file("libostrel64.chm"));
  platform::ini::IniFile file(ini_);
  ASSERT_TRUE(file.load().ok());
  const auto& doc = file.document();
  const std::string folder = dir_.path();
  struct Key {
    const char *section, *key, *value;
  };
  const Key keys[] = {
      {"COM port parameters", "Port", "COM1"},
      {"COM port parameters", "Data Bits", "8"},
      {"COM port parameters", "Stop Bits", "1"},
      {"COM port parameters", "Parity", "None"},
      {"COM port parameters", "Flow Control", "None"},
      {"Custom Platens and Racks", "Path", folder.c_str()},
      {"DEFAULT DILUTER PARAMETERS", "Diluent Draw Rate", "120"},
      {"DILUTER PARAMETERS", "Sampler Valve Volume", "25"},
      {"PEREMIX PARAMETERS", "PreMix SamplingRate", "3"},
      {"DEFAULT PREMIX SELECTION", "Premix Selection", "None"},
      {"DILUTER SETUP SELECTION", "Dilutionmix Selection", "Smart Mix"},
      {"FAST SPEED PARAMETERS", "stpr_x_vi", "0.3"},
      {"FAST SPEED PARAMETERS", "stpr_x_vf", "5.75"},
      {"SLOW SPEED PARAMETERS", "stpr_x_j", "0.000125"},
      {"SEPTUM SPEED PARAMETERS", "sp_mode", "1"},
      {"MEDIUM SPEED PARAMETERS", "move_z_max", "160"},
      {"PROBE DOWN SEPTUM PARAMETERS", "stpr_zd_vi", "0.01"},
      {"PROBE DOWN SEPTUM PARAMETERS", "stpr_zd_j", "0.00015"},
      {"PROBE UP SLOW PARAMETERS", "stpr_zu_vf", "0.75"},
      {"SPEED SETTINGS PARAMETERS", "Tube Clearance Height", "162"},
      {"SPEED SETTINGS PARAMETERS", "Septum Mode", "N"},
  };
  // The "<missing>" fallback makes an absent key fail with a visible value rather than an empty
  // string.
  for (const Key& k : keys) EXPECT_EQ(doc.get(k.section, k.key, "<missing>"), k.value) << k.section << "/" << k.key;
  // stpr_zd_vi belongs to the probe-down section only and must not be copied into the probe-up
  // one.
  EXPECT_FALSE(doc.has_key("PROBE UP SLOW PARAMETERS", "stpr_zd_vi"));
  EXPECT_EQ(doc.keys("FAST SPEED PARAMETERS").size(), 20u);
  EXPECT_EQ(doc.sections().front(), "COM port parameters");
  EXPECT_EQ(doc.sections().back(), "SPEED SETTINGS PARAMETERS");
}

TEST_F(SettingsFile, ValuesAreReadFromTheFileAndDamagedOnesTakeTheReadingDefault) {
  struct Case {
    const char* key;
    const char* text;
    // A pointer to member lets one loop check whichever integer field a row is about.
    int TRS232SamplerConfig::*field;
    int expected;
    const char* problem;  // the line Problems holds; nullptr: none
  };
  // Stop bits, parity and flow control are held as indices. For example, "1"→0, "1.5"→1 and "2"→2,
  // and "Space" is index 4 of None, Odd, Even, Mark, Space. "COM12" gives 1 because only the
  // character after "COM" is read. In the last row, the control characters in the value appear as
  // "?" in the problem text.
  const Case cases[] = {
      {"Port", "COM3", &TRS232SamplerConfig::CommPort, 3, nullptr},
      {"Port", "COM12", &TRS232SamplerConfig::CommPort, 1, nullptr},  // only the 4th character counts
      {"Port", "COM", &TRS232SamplerConfig::CommPort, 1,
       "[COM port parameters] Port = \"COM\": no digit after \"COM\", COM1 is used"},
      {"Port", "COMx", &TRS232SamplerConfig::CommPort, 1,
       "[COM port parameters] Port = \"COMx\": no digit after \"COM\", COM1 is used"},
      {"Stop Bits", "1.5", &TRS232SamplerConfig::StopBits, 1, nullptr},
      {"Stop Bits", "1,5", &TRS232SamplerConfig::StopBits, 0,
       "[COM port parameters] Stop Bits = \"1,5\": not one of \"1\", \"1.5\", \"2\", \"1\" is used"},
      {"Stop Bits", "2", &TRS232SamplerConfig::StopBits, 2, nullptr},
      {"Parity", "Space", &TRS232SamplerConfig::Parity, 4, nullptr},
      {"Parity", "even", &TRS232SamplerConfig::Parity, 0,  // exact case only
       "[COM port parameters] Parity = \"even\": not one of \"None\", \"Odd\", \"Even\", \"Mark\", \"Space\", "
       "\"None\" is used"},
      {"Flow Control", "Xon/Xoff", &TRS232SamplerConfig::FlowControl, 2, nullptr},
      {"Flow Control", "Hardware", &TRS232SamplerConfig::FlowControl, 1, nullptr},
      {"Flow Control", "RTS", &TRS232SamplerConfig::FlowControl, 0,
       "[COM port parameters] Flow Control = \"RTS\": not one of \"None\", \"Hardware\", \"Xon/Xoff\", \"None\" is "
       "used"},
      {"Baud Rate", "19200", &TRS232SamplerConfig::BaudRate, 19200, nullptr},
      {"Baud Rate", "fast", &TRS232SamplerConfig::BaudRate, 9600,
       "[COM port parameters] Baud Rate = \"fast\": not a whole number, the default 9600 is used"},
      {"Baud Rate", "-5", &TRS232SamplerConfig::BaudRate, 9600,
       "[COM port parameters] Baud Rate = \"-5\": outside 50..4000000, the default 9600 is used"},
      {"Data Bits", "7", &TRS232SamplerConfig::DataBits, 7, nullptr},
      {"Data Bits", "99", &TRS232SamplerConfig::DataBits, 8,
       "[COM port parameters] Data Bits = \"99\": outside 5..8, the default 8 is used"},
      {"Data Bits", "4\x01\x1b[2J", &TRS232SamplerConfig::DataBits, 8,
       "[COM port parameters] Data Bits = \"4??[2J\": not a whole number, the default 8 is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    // The file holds only the one key, so every other field takes its reading default.
    Write(std::string("[COM port parameters]\r\n") + c.key + "=" + c.text + "\r\n");
    TRS232SamplerConfig cfg(ini_);
    EXPECT_EQ(cfg.*c.field, c.expected);
    EXPECT_EQ(cfg.Caption, "Autosampler");  // missing key: the reading default, and no problem
    // A rejected value leaves exactly one line in Problems, and an accepted or missing one leaves
    // none.
    EXPECT_EQ(cfg.Problems, c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>{});
  }
}

TEST_F(SettingsFile, WriteKeepsOtherKeysAndReadsBack) {
  Write("[COM port parameters]\r\nMy Key=kept\r\n[Other]\r\nx=1\r\n");
  TRS232SamplerConfig cfg(ini_);
  cfg.CommPort = 4;
  cfg.StopBits = 1;
  // A parity index outside 0..4 is written as "None" and so reads back as 0.
  cfg.Parity = 9;  // not a parity: written as None
  cfg.FlowControl = 2;
  cfg.Caption = "Bench 2";
  // An empty string from WriteToIniFile() means the write succeeded.
  ASSERT_EQ(cfg.WriteToIniFile(), "");
  TRS232SamplerConfig back(ini_);
  EXPECT_EQ(back.CommPort, 4);
  EXPECT_EQ(back.StopBits, 1);
  EXPECT_EQ(back.Parity, 0);
  EXPECT_EQ(back.FlowControl, 2);
  EXPECT_EQ(back.Caption, "Bench 2");
  const std::string text = GeometryTestFolder::ReadText(ini_);
  EXPECT_NE(text.find("My Key=kept"), std::string::npos);
  // StopBits index 1 is written as its text "1.5", not as the number 1.
  EXPECT_NE(text.find("Stop Bits=1.5"), std::string::npos);
  EXPECT_NE(text.find("[Other]\r\nx=1"), std::string::npos);
}

TEST_F(SettingsFile, RegisteringResetsListedKeysAndKeepsTheUsersOwn) {
  Write("[SPEED SETTINGS PARAMETERS]\r\nSpeed=4\r\nMine=yes\r\n");
  // Listed keys such as Speed are reset to their defaults, here 2, while keys the list does not
  // name, such as Mine, keep their value.
  ASSERT_TRUE(WriteDefaultServerSettings(ini_, dir_.file("libostrel64.so")).ok());
  platform::ini::IniFile file(ini_);
  ASSERT_TRUE(file.load().ok());
  EXPECT_EQ(file.document().get("SPEED SETTINGS PARAMETERS", "Speed", ""), "2");
  EXPECT_EQ(file.document().get("SPEED SETTINGS PARAMETERS", "Mine", ""), "yes");
}

TEST(IniNumbers, FloatsAreWrittenWithAPointAndReadWithEitherSeparator) {
  platform::testing::CommaLocale comma;  // the host program may have switched the process to its user's locale
  // Floats are written in the shortest form without trailing zeros, so 160.0 gives "160". Very
  // small values switch to exponent form, as 1e-7 gives "1e-07".
  for (auto [v, text] : {std::pair{0.3, "0.3"}, {0.0003, "0.0003"}, {0.000125, "0.000125"}, {160.0, "160"},
                         {0.0, "0"}, {5.75, "5.75"}, {1e-7, "1e-07"}, {-2.5, "-2.5"}, {123456.0, "123456"}}) {
    EXPECT_EQ(FormatIniFloat(v), text);
  }
  auto doc = platform::ini::IniDocument::parse("[S]\r\na=0,25\r\nb=1.5\r\nc=x\r\nd=500\r\ne= 7 \r\n");
  // The arguments are the default 9 and the range 0..10. "0,25" is accepted with a comma, while
  // "x" (not a number), 500 (out of range) and a missing key all give 9.
  EXPECT_DOUBLE_EQ(ReadIniFloat(doc, "S", "a", 9, 0, 10), 0.25);
  EXPECT_DOUBLE_EQ(ReadIniFloat(doc, "S", "b", 9, 0, 10), 1.5);
  EXPECT_DOUBLE_EQ(ReadIniFloat(doc, "S", "c", 9, 0, 10), 9);
  EXPECT_DOUBLE_EQ(ReadIniFloat(doc, "S", "d", 9, 0, 10), 9);
  EXPECT_DOUBLE_EQ(ReadIniFloat(doc, "S", "missing", 9, 0, 10), 9);
  // Surrounding spaces are ignored, but "1.5" is not a whole number, so the integer reader falls
  // back to 1.
  EXPECT_EQ(ReadIniInteger(doc, "S", "e", 1, 0, 10), 7);
  EXPECT_EQ(ReadIniInteger(doc, "S", "b", 1, 0, 10), 1);
}

TEST(IniNumbers, AValueThatCannotStandSaysWhereWhatAndWhy) {
  const std::string longText(100, '9');
  auto doc = platform::ini::IniDocument::parse("[S]\r\nf=0,5\r\ng=-1e6\r\nh=inf\r\ni=3\r\nj=" + longText + "\r\n");
  // A missing key or an in-range value gives an empty problem. Only a value that is present and
  // rejected produces text.
  EXPECT_EQ(CheckIniFloat(doc, "S", "f", 2, 0, 1).problem, "");
  EXPECT_EQ(CheckIniFloat(doc, "S", "missing", 2, 0, 1).problem, "");
  // -1e6 lies outside 0..162, so the default 162 is used. The message quotes the raw text "-1e6",
  // not the parsed number.
  const auto g = CheckIniFloat(doc, "S", "g", 162, 0, 162);
  EXPECT_DOUBLE_EQ(g.value, 162);
  EXPECT_EQ(g.problem, "[S] g = \"-1e6\": outside 0..162, the default 162 is used");
  // "inf" is rejected as not a number even though the range check alone could not exclude it.
  EXPECT_EQ(CheckIniFloat(doc, "S", "h", 0.3, 0.000001, 10).problem,
            "[S] h = \"inf\": not a number, the default 0.3 is used");
  const auto i = CheckIniInteger(doc, "S", "i", 2, 1, 2);
  EXPECT_EQ(i.value, 2);
  EXPECT_EQ(i.problem, "[S] i = \"3\": outside 1..2, the default 2 is used");
  // A long value is cut to its first 40 characters followed by "..." in the message.
  EXPECT_EQ(CheckIniInteger(doc, "S", "j", 1, 0, 10).problem,
            "[S] j = \"" + longText.substr(0, 40) + "...\": not a whole number, the default 1 is used");
}

}  // namespace
}  // namespace ostrel64
