/*
 * Finds and writes the sampler type library file. The path is platform::com::WindowsFile for the
 * library's file name, and writing puts the embedded bytes into a given folder.
 */
#include "ostrel64/typelib/TypeLibraryFile.h"

#include "platform/com/folders.h"
#include "platform/files/whole_file.h"

namespace ostrel64 {

std::filesystem::path TypeLibraryFilePath() { return platform::com::WindowsFile(NonOstrelSampler_TlbFileName); }

HRESULT WriteTypeLibraryFile(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  // The error code is never read, so when the folder cannot be made the failure surfaces through
  // the write below.
  std::filesystem::create_directories(folder, ec);
  const auto written = platform::files::replace_contents((folder / NonOstrelSampler_TlbFileName).string(),
                                                       NonOstrelSampler_TlbBytes());
  if (!written.ok()) {
    if (error) *error = written.error;
    return platform::com::E_FAIL;
  }
  return platform::com::S_OK;
}

}  // namespace ostrel64
