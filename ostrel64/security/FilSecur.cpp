/*
 * Reads and writes the owner and POSIX ACLs of one file or folder through libacl, holding the file
 * open by an O_PATH descriptor so that every call reaches the same file. Open creates the handle
 * and caches it in FHandle. Facts, the descriptor reads and writes, the owner change and the
 * file-system queries all go through that handle, and a new name or descriptor drops it. EntriesOf
 * and AclOf translate between libacl lists and TAclEntry vectors, and TAcl frees each list that
 * they or acl_get_file produce. System failures become ENTException through FailWithErrno or
 * CreateException.
 */
#include "ostrel64/security/FilSecur.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/fd/unique_fd.h"

namespace ostrel64 {

namespace {

// An acl_t that frees itself.
struct TAcl {
  // Owns the list it holds; null means there is nothing to free.
  acl_t acl = nullptr;
  TAcl() = default;
  explicit TAcl(acl_t a) : acl(a) {}
  TAcl(TAcl&& other) noexcept : acl(std::exchange(other.acl, nullptr)) {}
  TAcl& operator=(TAcl&& other) noexcept {
    // Swapping hands the old list to other, whose destructor then frees it.
    std::swap(acl, other.acl);
    return *this;
  }
  ~TAcl() {
    if (acl != nullptr) acl_free(acl);
  }
};

// Raises for the failed system call; a call that failed without saying why is an I/O error.
[[noreturn]] void FailWithErrno(const std::string& what) {
  // errno is read once, since building the exception may change it; a zero code would make
  // CreateException return without raising, so the code is forced to be non-zero.
  const int error = errno != 0 ? errno : EIO;
  CreateException(error, what);
  // Satisfies [[noreturn]]: CreateException throws for every non-zero code, and error is never
  // zero here.
  throw ENTException(GetLastErrorString(error), error);  // not reached
}

// True for the empty string too; only spaces and tabs count as blank.
bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Walks the list from ACL_FIRST_ENTRY. acl_get_entry gives 1 for an entry, 0 past the last and a
// negative value on failure, which raises. Each entry's read, write and execute bits become
// permRead, permWrite and permExecute, and named user and group entries also carry their numeric
// id.
std::vector<TAclEntry> EntriesOf(acl_t acl, const std::string& what) {
  std::vector<TAclEntry> entries;
  acl_entry_t entry = nullptr;
  for (int rc = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); rc != 0;
       rc = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
    if (rc < 0) FailWithErrno(what);
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    acl_permset_t permset = nullptr;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permset) != 0) {
      FailWithErrno(what);
    }
    // The switch below always sets the tag or raises; id stays 0 for entries without a qualifier.
    TAclEntry e{TAclTag::Other, 0, 0};
    if (acl_get_perm(permset, ACL_READ) == 1) e.perm |= permRead;
    if (acl_get_perm(permset, ACL_WRITE) == 1) e.perm |= permWrite;
    if (acl_get_perm(permset, ACL_EXECUTE) == 1) e.perm |= permExecute;
    switch (tag) {
      case ACL_USER_OBJ: e.tag = TAclTag::UserObj; break;
      case ACL_GROUP_OBJ: e.tag = TAclTag::GroupObj; break;
      case ACL_MASK: e.tag = TAclTag::Mask; break;
      case ACL_OTHER: e.tag = TAclTag::Other; break;
      case ACL_USER:
      case ACL_GROUP: {
        e.tag = tag == ACL_USER ? TAclTag::User : TAclTag::Group;
        void* qualifier = acl_get_qualifier(entry);
        if (qualifier == nullptr) FailWithErrno(what);
        // The qualifier is a copy that libacl allocates, so it is freed as soon as its id has been
        // read.
        e.id = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) : *static_cast<gid_t*>(qualifier);
        acl_free(qualifier);
        break;
      }
      // Any other tag raises EINVAL, so no entry is pushed for it.
      default: CreateException(EINVAL, what + ": unknown entry in the access list");
    }
    entries.push_back(e);
  }
  return entries;
}

