#include "ostrel64/typelib/TypeLibraryFile.h"

#include <unistd.h>

#include <fstream>

#include "platform/com/folders.h"

namespace ostrel64 {

std::filesystem::path TypeLibraryFilePath() { return platform::com::WindowsFolder() / NonOstrelSampler_TlbFileName; }

HRESULT WriteTypeLibraryFile(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto target = folder / NonOstrelSampler_TlbFileName;
  const auto tmp = folder / (std::string(NonOstrelSampler_TlbFileName) + ".tmp." + std::to_string(::getpid()));
  const auto bytes = NonOstrelSampler_TlbBytes();
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + tmp.string();
      std::filesystem::remove(tmp, ec);
      return platform::com::E_FAIL;
    }
  }
  std::filesystem::rename(tmp, target, ec);
  if (ec) {
    if (error) *error = "cannot replace " + target.string() + ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return platform::com::E_FAIL;
  }
  return platform::com::S_OK;
}

}  // namespace ostrel64
