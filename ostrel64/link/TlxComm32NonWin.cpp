/*
 * Implements the serial link over platform::serial behind a pimpl: Impl owns the port, a read
 * thread and a message thread. StartComm resolves and opens the port, applies the settings and
 * then starts the read thread, which hands every chunk it reads to the receive callback. A failed
 * read or write posts at most one pending hang-up request to the message queue, and the message
 * thread runs the hang-up callback away from the I/O threads. The callbacks are held in
 * shared_ptrs replaced under callbackMutex_, so a callback that is running is not destroyed by a
 * concurrent setter.
 */
#include "ostrel64/link/TlxComm32NonWin.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "ostrel64/link/UMsgQueue.h"
#include "platform/kernel/thread.h"
#include "platform/serial/port_map.h"
#include "platform/serial/serial_port.h"

namespace ostrel64 {
namespace {

using platform::serial::Status;

// Codes of the port's message queue.
constexpr std::uint32_t PWM_REQUESTHANGUP = 1026;
constexpr std::uint32_t PWM_REQUESTTERMINATE = 1029;

constexpr std::size_t kReadBufferSize = 2048;

// These asserts let SetFlowControl convert between the two enums by value.
static_assert(static_cast<int>(platform::serial::FlowControl::none) == static_cast<int>(TFlowControl::fcNone));
static_assert(static_cast<int>(platform::serial::FlowControl::cts) == static_cast<int>(TFlowControl::fcCTS));
static_assert(static_cast<int>(platform::serial::FlowControl::dtr) == static_cast<int>(TFlowControl::fcDTR));
static_assert(static_cast<int>(platform::serial::FlowControl::software) == static_cast<int>(TFlowControl::fcSoftware));
static_assert(static_cast<int>(platform::serial::FlowControl::keep) == static_cast<int>(TFlowControl::fcDefault));

// A write gets twice its time on the wire plus a second: enough for any line that moves,
// and a stalled line (or a peer that stopped reading) cannot hold the caller for good.
std::chrono::milliseconds write_time_allowed(std::size_t bytes, std::int32_t baud) {
  // A baud of zero or below counts as 300.
  const std::int64_t rate = baud > 0 ? baud : 300;
  // Each byte counts as 11 bits on the wire: 100 bytes at 9600 baud give 2*100*11*1000/9600 = 229
  // ms, so 1229 ms in all.
  return std::chrono::milliseconds(1000 + 2 * static_cast<std::int64_t>(bytes) * 11 * 1000 / rate);
}

}  // namespace

class TTlxComm32NoWin::Impl {
 public:
  Impl() {
    // The message thread runs from construction until the destructor posts PWM_REQUESTTERMINATE.
    messageThread_ = std::make_unique<platform::kernel::Thread>(
        [this](const platform::kernel::StopToken&) { RunMessageThread(); });
  }

  ~Impl() {
    // The port is stopped first, so the read thread can no longer post; then the message thread is
    // told to end and joined.
    StopComm();
    queue_.PutMessage({.Msg = PWM_REQUESTTERMINATE});
    messageThread_->join();
  }

  bool StartComm();
  void StopComm();
  bool WriteCommData(std::span<const std::uint8_t> data);
  void DiscardInput();

  // One pending request is enough: repeated failures while the owner handles a hang-up
  // must neither flood the queue nor block the failing writer on a full one.
  void PostHangup() {
    // exchange returns the previous flag, so only the first failure after a handled request posts.
    if (!hangupPending_.exchange(true)) queue_.PutMessage({.Msg = PWM_REQUESTHANGUP});
  }

  std::string portName_ = "COM1";
  platform::serial::LineSettings settings_;
  bool useDefault_ = true;
  std::atomic<bool> open_{false};
  std::atomic<bool> hangupPending_{false};

  std::mutex callbackMutex_;
  std::shared_ptr<const ReceiveDataEvent> onReceiveData_;
  std::shared_ptr<const RequestHangupEvent> onRequestHangup_;

 private:
  void RunReadThread(const platform::kernel::StopToken& stop);
  void RunMessageThread();

  std::mutex startStopMutex_;  // one StartComm or StopComm at a time
  std::shared_mutex ioMutex_;  // writes share it; opening and closing the device hold it alone
  platform::serial::SerialPort port_;
  std::unique_ptr<platform::kernel::Thread> readThread_;

