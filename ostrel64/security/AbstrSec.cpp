/*
 * Maps a list of access entries onto an object's POSIX-style access ACL and default ACL, and back.
 * GetAccessList refills the list from the descriptor that the subclass reads, with DoNotPerformAPI
 * set so the refill writes nothing. Later adds, deletes, clears and setter calls reach
 * WriteToDisk, which rebuilds both ACLs from the whole list through BuildSecurityDescriptor and
 * writes them. Each of these changes puts the old state back when the write throws. Audit lists
 * read as empty, and any write to them raises.
 */
#include "ostrel64/security/AbstrSec.h"

#include <cerrno>
#include <map>

namespace ostrel64 {

// Any bit of a row's grantedBy grants its permission: famRead|famExecute (0x1000A9) holds 0x1 and
// 0x20, giving 4 | 1 = 5. famSynchronize alone grants nothing.
unsigned AccessMaskToPerm(std::uint32_t mask) {
  unsigned perm = 0;
  for (const TMaskPermRow& row : kMaskPermTable) {
    if ((mask & row.grantedBy) != 0) perm |= row.perm;
  }
  return perm;
}

std::uint32_t PermToAccessMask(unsigned perm, bool fileOwner) {
  constexpr unsigned all = permRead | permWrite | permExecute;
  // Anyone but an owner with all three bits gets the union of readBack: perm 5 gives 0x1000A9,
  // which AccessMaskToPerm turns back into 5.
  if (fileOwner && (perm & all) == all) return famFullControl;
  std::uint32_t mask = 0;
  for (const TMaskPermRow& row : kMaskPermTable) {
    if ((perm & row.perm) != 0) mask |= row.readBack;
  }
  return mask;
}

// ---- entries and lists ----

template <class T>
void TAccessItem::Change(T& field, const T& value) {
  // An unchanged value writes nothing.
  if (field == value) return;
  T old = field;
  field = value;
  if (FOwner == nullptr) return;
  try {
    FOwner->WriteToDisk();
  } catch (...) {
    // Restored before rethrowing, so a failed write leaves the entry as it was before the call.
    field = old;
    throw;
  }
}

void TAccessItem::SetAceType(TAceType type) {
  // Checked before any change, so a type the list cannot hold raises with the entry untouched.
  if (FOwner != nullptr && type != FAceType) FOwner->CheckAceType(type);
  Change(FAceType, type);
}

void TAccessItem::SetUserName(const std::string& name) {
  if (name == FUserName) return;
  // The kept identifier belongs to the old name, so it is dropped and the new name is looked up at
  // write time; a failed write restores both.
  std::optional<TSid> oldSid = FSid;
  FSid.reset();  // a new name is looked up
  try {
    Change(FUserName, name);
  } catch (...) {
    FSid = oldSid;
    throw;
  }
}

void TAccessItem::SetMask(std::uint32_t mask) { Change(FMask, mask); }

void TAccessItem::SetFlags(TAceFlags flags) { Change(FFlags, flags); }

TAccessItem& TAccessList::Add(const std::string& userName, std::uint32_t mask, TAceFlags flags, TAceType type) {
  CheckAceType(type);
  return Append(userName, std::nullopt, mask, flags, type);
}

TAccessItem& TAccessList::AddResolved(const std::string& userName, const TSid& sid, std::uint32_t mask,
                                      TAceFlags flags, TAceType type) {
  CheckAceType(type);
  return Append(userName, sid, mask, flags, type);
}

TAccessItem& TAccessList::Append(const std::string& userName, const std::optional<TSid>& sid, std::uint32_t mask,
                                 TAceFlags flags, TAceType type) {
  // The entry joins the list before the write, because the write builds from the whole list; it is
  // removed again if the write fails.
  auto item = std::make_unique<TAccessItem>(this, userName, mask, flags, type);
  item->FIndex = int(FList.size());
  item->FSid = sid;
  FList.push_back(std::move(item));
  try {
    WriteToDisk();
  } catch (...) {
    FList.pop_back();
    throw;
  }
  return *FList.back();
}

void TAccessList::Delete(int index) {
  if (index < 0 || index >= Count()) {
    RaiseException("List index out of bounds (" + std::to_string(index) + ")", -1);
  }
  auto at = FList.begin() + index;
  // Moved out rather than destroyed, so a failed write can reinsert the same entry at its index.
  std::unique_ptr<TAccessItem> removed = std::move(*at);
  FList.erase(at);
  try {
    WriteToDisk();
  } catch (...) {
    FList.insert(FList.begin() + index, std::move(removed));
    throw;
  }
}

void TAccessList::Clear() {
  std::vector<std::unique_ptr<TAccessItem>> removed;
  // The old entries stay alive until the write succeeds. With DoNotPerformAPI set the write is
  // skipped.
  removed.swap(FList);
  try {
    WriteToDisk();
  } catch (...) {
    FList.swap(removed);
    throw;
  }
}

void TAccessControlList::CheckAceType(TAceType type) const {
  if (type != actAccessAllowed && type != actAccessDenied) RaiseException("Invalid AceType parameter", -1);
}

void TAccessControlList::WriteToDisk() {
  if (!DoNotPerformAPI) Owner()->SetAccessControlList();
}

void TAuditList::CheckAceType(TAceType type) const {
  if (type != actAuditSuccess && type != actAuditFailure && type != actAuditFull) {
    RaiseException("Invalid AceType parameter", -1);
  }
}

void TAuditList::WriteToDisk() {
  // SetSystemLists always raises, so any audit change made with writing on fails and is undone.
  if (!DoNotPerformAPI) Owner()->SetSystemLists();
}

// ---- list <-> ACL ----

namespace {

// The rights one ACL (access or default) receives.
struct TRights {
  // Set by the first grant; an ACL with no grant yields no entries at all.
  bool any = false;
  unsigned userObj = 0;
  unsigned groupObj = 0;
  unsigned everyone = 0;
  // Keyed by id, so entries for one account merge by OR and come out in ascending id order.
  std::map<std::uint32_t, unsigned> users;
  std::map<std::uint32_t, unsigned> groups;

