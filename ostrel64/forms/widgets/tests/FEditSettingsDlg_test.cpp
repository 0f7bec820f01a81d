/*
 * Tests TFEditSettings, the serial-port dialog built from a TRS232SamplerConfig, against an INI
 * file. Each table row sets fields and clicks OK. It then expects either the port section
 * rewritten with the chosen values while the other sections stay, or a single warning naming a
 * value the line cannot use, with the dialog open, the file unchanged and focus on that control.
 * Two further tests check that Cancel stores nothing and that a failed write is reported with the
 * file's path.
 */
#include "ostrel64/forms/widgets/FEditSettingsDlg.h"

#include <functional>

#include "ostrel64/forms/widgets/tests/SettingsDialogFixture.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"

namespace ostrel64 {
namespace {

using namespace settingstest;

constexpr const char* kPortSection = "COM port parameters";
// Holds the port section plus two other sections that a write must keep; the speed section is
// compared after each accepted OK.
constexpr const char* kPortFixture =
    "[COM port parameters]\r\nDescription=Pelk3 Autosampler\r\nPort=COM1\r\nData Bits=8\r\nStop Bits=1\r\n"
    "Parity=None\r\nBaud Rate=9600\r\nFlow Control=None\r\n[Help]\r\nPath=/x/ostrel64.chm\r\n"
    "[SPEED SETTINGS PARAMETERS]\r\nSpeed=2\r\n";

// Expected port section in file order, with the description fixed as the fixture holds it.
Values PortValues(const char* port, const char* data, const char* stop, const char* parity, const char* baud,
                  const char* flow) {
  return {{"Description", "Pelk3 Autosampler"}, {"Port", port},       {"Data Bits", data}, {"Stop Bits", stop},
          {"Parity", parity},                    {"Baud Rate", baud}, {"Flow Control", flow}};
}

class PortDialog : public SettingsDialogTest {};

TEST_F(PortDialog, OkWritesWhatWasChosenAndRefusesWhatTheLineCannotUse) {
  struct Row {
    const char* name;
    std::string file;  // "" : no file
    std::function<void(TRS232SamplerConfig&)> config;
    std::function<void(TFEditSettings&)> edit;
    Values expected;      // the section after OK; empty: refused, the file unchanged
    const char* warning;  // what the refusal names
  };
  // The find runs on a second copy of the same text, so the offset it returns is valid in the
  // first copy, where COM1 becomes COM5.
  const std::string port5 = std::string(kPortFixture).replace(std::string(kPortFixture).find("COM1"), 4, "COM5");
  std::string baud38400 = kPortFixture;
  baud38400.replace(baud38400.find("9600"), 4, "38400");
  // Indices used here: stop bits 1 is 1.5 and 2 is 2, parity 2 is Even, and flow control 1 is
  // Hardware. COM5 and 38400 read from the file are written back unchanged, while parity 5 set on
  // the config shows and writes None.
  const Row rows[] = {
      {"every field chosen", kPortFixture, nullptr,
       [](TFEditSettings& d) {
         d.COMPortCmb->setCurrentText("COM2");
         PortDialog::Type(d.DataBitsEdit, "7");
         d.StopBitCmb->setCurrentIndex(2);
         d.ParityBitCmb->setCurrentIndex(2);
         d.BaudRateCmb->setCurrentText("19200");
         d.FlowControlCmb->setCurrentIndex(1);
       },
       PortValues("COM2", "7", "2", "Even", "19200", "Hardware"), ""},
      {"port 5 kept", port5, nullptr, nullptr, PortValues("COM5", "8", "1", "None", "9600", "None"), ""},
      {"baud 38400 kept", baud38400, nullptr, nullptr, PortValues("COM1", "8", "1", "None", "38400", "None"), ""},
      {"parity 5 shows None", kPortFixture, [](TRS232SamplerConfig& c) { c.Parity = 5; }, nullptr,
       PortValues("COM1", "8", "1", "None", "9600", "None"), ""},
      {"no file", "", nullptr, [](TFEditSettings& d) { d.COMPortCmb->setCurrentText("COM3"); },
       {}, ""},  // checked below: created
      {"4 data bits", kPortFixture, nullptr, [](TFEditSettings& d) { PortDialog::Type(d.DataBitsEdit, "4"); }, {},
       "Data Bits: the serial line cannot use 4 here."},
      {"1.5 stop bits", kPortFixture, nullptr, [](TFEditSettings& d) { d.StopBitCmb->setCurrentIndex(1); }, {},
       "Stop Bits: the serial line cannot use 1.5 here."},
      {"text pasted", kPortFixture, nullptr, [](TFEditSettings& d) { PortDialog::Paste(d.DataBitsEdit, "abc"); }, {},
       "Data Bits: \"abc\" is not a whole number from 4 to 8."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    warnings_.clear();
    std::filesystem::remove_all(dir_.file("sub"));
    const std::string path = row.file.empty() ? dir_.file("sub/deeper/Ostrel64.ini") : Fixture(row.file);
    TRS232SamplerConfig config;
    config.iniFileName = path;
    // For a missing file the config is not read, so the dialog starts from the config's own
    // values; the no-file row expects 8, 1, None, 9600 and None beside the chosen COM3.
    if (!row.file.empty()) config.ReadFromIniFile();
    // The caption becomes the window title checked below.
    config.Caption = "Pelk3 Autosampler";
    if (row.config) row.config(config);
    TFEditSettings dialog(config);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Pelk3 Autosampler");
    if (row.edit) row.edit(dialog);
    // Taken after the edits and before OK, so a refused OK must leave the file exactly as it was.
    const std::string before = row.file.empty() ? "" : Bytes();
    Click(&dialog, "btnOK");
    // Branches on the warning rather than on expected, because the no-file row has an empty
    // expected yet succeeds.
    if (row.warning[0] != '\0') {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(Warnings(), std::string(row.warning) + "\n");
      EXPECT_EQ(Bytes(), before);
      ASSERT_NE(dialog.focusWidget(), nullptr);
      // Focus lands on the control the warning names: stop-bit warnings on StopBitCmb, and every
      // other refusal here on DataBitsEdit.
      EXPECT_EQ(dialog.focusWidget()->objectName().toStdString(),
                std::string(row.warning).starts_with("Stop") ? "StopBitCmb" : "DataBitsEdit");
      continue;
    }
    EXPECT_EQ(Warnings(), "");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    if (row.file.empty()) {
      EXPECT_EQ(SectionOf(path, kPortSection), PortValues("COM3", "8", "1", "None", "9600", "None"));
      continue;
    }
    EXPECT_EQ(SectionOf(path, kPortSection), row.expected);
    EXPECT_EQ(SectionOf(path, "SPEED SETTINGS PARAMETERS"), (Values{{"Speed", "2"}}));
  }
}

TEST_F(PortDialog, CancelLeavesTheFileByteIdentical) {
  Fixture(kPortFixture);
  // The braces keep this from being parsed as a function declaration. After Cancel, StoreCount
  // stays at 0 alongside the unchanged bytes.
  TFEditSettings dialog{TRS232SamplerConfig(Ini())};
  dialog.show();
  dialog.COMPortCmb->setCurrentText("COM4");
  Type(dialog.DataBitsEdit, "7");
  Click(&dialog, "btnCancel");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(Bytes(), kPortFixture);
  EXPECT_EQ(dialog.StoreCount(), 0);
}

TEST_F(PortDialog, AFailedWriteIsShownNamingTheFileAndTheDialogStaysOpen) {
  // The file's folder is a regular file: nothing can be written there.
  dir_.Write("blocked", "not a folder");
  TRS232SamplerConfig config;
  config.iniFileName = dir_.file("blocked/Ostrel64.ini");
  TFEditSettings dialog(config);
  dialog.show();
  Click(&dialog, "btnOK");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(Warnings().find("could not be saved"), std::string::npos) << Warnings();
  EXPECT_NE(Warnings().find(dir_.file("blocked")), std::string::npos) << Warnings();
  // The blocking file keeps its content after the failed write.
  EXPECT_EQ(dir_.Read("blocked"), "not a folder");
}

}  // namespace
}  // namespace ostrel64
