/*
 * Checks three things: the conversions between access masks and read/write/execute permissions,
 * which entry types each kind of list accepts, and how BuildSecurityDescriptor turns an access
 * list into access and default ACL entries for a given owner and group. The lists belong to a
 * TNTFileSecurity with no file name and have DoNotPerformAPI set, so entries are added and built
 * without touching the disk. Outcomes are read through ErrorCodeOf, which gives 0 when nothing is
 * thrown and otherwise the error code and, when asked, the message.
 */
#include "ostrel64/security/AbstrSec.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "ostrel64/security/FilSecur.h"
#include "ostrel64/security/tests/SecurityTesting.h"

namespace ostrel64 {
namespace {

using testing::ErrorCodeOf;

TEST(MaskTable, GrantsAndReadsBackThroughOneTable) {
  // Each bit that grants a permission grants exactly that one, and reads back as the row says.
  for (const TMaskPermRow& row : kMaskPermTable) {
    // Shifting the top bit out leaves zero, which ends the loop after each of the 32 bits has been
    // tried.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
      // genericALL grants all three permissions, as the table below shows, so it cannot match a
      // single row's perm.
      if ((row.grantedBy & bit) == 0 || bit == genericALL) continue;
      EXPECT_EQ(AccessMaskToPerm(bit), row.perm) << std::hex << bit;
    }
    // A row's permission reads back to the same mask whether or not the entry is the owner's; only
    // full rwx depends on that, as checked below.
    EXPECT_EQ(PermToAccessMask(row.perm, false), row.readBack);
    EXPECT_EQ(PermToAccessMask(row.perm, true), row.readBack);
  }
  struct Row {
    std::uint32_t mask;
    unsigned perm;
  };
  // Written out here rather than taken from kMaskPermTable, so that a wrong row there shows.
  const Row grants[] = {
      {0, 0},
      {famReadData, permRead},
      {genericRead, permRead},
      {famWriteData, permWrite},
      {famAppendData, permWrite},
      {genericWrite, permWrite},
      {famExecuteFile, permExecute},
      {genericExecute, permExecute},
      {famRead, permRead},
      {famWrite, permWrite},
      {famExecute, permExecute},
      {famRead | famWrite, permRead | permWrite},
      {famFullControl, permRead | permWrite | permExecute},
      {genericALL, permRead | permWrite | permExecute},
      {famReadAttr | famReadExtAttr | famSynchronize | famDelete | famOwnership, 0},
  };
  for (const Row& row : grants) EXPECT_EQ(AccessMaskToPerm(row.mask), row.perm) << std::hex << row.mask;

  // Only the file owner's rwx reads back as full control.
  EXPECT_EQ(PermToAccessMask(permRead | permWrite | permExecute, true), famFullControl);
  EXPECT_EQ(PermToAccessMask(permRead | permWrite | permExecute, false), famRead | famWrite | famExecute);
  struct Back {
    unsigned perm;
    bool owner;
    std::uint32_t mask;
  };
  const Back readBacks[] = {
      {0, false, 0},
      {0, true, 0},
      {permRead, false, famRead},
      {permWrite, false, famWrite},
      {permExecute, true, famExecute},
      {permRead | permWrite, true, famRead | famWrite},
      {permRead | permExecute, false, famRead | famExecute},
      {permRead | permWrite | permExecute, false, famRead | famWrite | famExecute},
      {permRead | permWrite | permExecute, true, famFullControl},
  };
  for (const Back& b : readBacks) {
    EXPECT_EQ(PermToAccessMask(b.perm, b.owner), b.mask) << b.perm << (b.owner ? " owner" : "");
  }
  // Each value from 0 to 7, turned into a mask and back, comes out unchanged for owner and
  // non-owner alike.
  for (unsigned perm = 0; perm < 8; ++perm) {
    EXPECT_EQ(AccessMaskToPerm(PermToAccessMask(perm, true)), perm);
    EXPECT_EQ(AccessMaskToPerm(PermToAccessMask(perm, false)), perm);
  }
}

// A security object without a file: its lists can be filled without touching the disk.
struct Detached {
  TNTFileSecurity security;
};

TEST(AccessLists, AcceptOnlyTheirEntryTypes) {
  Detached d;
  TAccessControlList& acl = d.security.AccessList();
  TAuditList& audit = d.security.SystemAudit();
  struct Row {
    TAceType type;
    bool inAcl;
  };
  const Row rows[] = {{actAccessAllowed, true},  {actAccessDenied, true},  {actAuditSuccess, false},
                      {actAuditFailure, false}, {actAuditFull, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.type));
    std::string text;
    // The cast gives both arms of the conditional one type, since the audit list and the access
    // control list are different classes.
    TAccessList& wrong = row.inAcl ? static_cast<TAccessList&>(audit) : acl;
    wrong.DoNotPerformAPI = true;
    const int before = wrong.Count();
    EXPECT_EQ(ErrorCodeOf([&] { wrong.Add("Everyone", famRead, {}, row.type); }, &text), -1);
    EXPECT_EQ(text, "Invalid AceType parameter");
    EXPECT_EQ(wrong.Count(), before);
    TAccessList& right = row.inAcl ? static_cast<TAccessList&>(acl) : audit;
    right.DoNotPerformAPI = true;
    EXPECT_EQ(ErrorCodeOf([&] { right.Add("Everyone", famRead, {}, row.type); }), 0);
  }
  // Two of the five types belong in the access control list and three in the audit list; the
  // second entry reports its own position through Index.
  EXPECT_EQ(acl.Count(), 2);
  EXPECT_EQ(acl.Items(1).Index(), 1);
  EXPECT_EQ(audit.Count(), 3);
}

