#include "ostrel64/forms/widgets/FMainBaseForm.h"

#include <filesystem>

#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/i18n/LxBinDic.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {
constexpr const char* kDictionaryFile = "ostrel63.lxd";

std::string FindDictionary() {
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  const std::string host = HostProgramFolder();
  for (const std::string& folder : {here, host == here ? std::string() : host}) {
    if (folder.empty()) continue;
    const std::string p = platform::paths::resolve(platform::paths::join(folder, kDictionaryFile));
    // p is resolved: looked at as spelt, not searched for again.
    const auto status = std::filesystem::status(p, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return p;
  }
  return {};
}
}  // namespace

TMainBaseForm::TMainBaseForm(QWidget* parent) : TBaseForm(parent), mBinDic(std::make_unique<TLxBinaryDictionary>()) {
  setWindowTitle(QStringLiteral("International Dictionary"));
  mBinDic->SetDictionaryName("MainDictionary");
  mPath = FindDictionary();
  mBinDic->SetFileName(mPath.empty() ? kDictionaryFile : mPath);
  if (!mPath.empty() && mBinDic->CanBeOpened()) mBinDic->Open();
}

TMainBaseForm::~TMainBaseForm() {
  if (mBinDic->IsOpen()) mBinDic->Close();
}

}  // namespace ostrel64
