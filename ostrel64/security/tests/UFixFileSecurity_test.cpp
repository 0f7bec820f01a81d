#include "ostrel64/security/UFixFileSecurity.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "ostrel64/security/tests/SecurityTesting.h"

// Every access-list write of this process passes here, so that a test can count them or
// make one fail as a full disk or a lost connection would.
namespace {
std::atomic<int> gAclWrites{0};
std::atomic<int> gFailAclWrite{0};  // the write (counted from 1) that fails with EIO; 0: none
}  // namespace

extern "C" int acl_set_file(const char* path, acl_type_t type, acl_t acl) {
  using Fn = int (*)(const char*, acl_type_t, acl_t);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "acl_set_file"));
  if (gAclWrites.fetch_add(1) + 1 == gFailAclWrite.load()) {
    errno = EIO;
    return -1;
  }
  return real(path, type, acl);
}

namespace ostrel64 {
namespace {

using testing::AclText;
using testing::MakeFile;
using testing::TempFolder;

constexpr const char* kUnchanged = "unchanged";

// What GiveFullPermissionToFile did: "done", "missing" or the error code it raised.
std::string Outcome(const std::string& path) {
  try {
    return TFixFileSecurity(path).GiveFullPermissionToFile() ? "done" : "missing";
  } catch (const ENTException& e) {
    return std::to_string(e.ErrorCode());
  }
}

TEST(GiveFullPermission, FromEachStartingState) {
  struct Row {
    const char* name;
    bool needsRoot;
    // Prepares the path in the folder; may hand back something to keep alive meanwhile.
    std::function<std::shared_ptr<void>(const std::string& path)> prepare;
    const char* outcome;
    const char* acl;  // the file's ACL afterwards, or kUnchanged
  };
  const std::string eperm = std::to_string(EPERM);
  const Row rows[] = {
      {"0600", false, [](const std::string& p) { MakeFile(p, 0600); return nullptr; }, "done",
       "user::rw-,group::rw-,other::rw-"},
      {"0644", false, [](const std::string& p) { MakeFile(p, 0644); return nullptr; }, "done",
       "user::rw-,group::rw-,other::rw-"},
      {"0755 keeps execute where it was, adds none", false,
       [](const std::string& p) { MakeFile(p, 0755); return nullptr; }, "done",
       "user::rwx,group::rwx,other::rw-"},
      {"already open to all", false, [](const std::string& p) { MakeFile(p, 0666); return nullptr; }, "done",
       "user::rw-,group::rw-,other::rw-"},
      {"extra named entry", false,
       [](const std::string& p) {
         MakeFile(p, 0640);
         testing::SetAclText(p, "u::rw-,u:65534:r--,g::r--,m::r--,o::---");
         return nullptr;
       },
       "done", "user::rw-,user:65534:rw-,group::rw-,mask::rw-,other::rw-"},
      {"held open by another process", false,
       [](const std::string& p) {
         MakeFile(p, 0644);
         auto held = std::make_shared<testing::HeldOpen>(p);
         EXPECT_TRUE(held->ok());
         return held;
       },
       "done", "user::rw-,group::rw-,other::rw-"},
      {"missing file", false, [](const std::string&) { return nullptr; }, "missing", kUnchanged},
      {"symbolic link", false,
       [](const std::string& p) {
         std::string target = MakeFile(p + ".target", 0600);
         EXPECT_EQ(symlink(target.c_str(), p.c_str()), 0);
         return nullptr;
       },
       eperm.c_str(), kUnchanged},
      {"folder", false, [](const std::string& p) { EXPECT_EQ(mkdir(p.c_str(), 0755), 0); return nullptr; },
       eperm.c_str(), kUnchanged},
      {"fifo", false, [](const std::string& p) { EXPECT_EQ(mkfifo(p.c_str(), 0644), 0); return nullptr; },
       eperm.c_str(), kUnchanged},
      {"second name", false,
       [](const std::string& p) {
         MakeFile(p, 0644);
         EXPECT_EQ(link(p.c_str(), (p + ".2").c_str()), 0);
         return nullptr;
       },
       eperm.c_str(), kUnchanged},
      {"another user's file", true,
       [](const std::string& p) {
         MakeFile(p, 0644);
         EXPECT_EQ(chown(p.c_str(), testing::kNobody, testing::kNogroup), 0);
         return nullptr;
       },
       eperm.c_str(), kUnchanged},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !testing::RunningAsRoot()) continue;  // cannot give a file away otherwise
    if (geteuid() == testing::kNobody) GTEST_SKIP() << "names nobody as the other user; run as someone else";
    TempFolder dir;
    const std::string path = dir.file("rack.crk");
    std::shared_ptr<void> keep = row.prepare(path);
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    const std::string aclBefore = AclText(path);
    const std::string targetBefore = AclText(path + ".target");

    EXPECT_EQ(Outcome(path), row.outcome);

    struct stat after {};
    EXPECT_EQ(lstat(path.c_str(), &after) == 0, existed);  // never created, never removed
    if (existed) {
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    }
    EXPECT_EQ(AclText(path), std::string(row.acl) == kUnchanged ? aclBefore : row.acl);
    EXPECT_EQ(AclText(path + ".target"), targetBefore);
    // The class call gives the same result, and never raises.
    TFixFileSecurity::GiveFullPermission(path);
    EXPECT_EQ(AclText(path), std::string(row.acl) == kUnchanged ? aclBefore : row.acl);
  }
}

TEST(GiveFullPermission, LeavesOneEveryoneEntryLast) {
  TempFolder dir;
  const std::string file = MakeFile(dir.file("platen.cbp"), 0604);
  TFixFileSecurity::GiveFullPermission(file);
  TNTFileSecurity security;
  security.SetFileName(file);
  TAccessControlList& list = security.AccessList();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(2).UserName(), "Everyone");
  EXPECT_EQ(list.Items(2).Mask(), famRead | famWrite);
}

