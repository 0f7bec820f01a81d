/*
 * Implements the file-security test helpers: files of exact modes, access lists read and written
 * as text through libacl, the code of a raised ENTException, and work done in forked children.
 * RunAsNobody hands back the child's exit status, while HeldOpen keeps a child holding the file
 * open until its destructor closes the release pipe and reaps the child.
 */
#include "ostrel64/security/tests/SecurityTesting.h"

#include "ostrel64/security/NTCommon.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ostrel64::testing {

std::string MakeFile(const std::string& path, mode_t mode) {
  // The file is created 0600 and then fchmod'ed, because the umask trims the mode given to open
  // but not the one given to fchmod.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create " << path;
    return path;
  }
  if (write(fd, "x", 1) != 1 || fchmod(fd, mode) != 0) ADD_FAILURE() << "cannot prepare " << path;
  close(fd);
  return path;
}

std::string AclText(const std::string& path, bool defaults) {
  acl_t acl = acl_get_file(path.c_str(), defaults ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
  if (acl == nullptr) return "";
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string result = text != nullptr ? text : "";
  acl_free(text);
  acl_free(acl);
  return result;
}

bool SetAclText(const std::string& path, const std::string& text) {
  acl_t acl = acl_from_text(text.c_str());
  if (acl == nullptr) return false;
  bool ok = acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
  acl_free(acl);
  return ok;
}

int ErrorCodeOf(const std::function<void()>& f, std::string* text) {
  try {
    f();
  } catch (const ENTException& e) {
    if (text != nullptr) *text = e.what();
    return e.ErrorCode();
  }
  return 0;
}

bool RunningAsRoot() { return geteuid() == 0; }

int RunAsNobody(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Supplementary groups and the group are dropped first, because once the user is nobody the
    // process may no longer change them; exit code 255 marks a failed switch.
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(255);
    int rc = fn();
    // Only 8 bits survive exit, so a result of 255 looks like a failed switch and comes back to
    // the parent as -1.
    _exit(rc & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

HeldOpen::HeldOpen(const std::string& path) {
  int ready[2];
  int release[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(release[1]);  // else the child would wait for itself
    int fd = open(path.c_str(), O_RDWR);
    char c = fd >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);  // until the parent closes its end
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char c = 'n';
  ok_ = child_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
  close(ready[0]);
}

HeldOpen::~HeldOpen() {
  // Closing the release end first gives the child end of file, so its read returns and it exits;
  // waiting before that would block for ever.
  if (release_ >= 0) close(release_);
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

}  // namespace ostrel64::testing
