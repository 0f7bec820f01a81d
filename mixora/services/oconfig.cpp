/*
 * Loads and saves the settings through one key list, VisitKeys. It is instantiated twice: with a
 * non-const TConfig and a Loader for Load, and with a const one and a Saver for Save, so both walk
 * the same names in the same order. Loader reads each key with its default and range into the
 * field; Saver writes the field and ignores defaults and ranges. Both work on section "default" of
 * the file named by FileName, with writes held until Flush. The command line is asked only for the
 * demo switch, and the registry only for the waiting sound.
 */
#include "mixora/services/oconfig.h"

#include "mixora/services/OCmdLine.h"
#include "mixora/services/oformat.h"
#include "mixora/services/owexconfig.h"
#include "platform/registry/registry.h"

namespace mixora {

namespace {
constexpr std::int32_t kMaxInt = 2147483647;
}

TConfig::TConfig(std::string folder, const TCmdLine* cmdLine)
    : folder_(std::move(folder)), cmdLine_(cmdLine) {}

// A null command line means no demo switch. FindSwitch matches by prefix, so any switch beginning
// with "demo" in any case counts.
bool TConfig::IsSimulationSwitch() const { return cmdLine_ && cmdLine_->FindSwitch("demo"); }

std::string TConfig::GetWaitingSoundFile() const {
  // The operator assigns the sound to the program's waiting event in the user's sound scheme.
  // A store that cannot be read or written, a missing value or one that is no text means
  // no sound: the prompt beeps instead.
  try {
    // Only ERegistryException is caught; any other exception leaves the method.
    platform::registry::Registry reg(platform::registry::RootKey::CurrentUser);
    if (!reg.OpenKey(kWaitingSoundKey, true)) return {};
    return reg.ReadString("");
  } catch (const platform::registry::ERegistryException&) {
    return {};
  }
}

std::string TConfig::PromptSpeech(const std::string& prompt) const {
  // The prompt fills both placeholders of the frame, so it is spoken twice: with the default frame
  // and prompt "Check" the text is "Mix Ora. Check Repeat. Check ".
  return Format(WorkerSpeech, {prompt, prompt});
}

std::string TConfig::RackChangeSpeech(int rack, const std::string& text) const {
  // With the default frame, rack 2 and text "B" give "Rack 2 B needs to be placed on sampler.".
  return Format(WorkerSpeechRackChange, {rack, text});
}

// The keys of the file in the order Save writes them; Load reads the same list but skips
// what is only saved and reads what is only loaded where it stands. The loader passes the
// load default and range; the saver writes the field.
template <typename Self, typename Io>
void TConfig::VisitKeys(Self& self, Io& io) {
  io.Bool("Protect TaskList", self.ProtectTaskList, false);
  io.Bool("Protect ComponentSetup", self.ProtectComponentSetup, true);
  io.Text("lastfilename", self.LastFileName, "");
  io.Bool("speech.on", self.SpeechOn, true);
  io.Text("speech.welcome", self.SpeechWelcome, "Welcome to Mix ora!");
  io.Char("intermediate", self.Intermediate, "@");
  io.Text("pelk.racktype", self.PelkRackType, "");
  // Int takes minimum, maximum and load default in that order, so pelk.rackpos loads within 0 to 9
  // and falls back to 1.
  io.Int("pelk.rackpos", self.PelkRackPos, 0, 9, 1);
  io.Int("pelk.tubenum", self.PelkTubeNum, 1, 999, 1);
  io.Int("pelk.height", self.PelkHeight, 0, 160, 15);
  // Float adds the number of decimals Saver writes with; pelk.volume is loaded within 0 to 20 and
  // saved with 2 decimals.
  io.Float("pelk.volume", self.PelkVolume, 0, 20, 5.0f, 2);
  io.Int("pelk.samplingspeed", self.PelkSamplingSpeed, 1, 20, 20);
  io.Int("pelk.dilspeed", self.PelkDilSpeed, 1, 20, 20);
  io.Int("pelk.upspeed", self.PelkUpSpeed, 40, 400, 140);
  io.Int("pelk.downspeed", self.PelkDownSpeed, 40, 400, 200);
  io.Bool("worksheets.sortbydate", self.WorksheetsSortByDate, true);
  io.Text("solutioncomponents.name", self.ComponentName, "??");
  io.Float("solutioncomponents.conc", self.ComponentConc, 0, 9999, 1000.0f, 3);
  io.Text("solutioncomponents.units", self.ComponentUnits, "ppm");
  io.Int("solutioncomponents.racknum", self.ComponentRackNum, 0, 9, 1);
  io.Float("new.rinsevol", self.NewRinseVol, 0, 99, 5.0f, 2);
  io.Bool("new.autorinse", self.NewAutoRinse, false);
  io.Int("new.parkpos", self.NewParkPos, 0, 2, 0);
  io.Int("new.probeheight", self.NewProbeHeight, 0, 160, 15);
  io.Int("new.syringespeed", self.NewSyringeSpeed, 1, 20, 40);
  io.Int("new.mixtime", self.NewMixTime, 0, 99, 10);
  io.Bool("new.verticalmix", self.NewVerticalMix, true);
  // Ten keys, new.enablepos0 to new.enablepos9, one per element of NewEnablePos.
  for (int i = 0; i < 10; ++i) io.Bool(Format("new.enablepos%d", {i}), self.NewEnablePos[i], true);
  io.Int("new.numsolns", self.NewNumSolns, 1, 9999, 10);
  io.Int("new.numracks", self.NewNumRacks, 1, 99, 3);
  io.Text("new.name", self.NewName, "");
  io.Text("new.operator", self.NewOperator, "");
  io.Text("new.comment", self.NewComment, "");
  io.Int("new.rinsedrawspeed", self.NewRinseDrawSpeed, 1, 130, 40);
  io.Int("new.rinseexpelspeed", self.NewRinseExpelSpeed, 1, 20, 40);
  io.Int("new.racktypeid", self.NewRackTypeId, 0, 255, 90);
  io.Int("new.platentype", self.NewPlatenType, 0, 255, 2);
  // The lower bound keeps the loaded value at 10000 ms or more; kMaxInt is the largest value of a
  // 32-bit signed int.
  io.Int("BeepDelay ms", self.BeepDelayMs, 10000, kMaxInt, 50000);
  // Written from the command line on each save and never read back, since Loader ignores save-only
  // keys.
  io.SaveOnlyBool("EnableSimulation", self.IsSimulationSwitch());
  // Load-only keys are read into their fields, but Saver does nothing with them.
  io.LoadOnlyText("NewsURL", self.NewsURL, kNewsURL);
  io.Text("HomeURL", self.HomeURL, kHomeURL);
  io.Text("UpdateURL", self.UpdateURL, kUpdateURL);
  io.LoadOnlyText("WorkerSpeechCompleted", self.WorkerSpeechCompleted, "Mixing completed.");
  io.LoadOnlyText("WorkerSpeechNotComplete", self.WorkerSpeechNotComplete, "Mixing was not completed.");
  io.LoadOnlyText("WorkerSpeechRackChange", self.WorkerSpeechRackChange,
                  "Rack %d %s needs to be placed on sampler.");
  io.LoadOnlyText("WorkerSpeech", self.WorkerSpeech, "Mix Ora. %s Repeat. %s ");
  io.LoadOnlyText("WorkerSpeechChecklist", self.WorkerSpeechChecklist, "Checklist requires your attention.");
  io.LoadOnlyText("WorkerSpeechChecklist2", self.WorkerSpeechChecklist2,
                  "Items in the checklist require your attention");
}

namespace {

// Loader and Saver offer the same method names and parameter lists, so the one VisitKeys body
// compiles against either; Loader drops the decimals, Saver drops defaults and ranges.
struct Loader {
  TWexConfigFile& ini;
  void Bool(std::string_view key, bool& v, bool def) { v = ini.ReadBool(key, def); }
  void Text(std::string_view key, std::string& v, const char* def) { v = ini.ReadString(key, def); }
  void Char(std::string_view key, std::string& v, const char* def) { v = ini.ReadChar(key, def); }
  void Int(std::string_view key, std::int32_t& v, std::int32_t min, std::int32_t max, std::int32_t def) {
    v = ini.ReadInt(key, min, max, def);
  }
  void Float(std::string_view key, float& v, float min, float max, float def, int) {
    v = ini.ReadFloat(key, min, max, def);
  }
  // EnableSimulation is not read: the demo state comes from the command line each time.
  void SaveOnlyBool(std::string_view, bool) {}
  void LoadOnlyText(std::string_view key, std::string& v, const char* def) { Text(key, v, def); }
};

struct Saver {
  TWexConfigFile& ini;
  void Bool(std::string_view key, const bool& v, bool) { ini.WriteBool(key, v); }
  void Text(std::string_view key, const std::string& v, const char*) { ini.WriteString(key, v); }
  void Char(std::string_view key, const std::string& v, const char*) { ini.WriteChar(key, v); }
  void Int(std::string_view key, const std::int32_t& v, std::int32_t, std::int32_t, std::int32_t) {
    ini.WriteInt(key, v);
  }
  void Float(std::string_view key, const float& v, float, float, float, int decimals) {
    ini.WriteFloat(key, decimals, v);
  }
  void SaveOnlyBool(std::string_view key, bool v) { ini.WriteBool(key, v); }
  void LoadOnlyText(std::string_view, const std::string&, const char*) {}
};

}  // namespace

void TConfig::Load() {
  TWexConfigFile ini(FileName());
  // Set before VisitKeys, so every key read or written by the visit uses section "default".
  ini.Section = "default";
  ini.HoldWrites();  // the defaults of missing keys go back in one write
  Loader loader{ini};
  VisitKeys(*this, loader);
  // Ends the hold begun by HoldWrites, so the file receives the held writes in one go.
  ini.Flush();
}

void TConfig::Save() const {
  TWexConfigFile ini(FileName());
  ini.Section = "default";
  ini.HoldWrites();
  Saver saver{ini};
  VisitKeys(*this, saver);
  ini.Flush();
}

}  // namespace mixora
