/*
 * Ties the driver to a TTlxComm32NoWin port. The constructor routes the port's receive and hang-up
 * events through a shared gate to the virtual handlers. OpenPort and RestartPort apply the current
 * settings and start the port, keeping a readable reason when that fails; ClosePort and the
 * destructor stop it. ClosePortEvents takes the gate exclusively to shut out later deliveries. The
 * port name and last error text share mPortErrorLock.
 */
#include "ostrel64/driver/USerialPortSampler.h"

#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

TRS232Sampler::TRS232Sampler(TRS232SamplerConfig config)
    : TBasicSamplerWithCommParams(std::move(config)), FCOMMPort(std::make_unique<TTlxComm32NoWin>()) {
  FCOMMPort->SetUseWindowsDefault(false);
  FCOMMPort->SetFlowControl(TFlowControl::fcNone);  // the settings' flow control is not applied
  // Deliveries hold the gate shared, so several may run at once, and check the closed flag under
  // it; after ClosePortEvents sets the flag, no handler is called.
  FCOMMPort->SetReceiveDataEvent([this](std::span<const std::uint8_t> chunk) {
    std::shared_lock gate(mPortEventGate);
    if (!mPortEventsClosed) DoRecieveData(chunk);
  });
  FCOMMPort->SetRequestHangupEvent([this] {
    std::shared_lock gate(mPortEventGate);
    if (!mPortEventsClosed) DoRequestHangup();
  });
}

void TRS232Sampler::ClosePortEvents() {
  // The exclusive lock waits until every delivery already holding the gate shared has returned.
  std::unique_lock gate(mPortEventGate);
  mPortEventsClosed = true;
}

TRS232Sampler::~TRS232Sampler() {
  // Events are shut out first, so no handler runs while the port is being stopped.
  ClosePortEvents();
  DisableSamplerEvents();
  SetSamplerOnline(false);
  FCOMMPort->StopComm();
}

void TRS232Sampler::ApplySettings() {
  const TRS232SamplerConfig cfg = Config();
  const std::string name = LoadServerString(SComPortPrefix) + std::to_string(cfg.CommPort);
  {
    std::lock_guard lock(mPortErrorLock);
    mPortName = name;
  }
  FCOMMPort->SetPortName(name);
  FCOMMPort->SetBaudRate(cfg.BaudRate);
  FCOMMPort->SetByteSize(static_cast<std::uint8_t>(cfg.DataBits));
  FCOMMPort->SetStopBits(static_cast<std::uint8_t>(cfg.StopBits));
  // Any parity outside 1..4 is sent as 0.
  FCOMMPort->SetParity(cfg.Parity >= 1 && cfg.Parity <= 4 ? static_cast<std::uint8_t>(cfg.Parity) : 0);
}

bool TRS232Sampler::RestartPort() {
  StopPort();
  // The diluter reads as not connected from here on, until something sets the flag again.
  mDilutorConnected = false;
  ApplySettings();
  std::string error;
  try {
    if (FCOMMPort->StartComm()) {
      std::lock_guard lock(mPortErrorLock);
      mLastPortError.clear();
      return true;
    }
    error = "the port's threads could not be started";
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::lock_guard lock(mPortErrorLock);
  // The text combines the caption, the port name set by ApplySettings, the message and the reason
  // from StartComm or the exception.
  mLastPortError = LoadServerString(SCannotOpenPortCaption) + mPortName + ": " +
                   LoadServerString(SCannotOpenPortText) + " (" + error + ")";
  return false;
}

void TRS232Sampler::StopPort() {
  if (FCOMMPort->IsOpen()) FCOMMPort->StopComm();
}

bool TRS232Sampler::OpenPort() {
  // Unlike RestartPort, this reports offline through FOnlineStateChange.
  SetOnlineState(false);
  return RestartPort();
}

void TRS232Sampler::ClosePort() {
  SetSamplerOnline(false);
  // The offline report is made even when the flag was already false.
  if (FOnlineStateChange) {
    bool online = false;
    FOnlineStateChange(online);
  }
  StopPort();
}

bool TRS232Sampler::PortIsOpen() const { return FCOMMPort->IsOpen(); }

std::string TRS232Sampler::PortName() const {
  std::lock_guard lock(mPortErrorLock);
  return mPortName;
}

std::string TRS232Sampler::LastPortError() const {
  std::lock_guard lock(mPortErrorLock);
  return mLastPortError;
}

bool TRS232Sampler::WriteCommandOut(std::span<const std::uint8_t> data) {
  return FCOMMPort->IsOpen() && FCOMMPort->WriteCommData(data);
}

void TRS232Sampler::DoRecieveData(std::span<const std::uint8_t>) {}

void TRS232Sampler::DoRequestHangup() {
  // Reported once: a poll that failed on the same hang-up may have reported it already.
  if (ExchangeSamplerOnline(false) && FOnlineStateChange) {
    bool online = false;
    FOnlineStateChange(online);
  }
}

void TRS232Sampler::DiscardInput() {
  if (FCOMMPort->IsOpen()) FCOMMPort->DiscardInput();
}

}  // namespace ostrel64