  TMsgQueue queue_;
  std::unique_ptr<platform::kernel::Thread> messageThread_;
};

bool TTlxComm32NoWin::Impl::StartComm() {
  std::lock_guard startStop(startStopMutex_);
  if (open_) throw ECommsError("Already have a comm file open");

  const auto found = platform::serial::resolve_port(portName_);
  if (!found.ok()) throw ECommsError("Error opening com port: " + found.error);
  {
    std::unique_lock io(ioMutex_);
    const Status opened = port_.open(found.device);
    if (opened == Status::not_a_tty)
      throw ECommsError("File handle is not a comm handle. " + portName_ + ": " + port_.last_error());
    if (opened != Status::ok) throw ECommsError("Error opening com port: " + portName_ + ": " + port_.last_error());

    std::optional<platform::serial::LineSettings> wanted;
    // With useDefault_ set, configure is given no settings.
    if (!useDefault_) wanted = settings_;
    if (port_.configure(wanted) != Status::ok) {
      const std::string why = port_.last_error();
      // The port is closed before throwing, so a failed setup leaves it shut and open_ false.
      port_.close();
      throw ECommsError("COMMS port setup failed on " + portName_ + ": " + why +
                        ". Check all comms port parameters");
    }
  }
  try {
    readThread_ = std::make_unique<platform::kernel::Thread>(
        [this](const platform::kernel::StopToken& stop) { RunReadThread(stop); });
  } catch (const std::system_error&) {
    std::unique_lock io(ioMutex_);
    port_.close();
    return false;
  }
  // open_ is set only once the read thread runs, so IsOpen does not report a port that has no
  // reader.
  open_ = true;
  return true;
}

void TTlxComm32NoWin::Impl::StopComm() {
  std::lock_guard startStop(startStopMutex_);
  if (!open_) return;
  // The read thread may be inside OnReceiveData, which may write: stop it before taking
  // the device away from writers.
  readThread_.reset();
  // The exclusive lock waits for writes in progress, which hold it shared, before the device is
  // closed.
  std::unique_lock io(ioMutex_);
  port_.close();
  open_ = false;
}

void TTlxComm32NoWin::Impl::RunReadThread(const platform::kernel::StopToken& stop) {
  std::array<std::uint8_t, kReadBufferSize> buffer;
  for (;;) {
    // The read blocks until data arrives, the line fails, or the stop event is signalled.
    const auto got = port_.read(buffer, platform::Deadline::never(), &stop.event());
    if (got.status == Status::stopped) return;
    if (got.status != Status::ok) {
      // The line is gone or failing: the owner closes the port and opens it again.
      PostHangup();
      return;
    }
    std::shared_ptr<const ReceiveDataEvent> deliver;
    {
      std::lock_guard lock(callbackMutex_);
      // Only the pointer is copied under the lock; the callback runs outside it, so the callback
      // may replace callbacks without a deadlock.
      deliver = onReceiveData_;
    }
    // The span covers only the got.count bytes of a buffer that the next read overwrites, so the
    // callback must copy anything it keeps.
    if (deliver && *deliver) (*deliver)(std::span<const std::uint8_t>(buffer.data(), got.count));
  }
}

void TTlxComm32NoWin::Impl::RunMessageThread() {
  TMessage msg;
  while (queue_.GetMessage(msg)) {
    if (msg.Msg == PWM_REQUESTTERMINATE) return;
    if (msg.Msg != PWM_REQUESTHANGUP) continue;
    // Cleared before the callback, so a failure while the owner handles this hang-up posts a fresh
    // request.
    hangupPending_ = false;  // failures from here on need a new request
    std::shared_ptr<const RequestHangupEvent> hangup;
    {
      std::lock_guard lock(callbackMutex_);
      hangup = onRequestHangup_;
    }
    if (hangup && *hangup) (*hangup)();
  }
}

bool TTlxComm32NoWin::Impl::WriteCommData(std::span<const std::uint8_t> data) {
  // Writes share the lock with each other and with DiscardInput; only opening and closing exclude
  // them.
  std::shared_lock io(ioMutex_);
  if (!port_.is_open()) return false;
  // The deadline uses the stored baud, even when useDefault_ left the device at its own rate.
  const Status written = port_.write(data, platform::Deadline(write_time_allowed(data.size(), settings_.baud)));
  if (written == Status::ok) return true;
  PostHangup();
  return false;
}

void TTlxComm32NoWin::Impl::DiscardInput() {
  std::shared_lock io(ioMutex_);
  if (port_.is_open()) port_.discard_input();
}

TTlxComm32NoWin::TTlxComm32NoWin() : impl_(std::make_unique<Impl>()) {}
TTlxComm32NoWin::~TTlxComm32NoWin() = default;

bool TTlxComm32NoWin::StartComm() { return impl_->StartComm(); }
void TTlxComm32NoWin::StopComm() { impl_->StopComm(); }
bool TTlxComm32NoWin::IsOpen() const { return impl_->open_; }

bool TTlxComm32NoWin::WriteCommData(std::span<const std::uint8_t> data) { return impl_->WriteCommData(data); }
void TTlxComm32NoWin::DiscardInput() { impl_->DiscardInput(); }

void TTlxComm32NoWin::SetReceiveDataEvent(ReceiveDataEvent event) {
  auto shared = std::make_shared<const ReceiveDataEvent>(std::move(event));
  std::lock_guard lock(impl_->callbackMutex_);
  impl_->onReceiveData_ = std::move(shared);
}

void TTlxComm32NoWin::SetRequestHangupEvent(RequestHangupEvent event) {
  auto shared = std::make_shared<const RequestHangupEvent>(std::move(event));
  std::lock_guard lock(impl_->callbackMutex_);
  impl_->onRequestHangup_ = std::move(shared);
}

// The setters take no lock: the port name and line settings are read at the next StartComm, and
// the baud is also read by each write's deadline.
void TTlxComm32NoWin::SetPortName(const std::string& name) { impl_->portName_ = name; }
const std::string& TTlxComm32NoWin::PortName() const { return impl_->portName_; }
void TTlxComm32NoWin::SetBaudRate(std::int32_t baud) { impl_->settings_.baud = baud; }
void TTlxComm32NoWin::SetParity(std::uint8_t parity) { impl_->settings_.parity = parity; }
void TTlxComm32NoWin::SetStopBits(std::uint8_t stopBits) { impl_->settings_.stop_bits = stopBits; }
void TTlxComm32NoWin::SetByteSize(std::uint8_t byteSize) { impl_->settings_.byte_size = byteSize; }
void TTlxComm32NoWin::SetFlowControl(TFlowControl flow) {
  impl_->settings_.flow = static_cast<platform::serial::FlowControl>(flow);
}
void TTlxComm32NoWin::SetUseWindowsDefault(bool useDefault) { impl_->useDefault_ = useDefault; }

}  // namespace ostrel64