// The new list is built whole and written once: written entry by entry, a failure after
// the first write would leave the file with less access than it had.
TEST(GiveFullPermission, WritesTheNewListOnceOrNotAtAll) {
  if (geteuid() == testing::kNobody) GTEST_SKIP() << "names nobody as the other user; run as someone else";
  const char* start = "u::rw-,u:65534:r--,g::r--,m::r--,o::r--";
  TempFolder dir;
  const std::string file = MakeFile(dir.file("rack.crk"), 0644);
  ASSERT_TRUE(testing::SetAclText(file, start));
  const std::string before = AclText(file);

  gAclWrites = 0;
  gFailAclWrite = 1;
  TFixFileSecurity::GiveFullPermission(file);
  gFailAclWrite = 0;
  EXPECT_EQ(AclText(file), before);

  gAclWrites = 0;
  gFailAclWrite = 2;  // a second write would fail
  TFixFileSecurity::GiveFullPermission(file);
  gFailAclWrite = 0;
  EXPECT_EQ(gAclWrites.load(), 1);
  EXPECT_EQ(AclText(file), "user::rw-,user:65534:rw-,group::rw-,mask::rw-,other::rw-");
}

bool NobodyCanWrite(const std::string& path) {
  return testing::RunAsNobody([&] {
           int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW);
           if (fd < 0) return 1;
           close(fd);
           return 0;
         }) == 0;
}

TEST(GiveFullPermission, LetsAnotherUserWriteOnlyWhenGranted) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to act as the unprivileged user nobody";
  TempFolder dir;
  const std::string file = MakeFile(dir.file("ostrel64.ini"), 0644);
  EXPECT_FALSE(NobodyCanWrite(file));
  TFixFileSecurity::GiveFullPermission(file);
  EXPECT_TRUE(NobodyCanWrite(file));

  // A link planted in the shared folder is refused: its target stays closed to others.
  TempFolder elsewhere;
  const std::string target = MakeFile(elsewhere.file("private.txt"), 0644);
  const std::string planted = dir.file("planted.crk");
  ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
  TFixFileSecurity::GiveFullPermission(planted);
  EXPECT_FALSE(NobodyCanWrite(target));
  EXPECT_EQ(AclText(target), "user::rw-,group::r--,other::r--");
}