// Builds a fresh libacl list in the order of entries. Any libacl failure raises, and TAcl frees
// the partial list.
TAcl AclOf(const std::vector<TAclEntry>& entries, const std::string& what) {
  // The count is only a size hint: acl_create_entry may grow and move the list, which is why
  // &result.acl is passed.
  TAcl result(acl_init(int(entries.size())));
  if (result.acl == nullptr) FailWithErrno(what);
  for (const TAclEntry& e : entries) {
    acl_entry_t entry = nullptr;
    acl_permset_t permset = nullptr;
    if (acl_create_entry(&result.acl, &entry) != 0) FailWithErrno(what);
    acl_tag_t tag = ACL_OTHER;
    switch (e.tag) {
      case TAclTag::UserObj: tag = ACL_USER_OBJ; break;
      case TAclTag::User: tag = ACL_USER; break;
      case TAclTag::GroupObj: tag = ACL_GROUP_OBJ; break;
      case TAclTag::Group: tag = ACL_GROUP; break;
      case TAclTag::Mask: tag = ACL_MASK; break;
      case TAclTag::Other: tag = ACL_OTHER; break;
    }
    if (acl_set_tag_type(entry, tag) != 0) FailWithErrno(what);
    // Only named user and group entries take a qualifier; libacl copies it into the entry, so the
    // local uid and gid need not outlive this block.
    if (tag == ACL_USER) {
      uid_t uid = e.id;
      if (acl_set_qualifier(entry, &uid) != 0) FailWithErrno(what);
    } else if (tag == ACL_GROUP) {
      gid_t gid = e.id;
      if (acl_set_qualifier(entry, &gid) != 0) FailWithErrno(what);
    }
    // Starting from a cleared set means only the bits given in perm are granted.
    if (acl_get_permset(entry, &permset) != 0 || acl_clear_perms(permset) != 0) FailWithErrno(what);
    if ((e.perm & permRead) != 0) acl_add_perm(permset, ACL_READ);
    if ((e.perm & permWrite) != 0) acl_add_perm(permset, ACL_WRITE);
    if ((e.perm & permExecute) != 0) acl_add_perm(permset, ACL_EXECUTE);
    if (acl_set_permset(entry, permset) != 0) FailWithErrno(what);
  }
  // acl_valid checks the list's structure, for example that named entries come with a mask. An
  // empty list skips the check and is returned empty.
  if (!entries.empty() && acl_valid(result.acl) != 0) CreateException(EINVAL, what + ": the new list is not valid");
  return result;
}

// Maps a statfs f_type value to a type name and a drive kind. DriveType reports a type that is not
// listed as dtFixed, and FileSystem reports it in hex.
struct TFsName {
  unsigned long magic;
  const char* name;
  TDriveType drive;
};
constexpr TFsName kFileSystems[] = {
    {0xEF53, "ext4", dtFixed},          {0x58465342, "xfs", dtFixed},      {0x9123683E, "btrfs", dtFixed},
    {0xF2F52010, "f2fs", dtFixed},      {0x2FC12FC1, "zfs", dtFixed},      {0x794C7630, "overlay", dtFixed},
    {0x5346544E, "ntfs", dtFixed},      {0x4D44, "vfat", dtRemovable},     {0x2011BAB0, "exfat", dtRemovable},
    {0x01021994, "tmpfs", dtRamDisk},   {0x858458F6, "ramfs", dtRamDisk},  {0x9660, "iso9660", dtCDROM},
    {0x15013346, "udf", dtCDROM},       {0x6969, "nfs", dtRemote},         {0xFF534D42, "cifs", dtRemote},
    {0xFE534D42, "smb2", dtRemote},     {0x517B, "smb", dtRemote},         {0x65735546, "fuse", dtUnknown},
};

}  // namespace

// The opened file: a descriptor that names it without granting read or write, and the
// /proc path through which the system calls that take a path reach that same file.
class TNTFileSecurity::THandle {
 public:
  // For descriptor 7 the path is "/proc/self/fd/7", which resolves to the opened file and not to
  // whatever now holds its name.
  explicit THandle(platform::UniqueFd fd)
      : fd_(std::move(fd)), path_("/proc/self/fd/" + std::to_string(fd_.get())) {}

  int fd() const { return fd_.get(); }
  const char* path() const { return path_.c_str(); }

 private:
  platform::UniqueFd fd_;
  std::string path_;
};

TNTFileSecurity::TNTFileSecurity() = default;
TNTFileSecurity::~TNTFileSecurity() = default;

// An unchanged name keeps the open handle; any other name drops it, so the next Open looks the
// file up again.
void TNTFileSecurity::SetObjectName(const std::string& name) {
  if (name == ObjectName()) return;
  FHandle.reset();
  TNTAbstractSecurity::SetObjectName(name);
}

