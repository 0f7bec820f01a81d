// The security of one file or folder: its owner and its access list, read from and
// written to the file's POSIX ACLs. The object opens the file once, without following a
// symbolic link, and every later read and write addresses that same file until the name
// changes, so a file swapped in between cannot receive what was meant for another.
//
//   TNTFileSecurity security;  security.SetFileName("/srv/ostrel64/ostrel64.ini");
//   for (int i = 0; i < security.AccessList().Count(); ++i) show(security.AccessList().Items(i));
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ostrel64/security/AbstrSec.h"

namespace ostrel64 {

enum TDriveType : std::uint8_t { dtUnknown = 0, dtError, dtRemovable, dtFixed, dtRemote, dtCDROM, dtRamDisk };

// Encryption status codes.
inline constexpr int FILE_ENCRYPTABLE = 0;
inline constexpr int FILE_IS_ENCRYPTED = 1;
inline constexpr int FILE_SYSTEM_ATTR = 2;
inline constexpr int FILE_ROOT_DIR = 3;
inline constexpr int FILE_SYSTEM_DIR = 4;
inline constexpr int FILE_UNKNOWN = 5;
inline constexpr int FILE_SYSTEM_NOT_SUPPORT = 6;
inline constexpr int FILE_USER_DISALLOWED = 7;
inline constexpr int FILE_READ_ONLY = 8;
inline constexpr int FILE_DIR_DISALLOWED = 9;

enum class TFileKind : std::uint8_t { Regular, Directory, SymbolicLink, Other };

// What the system says of the opened file itself (a link is not followed).
struct TFileFacts {
  TFileKind kind;
  std::uint32_t owner;
  std::uint32_t group;
  std::uint32_t mode;  // permission bits, with set-id and sticky bits
  std::uint64_t links;
};

class TNTFileSecurity : public TNTAbstractSecurity {
 public:
  TNTFileSecurity();
  ~TNTFileSecurity() override;

  const std::string& FileName() const { return ObjectName(); }
  void SetFileName(const std::string& name) { SetObjectName(name); }
  void SetObjectName(const std::string& name) override;  // a new name lets go of the file
  // Addresses the open file `fd` (borrowed: a duplicate is kept) instead of a file found by
  // name, such as a file still being written under a temporary name; `name` is the one
  // messages give it.
  void SetFileDescriptor(const std::string& name, int fd);
  int GetObjectType() const override { return 1; }

  // The accounts of a file are always this machine's: no look-up goes elsewhere.
  std::string GetMachineName() override { return {}; }
  std::string GetDomainName() override { return GetDomainNameForServer(GetMachineName()); }

  // Nothing when the file does not exist (or the name is blank); raises other failures.
  std::optional<TFileFacts> Facts();

  std::string FileOwner() { return GetObjectOwner(); }
  void SetFileOwner(const std::string& account) { SetObjectOwner(account); }

  std::string FileDrive() const { return {}; }  // there are no drives here
  TDriveType DriveType();                       // from the file system holding the file
  std::string FileSystem();                     // its type name, such as "ext4" or "tmpfs"
  void SetFileSystem(const std::string&) {}

  // Encryption is not available: status -1, never encrypted nor encryptable.
  int EncryptionStatus() const { return -1; }
  bool Encrypted() const { return false; }
  void SetEncrypted(bool encrypted);  // true raises
  bool Encryptable() const { return false; }
  void SetEncryptable(bool) {}

  std::uint32_t DWORDToAccessDeniedMasks(std::uint32_t mask) const override { return mask; }
  std::uint32_t DWORDToAccessAllowedMasks(std::uint32_t mask) const override { return mask; }
  std::uint32_t DWORDToAccessAuditMasks(std::uint32_t mask) const override { return mask; }
  std::uint32_t DeniedAccessMasksToDWORD(std::uint32_t mask) const override { return mask; }
  std::uint32_t AllowedAccessMasksToDWORD(std::uint32_t mask) const override { return mask; }
  std::uint32_t AuditAccessMasksToDWORD(std::uint32_t mask) const override { return mask; }

 protected:
  std::optional<TSecurityDescriptor> GetObjectSecurityDescriptor() override;
  void SetObjectSecurityDescriptor(const TSecurityDescriptor& descriptor) override;
  void SetObjectOwnerSid(const TSid& sid, const std::string& account) override;

 private:
  class THandle;
  THandle* Open();  // nullptr when the file does not exist or the name is blank
  std::unique_ptr<THandle> FHandle;
};

}  // namespace ostrel64
