// Access lists of a security object: entries naming an account, an access mask, an entry
// type and inheritance flags, and the object base that reads them from a POSIX ACL and
// writes them back as one new ACL.
//
//   TAccessControlList& list = security.AccessList();   // read from the object
//   list.Add("operator", famRead | famWrite, {}, actAccessAllowed);  // written back
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel64/security/NTCommon.h"

namespace ostrel64 {

enum TAceType : std::uint8_t {
  actAccessAllowed = 0,
  actAccessDenied = 1,
  actAuditSuccess = 2,
  actAuditFailure = 3,
  actAuditFull = 4,
};

enum TAceFlag : std::uint8_t {
  acfObjInherit = 0,
  acfContainer = 1,
  acfInheritOnly = 2,
  acfNoPropogate = 3,
  acfInherited = 4,
};

// A set of TAceFlag.
class TAceFlags {
 public:
  constexpr TAceFlags() = default;
  constexpr TAceFlags(std::initializer_list<TAceFlag> flags) {
    for (TAceFlag f : flags) bits_ |= std::uint8_t(1u << f);
  }
  constexpr bool Contains(TAceFlag f) const { return (bits_ & (1u << f)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TAceFlags, TAceFlags) = default;

 private:
  std::uint8_t bits_ = 0;
};

// Access masks.
inline constexpr std::uint32_t famReadData = 0x1;
inline constexpr std::uint32_t famWriteData = 0x2;
inline constexpr std::uint32_t famAppendData = 0x4;
inline constexpr std::uint32_t famReadExtAttr = 0x8;
inline constexpr std::uint32_t famWriteExtAttr = 0x10;
inline constexpr std::uint32_t famExecuteFile = 0x20;
inline constexpr std::uint32_t famDeleteChild = 0x40;
inline constexpr std::uint32_t famReadAttr = 0x80;
inline constexpr std::uint32_t famWriteAttr = 0x100;
inline constexpr std::uint32_t famDelete = 0x10000;
inline constexpr std::uint32_t famReadPermissions = 0x20000;
inline constexpr std::uint32_t famPermissions = 0x40000;
inline constexpr std::uint32_t famChangePermissions = 0x40000;
inline constexpr std::uint32_t famOwnership = 0x80000;
inline constexpr std::uint32_t famSynchronize = 0x100000;
inline constexpr std::uint32_t famRead = 0x100089;
inline constexpr std::uint32_t famWrite = 0x100116;
inline constexpr std::uint32_t famExecute = 0x1000A0;
inline constexpr std::uint32_t famShareRead = 0x1200A9;
inline constexpr std::uint32_t famShareChange = 0x130116;
inline constexpr std::uint32_t famFullControl = 0x1F01FF;
inline constexpr std::uint32_t genericALL = 0x10000000;
inline constexpr std::uint32_t genericExecute = 0x20000000;
inline constexpr std::uint32_t genericWrite = 0x40000000;
inline constexpr std::uint32_t genericRead = 0x80000000;
inline constexpr std::uint32_t GENERIC_MASK = 0xF0000000;

// Permission bits of an ACL entry.
inline constexpr unsigned permRead = 4;
inline constexpr unsigned permWrite = 2;
inline constexpr unsigned permExecute = 1;

// The one mapping between access masks and permission bits: any bit of grantedBy grants the
// permission; the permission reads back as readBack. The file owner's rwx reads back as
// famFullControl.
struct TMaskPermRow {
  unsigned perm;
  std::uint32_t grantedBy;
  std::uint32_t readBack;
};
inline constexpr TMaskPermRow kMaskPermTable[] = {
    {permRead, famReadData | genericRead | genericALL, famRead},
    {permWrite, famWriteData | famAppendData | genericWrite | genericALL, famWrite},
    {permExecute, famExecuteFile | genericExecute | genericALL, famExecute},
};

unsigned AccessMaskToPerm(std::uint32_t mask);
std::uint32_t PermToAccessMask(unsigned perm, bool fileOwner);

// The ACLs of an object as the system keeps them: the access ACL (always present) and,
// for a folder, the default ACL its new files inherit (empty: none).
enum class TAclTag : std::uint8_t { UserObj, User, GroupObj, Group, Mask, Other };

struct TAclEntry {
  TAclTag tag;
  std::uint32_t id;  // uid or gid of a named entry, else 0
  unsigned perm;
  friend bool operator==(const TAclEntry&, const TAclEntry&) = default;
};

struct TSecurityDescriptor {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  bool isDirectory = false;
  std::vector<TAclEntry> access;
  std::vector<TAclEntry> defaults;
};

class TAccessList;
class TNTAbstractSecurity;

class TAccessItem {
 public:
  TAccessItem(TAccessList* owner, std::string userName, std::uint32_t mask, TAceFlags flags, TAceType type)
      : FOwner(owner), FUserName(std::move(userName)), FMask(mask), FFlags(flags), FAceType(type) {}

  TAccessList* Owner() const { return FOwner; }
  int Index() const { return FIndex; }
  TAceType AceType() const { return FAceType; }
  const std::string& UserName() const { return FUserName; }
  std::uint32_t Mask() const { return FMask; }
  TAceFlags Flags() const { return FFlags; }
  // The identifier the entry was read with. A user and a group may share a name, so the
  // entries read from an object keep it; a name set or added anew is looked up.
  const std::optional<TSid>& Sid() const { return FSid; }

  // Each setter writes the list back when the value changes; when that fails the old
  // value is put back and the exception passed on.
  void SetAceType(TAceType type);
  void SetUserName(const std::string& name);
  void SetMask(std::uint32_t mask);
  void SetFlags(TAceFlags flags);

