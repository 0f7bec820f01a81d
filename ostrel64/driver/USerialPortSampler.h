// The driver class that owns the instrument's serial port: opens it with the settings
// ("COM" + port number), closes it, and hands received chunks and hang-ups to the protocol
// layer above.
//
//   class TMyDriver : public TRS232Sampler { void DoRecieveData(...) override; ... };
//   if (!driver.OpenPort()) log(driver.LastPortError());
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>

#include "ostrel64/link/TlxComm32NonWin.h"
#include "ostrel64/driver/UBasicSampler.h"

namespace ostrel64 {

class TRS232Sampler : public TBasicSamplerWithCommParams {
 public:
  // Does not open the port: the most derived constructor calls OpenPort as its last step,
  // so that no data reaches a half-built object.
  explicit TRS232Sampler(TRS232SamplerConfig config);
  ~TRS232Sampler() override;  // stops the port

  // Sets offline, applies the settings (the port name is mapped again) and starts the port.
  // False, with LastPortError() saying why, when the port cannot be opened or set up.
  bool OpenPort();
  void ClosePort();  // sets offline, calls FOnlineStateChange(false), stops the port
  virtual bool PortIsOpen() const;
  std::string PortName() const;
  std::string LastPortError() const;
  bool OpenPortOK() const { return FOpenPortOK; }
  bool Dilutor_IsConnected() const override { return mDilutorConnected.load(); }

 protected:
  // Writes through the port; false when the port is closed or the write failed.
  virtual bool WriteCommandOut(std::span<const std::uint8_t> data);
  virtual void DoRecieveData(std::span<const std::uint8_t> chunk);  // the read thread
  virtual void DoRequestHangup();                                  // the port's message thread
  void DiscardInput();
  // Stops the port (when open) and starts it again with the current settings, without the
  // online callbacks; false with LastPortError() set when it cannot be opened.
  virtual bool RestartPort();
  void StopPort();
  // No more received data or hang-ups reach this object; waits for a delivery under way.
  // The most derived destructor calls it before its members go.
  void ClosePortEvents();

  std::atomic<bool> FOpenPortOK{false};
  std::atomic<bool> mDilutorConnected{false};  // the pump answered when the instrument came online

 private:
  void ApplySettings();

  std::shared_mutex mPortEventGate;  // shared while the port's threads call into this object
  bool mPortEventsClosed = false;
  std::unique_ptr<TTlxComm32NoWin> FCOMMPort;
  mutable std::mutex mPortErrorLock;  // guards the two texts below
  std::string mLastPortError;
  std::string mPortName;
};

}  // namespace ostrel64