TEST(GiveFullPermission, IsRefusedForAnotherUsersFile) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to act as the unprivileged user nobody";
  TempFolder dir;
  const std::string file = MakeFile(dir.file("Custom Rack.bin"), 0644);
  // nobody asks for root's file: refused by us (and by the system), reported, not raised.
  const int rc = testing::RunAsNobody([&] {
    TFixFileSecurity::GiveFullPermission(file);
    try {
      TFixFileSecurity(file).GiveFullPermissionToFile();
    } catch (const ENTException& e) {
      return e.ErrorCode() == EPERM ? 0 : 2;
    }
    return 3;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(AclText(file), "user::rw-,group::r--,other::r--");
  EXPECT_FALSE(NobodyCanWrite(file));
}


// A file written with the grant gets it on its temporary file, before it has its name; a
// grant the system refuses leaves the file written with the mode it was created with.
TEST(GrantWhileWriting, OpensTheNewFileToAllAndNeverStopsTheSave) {
  struct Row {
    const char* name;
    int failAclWrite;
    const char* acl;
  };
  const Row rows[] = {
      {"granted", 0, "user::rw-,group::rw-,other::rw-"},
      {"the access list cannot be written", 1, "user::rw-,group::---,other::---"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder dir;
    const std::string path = dir.file("New Rack.crk");
    platform::files::ReplaceOptions options{0600, platform::files::NewFileMode::Exact,
                                            TFixFileSecurity::GrantWhileWriting(path)};
    gAclWrites = 0;
    gFailAclWrite = row.failAclWrite;
    const auto written = platform::files::replace_contents(path, std::string_view("rack"), options);
    gFailAclWrite = 0;
    ASSERT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(platform::testing::ReadFile(path), "rack");
    EXPECT_EQ(AclText(path), row.acl);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"New Rack.crk"});
  }
}

// Another operator who puts a file of the server's own under the name while it is written
// (here at the moment the grant is made, where a grant by name would have found it) opens
// nothing to all: the grant is on the file written, which then replaces the one put there.
TEST(GrantWhileWriting, ReachesNoFileSwappedUnderTheName) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root, to be attacked by the unprivileged user nobody";
  TempFolder dir;
  const std::string shared = dir.file("Pelk3");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);  // every operator may write the sampler folder
  const std::string privateFile = MakeFile(shared + "/server.key", 0600);
  platform::testing::WriteFile(privateFile, "server only");
  const int held = open(privateFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string heldPath = "/proc/self/fd/" + std::to_string(held);
  const std::string aclBefore = AclText(heldPath);

  const std::string path = shared + "/New Rack.crk";
  const auto grant = TFixFileSecurity::GrantWhileWriting(path);
  int swapped = -1;
  platform::files::ReplaceOptions options;
  options.prepare = [&](int fd) {
    std::string why = grant(fd);
    swapped = testing::RunAsNobody([&] { return rename(privateFile.c_str(), path.c_str()) == 0 ? 0 : 1; });
    return why;
  };
  const auto written = platform::files::replace_contents(path, std::string_view("rack"), options);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(swapped, 0);
  EXPECT_EQ(platform::testing::ReadFile(path), "rack");
  EXPECT_EQ(AclText(path), "user::rw-,group::rw-,other::rw-");
  EXPECT_TRUE(NobodyCanWrite(path));

  struct stat st {};
  ASSERT_EQ(fstat(held, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(AclText(heldPath), aclBefore);
  EXPECT_EQ(aclBefore, "user::rw-,group::---,other::---");
  EXPECT_EQ(platform::testing::ReadFile(heldPath), "server only");
  close(held);
}

}  // namespace
}  // namespace ostrel64
