/*
 * Turns a settings port name into a device path through the entries of a ports folder: an exact
 * match first, then one that differs only in case, then the entry is followed to its real device.
 * Every failure comes back as text in PortLookup instead of an exception, which is why each
 * filesystem call takes an error_code.
 */
#include "platform/serial/port_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace platform::serial {
namespace fs = std::filesystem;

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The folder's entry for the name, or an empty path.
fs::path find_entry(std::string_view name, const fs::path& folder) {
  std::error_code ec;
  fs::path exact = folder / std::string(name);
  // symlink_status looks at the link itself, so a link to a missing device still counts as found
  // and is reported later as broken.
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  // An error while listing the folder ends the scan, which then reads as "no entry".
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (same_ignoring_case(it->path().filename().string(), name)) return it->path();
  }
  return {};
}

}  // namespace

fs::path ports_folder() {
  const char* env = std::getenv(kPortsFolderVariable);
  // An empty variable is taken as unset.
  return env != nullptr && *env != '\0' ? fs::path(env) : fs::path(kDefaultPortsFolder);
}

PortLookup resolve_port(std::string_view name, const fs::path& folder) {
  if (name.empty()) return {{}, "no port name given"};
  // Any name with a slash, relative ones too, is used as given without checking or following
  // links.
  if (name.find('/') != std::string_view::npos) return {fs::path(name), {}};

  const std::string port(name);
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return {{}, "port " + port + " is not mapped: the ports folder " + folder.string() +
                    " does not exist (set " + kPortsFolderVariable + " or create it)"};
  const fs::path entry = find_entry(name, folder);
  if (entry.empty())
    return {{}, "port " + port + " is not mapped: no entry " + port + " in " + folder.string()};

  // canonical fails when the link's target is missing; the message then names that target, or the
  // entry itself when it is not a link.
  const fs::path device = fs::canonical(entry, ec);
  if (ec) {
    const fs::path target = fs::is_symlink(entry, ec) ? fs::read_symlink(entry, ec) : entry;
    return {{}, "port " + port + " maps to " + target.string() + ", which does not exist"};
  }
  return {device, {}};
}

PortLookup resolve_port(std::string_view name) { return resolve_port(name, ports_folder()); }

}  // namespace platform::serial
