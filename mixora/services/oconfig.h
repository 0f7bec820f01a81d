// The operator's settings of the main program, kept in "mixora.ini" (section "default")
// in the program's folder: loaded once at start-up, saved once at the end.
//
//   mixora::TConfig config(programFolder, &cmdLine);
//   config.Load();  ...  config.Save();
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mixora {

class TCmdLine;

class TConfig {
 public:
  // `folder` ends with a separator; `cmdLine` (may be null) answers the "demo" switch.
  TConfig(std::string folder, const TCmdLine* cmdLine);

  // Every field from the file, or its load default (written back) when missing or bad.
  void Load();
  // Writes the saved keys in their fixed order.
  void Save() const;

  // True when the command line holds the switch "demo".
  bool IsSimulationSwitch() const;
  // The sound file the operator assigned to the program's waiting event; empty for none.
  std::string GetWaitingSoundFile() const;

  std::string FileName() const { return folder_ + "mixora.ini"; }

  // The worker's spoken texts filled in. The frames come from the file: a placeholder
  // that does not fit its argument is spoken as it stands.
  std::string PromptSpeech(const std::string& prompt) const;           // "WorkerSpeech"
  std::string RackChangeSpeech(int rack, const std::string& text) const;  // "WorkerSpeechRackChange"

  bool ProtectTaskList = false;
  bool ProtectComponentSetup = false;
  std::string LastFileName;
  bool SpeechOn = true;
  std::string SpeechWelcome = "Welcome to Mix ora!";
  std::string Intermediate = "@";  // one character
  std::string PelkRackType;
  std::int32_t PelkRackPos = 1;
  std::int32_t PelkTubeNum = 1;
  std::int32_t PelkHeight = 0;
  float PelkVolume = 5.0f;
  std::int32_t PelkSamplingSpeed = 20;
  std::int32_t PelkDilSpeed = 130;
  std::int32_t PelkUpSpeed = 140;
  std::int32_t PelkDownSpeed = 200;
  bool WorksheetsSortByDate = true;
  std::string ComponentName = "??";
  float ComponentConc = 1000.0f;
  std::string ComponentUnits = "ppm";
  std::int32_t ComponentRackNum = 1;
  float NewRinseVol = 5.0f;
  bool NewAutoRinse = false;
  std::int32_t NewParkPos = 0;
  std::int32_t NewProbeHeight = 15;
  std::int32_t NewSyringeSpeed = 40;
  std::int32_t NewMixTime = 15;
  bool NewVerticalMix = true;
  std::array<bool, 10> NewEnablePos{true, true, true, true, true, true, true, true, true, true};
  std::int32_t NewNumSolns = 10;
  std::int32_t NewNumRacks = 3;
  std::string NewName = "<Untitled>";
  std::string NewOperator;
  std::string NewComment;
  std::int32_t NewRinseDrawSpeed = 40;
  std::int32_t NewRinseExpelSpeed = 40;
  std::int32_t NewRackTypeId = 90;
  std::int32_t NewPlatenType = 2;
  std::int32_t BeepDelayMs = 50000;
  std::string HomeURL = kHomeURL;
  std::string UpdateURL = kUpdateURL;
  std::string NewsURL = kNewsURL;

  // Spoken by the worker; read at load, never saved.
  std::string WorkerSpeechCompleted = "Mixing completed.";
  std::string WorkerSpeechNotComplete = "Mixing was not completed.";
  std::string WorkerSpeechRackChange = "Rack %d %s needs to be placed on sampler.";
  std::string WorkerSpeech = "Mix Ora. %s Repeat. %s ";
  std::string WorkerSpeechChecklist = "Checklist requires your attention.";
  std::string WorkerSpeechChecklist2 = "Items in the checklist require your attention";

  // The control pad's rack type per position while the program runs; never saved.
  std::array<std::string, 10> PadRackCaption{};
  std::array<std::int32_t, 10> PadRackValue{};

  static constexpr const char* kHomeURL = "https://mixora.example.com/";
  static constexpr const char* kUpdateURL = "https://mixora.example.com/update.txt";
  static constexpr const char* kNewsURL = "https://mixora.example.com/news.txt";
  // The user's registry key whose default value names the waiting sound.
  static constexpr const char* kWaitingSoundKey =
      "\\AppEvents\\Schemes\\Apps\\Mixora-Pelk3\\Mixora-Pelk3Waiting\\.Current";

 private:
  // Hands every key to `io` (loader or saver) with its field, load default and range.
  template <typename Self, typename Io>
  static void VisitKeys(Self& self, Io& io);

  std::string folder_;
  const TCmdLine* cmdLine_;
};

}  // namespace mixora
