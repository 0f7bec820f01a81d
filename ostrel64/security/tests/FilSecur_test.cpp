/*
 * Exercises TNTFileSecurity on real files and folders in a temporary folder. It compares what the
 * access list reads with the ACL text that the testing helpers read and set directly. With
 * DoNotPerformAPI clear, each Add, Delete or entry change rewrites the file's whole list, so the
 * tests check the file right after each step. Named entries use the nobody user and the nogroup
 * group, which appear as id 65534 in the ACL text.
 */
#include "ostrel64/security/FilSecur.h"

#include <pwd.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "ostrel64/security/tests/SecurityTesting.h"

namespace ostrel64 {
namespace {

using testing::ErrorCodeOf;

using testing::AclText;
using testing::MakeFile;
using testing::SetAclText;
using testing::TempFolder;

// These are the names the list gives to the owner and owning-group entries of a file this process
// creates.
std::string MyUserName() { return getpwuid(geteuid())->pw_name; }
std::string MyGroupName() { return getgrgid(getegid())->gr_name; }

// A name and mask pair with default equality, so a whole list compares in one EXPECT_EQ; the
// stream operator prints failures readably.
struct Listed {
  std::string name;
  std::uint32_t mask;
  bool operator==(const Listed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Listed& l) { return os << l.name << "=" << std::hex << l.mask; }

std::vector<Listed> ListOf(TNTFileSecurity& security) {
  std::vector<Listed> out;
  TAccessControlList& list = security.AccessList();
  for (int i = 0; i < list.Count(); ++i) out.push_back({list.Items(i).UserName(), list.Items(i).Mask()});
  return out;
}

TEST(TNTFileSecurity, RoundTripsNamedUserAndGroup) {
  if (geteuid() == testing::kNobody) GTEST_SKIP() << "names nobody as the other user; run as someone else";
  TempFolder dir;
  // Mode 0640 gives user::rw-, group::r-- and other::---, the entries the expected text keeps.
  const std::string file = MakeFile(dir.file("rack.crk"), 0640);
  {
    TNTFileSecurity security;
    security.SetFileName(file);
    TAccessControlList& list = security.AccessList();
    list.Add("nobody", famRead, {}, actAccessAllowed);
    list.Add("nogroup", famRead | famWrite, {}, actAccessAllowed);
  }
  // The owner and owning group keep their rights: each addition rewrote the whole list.
  const std::string expected = "user::rw-,user:65534:r--,group::r--,group:65534:rw-,mask::rw-,other::---";
  // The mask is the union of the named entries and the owning group: r--, rw- and r-- make rw-.
  EXPECT_EQ(AclText(file), expected);

  // Read back by name; the owner's user and group often share a name, and stay apart.
  TNTFileSecurity security;
  security.SetFileName(file);
  // The list reads back in the order owner, named users, owning group, named groups, then
  // Everyone, whose mask 0 comes from other::---.
  const std::vector<Listed> read = ListOf(security);
  const std::vector<Listed> want = {{MyUserName(), famRead | famWrite}, {"nobody", famRead},
                                    {MyGroupName(), famRead},           {"nogroup", famRead | famWrite},
                                    {"Everyone", 0}};
  EXPECT_EQ(read, want);
  // Writing an unchanged list back gives the same text, so a read and a write lose nothing.
  security.AccessList().WriteToDisk();
  EXPECT_EQ(AclText(file), expected);

  // A change of one entry rewrites the list with it.
  TAccessControlList& list = security.AccessList();
  list.Items(1).SetMask(famFullControl);
  EXPECT_EQ(AclText(file), "user::rw-,user:65534:rwx,group::r--,group:65534:rw-,mask::rwx,other::---");
  // Dropping the named user shrinks the mask back to rw-, the union of what is left.
  list.Delete(1);
  EXPECT_EQ(AclText(file), "user::rw-,group::r--,group:65534:rw-,mask::rw-,other::---");
}

TEST(TNTFileSecurity, ReadsEffectiveRightsAndKeepsThem) {
  if (geteuid() == testing::kNobody) GTEST_SKIP() << "names nobody as the other user; run as someone else";
  TempFolder dir;
  const std::string file = MakeFile(dir.file("a.cbp"), 0600);
  // Mode bits alone cannot hold a named entry, so the start is set as ACL text; the mask r-- cuts
  // the named user's rwx and the group's rw- down to r--.
  ASSERT_TRUE(SetAclText(file, "u::rwx,u:65534:rwx,g::rw-,m::r--,o::---"));
  TNTFileSecurity security;
  security.SetFileName(file);
  // Each entry reads as its effective rights under the mask, except the owner, whom the mask does
  // not limit and who reads as full control.
  const std::vector<Listed> want = {{MyUserName(), famFullControl}, {"nobody", famRead},
                                    {MyGroupName(), famRead},       {"Everyone", 0}};
  EXPECT_EQ(ListOf(security), want);
  security.AccessList().WriteToDisk();
  // Once written back, the effective rights become the stored ones, so u:65534 drops from rwx to
  // r--.
  EXPECT_EQ(AclText(file), "user::rwx,user:65534:r--,group::r--,mask::r--,other::---");
}

TEST(TNTFileSecurity, FolderInheritableEntriesMakeItsDefaultList) {
  if (geteuid() == testing::kNobody) GTEST_SKIP() << "names nobody as the other user; run as someone else";
  TempFolder dir;
  const std::string folder = dir.file("Pelk3");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  TNTFileSecurity security;
  security.SetFileName(folder);
  TAccessControlList& list = security.AccessList();
  // The first Add is held back; the second, made with writes on again, writes both entries at
  // once.
  list.DoNotPerformAPI = true;
  list.Add("Everyone", famRead | famWrite, {acfObjInherit, acfInheritOnly}, actAccessAllowed);
  list.DoNotPerformAPI = false;
  list.Add("nobody", famRead, {acfObjInherit, acfContainer}, actAccessAllowed);
  // Everyone's r-x reaches the named entry too.
  EXPECT_EQ(AclText(folder), "user::rwx,user:65534:r-x,group::r-x,mask::r-x,other::r-x");
  // The defaults give Everyone's rw- to every entry, so nobody's r-- becomes rw-; the inherit-only
  // Everyone entry leaves the access list's other::r-x from mode 0755 alone.
  EXPECT_EQ(AclText(folder, true), "user::rw-,user:65534:rw-,group::rw-,mask::rw-,other::rw-");

  // Read back: the default list comes after the access list, marked inherit-only.
  TAccessControlList& again = security.AccessList();
  // Eight entries: the four of the access list, then four read from the default list.
  ASSERT_EQ(again.Count(), 8);
  EXPECT_TRUE(again.Items(3).Flags().Empty());
  EXPECT_EQ(again.Items(4).Flags(), TAceFlags({acfObjInherit, acfContainer, acfInheritOnly}));
  again.WriteToDisk();
  EXPECT_EQ(AclText(folder, true), "user::rw-,user:65534:rw-,group::rw-,mask::rw-,other::rw-");

  // Without inheritable entries the folder loses its default list.
  for (int i = again.Count() - 1; i >= 4; --i) again.Delete(i);
  EXPECT_EQ(AclText(folder, true), "");
  EXPECT_EQ(AclText(folder), "user::rwx,user:65534:r-x,group::r-x,mask::r-x,other::r-x");
}

TEST(TNTFileSecurity, RefusedChangesLeaveListAndFileAsTheyWere) {
  TempFolder dir;
  const std::string file = MakeFile(dir.file("ostrel64.ini"), 0644);
  TNTFileSecurity security;
  security.SetFileName(file);
  TAccessControlList& list = security.AccessList();
  // Mode 0644 reads as three entries: the owner, the owning group, and Everyone at index 2.
  ASSERT_EQ(list.Count(), 3);
  struct Row {
    const char* name;
    std::function<void()> change;
    int code;
  };
  const Row rows[] = {
      {"denied entry", [&] { list.Add("nobody", famWrite, {}, actAccessDenied); }, ENOTSUP},
      {"unknown account", [&] { list.Add("no-such-account-zq", famRead, {}, actAccessAllowed); }, ERROR_NONE_MAPPED},
      {"entry turned into denied", [&] { list.Items(2).SetAceType(actAccessDenied); }, ENOTSUP},
      {"entry renamed to unknown", [&] { list.Items(2).SetUserName("no-such-account-zq"); }, ERROR_NONE_MAPPED},
      {"deleting past the end", [&] { list.Delete(3); }, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text;
    // Every refused change leaves both the list in memory and the file as they were, whether the
    // refusal comes from Add, an entry setter or Delete.
    EXPECT_EQ(ErrorCodeOf(row.change, &text), row.code);
    EXPECT_NE(text, "");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2).UserName(), "Everyone");
    EXPECT_EQ(list.Items(2).AceType(), actAccessAllowed);
    EXPECT_EQ(AclText(file), "user::rw-,group::r--,other::r--");
  }
}

TEST(TNTFileSecurity, FailsOnMissingFilesAndLinks) {
  TempFolder dir;
  const std::string target = MakeFile(dir.file("target"), 0600);
  const std::string link = dir.file("link.crk");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  struct Row {
    std::string path;
    int code;
  };
  // A symbolic link is refused with ELOOP rather than followed, and the target keeps the list
  // MakeFile gave it.
  const Row rows[] = {{dir.file("missing.crk"), ENOENT}, {link, ELOOP}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    TNTFileSecurity security;
    security.SetFileName(row.path);
    std::string text;
    EXPECT_EQ(ErrorCodeOf([&] { security.AccessList(); }, &text), row.code);
    EXPECT_NE(text.find(row.path), std::string::npos) << text;
  }
  EXPECT_EQ(AclText(target), "user::rw-,group::---,other::---");

  // A name made only of spaces opens nothing and raises nothing: the list is empty, there is no
  // owner and there is no control access.
  TNTFileSecurity blank;
  blank.SetFileName("   ");
  EXPECT_EQ(blank.AccessList().Count(), 0);
  EXPECT_EQ(blank.FileOwner(), "");
  EXPECT_FALSE(blank.GetControlAccess());
}

TEST(TNTFileSecurity, KeepsToTheFileItOpened) {
  TempFolder dir;
  const std::string file = MakeFile(dir.file("Custom Rack.bin"), 0600);
  TNTFileSecurity security;
  security.SetFileName(file);
  TAccessControlList& list = security.AccessList();
  // Another file takes the name before the list is written back.
  ASSERT_EQ(std::rename(file.c_str(), dir.file("old").c_str()), 0);
  MakeFile(file, 0600);
  // The write reaches the renamed file. There, Everyone's r-- reaches the owning group too, taking
  // group from --- to r--, while the new file keeps its mode.
  list.Add("Everyone", famRead, {}, actAccessAllowed);
  EXPECT_EQ(AclText(dir.file("old")), "user::rw-,group::r--,other::r--");
  EXPECT_EQ(AclText(file), "user::rw-,group::---,other::---");
}

TEST(TNTFileSecurity, OwnerIsReadAndChanged) {
  TempFolder dir;
  const std::string file = MakeFile(dir.file("a.crk"), 0644);
  TNTFileSecurity security;
  security.SetFileName(file);
  EXPECT_EQ(security.FileOwner(), MyUserName());
  // nogroup names only a group, so it cannot own the file and gives EINVAL, unlike an unknown
  // name.
  EXPECT_EQ(ErrorCodeOf([&] { security.SetFileOwner("nogroup"); }), EINVAL);
  EXPECT_EQ(ErrorCodeOf([&] { security.SetFileOwner("no-such-account-zq"); }), ERROR_NONE_MAPPED);
  // The refusals above need no special rights; the actual change of owner is checked only when
  // running as root.
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "giving a file away needs root";
  security.SetFileOwner("nobody");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing::kNobody);
  EXPECT_EQ(security.FileOwner(), "nobody");
}

TEST(TNTFileSecurity, MembersWithoutMeaningHereAnswerNotAvailable) {
  TempFolder dir;
  const std::string file = MakeFile(dir.file("a.crk"), 0644);
  TNTFileSecurity security;
  security.SetFileName(file);
  // Members with no counterpart here give fixed answers. A setter succeeds only when asked for the
  // state it already reports, as with SetControlAccess(true) and SetEncrypted(false), and
  // otherwise raises ENOTSUP.
  EXPECT_EQ(security.GetObjectType(), 1);
  EXPECT_EQ(security.GetControlWord(), 0);
  EXPECT_EQ(ErrorCodeOf([&] { security.SetControlWord(0x1000); }), ENOTSUP);
  EXPECT_TRUE(security.GetControlAccess());
  EXPECT_EQ(ErrorCodeOf([&] { security.SetControlAccess(true); }), 0);
  EXPECT_EQ(ErrorCodeOf([&] { security.SetControlAccess(false); }), ENOTSUP);
  TAuditList& audit = security.SystemAudit();
  EXPECT_EQ(audit.Count(), 0);
  EXPECT_EQ(ErrorCodeOf([&] { audit.Add("Everyone", famRead, {}, actAuditFull); }), ENOTSUP);
  EXPECT_EQ(audit.Count(), 0);
  EXPECT_FALSE(security.Encrypted());
  EXPECT_FALSE(security.Encryptable());
  EXPECT_EQ(security.EncryptionStatus(), -1);
  EXPECT_EQ(ErrorCodeOf([&] { security.SetEncrypted(false); }), 0);
  EXPECT_EQ(ErrorCodeOf([&] { security.SetEncrypted(true); }), ENOTSUP);
  EXPECT_EQ(security.GetMachineName(), "");
  EXPECT_EQ(security.GetDomainName(), "");
  EXPECT_EQ(security.FileDrive(), "");
  EXPECT_NE(security.DriveType(), dtError);
  EXPECT_NE(security.FileSystem(), "");
  // None of these calls changed the file's list.
  EXPECT_EQ(AclText(file), "user::rw-,group::r--,other::r--");
}

}  // namespace
}  // namespace ostrel64