 private:
  friend class TAccessList;
  template <class T>
  void Change(T& field, const T& value);

  TAccessList* FOwner;
  int FIndex = 0;
  std::string FUserName;  // as GetFullName makes it
  std::optional<TSid> FSid;
  std::uint32_t FMask;
  TAceFlags FFlags;
  TAceType FAceType;
};

// A list of entries owned by a security object. Add, Delete, Clear and the entries' setters
// write the list back to the object unless DoNotPerformAPI is set; when the write fails the
// list is put back as it was and the exception passed on.
class TAccessList {
 public:
  explicit TAccessList(TNTAbstractSecurity* owner) : FOwner(owner) {}
  virtual ~TAccessList() = default;
  TAccessList(const TAccessList&) = delete;
  TAccessList& operator=(const TAccessList&) = delete;

  // Raises ENTException "Invalid AceType parameter" (code -1) for a type the list does not
  // hold.
  TAccessItem& Add(const std::string& userName, std::uint32_t mask, TAceFlags flags, TAceType type);
  virtual void Delete(int index);
  virtual void Clear();
  virtual void WriteToDisk() = 0;
  // Add, for an entry read from the object: the identifier is already known.
  TAccessItem& AddResolved(const std::string& userName, const TSid& sid, std::uint32_t mask, TAceFlags flags,
                           TAceType type);

  int Count() const { return int(FList.size()); }
  TAccessItem& Items(int index) { return *FList.at(std::size_t(index)); }
  const TAccessItem& Items(int index) const { return *FList.at(std::size_t(index)); }
  TNTAbstractSecurity* Owner() const { return FOwner; }

  bool DoNotPerformAPI = false;

 public:
  // Raises ENTException "Invalid AceType parameter" (code -1) for a type the list does not
  // hold.
  virtual void CheckAceType(TAceType type) const = 0;

 private:
  TAccessItem& Append(const std::string& userName, const std::optional<TSid>& sid, std::uint32_t mask,
                      TAceFlags flags, TAceType type);

  TNTAbstractSecurity* FOwner;
  std::vector<std::unique_ptr<TAccessItem>> FList;
};

// The discretionary list: allowed and denied entries.
class TAccessControlList : public TAccessList {
 public:
  using TAccessList::TAccessList;
  void WriteToDisk() override;
  void CheckAceType(TAceType type) const override;  // allowed and denied
};

// The audit list: audit entries only. The system keeps no per-file audit list, so a read
// gives an empty list and any write raises.
class TAuditList : public TAccessList {
 public:
  using TAccessList::TAccessList;
  void WriteToDisk() override;
  void CheckAceType(TAceType type) const override;  // the three audit types
};

// The security of one object. Subclasses read and write its ACLs and owner.
//
// Entries map onto the ACL so: the owner's account is the owner entry, the owning group's
// the owning-group entry, other accounts named entries, and the everyone group the other
// entry, whose rights every other entry also receives (its rights are everybody's). The
// mask is the union of the group class. Read back, named and owning-group entries give
// their effective rights. Inheritable entries of a folder (acfObjInherit or acfContainer)
// make its default ACL, acfInheritOnly keeps them out of its access ACL; on a file the
// flags have no effect. Denied entries cannot be written.
class TNTAbstractSecurity : public TNTPersistent {
 public:
  TNTAbstractSecurity();
  ~TNTAbstractSecurity() override;

  const std::string& ObjectName() const { return FObjectName; }
  virtual void SetObjectName(const std::string& name);
  virtual int GetObjectType() const = 0;

  // Read afresh from the object at every call.
  TAccessControlList& AccessList();
  TAuditList& SystemAudit();  // always empty: no per-object audit list

  std::string GetObjectOwner();               // empty when there is no object
  virtual void SetObjectOwner(const std::string& account);

  bool GetControlAccess();       // every object here has an access list
  void SetControlAccess(bool on);  // switching it off raises
  std::uint16_t GetControlWord();  // 0: there is no control word
  void SetControlWord(std::uint16_t control);  // raises

  // Builds the new ACLs from the whole access list and writes them in one go.
  void SetAccessControlList();
  void SetSystemLists();  // raises

  virtual std::uint32_t DWORDToAccessDeniedMasks(std::uint32_t mask) const = 0;
  virtual std::uint32_t DWORDToAccessAllowedMasks(std::uint32_t mask) const = 0;
  virtual std::uint32_t DWORDToAccessAuditMasks(std::uint32_t mask) const = 0;
  virtual std::uint32_t DeniedAccessMasksToDWORD(std::uint32_t mask) const = 0;
  virtual std::uint32_t AllowedAccessMasksToDWORD(std::uint32_t mask) const = 0;
  virtual std::uint32_t AuditAccessMasksToDWORD(std::uint32_t mask) const = 0;

 protected:
  // Nothing when the object name is blank; raises ENTException when it cannot be read.
  virtual std::optional<TSecurityDescriptor> GetObjectSecurityDescriptor() = 0;
  // Writes the new ACLs (not the owner) of the object read last.
  virtual void SetObjectSecurityDescriptor(const TSecurityDescriptor& descriptor) = 0;
  virtual void SetObjectOwnerSid(const TSid& sid, const std::string& account) = 0;

  void GetAccessList();

 private:
  std::string FObjectName;
  std::unique_ptr<TAccessControlList> FAccessList;
  std::unique_ptr<TAuditList> FSystemAudit;
};

// The ACLs that an access list asks for, on an object with that owner and group.
// Raises ENTException for a denied entry or an account that cannot be found.
TSecurityDescriptor BuildSecurityDescriptor(const TAccessList& list, const TSecurityDescriptor& current,
                                            const std::string& machine);

}  // namespace ostrel64