// Calls the base setter directly, so even the current name gets a new handle.
void TNTFileSecurity::SetFileDescriptor(const std::string& name, int fd) {
  FHandle.reset();
  TNTAbstractSecurity::SetObjectName(name);
  // The close-on-exec duplicate belongs to this object, and the caller keeps and closes fd. On
  // failure FHandle stays empty while the new name is already set.
  platform::UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) FailWithErrno("opening " + Quoted(name));
  FHandle = std::make_unique<THandle>(std::move(copy));
}

// The cached handle comes first, so a file renamed or replaced after the first Open is not looked
// up again.
TNTFileSecurity::THandle* TNTFileSecurity::Open() {
  if (FHandle) return FHandle.get();
  if (IsBlank(FileName())) return nullptr;
  // O_PATH opens without read or write access, and O_NOFOLLOW opens a symbolic link as the link
  // itself, which Facts then reports as SymbolicLink.
  platform::UniqueFd fd(open(FileName().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    // A missing file is an answer, not an error, and the next call tries to open it again.
    if (errno == ENOENT) return nullptr;
    FailWithErrno("opening " + Quoted(FileName()));
  }
  FHandle = std::make_unique<THandle>(std::move(fd));
  return FHandle.get();
}

std::optional<TFileFacts> TNTFileSecurity::Facts() {
  THandle* handle = Open();
  if (handle == nullptr) return std::nullopt;
  struct stat st {};
  if (fstat(handle->fd(), &st) != 0) FailWithErrno("reading the status of " + Quoted(FileName()));
  TFileKind kind = S_ISREG(st.st_mode)   ? TFileKind::Regular
                   : S_ISDIR(st.st_mode) ? TFileKind::Directory
                   : S_ISLNK(st.st_mode) ? TFileKind::SymbolicLink
                                         : TFileKind::Other;
  // st_mode & 07777 keeps the permission, set-id and sticky bits and drops the file type.
  return TFileFacts{kind, st.st_uid, st.st_gid, std::uint32_t(st.st_mode & 07777), std::uint64_t(st.st_nlink)};
}

// A blank name yields nothing without opening the file; a missing file or a symbolic link raises.
// The access list, and for a folder its default list, are read through the /proc path.
std::optional<TSecurityDescriptor> TNTFileSecurity::GetObjectSecurityDescriptor() {
  if (IsBlank(FileName())) return std::nullopt;
  std::optional<TFileFacts> facts = Facts();
  const std::string what = "reading the access list of " + Quoted(FileName());
  if (!facts) CreateException(ENOENT, what);
  if (facts->kind == TFileKind::SymbolicLink) CreateException(ELOOP, what + ", a symbolic link");

  TSecurityDescriptor descriptor;
  descriptor.owner = facts->owner;
  descriptor.group = facts->group;
  descriptor.isDirectory = facts->kind == TFileKind::Directory;
  // FHandle is set here because Facts succeeded.
  TAcl access(acl_get_file(FHandle->path(), ACL_TYPE_ACCESS));
  if (access.acl == nullptr) FailWithErrno(what);
  descriptor.access = EntriesOf(access.acl, what);
  if (descriptor.isDirectory) {
    TAcl defaults(acl_get_file(FHandle->path(), ACL_TYPE_DEFAULT));
    if (defaults.acl != nullptr) {
      descriptor.defaults = EntriesOf(defaults.acl, what);
    } else if (errno != ENOTSUP && errno != EOPNOTSUPP) {
      FailWithErrno(what);
    }
  }
  return descriptor;
}

// A missing file or a symbolic link raises before any list is built.
void TNTFileSecurity::SetObjectSecurityDescriptor(const TSecurityDescriptor& descriptor) {
  const std::string what = "writing the access list of " + Quoted(FileName());
  std::optional<TFileFacts> facts = Facts();
  if (!facts) CreateException(ENOENT, what);
  if (facts->kind == TFileKind::SymbolicLink) CreateException(ELOOP, what + ", a symbolic link");
  const char* path = FHandle->path();

  // Both lists are built before anything is written.
  TAcl access = AclOf(descriptor.access, what);
  // Both stay empty for anything but a folder, so the defaults given in the descriptor for such a
  // file are not used.
  TAcl defaults;
  TAcl oldDefaults;
  const bool isDirectory = facts->kind == TFileKind::Directory;
  if (isDirectory) {
    if (!descriptor.defaults.empty()) defaults = AclOf(descriptor.defaults, what);
    // Kept so the folder's defaults can be restored if writing the access list fails afterwards.
    oldDefaults.acl = acl_get_file(path, ACL_TYPE_DEFAULT);
    if (oldDefaults.acl == nullptr && errno != ENOTSUP && errno != EOPNOTSUPP) FailWithErrno(what);
  }

  // The defaults are written first: an empty defaults vector deletes the folder's default list,
  // and a non-empty one replaces it.
  if (isDirectory && oldDefaults.acl != nullptr) {
    int rc = defaults.acl != nullptr ? acl_set_file(path, ACL_TYPE_DEFAULT, defaults.acl) : acl_delete_def_file(path);
    if (rc != 0) FailWithErrno(what);
  } else if (defaults.acl != nullptr) {
    CreateException(ENOTSUP, what + " (inheritable entries)");
  }

  if (acl_set_file(path, ACL_TYPE_ACCESS, access.acl) != 0) {
    // Saved at once, since the calls below may change errno.
    int error = errno;
    // Where the file system keeps no ACLs, a list that is only a mode is written as one.
    mode_t mode = 0;
    // acl_equiv_mode succeeds only for a list of the three base entries. The set-id and sticky
    // bits come from the old mode, since an ACL holds none: an old mode of 04755 with a list of
    // rw-, r--, r-- gives chmod 04644.
    if ((error == ENOTSUP || error == EOPNOTSUPP) && acl_equiv_mode(access.acl, &mode) == 0 &&
        chmod(path, mode | (facts->mode & 07000)) == 0) {
      return;
    }
    if (isDirectory && oldDefaults.acl != nullptr) {
      // Put the folder's default list back as it was; the access list is still unchanged.
      if (acl_entries(oldDefaults.acl) > 0) acl_set_file(path, ACL_TYPE_DEFAULT, oldDefaults.acl);
      else acl_delete_def_file(path);
    }
    // Raises with the first failure's code, not with one from the restore.
    CreateException(error, what);
  }
}

// Changes only the owner; a gid of -1 leaves the group as it is.
void TNTFileSecurity::SetObjectOwnerSid(const TSid& sid, const std::string& account) {
  THandle* handle = Open();
  const std::string what = "making " + Quoted(account) + " the owner of " + Quoted(FileName());
  if (handle == nullptr) CreateException(ENOENT, what);
  // AT_EMPTY_PATH with "" acts on the O_PATH descriptor itself, and AT_SYMLINK_NOFOLLOW keeps a
  // link from being followed.
  if (fchownat(handle->fd(), "", uid_t(sid.Id()), gid_t(-1), AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    FailWithErrno(what);
  }
}

// Never raises: a missing file, a failed fstatfs or an exception from Open gives dtError.
TDriveType TNTFileSecurity::DriveType() {
  try {
    THandle* handle = Open();
    struct statfs fs {};
    if (handle == nullptr || fstatfs(handle->fd(), &fs) != 0) return dtError;
    for (const TFsName& f : kFileSystems) {
      if ((unsigned long)(fs.f_type) == f.magic) return f.drive;
    }
    // A file system that is not in the table counts as fixed.
    return dtFixed;
  } catch (const ENTException&) {
    return dtError;
  }
}

std::string TNTFileSecurity::FileSystem() {
  THandle* handle = Open();
  const std::string what = "reading the file system of " + Quoted(FileName());
  if (handle == nullptr) CreateException(ENOENT, what);
  struct statfs fs {};
  if (fstatfs(handle->fd(), &fs) != 0) FailWithErrno(what);
  for (const TFsName& f : kFileSystems) {
    if ((unsigned long)(fs.f_type) == f.magic) return f.name;
  }
  // Sized for "0x", sixteen hex digits and the terminating zero; for example, an f_type of 0x1234
  // gives "0x1234".
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%lx", (unsigned long)(fs.f_type));
  return hex;
}

// false is accepted and does nothing, since no file here is ever encrypted.
void TNTFileSecurity::SetEncrypted(bool encrypted) {
  if (encrypted) RaiseException("File encryption is not available on this system", ENOTSUP);
}

}  // namespace ostrel64
