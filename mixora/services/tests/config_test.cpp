/*
 * Exercises TConfig, which keeps the program settings in mixora.ini, section default, under a
 * given folder. Construction alone leaves the initial member values. Load reads every key, gives
 * missing or bad values a per-key load default and writes the file back. Save writes its keys in a
 * fixed order with fixed number formats, and the file is rewritten only when something changed.
 * Further tests cover the waiting sound, read from a per-user registry store, and the spoken texts
 * filled from settings.
 */
#include "mixora/services/oconfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>

#include "mixora/services/OCmdLine.h"
#include "platform/ini/ini_file.h"
#include "platform/registry/registry.h"
#include "platform/testing/temp_folder.h"

namespace {

using mixora::TCmdLine;
using mixora::TConfig;

// Returns the key names of section default in file order, so tests can compare the order in which
// Load and Save wrote them.
std::vector<std::string> Keys(const std::string& path) {
  platform::ini::IniFile f(path);
  EXPECT_TRUE(f.load().ok());
  return f.document().keys("default");
}

// The keys Save writes, in that order. The first test derives Load's different order from this
// list.
const std::vector<std::string> kSavedKeys = {
    "Protect TaskList", "Protect ComponentSetup", "lastfilename", "speech.on", "speech.welcome",
    "intermediate", "pelk.racktype", "pelk.rackpos", "pelk.tubenum", "pelk.height", "pelk.volume",
    "pelk.samplingspeed", "pelk.dilspeed", "pelk.upspeed", "pelk.downspeed", "worksheets.sortbydate",
    "solutioncomponents.name", "solutioncomponents.conc", "solutioncomponents.units",
    "solutioncomponents.racknum", "new.rinsevol", "new.autorinse", "new.parkpos", "new.probeheight",
    "new.syringespeed", "new.mixtime", "new.verticalmix", "new.enablepos0", "new.enablepos1",
    "new.enablepos2", "new.enablepos3", "new.enablepos4", "new.enablepos5", "new.enablepos6",
    "new.enablepos7", "new.enablepos8", "new.enablepos9", "new.numsolns", "new.numracks", "new.name",
    "new.operator", "new.comment", "new.rinsedrawspeed", "new.rinseexpelspeed", "new.racktypeid",
    "new.platentype", "BeepDelay ms", "EnableSimulation", "HomeURL", "UpdateURL"};

TEST(Config, FirstStartWritesEveryKeyWithItsLoadDefault) {
  platform::testing::TempFolder dir;
  // Without Load the object holds its initial values, which differ from the load defaults below:
  // PelkHeight is 0 against 15, NewMixTime 15 against 10, NewName "<Untitled>" against "".
  TConfig fresh(dir.folder(), nullptr);
  EXPECT_EQ(fresh.PelkHeight, 0);
  EXPECT_EQ(fresh.NewMixTime, 15);
  EXPECT_EQ(fresh.NewName, "<Untitled>");

  // A second object on the same empty folder: Load finds no file, so every key takes its load
  // default and the file is created.
  TConfig config(dir.folder(), nullptr);
  config.Load();
  EXPECT_EQ(config.PelkHeight, 15);
  EXPECT_EQ(config.NewMixTime, 10);
  EXPECT_EQ(config.PelkDilSpeed, 20);
  EXPECT_EQ(config.NewName, "");
  EXPECT_TRUE(config.ProtectComponentSetup);
  EXPECT_EQ(config.NewSyringeSpeed, 40);
  EXPECT_EQ(config.WorkerSpeech, "Mix Ora. %s Repeat. %s ");

  std::vector<std::string> expected = kSavedKeys;
  // Load writes no EnableSimulation, but it does write NewsURL and the six speech texts, which
  // Save leaves out.
  expected.erase(std::find(expected.begin(), expected.end(), "EnableSimulation"));
  // Load reads NewsURL between "BeepDelay ms" and HomeURL, and the speech texts last.
  expected.insert(std::find(expected.begin(), expected.end(), "HomeURL"), "NewsURL");
  for (const char* k : {"WorkerSpeechCompleted", "WorkerSpeechNotComplete", "WorkerSpeechRackChange",
                        "WorkerSpeech", "WorkerSpeechChecklist", "WorkerSpeechChecklist2"})
    expected.push_back(k);
  EXPECT_EQ(Keys(config.FileName()), expected);
  const std::string text = dir.Read("mixora.ini");
  // Load writes floats with eight decimals, while Save uses fewer (2.50 in the save test).
  EXPECT_NE(text.find("pelk.volume=5.00000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("new.syringespeed=40\r\n"), std::string::npos);
}

TEST(Config, BadValuesGiveTheirLoadDefaults) {
  platform::testing::TempFolder dir;
  dir.Write("mixora.ini",
            "[default]\r\nBeepDelay ms=5000\r\nnew.syringespeed=12\r\nnew.rinseexpelspeed=40\r\n"
            "pelk.volume=abc\r\npelk.rackpos=9\r\nspeech.on=yes\r\nintermediate=\r\n"
            "WorkerSpeech=Mix %d\r\n");
  TConfig config(dir.folder(), nullptr);
  config.Load();
  // 5000 is refused and replaced by the load default 50000, which is also written back. The
  // syringe speeds 12 and 40 are accepted as given.
  EXPECT_EQ(config.BeepDelayMs, 50000);
  EXPECT_EQ(config.NewSyringeSpeed, 12);
  EXPECT_EQ(config.NewRinseExpelSpeed, 40);
  EXPECT_FLOAT_EQ(config.PelkVolume, 5.0f);
  EXPECT_EQ(config.PelkRackPos, 9);
  // A boolean other than TRUE reads as false, yet the text "yes" is left in the file unchanged, as
  // checked below.
  EXPECT_FALSE(config.SpeechOn);
  // An empty intermediate takes the load default "@".
  EXPECT_EQ(config.Intermediate, "@");
  EXPECT_EQ(config.WorkerSpeech, "Mix %d");  // kept; filled safely where it is spoken
  const std::string text = dir.Read("mixora.ini");
  EXPECT_NE(text.find("BeepDelay ms=50000\r\n"), std::string::npos);
  EXPECT_NE(text.find("pelk.volume=5.00000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("speech.on=yes\r\n"), std::string::npos);
}

TEST(Config, ADamagedFileKeepsWhatIsStillReadable) {
  using namespace std::string_literals;
  platform::testing::TempFolder dir;
  // The file holds leading bytes before any section, control and high bytes, a key-less line, an
  // unclosed header, NUL bytes, a lone CR, a 100000-byte line and a second section. Each readable
  // key of section default must still be read.
  dir.Write("mixora.ini", "\xEF\xBB\xBFgarbage without a section\r\n[default]\r\npelk.tubenum=17\r\n"s +
                              "\x01\x02\xFF\xFE junk line\r\n=no key\r\n[default\r\npelk.height=\0\0\r\n"s +
                              "new.numracks=7\rnew.numsolns=12\n"s + std::string(100000, 'x') +
                              "\r\nspeech.welcome=Hello\r\n[other]\r\nnew.mixtime=3\r\n"s);
  TConfig config(dir.folder(), nullptr);
  config.Load();
  // new.numracks reads as "7\rnew.numsolns=12", which is no number, so it falls back to 3.
  EXPECT_EQ(config.PelkTubeNum, 17);
  EXPECT_EQ(config.PelkHeight, 15);  // NUL bytes: the load default
  EXPECT_EQ(config.NewNumRacks, 3);  // a lone CR does not end the value
  EXPECT_EQ(config.SpeechWelcome, "Hello");
  EXPECT_EQ(config.NewMixTime, 10);  // another section's key is not this one
  // The lines the file could not make sense of are left as they were.
  const std::string text = dir.Read("mixora.ini");
  for (const std::string& kept : {"\x01\x02\xFF\xFE junk line\r\n=no key\r\n[default\r\n"s,
                                  "[other]\r\nnew.mixtime=3\r\n"s, "pelk.height=15\r\n"s})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;

  // Reloading the mended file gives the same values. pelk.height was rewritten to 15 on the first
  // load, so its NUL bytes are gone.
  TConfig again(dir.folder(), nullptr);
  again.Load();
  EXPECT_EQ(again.PelkTubeNum, 17);
  EXPECT_EQ(again.PelkHeight, 15);
  EXPECT_EQ(again.NewNumRacks, 3);
  EXPECT_EQ(dir.Read("mixora.ini"), text);  // nothing left to mend
}

TEST(Config, SaveWritesItsKeysInOrderAndTheSimulationSwitch) {
  platform::testing::TempFolder dir;
  // The -demo switch makes IsSimulationSwitch true, and Save records it as EnableSimulation=TRUE.
  TCmdLine demo({"-demo"});
  TConfig config(dir.folder(), &demo);
  EXPECT_TRUE(config.IsSimulationSwitch());
  config.PelkVolume = 2.5f;
  // Saved with three decimals, 12.3456 becomes 12.346, while pelk.volume gets two decimals (2.50).
  config.ComponentConc = 12.3456f;
  config.NewEnablePos[3] = false;
  config.Save();
  EXPECT_EQ(Keys(config.FileName()), kSavedKeys);
  const std::string text = dir.Read("mixora.ini");
  for (const char* line : {"pelk.volume=2.50\r\n", "solutioncomponents.conc=12.346\r\n",
                           "new.enablepos3=FALSE\r\n", "EnableSimulation=TRUE\r\n",
                           "new.name=<Untitled>\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // The saved file loads back into the same values.
  TConfig again(dir.folder(), nullptr);
  again.Load();
  EXPECT_FLOAT_EQ(again.PelkVolume, 2.5f);
  EXPECT_FALSE(again.NewEnablePos[3]);
  // EnableSimulation in the file does not set the switch: without -demo, the reloaded object
  // reports false.
  EXPECT_FALSE(again.IsSimulationSwitch());
}

// The user's registry store lies in the test's own folder.
class WaitingSound : public ::testing::Test {
 protected:
  // Set before each test body runs. TearDown clears the variable so later tests do not see this
  // folder.
  void SetUp() override { ::setenv("OSTREL_REGISTRY_DIR", dir.folder().c_str(), 1); }
  void TearDown() override { ::unsetenv("OSTREL_REGISTRY_DIR"); }
  platform::testing::TempFolder dir;
  // Built before SetUp runs, so these tests show that GetWaitingSoundFile finds the store at call
  // time, not at construction.
  TConfig config{dir.folder(), nullptr};
};

TEST_F(WaitingSound, IsTheDefaultValueOfTheSchemeKeyWhichIsCreatedWhenMissing) {
  using platform::registry::Registry;
  using platform::registry::RootKey;
  const char* key = "\\AppEvents\\Schemes\\Apps\\Mixora-Pelk3\\Mixora-Pelk3Waiting\\.Current";
  Registry reg(RootKey::CurrentUser);
  // The first lookup creates the missing key and, with no default value there, yields no sound.
  EXPECT_FALSE(reg.KeyExists(key));
  EXPECT_EQ(config.GetWaitingSoundFile(), "");
  EXPECT_TRUE(reg.KeyExists(key));

  // Opened in lower case: the same key is found, so key names match regardless of case.
  ASSERT_TRUE(reg.OpenKey("\\appevents\\schemes\\apps\\mixora-pelk3\\mixora-pelk3waiting\\.current", false));
  reg.WriteString("Other", "/sounds/other.wav");
  EXPECT_EQ(config.GetWaitingSoundFile(), "");  // only the default value counts
  reg.WriteString("", "/usr/share/sounds/wait.wav");
  EXPECT_EQ(config.GetWaitingSoundFile(), "/usr/share/sounds/wait.wav");
  // A machine-wide value of the same key is not the user's choice.
  Registry machine(RootKey::LocalMachine);
  ASSERT_TRUE(machine.OpenKey(key, true));
  machine.WriteString("", "/machine.wav");
  EXPECT_EQ(config.GetWaitingSoundFile(), "/usr/share/sounds/wait.wav");

  // A default value holding an integer counts as no sound.
  reg.WriteInteger("", 7);  // not a text: no sound
  EXPECT_EQ(config.GetWaitingSoundFile(), "");
}

TEST_F(WaitingSound, ADamagedStoreMeansNoSound) {
  // The fixture's store folder now holds a user.reg that cannot be parsed.
  dir.Write("user.reg", "this is no registry store\n");
  EXPECT_EQ(config.GetWaitingSoundFile(), "");
  EXPECT_EQ(dir.Read("user.reg"), "this is no registry store\n");  // left for the operator to mend
}

TEST(Config, SpokenTextsFromTheFileAreFilledSafely) {
  // No file is loaded; each row sets the two speech texts directly.
  TConfig config("", nullptr);
  // PromptSpeech supplies its text twice, and RackChangeSpeech supplies the number then the text.
  // A placeholder of the wrong type stays as written and does not use up its argument, so "%d and
  // %s and %s %s" fills both %s with "Load" and keeps %d and the last %s.
  struct Row {
    const char* frame;
    std::string prompt, rackChange;
  } rows[] = {
      {"Mix Ora. %s Repeat. %s ", "Mix Ora. Load Repeat. Load ", "Rack 2 Bulk"},
      {"%d and %s and %s %s", "%d and Load and Load %s", "2 and Bulk and %s %s"},
      {"%", "%", "%"},
      {"100%% %x", "100% %x", "100% 2"},
  };
  for (const auto& r : rows) {
    config.WorkerSpeech = r.frame;
    // The rack-change frame is "Rack %d %s" only for the first row; other rows use the row's frame
    // for both texts.
    config.WorkerSpeechRackChange = r.frame == std::string("Mix Ora. %s Repeat. %s ") ? "Rack %d %s" : r.frame;
    EXPECT_EQ(config.PromptSpeech("Load"), r.prompt) << r.frame;
    EXPECT_EQ(config.RackChangeSpeech(2, "Bulk"), r.rackChange) << r.frame;
  }
}

}  // namespace

// A load or save writes the file in one go, and not at all when nothing changes: the second
// start finds every key and leaves the file (the same inode) alone.
TEST(Config, LoadAndSaveWriteTheFileOnceAndOnlyOnChange) {
  platform::testing::TempFolder dir;
  // Inode of the settings file. A changed inode shows the file was written anew rather than left
  // in place.
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(dir.file("mixora.ini").c_str(), &st), 0);
    return st.st_ino;
  };
  TConfig config(dir.folder(), nullptr);
  config.Load();
  config.Save();
  const auto first = inode();
  TConfig again(dir.folder(), nullptr);
  again.Load();
  // Every key is already present with equal values, so this Load and Save must not touch the file.
  again.Save();
  EXPECT_EQ(inode(), first);
  again.LastFileName = "/data/w.rps";
  // Only a changed value makes Save write.
  again.Save();
  EXPECT_NE(inode(), first);
  TConfig back(dir.folder(), nullptr);
  back.Load();
  EXPECT_EQ(back.LastFileName, "/data/w.rps");
  // No temporary files left behind.
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"mixora.ini"}));
}