  void Grant(const TSid& sid, unsigned perm, const TSecurityDescriptor& object) {
    any = true;
    switch (sid.Kind()) {
      case TSidKind::User:
        if (sid.Id() == object.owner) userObj |= perm;
        else users[sid.Id()] |= perm;
        break;
      case TSidKind::Group:
        if (sid.Id() == object.group) groupObj |= perm;
        else groups[sid.Id()] |= perm;
        break;
      case TSidKind::Everyone: everyone |= perm; break;
    }
  }

  std::vector<TAclEntry> Entries() const {
    std::vector<TAclEntry> acl;
    if (!any) return acl;
    // Everyone's rights go into every entry: owner 7, user 1001 with 4 and everyone 1 give UserObj
    // 7, User 5, GroupObj 1, Mask 5 and Other 1.
    const unsigned e = everyone;
    unsigned groupClass = groupObj | e;
    acl.push_back({TAclTag::UserObj, 0, userObj | e});
    for (auto [uid, perm] : users) {
      acl.push_back({TAclTag::User, uid, perm | e});
      groupClass |= perm | e;
    }
    acl.push_back({TAclTag::GroupObj, 0, groupObj | e});
    for (auto [gid, perm] : groups) {
      acl.push_back({TAclTag::Group, gid, perm | e});
      groupClass |= perm | e;
    }
    // A mask entry is added only when named entries exist.
    if (!users.empty() || !groups.empty()) acl.push_back({TAclTag::Mask, 0, groupClass});
    acl.push_back({TAclTag::Other, 0, e});
    return acl;
  }
};

}  // namespace

TSecurityDescriptor BuildSecurityDescriptor(const TAccessList& list, const TSecurityDescriptor& current,
                                            const std::string& machine) {
  TRights access;
  TRights defaults;
  access.any = true;  // an object always has an access ACL, possibly granting nothing
  for (int i = 0; i < list.Count(); ++i) {
    const TAccessItem& item = list.Items(i);
    // Denied entries raise ENOTSUP, and audit types raise with code -1.
    if (item.AceType() == actAccessDenied) {
      RaiseException("Access-denied entries are not available on this system (entry for \"" + item.UserName() +
                         "\")",
                     ENOTSUP);
    }
    if (item.AceType() != actAccessAllowed) RaiseException("Invalid AceType parameter", -1);
    std::optional<TSid> sid = item.Sid();
    if (!sid) {
      std::string domain;
      int error = 0;
      sid = AllocSID(machine, item.UserName(), domain, &error);
      if (!sid) CreateException(error, "looking up the account \"" + item.UserName() + "\"");
    }
    const unsigned perm = AccessMaskToPerm(item.Mask());
    const TAceFlags flags = item.Flags();
    // Only a directory's entries can be inheritable; on a file every entry goes into the access
    // ACL whatever its flags.
    const bool inheritable =
        current.isDirectory && (flags.Contains(acfObjInherit) || flags.Contains(acfContainer));
    if (!(inheritable && flags.Contains(acfInheritOnly))) access.Grant(*sid, perm, current);
    if (inheritable) defaults.Grant(*sid, perm, current);
  }
  // Owner, group and kind come from the current descriptor; only the ACLs are new.
  TSecurityDescriptor result;
  result.owner = current.owner;
  result.group = current.group;
  result.isDirectory = current.isDirectory;
  result.access = access.Entries();
  result.defaults = defaults.Entries();
  return result;
}

// ---- the security object ----

TNTAbstractSecurity::TNTAbstractSecurity()
    : FAccessList(std::make_unique<TAccessControlList>(this)), FSystemAudit(std::make_unique<TAuditList>(this)) {}

TNTAbstractSecurity::~TNTAbstractSecurity() = default;

void TNTAbstractSecurity::SetObjectName(const std::string& name) { FObjectName = name; }

TAccessControlList& TNTAbstractSecurity::AccessList() {
  GetAccessList();
  return *FAccessList;
}

TAuditList& TNTAbstractSecurity::SystemAudit() {
  // Cleared with writing off, because SetSystemLists would raise.
  FSystemAudit->DoNotPerformAPI = true;
  FSystemAudit->Clear();
  FSystemAudit->DoNotPerformAPI = false;
  return *FSystemAudit;
}

void TNTAbstractSecurity::GetAccessList() {
  TAccessControlList& list = *FAccessList;
  // Resets DoNotPerformAPI on every exit, exceptions included, so the refill never writes and
  // later edits do.
  struct Guard {
    TAccessList& list;
    ~Guard() { list.DoNotPerformAPI = false; }
  } guard{list};
  list.DoNotPerformAPI = true;
  list.Clear();
  std::optional<TSecurityDescriptor> descriptor = GetObjectSecurityDescriptor();
  if (!descriptor) return;

  const std::string machine = GetMachineName();
  auto add = [&](const TSid& sid, unsigned perm, bool owner, TAceFlags flags) {
    std::string name;
    std::string domain;
    int error = 0;
    if (!GetAccountNameBySid(machine, sid, name, domain, &error)) {
      CreateException(error, "looking up the account of " + ConvertSidToStringSid(sid));
    }
    list.AddResolved(GetFullName(ValidateDomainName(machine, domain), name), sid,
                     DWORDToAccessAllowedMasks(PermToAccessMask(perm, owner)), flags, actAccessAllowed);
  };
  auto addAll = [&](const std::vector<TAclEntry>& acl, TAceFlags flags) {
    // Without a mask entry the mask lets all three bits through.
    unsigned mask = permRead | permWrite | permExecute;
    for (const TAclEntry& e : acl) {
      if (e.tag == TAclTag::Mask) mask = e.perm;
    }
    for (const TAclEntry& e : acl) {
      switch (e.tag) {
        case TAclTag::UserObj: add(TSid::User(descriptor->owner), e.perm, true, flags); break;
        // Named users, named groups and the owning group are masked, so they read back with their
        // effective rights.
        case TAclTag::User: add(TSid::User(e.id), e.perm & mask, false, flags); break;
        case TAclTag::GroupObj: add(TSid::Group(descriptor->group), e.perm & mask, false, flags); break;
        case TAclTag::Group: add(TSid::Group(e.id), e.perm & mask, false, flags); break;
        case TAclTag::Mask: break;
        case TAclTag::Other: add(TSid::Everyone(), e.perm, false, flags); break;
      }
    }
  };
  addAll(descriptor->access, {});
  // Default entries return inherit-only, so written back to a directory they go into the default
  // ACL alone.
  addAll(descriptor->defaults, {acfObjInherit, acfContainer, acfInheritOnly});
}

void TNTAbstractSecurity::SetAccessControlList() {
  std::optional<TSecurityDescriptor> current = GetObjectSecurityDescriptor();
  // A blank name writes nothing; the current descriptor supplies the owner, the group and whether
  // the object is a directory.
  if (!current) return;
  SetObjectSecurityDescriptor(
      BuildSecurityDescriptor(*FAccessList, *current, GetMachineName()));
}

void TNTAbstractSecurity::SetSystemLists() {
  RaiseException("Audit lists are not available on this system", ENOTSUP);
}

std::string TNTAbstractSecurity::GetObjectOwner() {
  std::optional<TSecurityDescriptor> current = GetObjectSecurityDescriptor();
  if (!current) return {};
  const std::string machine = GetMachineName();
  std::string name;
  std::string domain;
  int error = 0;
  if (!GetAccountNameBySid(machine, TSid::User(current->owner), name, domain, &error)) {
    CreateException(error, "looking up the owner of \"" + ObjectName() + "\"");
  }
  return GetFullName(ValidateDomainName(machine, domain), name);
}

void TNTAbstractSecurity::SetObjectOwner(const std::string& account) {
  std::string domain;
  int error = 0;
  std::optional<TSid> sid = AllocSID(GetMachineName(), account, domain, &error);
  if (!sid) CreateException(error, "looking up the account \"" + account + "\"");
  // A group or everyone raises EINVAL.
  if (sid->Kind() != TSidKind::User) {
    RaiseException("Only a user can own a file on this system; \"" + account + "\" is not a user", EINVAL);
  }
  SetObjectOwnerSid(*sid, account);
}

bool TNTAbstractSecurity::GetControlAccess() { return GetObjectSecurityDescriptor().has_value(); }

void TNTAbstractSecurity::SetControlAccess(bool on) {
  // Only switching off an existing object's list raises.
  if (on == GetControlAccess()) return;
  if (!on) RaiseException("Access control cannot be switched off on this system", ENOTSUP);
  // On with no object (a blank name): there is nothing to switch.
}

std::uint16_t TNTAbstractSecurity::GetControlWord() { return 0; }

void TNTAbstractSecurity::SetControlWord(std::uint16_t) {
  RaiseException("The security control word is not available on this system", ENOTSUP);
}

}  // namespace ostrel64
