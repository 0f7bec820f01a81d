// What the run-control tests share: an operator that answers from the test's thread and
// records what it was shown, a fake server, and hand-made worksheets on the fake's racks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mixora/run/oworker.h"
#include "mixora/run/tests/fake_sampler.h"
#include "platform/testing/temp_folder.h"

namespace mixora::test {

struct TSeenEvent {
  int Code, Data;
  std::string Text;
};

class TTestOperator : public IRunOperator {
 public:
  TWorker* Worker = nullptr;
  // Answers of the prompts (mode, text) and of the checklist; true by default.
  std::function<bool(int, const std::string&)> Answer = [](int, const std::string&) { return true; };
  std::function<bool(const std::vector<std::string>&)> ChecklistAnswer = [](const std::vector<std::string>&) {
    return true;
  };

  void WakeUp() override {
    {
      std::lock_guard g(lock_);
      woken_ = true;
    }
    cv_.notify_all();
  }
  void OnEvent(int code, int data, const std::string& text) override { Events.push_back({code, data, text}); }
  bool ShowPrompt(int mode, const std::string& text) override {
    Prompts.push_back({mode, 0, text});
    return Answer(mode, text);
  }
  bool ShowChecklist(const std::vector<std::string>& items, const std::string&) override {
    Checklists.push_back(items);
    return ChecklistAnswer(items);
  }
  void ShowInformation(const std::string& text) override { Infos.push_back(text); }

  // Drains the worker's events on this thread until `done` holds (false after 60 s).
  bool PumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (Worker) Worker->CMEvents();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > limit) return false;
      std::unique_lock g(lock_);
      cv_.wait_for(g, std::chrono::milliseconds(20), [this] { return woken_; });
      woken_ = false;
    }
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& e : Events) n += e.Code == code;
    return n;
  }
  std::vector<std::string> Texts(int code) const {
    std::vector<std::string> out;
    for (const auto& e : Events) {
      if (e.Code == code) out.push_back(e.Text);
    }
    return out;
  }
  // Waits for the worker's idle event number n (a run ended or manual mode was left).
  bool WaitIdle(int n = 1) {
    return PumpUntil([&] { return Count(kEvIdle) >= n; });
  }

  std::vector<TSeenEvent> Events;
  std::vector<TSeenEvent> Prompts;  // Code is the mode
  std::vector<std::vector<std::string>> Checklists;
  std::vector<std::string> Infos;

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// A fake with three rack types: 150 "Bulk" (20 x 50 mL), 151 "Targets" (50 x 25 mL) and
// 90 "Std 50" (50 x 50 mL, which platen 1100 takes only at positions 1 to 3).
inline ComPtr<TFakeSampler> MakeFake() {
  auto fake = MakeObject<TFakeSampler>();
  fake->AddRack(150, "Bulk", 20, 50, 12);
  fake->AddRack(151, "Targets", 50, 25, 20);
  fake->AddRack(90, "Std 50", 50, 50, 15);
  return fake;
}

// A worker bound to `fake`, its waits scaled to zero and no beeper.
struct TRig {
  platform::testing::TempFolder dir;
  ComPtr<TFakeSampler> fake;
  TTestOperator op;
  std::unique_ptr<TWorker> worker;

  explicit TRig(ComPtr<TFakeSampler> f = MakeFake(), bool simulate = false) : fake(std::move(f)) {
    dir.Write("NonOstrelSampler.tlb", "tlb");
    worker = std::make_unique<TWorker>(&op, nullptr, nullptr, fake->Source(dir.file("NonOstrelSampler.tlb")), simulate);
    worker->SetDelayScale(0);
    worker->SetBeeperOn(false);
    op.Worker = worker.get();
  }
  ~TRig() {
    worker.reset();
  }
};

// Racks 1 "Bulk" (sources) and 2 "Targets"; components: the diluent and "Cu" (rack 1 tube 1);
// `rows` rows, all selected: source rack 1 tube row + 1 with `source` mL, `cu` mL of Cu and
// `diluent` mL of diluent into rack 2 tube row.
inline std::unique_ptr<TWorksheet> MakeWorksheet(TWorker& w, int rows, float source, float cu, float diluent) {
  auto ws = std::make_unique<TWorksheet>(&w.Link());
  ws->Name = "Test sheet";
  ws->SetPlatenType(w.Link().FindPlatenId(1100));
  ws->EnabledPositions.fill(1);
  ws->SetRackCount(2);
  const TRackTypes& types = w.Link().RackTypes();
  ws->GetRack(1)->Guid = types.FindById(150)->Guid();
  ws->GetRack(1)->Position = kPosAuto;
  ws->GetRack(1)->Description = "Bulk standards";
  ws->GetRack(2)->Guid = types.FindById(151)->Guid();
  ws->GetRack(2)->Position = kPosAuto;
  ws->GetRack(2)->Description = "Mixed";
  ws->SetComponentCount(2);
  TSolnComponent* cuComp = ws->GetComponent(1);
  cuComp->Name = "Cu";
  cuComp->SourceRack = 1;
  cuComp->SourceTube = 1;
  ws->SetRowCount(rows);
  for (int r = 1; r <= rows; ++r) {
    TSolnRow* row = ws->GetRow(r);
    row->Description = "Sample " + std::to_string(r);
    row->TargetRack = 2;
    row->TargetTube = static_cast<std::uint16_t>(r);
    row->SourceRack = source > 0 ? 1 : 0;
    row->SourceTube = static_cast<std::uint16_t>(r + 1);
    row->SourceVolume = source;
    row->GetCol(0)->Volume = diluent;
    row->GetCol(1)->Volume = cu;
    row->Flags = kRowSelected;
  }
  ws->MixSettings[2] = 0;
  return ws;
}

}  // namespace mixora::test