// Renders entries in a short ACL form such as "u:1234:rw- ", so a whole built list compares as one
// string. The tags array is indexed by the tag's enum value, so its order has to follow TAclTag's;
// only named users and groups print their id.
std::string Text(const std::vector<TAclEntry>& acl) {
  std::string out;
  for (const TAclEntry& e : acl) {
    static const char* tags[] = {"u:", "u:", "g:", "g:", "m:", "o:"};
    out += tags[int(e.tag)];
    if (e.tag == TAclTag::User || e.tag == TAclTag::Group) out += std::to_string(e.id);
    out += ":";
    out += (e.perm & permRead) ? 'r' : '-';
    out += (e.perm & permWrite) ? 'w' : '-';
    out += (e.perm & permExecute) ? 'x' : '-';
    out += " ";
  }
  return out;
}

// Worked case "everyone reaches every entry": user 1234's r plus everyone's w gives rw-, group
// 50's x plus w gives -wx, and the owner and owning group get -w-. The mask is the union of the
// named entries and the owning group, rwx. On a folder, an inherit-only entry goes only into the
// defaults, while an inherited entry without that flag goes into both lists.
TEST(BuildSecurityDescriptor, MapsEntriesOntoTheAclClasses) {
  struct Entry {
    const char* account;
    std::uint32_t mask;
    TAceFlags flags;
  };
  struct Row {
    const char* name;
    bool folder;
    std::vector<Entry> entries;
    const char* access;
    const char* defaults;
  };
  // The object is owned by user 1000 and group 1000.
  const Row rows[] = {
      {"nothing", false, {}, "u::--- g::--- o::--- ", ""},
      {"owner and everyone", false,
       {{"S-1-22-1-1000", famFullControl, {}}, {"Everyone", famRead, {}}},
       "u::rwx g::r-- o::r-- ", ""},
      {"owning group", false, {{"S-1-22-2-1000", famWrite, {}}}, "u::--- g::-w- o::--- ", ""},
      {"everyone reaches every entry", false,
       {{"S-1-22-1-1234", famRead, {}}, {"S-1-22-2-50", famExecute, {}}, {"everyone", famWrite, {}}},
       "u::-w- u:1234:rw- g::-w- g:50:-wx m::rwx o::-w- ", ""},
      {"same account twice", false,
       {{"S-1-22-1-1234", famRead, {}}, {"S-1-22-1-1234", famWrite, {}}},
       "u::--- u:1234:rw- g::--- m::rw- o::--- ", ""},
      {"flags mean nothing on a file", false,
       {{"Everyone", famRead, {acfObjInherit, acfInheritOnly}}}, "u::r-- g::r-- o::r-- ", ""},
      {"folder, inherited and applied", true,
       {{"Everyone", famRead, {acfObjInherit}}, {"S-1-22-1-1000", famFullControl, {}}},
       "u::rwx g::r-- o::r-- ", "u::r-- g::r-- o::r-- "},
      {"folder, inherit only", true,
       {{"S-1-22-1-1234", famRead | famWrite, {acfContainer, acfInheritOnly}}},
       "u::--- g::--- o::--- ", "u::--- u:1234:rw- g::--- m::rw- o::--- "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Detached d;
    TAccessControlList& list = d.security.AccessList();
    list.DoNotPerformAPI = true;
    // Two entries for the same account merge their masks, as in the "same account twice" row,
    // where r and w become rw-.
    for (const Entry& e : row.entries) list.Add(e.account, e.mask, e.flags, actAccessAllowed);
    TSecurityDescriptor current;
    current.owner = 1000;
    current.group = 1000;
    current.isDirectory = row.folder;
    // The owner and group of current decide which entries become u:: and g::, so S-1-22-1-1000
    // lands on u:: rather than on a named u:1000 entry.
    TSecurityDescriptor built = BuildSecurityDescriptor(list, current, "");
    EXPECT_EQ(Text(built.access), row.access);
    EXPECT_EQ(Text(built.defaults), row.defaults);
  }
}

TEST(BuildSecurityDescriptor, RefusesWhatItCannotWrite) {
  struct Row {
    const char* account;
    TAceType type;
    int code;
    const char* textPart;
  };
  const Row rows[] = {
      {"Everyone", actAccessDenied, ENOTSUP, "Access-denied entries are not available"},
      {"no-such-account-zq", actAccessAllowed, ERROR_NONE_MAPPED, "\"no-such-account-zq\""},
      {"other-machine-zq\\root", actAccessAllowed, ENOTSUP, "\"other-machine-zq\\root\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.account);
    Detached d;
    TAccessControlList& list = d.security.AccessList();
    list.DoNotPerformAPI = true;
    // Add accepts even an unknown or remote account here, because nothing is written yet; the
    // refusal only comes from BuildSecurityDescriptor.
    list.Add(row.account, famRead, {}, row.type);
    std::string text;
    // A denied entry and an account on another machine both give ENOTSUP, and an unknown local
    // name gives ERROR_NONE_MAPPED; the message quotes the account where one is at fault.
    EXPECT_EQ(ErrorCodeOf([&] { BuildSecurityDescriptor(list, TSecurityDescriptor{}, ""); }, &text), row.code);
    EXPECT_NE(text.find(row.textPart), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace ostrel64
