// The sampler contract's type library as a file: where it lies (the folder that stands in for
// the Windows folder) and writing it there from the copy embedded in the server.
//
//   if (FAILED(ostrel64::WriteTypeLibraryFile())) ...;
//   std::ifstream probe(ostrel64::TypeLibraryFilePath());
#pragma once

#include <filesystem>
#include <string>

#include "ostrel64/typelib/NonOstrelSampler_TLB.h"

namespace ostrel64 {

// "NonOstrelSampler.tlb": the user's own copy (a user's registration) when there is one, else
// WindowsFolder() / "NonOstrelSampler.tlb".
std::filesystem::path TypeLibraryFilePath();

// Writes the embedded library into folder (created when missing) through a temporary file and a
// rename, so a reader never sees half a file. E_FAIL with the reason in *error.
HRESULT WriteTypeLibraryFile(const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace ostrel64
