#include "ostrel64/forms/widgets/FMainBaseForm.h"

#include <filesystem>

#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/i18n/LxBinDic.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {
constexpr const char* kDictionaryFile = "ostrel63.lxd";

// A file (not a folder) at a path resolve gave: looked at as spelt, not searched for again.
bool IsDictionaryFile(const std::string& resolved) {
  std::error_code ec;
  const auto status = std::filesystem::status(resolved, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

struct TDictionarySearch {
  std::string path;      // in the current folder or the host program's; "" when in neither
  std::string fileName;  // the name the dictionary resolves to by itself, resolved here
};

// One search serves the form and its dictionary: the current folder, then the host program's
// folder for the form; when neither has the file, the dictionary's own next place, beside this
// program, unless searched already.
TDictionarySearch FindDictionary() {
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  if (here.empty()) return {{}, TLxCustomFileDictionary::ExpandFileName(kDictionaryFile)};
  const std::string host = HostProgramFolder();
  for (const std::string& folder : {here, host == here ? std::string() : host}) {
    if (folder.empty()) continue;
    const std::string p = platform::paths::resolve(platform::paths::join(folder, kDictionaryFile));
    if (IsDictionaryFile(p)) return {p, p};
  }
  const std::string program = platform::paths::program_folder();
  if (!program.empty() && program != here && program != host) {
    const std::string p = platform::paths::resolve(platform::paths::join(program, kDictionaryFile));
    if (IsDictionaryFile(p)) return {{}, p};
  }
  return {{}, kDictionaryFile};
}
}  // namespace

TMainBaseForm::TMainBaseForm(QWidget* parent) : TBaseForm(parent), mBinDic(std::make_unique<TLxBinaryDictionary>()) {
  setWindowTitle(QStringLiteral("International Dictionary"));
  mBinDic->SetDictionaryName("MainDictionary");
  TDictionarySearch found = FindDictionary();
  mPath = std::move(found.path);
  mBinDic->SetResolvedFileName(std::move(found.fileName));
  if (!mPath.empty() && mBinDic->CanBeOpened()) mBinDic->Open();
}

TMainBaseForm::~TMainBaseForm() {
  if (mBinDic->IsOpen()) mBinDic->Close();
}

}  // namespace ostrel64
