// Port names: "COM1" as the settings name a port, mapped to a device through a ports folder
// holding one symbolic link per port (COM1 -> /dev/ttyUSB0). The folder is
// $OSTREL64_PORTS_DIR when set, else /etc/ostrel64/ports; it is read again at every lookup.
//
//   auto found = platform::serial::resolve_port("COM1");
//   if (!found.ok()) fail(found.error);  else port.open(found.device);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::serial {

inline constexpr const char* kPortsFolderVariable = "OSTREL64_PORTS_DIR";
inline constexpr const char* kDefaultPortsFolder = "/etc/ostrel64/ports";

struct PortLookup {
  std::filesystem::path device;  // the device the name maps to, links followed
  std::string error;             // why it maps to nothing; empty on success
  bool ok() const { return error.empty(); }
};

std::filesystem::path ports_folder();  // $OSTREL64_PORTS_DIR, else /etc/ostrel64/ports

// The entry of that name in the folder (an exact match first, then one that differs only
// in case), followed to its device. A name holding a "/" is a device path and is taken as
// it is.
PortLookup resolve_port(std::string_view name, const std::filesystem::path& folder);
PortLookup resolve_port(std::string_view name);  // in ports_folder()

}  // namespace platform::serial
