/*
 * Makes and tears down the per-test temporary folder, and reads and writes its files. The
 * constructor turns a mkdtemp pattern into a unique folder and sets its mode. The destructor gives
 * the owner back its rights through the whole tree before removing it. Write, Read and entries
 * build their paths with file(), and the free ReadFile and WriteFile do the byte I/O.
 */
#include "platform/testing/temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace platform::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder(mode_t mode) {
  std::string pattern = (fs::temp_directory_path() / "ostrel-test.XXXXXX").string();
  // mkdtemp replaces the X's in the buffer in place. On failure path_ stays empty, so the
  // destructor does nothing.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    return;
  }
  path_ = pattern;
  // chmod applies the exact mode, since mkdtemp makes the folder 0700.
  if (::chmod(path_.c_str(), mode) != 0) ADD_FAILURE() << "cannot set the mode of " << path_;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may have made a folder unreadable or unwritable to see an error: give the owner
  // its rights back so that everything can go.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A folder's rights are restored while the iterator stands on it, before increment descends
    // into it, so a locked sub-folder can still be entered. Links to folders are skipped so their
    // targets are not changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = file(name);
  std::error_code ec;
  // An error here is ignored. If the folder still does not exist, WriteFile writes nothing.
  fs::create_directories(fs::path(path).parent_path(), ec);
  WriteFile(path, bytes);
  return path;
}

std::string TempFolder::Read(const std::string& name) const { return ReadFile(file(name)); }

std::set<std::string> TempFolder::entries(const std::string& sub) const {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(sub.empty() ? path_ : file(sub))) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // trunc makes a shorter write replace a longer file entirely.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace platform::testing
