/*
 * Holds the program's settings, read from and written to the file named by FileName(), all in its
 * "default" section. Load fills every field, using a default for each missing key and a lower and
 * upper limit for numbers. Save writes fields back under the key names Load reads. The command
 * line is consulted only for the demo switch. The speech templates loaded here are filled in by
 * PromptSpeech and RackChangeSpeech.
 */
#include "mixora/core/oconfig.h"

#include "mixora/core/OCmdLine.h"
#include "mixora/core/oformat.h"
#include "mixora/core/owexconfig.h"

namespace mixora {

namespace {
// Largest 32-bit signed value, used as the upper limit where a setting only needs a floor.
constexpr std::int32_t kMaxInt = 2147483647;
}

TConfig::TConfig(std::string folder, const TCmdLine* cmdLine)
    : folder_(std::move(folder)), cmdLine_(cmdLine) {}

// Without a command line there is no demo switch, so this is false.
bool TConfig::IsSimulationSwitch() const { return cmdLine_ && cmdLine_->FindSwitch("demo"); }

std::string TConfig::GetWaitingSoundFile() const {
  // The sound-event scheme has no store on this system yet: no sound assigned.
  return {};
}

// The prompt fills both %s of the template. With the default "Mix Ora. %s Repeat. %s " and prompt
// "Load rack", the result is "Mix Ora. Load rack Repeat. Load rack ".
std::string TConfig::PromptSpeech(const std::string& prompt) const {
  return Format(WorkerSpeech, {prompt, prompt});
}

// The rack number fills %d and the text fills %s. Rack 2 with "Target" gives "Rack 2 Target needs
// to be placed on sampler." under the default template.
std::string TConfig::RackChangeSpeech(int rack, const std::string& text) const {
  return Format(WorkerSpeechRackChange, {rack, text});
}

void TConfig::Load() {
  TWexConfigFile ini(FileName());
  // The section must be set before any read, since every key below is looked up in it.
  ini.Section = "default";
  ProtectTaskList = ini.ReadBool("Protect TaskList", false);
  ProtectComponentSetup = ini.ReadBool("Protect ComponentSetup", true);
  LastFileName = ini.ReadString("lastfilename", "");
  SpeechOn = ini.ReadBool("speech.on", true);
  SpeechWelcome = ini.ReadString("speech.welcome", "Welcome to Mix ora!");
  // A single character, "@" when the key is absent.
  Intermediate = ini.ReadChar("intermediate", "@");
  PelkRackType = ini.ReadString("pelk.racktype", "");
  PelkRackPos = ini.ReadInt("pelk.rackpos", 0, 9, 1);
  PelkTubeNum = ini.ReadInt("pelk.tubenum", 1, 999, 1);
  PelkHeight = ini.ReadInt("pelk.height", 0, 160, 15);
  PelkVolume = ini.ReadFloat("pelk.volume", 0, 20, 5.0f);
  PelkSamplingSpeed = ini.ReadInt("pelk.samplingspeed", 1, 20, 20);
  PelkDilSpeed = ini.ReadInt("pelk.dilspeed", 1, 20, 20);
  PelkUpSpeed = ini.ReadInt("pelk.upspeed", 40, 400, 140);
  PelkDownSpeed = ini.ReadInt("pelk.downspeed", 40, 400, 200);
  WorksheetsSortByDate = ini.ReadBool("worksheets.sortbydate", true);
  ComponentName = ini.ReadString("solutioncomponents.name", "??");
  ComponentConc = ini.ReadFloat("solutioncomponents.conc", 0, 9999, 1000.0f);
  ComponentUnits = ini.ReadString("solutioncomponents.units", "ppm");
  ComponentRackNum = ini.ReadInt("solutioncomponents.racknum", 0, 9, 1);
  NewRinseVol = ini.ReadFloat("new.rinsevol", 0, 99, 5.0f);
  NewAutoRinse = ini.ReadBool("new.autorinse", false);
  NewParkPos = ini.ReadInt("new.parkpos", 0, 2, 0);
  NewProbeHeight = ini.ReadInt("new.probeheight", 0, 160, 15);
  NewSyringeSpeed = ini.ReadInt("new.syringespeed", 1, 20, 40);
  NewMixTime = ini.ReadInt("new.mixtime", 0, 99, 10);
  NewVerticalMix = ini.ReadBool("new.verticalmix", true);
  // Ten keys, new.enablepos0 to new.enablepos9, each true when absent.
  for (int i = 0; i < 10; ++i) NewEnablePos[i] = ini.ReadBool(Format("new.enablepos%d", {i}), true);
  NewNumSolns = ini.ReadInt("new.numsolns", 1, 9999, 10);
  NewNumRacks = ini.ReadInt("new.numracks", 1, 99, 3);
  NewName = ini.ReadString("new.name", "");
  NewOperator = ini.ReadString("new.operator", "");
  NewComment = ini.ReadString("new.comment", "");
  NewRinseDrawSpeed = ini.ReadInt("new.rinsedrawspeed", 1, 130, 40);
  NewRinseExpelSpeed = ini.ReadInt("new.rinseexpelspeed", 1, 20, 40);
  NewRackTypeId = ini.ReadInt("new.racktypeid", 0, 255, 90);
  NewPlatenType = ini.ReadInt("new.platentype", 0, 255, 2);
  // The beep delay has a floor of 10000 ms and no practical ceiling; the default is 50000.
  BeepDelayMs = ini.ReadInt("BeepDelay ms", 10000, kMaxInt, 50000);
  NewsURL = ini.ReadString("NewsURL", kNewsURL);
  HomeURL = ini.ReadString("HomeURL", kHomeURL);
  UpdateURL = ini.ReadString("UpdateURL", kUpdateURL);
  WorkerSpeechCompleted = ini.ReadString("WorkerSpeechCompleted", "Mixing completed.");
  WorkerSpeechNotComplete = ini.ReadString("WorkerSpeechNotComplete", "Mixing was not completed.");
  WorkerSpeechRackChange =
      ini.ReadString("WorkerSpeechRackChange", "Rack %d %s needs to be placed on sampler.");
  WorkerSpeech = ini.ReadString("WorkerSpeech", "Mix Ora. %s Repeat. %s ");
  WorkerSpeechChecklist = ini.ReadString("WorkerSpeechChecklist", "Checklist requires your attention.");
  WorkerSpeechChecklist2 =
      ini.ReadString("WorkerSpeechChecklist2", "Items in the checklist require your attention");
}

// Opens the same file and section as Load. Each key written here is the name Load reads, so a
// later Load gets these values back.
void TConfig::Save() const {
  TWexConfigFile ini(FileName());
  ini.Section = "default";
  ini.WriteBool("Protect TaskList", ProtectTaskList);
  ini.WriteBool("Protect ComponentSetup", ProtectComponentSetup);
  ini.WriteString("lastfilename", LastFileName);
  ini.WriteBool("speech.on", SpeechOn);
  ini.WriteString("speech.welcome", SpeechWelcome);
  ini.WriteChar("intermediate", Intermediate);
  ini.WriteString("pelk.racktype", PelkRackType);
  ini.WriteInt("pelk.rackpos", PelkRackPos);
  ini.WriteInt("pelk.tubenum", PelkTubeNum);
  ini.WriteInt("pelk.height", PelkHeight);
  ini.WriteFloat("pelk.volume", 2, PelkVolume);
  ini.WriteInt("pelk.samplingspeed", PelkSamplingSpeed);
  ini.WriteInt("pelk.dilspeed", PelkDilSpeed);
  ini.WriteInt("pelk.upspeed", PelkUpSpeed);
  ini.WriteInt("pelk.downspeed", PelkDownSpeed);
  ini.WriteBool("worksheets.sortbydate", WorksheetsSortByDate);
  ini.WriteString("solutioncomponents.name", ComponentName);
  ini.WriteFloat("solutioncomponents.conc", 3, ComponentConc);
  ini.WriteString("solutioncomponents.units", ComponentUnits);
  ini.WriteInt("solutioncomponents.racknum", ComponentRackNum);
  ini.WriteFloat("new.rinsevol", 2, NewRinseVol);
  ini.WriteBool("new.autorinse", NewAutoRinse);
  ini.WriteInt("new.parkpos", NewParkPos);
  ini.WriteInt("new.probeheight", NewProbeHeight);
  ini.WriteInt("new.syringespeed", NewSyringeSpeed);
  ini.WriteInt("new.mixtime", NewMixTime);
  ini.WriteBool("new.verticalmix", NewVerticalMix);
  for (int i = 0; i < 10; ++i) ini.WriteBool(Format("new.enablepos%d", {i}), NewEnablePos[i]);
  ini.WriteInt("new.numsolns", NewNumSolns);
  ini.WriteInt("new.numracks", NewNumRacks);
  ini.WriteString("new.name", NewName);
  ini.WriteString("new.operator", NewOperator);
  ini.WriteString("new.comment", NewComment);
  ini.WriteInt("new.rinsedrawspeed", NewRinseDrawSpeed);
  ini.WriteInt("new.rinseexpelspeed", NewRinseExpelSpeed);
  ini.WriteInt("new.racktypeid", NewRackTypeId);
  ini.WriteInt("new.platentype", NewPlatenType);
  ini.WriteInt("BeepDelay ms", BeepDelayMs);
  // Written from this run's demo switch rather than from a stored field.
  ini.WriteBool("EnableSimulation", IsSimulationSwitch());
  ini.WriteString("HomeURL", HomeURL);
  ini.WriteString("UpdateURL", UpdateURL);
}

}  // namespace mixora
