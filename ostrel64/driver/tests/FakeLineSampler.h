// Test fixture: the instrument driver with its serial port replaced by a scripted line. Each
// command written is answered by the chunks the script returns for it, delivered on a thread
// of their own (as the port's read thread would), each after its delay. The leading chunks
// without a delay are in before the write returns, as from an instrument that answers at
// once: however slow the machine, they never race the command's time-out. The identity query
// "&" is answered at once, unless the test turns that off.
//
//   FakeLineSampler s([](const std::string& cmd) { return Chunks{{"OK(1)\r"}}; });
//   TReceivedResult r;  s.CommandOut("relay_read", TIMEOUT_RELAY, r);
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64::testing {

struct Chunk {
  std::string bytes;
  int delayMs = 0;      // real milliseconds before this chunk
  bool hangup = false;  // deliver a hang-up of the line instead of bytes
};
using Chunks = std::vector<Chunk>;
using Script = std::function<Chunks(const std::string& command)>;

// Points the "COMn" names at an empty ports folder, so that no real device is ever opened.
inline TRS232SamplerConfig UnmappedPortConfig() {
  struct EmptyPortsFolder {
    platform::testing::TempFolder dir;
    EmptyPortsFolder() { ::setenv("OSTREL64_PORTS_DIR", dir.path().c_str(), 1); }
  };
  static const EmptyPortsFolder folder;
  TRS232SamplerConfig cfg;
  cfg.CommPort = 9;
  return cfg;
}

class FakeLineSampler : public TOstrel6xRS232Sampler {
 public:
  explicit FakeLineSampler(Script script = {}, double timeoutScale = 0.01)
      : TOstrel6xRS232Sampler(UnmappedPortConfig()), script_(std::move(script)) {
    SetTimeoutScale(timeoutScale);
  }
  ~FakeLineSampler() override { JoinFeeders(); }

  using TOstrel6xRS232Sampler::DoRecieveData;
  using TOstrel6xRS232Sampler::DoRequestHangup;

  void SetScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  std::vector<std::string> Written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  // The bytes of each write as they went to the line, CR included.
  std::vector<std::string> RawWritten() const {
    std::lock_guard lock(mutex_);
    return raw_;
  }
  // As if the pump had answered when the instrument came online.
  void ConnectPump(bool connected = true) { mDilutorConnected = connected; }
  bool OnFeederThread() const {
    std::lock_guard lock(mutex_);
    return feederIds_.count(std::this_thread::get_id()) != 0;
  }
  void JoinFeeders() {
    std::vector<Feeder> feeders;
    {
      std::lock_guard lock(mutex_);
      feeders.swap(feeders_);
    }
    for (auto& f : feeders) f.thread.join();
  }

  // The identity query that brings the link back in step is answered at once by the line
  // itself, whatever the script; false: the script answers it too.
  std::atomic<bool> answersIdentity{true};
  std::atomic<int> restarts{0};
  std::atomic<bool> restartSucceeds{true};
  std::atomic<bool> lineUp{true};

 protected:
  bool PortIsOpen() const override { return lineUp; }
  bool RestartPort() override {
    ++restarts;
    lineUp = restartSucceeds.load();
    return lineUp;
  }
  bool WriteCommandOut(std::span<const std::uint8_t> data) override {
    if (!lineUp) return false;
    std::string command(data.begin(), data.end());
    std::vector<Feeder> finished;
    std::size_t immediate = 0;
    auto delivered = std::make_shared<std::atomic<std::size_t>>(0);
    {
      std::lock_guard lock(mutex_);
      raw_.push_back(command);
      if (!command.empty() && command.back() == '\r') command.pop_back();
      written_.push_back(command);
      if (!script_) return true;
      Chunks chunks = command == "&" && answersIdentity ? Chunks{{"OK(FAKE-SAMPLER 1)\r"}} : script_(command);
      while (immediate < chunks.size() && chunks[immediate].delayMs == 0 && !chunks[immediate].hangup) ++immediate;
      finished = TakeFinishedFeeders();
      auto done = std::make_shared<std::atomic<bool>>(false);
      feeders_.push_back({std::thread([this, done, delivered, chunks = std::move(chunks)] {
                            {
                              std::lock_guard lock(mutex_);
                              feederIds_.insert(std::this_thread::get_id());
                            }
                            for (const Chunk& c : chunks) {
                              std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
                              if (c.hangup)
                                DoRequestHangup();
                              else
                                DoRecieveData(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                                        c.bytes.size()));
                              ++*delivered;
                              delivered->notify_all();
                            }
                            *done = true;
                          }),
                          done});
    }
    // Joined outside the lock, which the new thread needs at its start.
    for (Feeder& f : finished) f.thread.join();
    for (std::size_t seen = 0; (seen = delivered->load()) < immediate;) delivered->wait(seen);
    return true;
  }

 private:
  struct Feeder {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  // A busy-polling driver writes thousands of commands: threads that have delivered their
  // chunks are joined as new ones start, so they never pile up to the system's limit. Under
  // mutex_.
  std::vector<Feeder> TakeFinishedFeeders() {
    std::vector<Feeder> finished;
    std::erase_if(feeders_, [&](Feeder& f) {
      if (!*f.finished) return false;
      feederIds_.erase(f.thread.get_id());
      finished.push_back(std::move(f));
      return true;
    });
    return finished;
  }

  mutable std::mutex mutex_;
  Script script_;
  std::vector<std::string> written_;
  std::vector<std::string> raw_;
  std::vector<Feeder> feeders_;
  std::set<std::thread::id> feederIds_;
};

}  // namespace ostrel64::testing
