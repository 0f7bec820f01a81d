// The instrument's serial port: opens the line, runs a read thread that hands every received
// chunk to the owner, writes synchronously on the caller's thread, and turns a fatal line
// error into a hang-up request delivered on the port's message thread.
//
//   TTlxComm32NoWin port;  port.SetPortName("COM1");  port.SetReceiveDataEvent(onData);
//   if (port.StartComm()) port.WriteCommData(bytes);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace ostrel64 {

enum class TFlowControl : std::uint8_t { fcNone = 0, fcCTS = 1, fcDTR = 2, fcSoftware = 3, fcDefault = 4 };

// Failures of StartComm.
class ECommsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTlxComm32NoWin {
 public:
  using ReceiveDataEvent = std::function<void(std::span<const std::uint8_t> chunk)>;
  using RequestHangupEvent = std::function<void()>;

  TTlxComm32NoWin();  // port "COM1", keeps the line settings the device already has
  // Stops the message thread (and the port, should the owner not have called StopComm).
  // Never destroy the port from its own callbacks.
  ~TTlxComm32NoWin();
  TTlxComm32NoWin(const TTlxComm32NoWin&) = delete;
  TTlxComm32NoWin& operator=(const TTlxComm32NoWin&) = delete;

  // Opens and configures the port and starts its threads. False when a thread could not be
  // started; throws ECommsError when the port is already open, cannot be opened, is not a
  // serial device or cannot take the requested line settings.
  bool StartComm();
  void StopComm();  // nothing when closed; not from OnReceiveData (it waits for the read thread)
  bool IsOpen() const;

  // Writes every byte on the calling thread; false (and a hang-up request) on a line error.
  bool WriteCommData(std::span<const std::uint8_t> data);
  void DiscardInput();  // drops whatever the line has received and not yet delivered

  void SetReceiveDataEvent(ReceiveDataEvent event);     // called on the read thread
  void SetRequestHangupEvent(RequestHangupEvent event);  // called on the message thread

  // "COMn", mapped to a device through the ports folder at every open
  // (platform/serial/port_map.h); a name holding a "/" is a device path.
  void SetPortName(const std::string& name);
  const std::string& PortName() const;
  void SetBaudRate(std::int32_t baud);
  void SetParity(std::uint8_t parity);      // 0 none, 1 odd, 2 even, 3 mark, 4 space
  void SetStopBits(std::uint8_t stopBits);  // 0 = 1 bit, 1 = 1.5 bits, 2 = 2 bits
  void SetByteSize(std::uint8_t byteSize);
  void SetFlowControl(TFlowControl flow);
  void SetUseWindowsDefault(bool useDefault);  // true: keep the device's current settings

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel64
