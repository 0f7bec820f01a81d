/*
 * Gives the everyone group read and write on one file by rebuilding its access list. The noexcept
 * wrappers build a TFixFileSecurity on a name or a borrowed descriptor and drop every exception
 * from GiveFullPermissionToFile. That method first checks the file's kind, link count and owner.
 * It then holds back writes while it swaps the old everyone entries for one new entry, and writes
 * the list once.
 */
#include "ostrel64/security/UFixFileSecurity.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel64 {

void TFixFileSecurity::GiveFullPermission(const std::string& fileName) noexcept {
  try {
    TFixFileSecurity fix(fileName);
    fix.GiveFullPermissionToFile();
  } catch (...) {
    // Opening the file to everyone is a convenience: the caller's work is done whatever
    // happens here, and the file keeps the access list it had.
  }
}

void TFixFileSecurity::GiveFullPermission(int fd, const std::string& fileName) noexcept {
  try {
    TFixFileSecurity fix(fd, fileName);
    fix.GiveFullPermissionToFile();
  } catch (...) {
    // As above: the file keeps the access list it had.
  }
}

platform::files::PrepareTemporary TFixFileSecurity::GrantWhileWriting(const std::string& fileName) {
  // fileName is captured by value because the returned callable runs later, during the save, when
  // the caller's string may be gone.
  return [fileName](int fd) {
    GiveFullPermission(fd, fileName);
    return std::string();
  };
}

TFixFileSecurity::TFixFileSecurity(const std::string& fileName) { FFileSec.SetFileName(fileName); }

TFixFileSecurity::TFixFileSecurity(int fd, const std::string& fileName) { FFileSec.SetFileDescriptor(fileName, fd); }

bool TFixFileSecurity::GiveFullPermissionToFile() {
  const std::string& name = FFileSec.FileName();
  std::optional<TFileFacts> facts = FFileSec.Facts();
  if (!facts) return false;
  if (facts->kind != TFileKind::Regular) {
    RaiseException("\"" + name + "\" is not a regular file; its access list is left as it is", EPERM);
  }
  if (facts->links != 1) {
    RaiseException("\"" + name + "\" has more than one name; its access list is left as it is", EPERM);
  }
  if (facts->owner != geteuid()) {
    RaiseException("\"" + name + "\" belongs to another user; its access list is left as it is", EPERM);
  }

  TAccessControlList& list = FFileSec.AccessList();
  list.DoNotPerformAPI = true;  // build the whole new list, then write it once
  try {
    RemoveEveryOneFromAccessList(list);
    list.Add(GetEveryOneName(""), kEveryoneFileAccess, {acfObjInherit}, actAccessAllowed);
  } catch (...) {
    // Writes are switched back on before rethrowing, so the list is not left holding them back;
    // nothing has reached the disk at this point.
    list.DoNotPerformAPI = false;
    throw;
  }
  list.DoNotPerformAPI = false;
  list.WriteToDisk();
  return true;
}

void TFixFileSecurity::RemoveEveryOneFromAccessList(TAccessList& list) {
  const std::string everyone = GetEveryOneName("");
  // Walks from the end so that deleting entry i leaves the indices still to visit unchanged.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const TAccessItem& item = list.Items(i);
    // An entry with an identifier is matched by its kind; one without falls back to comparing its
    // name with the everyone name, ignoring case.
    const bool isEveryone = item.Sid() ? item.Sid()->Kind() == TSidKind::Everyone
                                       : strcasecmp(item.UserName().c_str(), everyone.c_str()) == 0;
    if (isEveryone) list.Delete(i);
  }
}

}  // namespace ostrel64
