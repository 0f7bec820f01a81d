/*
 * Tests read_contents and replace_contents from the outside. Each case builds files, folders,
 * links and permissions in a TempFolder, calls the function, and then checks ok(), the error text
 * and system_error together with what the folder holds afterwards. Child processes carry the steps
 * that must not touch the test process: a lowered file-size limit, dropped privileges, and
 * PausedSave, which stops a save inside its prepare hook while its temporary file exists.
 * FileState records a file's bytes, stat fields and access list, so that a case can show that a
 * file outside the written folder did not change.
 */
#include "platform/files/whole_file.h"

#include "platform/files/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace files = platform::files;
using files::testing::run_in_child;
using files::testing::run_unprivileged;
using files::testing::slurp;
using files::testing::spit;
using files::testing::TempFolder;

namespace {

// The permission bits, including setuid, setgid and sticky (07777). When stat fails it returns
// 0xFFFF, which no such mode can reach, so a missing file never matches an expected mode.
unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  // umask returns the mask it replaces, which the destructor restores, so each row and test starts
  // again from the process's own mask.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// What may not change of a file outside the folder a writer works in.
struct FileState {
  std::string bytes;
  struct stat st {};
  std::string acl;  // the access list as the system stores it

  static FileState of(const std::string& path) {
    FileState f;
    f.bytes = slurp(path);
    (void)::lstat(path.c_str(), &f.st);
    char value[1024];
    // The raw value of the POSIX ACL attribute, read without following a link. A file without one,
    // or a failed read, leaves acl empty, and two such reads still compare equal.
    const ssize_t n = ::lgetxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    if (n > 0) f.acl.assign(value, static_cast<std::size_t>(n));
    return f;
  }
  bool operator==(const FileState& o) const {
    // Timestamps are left out, so merely reading the file counts as no change. Inode, mode, owner,
    // group and link count reveal a replacement, chmod, chown or new hard link.
    return bytes == o.bytes && acl == o.acl && st.st_ino == o.st.st_ino && st.st_mode == o.st.st_mode &&
           st.st_uid == o.st.st_uid && st.st_gid == o.st.st_gid && st.st_nlink == o.st.st_nlink;
  }
};

// A save in another process that stops on its temporary file, the lock held, until the test
// lets it go on (or kills it, as a crash would).
class PausedSave {
 public:
  // Two pipes: once its prepare hook runs, the child writes one byte on ready and then blocks
  // reading go. The parent waits for that byte, so when the constructor returns the child sits
  // with its temporary file written but not yet renamed.
  PausedSave(const std::string& path, const std::string& bytes) {
    int ready[2], go[2];
    // A failed pipe returns with pid_ at -1 and paused_ false, so the test's paused() check stops
    // it.
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      files::ReplaceOptions options;
      options.prepare = [&](int) {
        const char c = 'r';
        (void)!::write(ready[1], &c, 1);
        char got = 0;
        // When the go pipe is closed, read returns 0, so prepare returns an error and the save
        // stops without renaming.
        return ::read(go[0], &got, 1) == 1 ? std::string() : std::string("not let go on");
      };
      ::_exit(files::replace_contents(path, bytes, options).ok() ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    paused_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;  // a child that fails closes the pipe
    ::close(ready[0]);
  }
  ~PausedSave() {
    if (go_ >= 0) ::close(go_);  // the child then stops its save and ends
    // Waits for the child only if crash() or finish() has not already done so; each of them sets
    // pid_ to -1.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  PausedSave(const PausedSave&) = delete;
  PausedSave& operator=(const PausedSave&) = delete;

  bool paused() const { return paused_; }
  // SIGKILL ends the child inside prepare, so its temporary file stays behind, as a crash would
  // leave it.
  void crash() {
    ::kill(pid_, SIGKILL);
    ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }
  // Lets the save go on; true when it then succeeded.
  bool finish() {
    const char c = 'g';
    if (::write(go_, &c, 1) != 1) return false;
    int status = 0;
    const bool waited = ::waitpid(std::exchange(pid_, -1), &status, 0) > 0;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool paused_ = false;
};

}  // namespace

TEST(ReadContents, ReadsWholeRegularFilesUpToTheLimit) {
  TempFolder tmp;
  // Seven bytes with CR LF, a NUL and 0xFF, built with an explicit length so that the NUL is kept;
  // a read must return them all.
  const std::string bytes("[a]\r\n\0\xFF", 7);
  spit(tmp.file("seven"), bytes);
  spit(tmp.file("empty"), "");
  struct Row {
    std::string path;
    std::size_t max_bytes;
    std::string expected;
  };
  const Row rows[] = {
      {tmp.file("seven"), 7, bytes},  // exactly the limit
      {tmp.file("seven"), SIZE_MAX, bytes},
      {tmp.file("empty"), 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path + " " + std::to_string(r.max_bytes));
    const auto in = files::read_contents(r.path, r.max_bytes);
    ASSERT_TRUE(in.ok()) << in.error;
    EXPECT_EQ(in.bytes, r.expected);
  }
  // A file that tells no size until it is read.
  const auto status = files::read_contents("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(status.bytes.substr(0, 5), "Name:");
}

TEST(ReadContents, RefusesWhatIsNoSmallRegularFile) {
  TempFolder tmp;
  spit(tmp.file("seven"), "1234567");
  std::filesystem::create_directory(tmp.file("folder"));
  ASSERT_EQ(::mkfifo(tmp.file("pipe").c_str(), 0644), 0);
  struct Row {
    std::string path;
    std::size_t max_bytes;
    std::string reason;
    int system_error;
  };
  // Only refusals that come from a system call carry system_error (EISDIR, ENOENT); the size and
  // type refusals carry 0, and missing() is true only for ENOENT.
  const Row rows[] = {
      {tmp.file("seven"), 6, "larger than 6 bytes", 0},
      {"/proc/self/status", 10, "larger than 10 bytes", 0},  // found too long only while reading
      {tmp.file("folder"), 100, "it is a folder", EISDIR},
      {tmp.file("pipe"), 100, "it is not a regular file", 0},  // and no wait for a writer
      {tmp.file("missing"), 100, "No such file or directory", ENOENT},
      {tmp.file("missing/x"), 100, "No such file or directory", ENOENT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const auto in = files::read_contents(r.path, r.max_bytes);
    EXPECT_FALSE(in.ok());
    EXPECT_TRUE(in.bytes.empty());
    EXPECT_NE(in.error.find("cannot read \"" + r.path + "\""), std::string::npos) << in.error;
    EXPECT_NE(in.error.find(r.reason), std::string::npos) << in.error;
    EXPECT_EQ(in.system_error, r.system_error);
    EXPECT_EQ(in.missing(), r.system_error == ENOENT);
  }
}

TEST(ReplaceContents, CreatesANewFileWithTheCallersModeLessTheUmaskOrExactly) {
  struct Row {
    unsigned new_file_mode;
    mode_t umask;
    std::string bytes;
    unsigned expected_mode;
    files::NewFileMode rule;
  };
  // LessUmask applies the umask: 0666 & ~022 = 0644, and 0666 & ~077 = 0600. Exact keeps the mode
  // even under umask 077, so 0644 stays 0644.
  const Row rows[] = {
      {0666, 022, "[a]\r\nk=1\r\n", 0644, files::NewFileMode::LessUmask},
      {0644, 0, "x", 0644, files::NewFileMode::LessUmask},
      {0600, 022, "", 0600, files::NewFileMode::LessUmask},  // an empty file is a file too
      {0666, 077, std::string("\0\xFF\r\n", 4), 0600, files::NewFileMode::LessUmask},
      {0644, 077, "read by every user", 0644, files::NewFileMode::Exact},
      {0640, 0, "x", 0640, files::NewFileMode::Exact},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.new_file_mode);
    TempFolder tmp;
    // The umask is set for each row and restored when mask leaves scope at the end of the row.
    ScopedUmask mask(r.umask);
    const auto result = files::replace_contents(tmp.file("new.ini"), r.bytes, r.new_file_mode, r.rule);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(slurp(tmp.file("new.ini")), r.bytes);
    EXPECT_EQ(mode_of(tmp.file("new.ini")), r.expected_mode);
    // Only new.ini remains, so no temporary file is left after a successful save.
    EXPECT_EQ(tmp.entries(), std::set<std::string>{"new.ini"});
  }
}

TEST(ReplaceContents, ReplacesTheWholeFileAndKeepsItsModeAndOwner) {
  struct Row {
    unsigned mode;
    std::string old_bytes, new_bytes;
  };
  const Row rows[] = {
      {0640, "a much longer old content that must not survive", "short"},
      {0604, "", "grown from nothing"},
      {0755, "old", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    TempFolder tmp;
    const std::string path = tmp.file("rack.crk");
    spit(path, r.old_bytes);
    ASSERT_EQ(::chmod(path.c_str(), r.mode), 0);
    // Only root can chown, so ownership is checked only as root; otherwise the row checks bytes
    // and mode only.
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }

    // new_file_mode 0600 is passed, but the existing file keeps its own mode, so 0600 would apply
    // only to a file being created.
    const auto result = files::replace_contents(path, std::as_bytes(std::span(r.new_bytes)), 0600);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(slurp(path), r.new_bytes);
    EXPECT_EQ(mode_of(path), r.mode);
    if (as_root) {
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(tmp.entries(), std::set<std::string>{"rack.crk"});
  }
}

TEST(ReplaceContents, FollowsASymbolicLinkAndKeepsIt) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp.file("real"));
  const std::string real = tmp.file("real/settings.ini");
  const std::string link = tmp.file("settings.ini");
  spit(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, link);

  const auto result = files::replace_contents(link, std::string_view("new"));
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
  EXPECT_EQ(mode_of(real), 0640u);
  // The entries of real/, where the target is, show nothing left over there.
  EXPECT_EQ(tmp.entries("real"), std::set<std::string>{"settings.ini"});
}

// Each failure names the file and the reason, leaves the old contents and leaves nothing
// else behind in the folder.
TEST(ReplaceContents, AFailureLeavesTheOldFileAndNoTemporary) {
  struct Row {
    const char* what;
    std::function<std::string(const TempFolder&)> setup;  // the path to write
    const char* reason;
    int system_error;
  };
  const Row rows[] = {
      {"target is a folder",
       [](const TempFolder& t) {
         std::filesystem::create_directory(t.file("w.rps"));
         return t.file("w.rps");
       },
       "Is a directory", EISDIR},
      {"target is a pipe",
       [](const TempFolder& t) {
         ::mkfifo(t.file("w.rps").c_str(), 0644);
         return t.file("w.rps");
       },
       "not a regular file", 0},
      {"missing folder", [](const TempFolder& t) { return t.file("none/w.rps"); }, "No such file or directory",
       ENOENT},
      {"path names no file", [](const TempFolder& t) { return t.path() + "/"; }, "names no file", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempFolder tmp;
    spit(tmp.file("keep.txt"), "kept");
    const std::string path = r.setup(tmp);
    // Entries are taken after setup, so a row's own folder or pipe counts as part of the state
    // that must be kept.
    const auto before = tmp.entries();

    const auto result = files::replace_contents(path, std::string_view("new contents"));
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("\"" + path + "\""), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(r.reason), std::string::npos) << result.error;
    EXPECT_EQ(result.system_error, r.system_error);
    EXPECT_EQ(tmp.entries(), before);
    EXPECT_EQ(slurp(tmp.file("keep.txt")), "kept");
  }
}

TEST(ReplaceContents, AFolderThatCannotBeWrittenLeavesTheFileAsItWas) {
  TempFolder tmp;
  const std::string folder = tmp.file("locked");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/mixora.ini";
  spit(path, "[default]\r\nspeech.on=TRUE\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // 0755 lets a process of another user reach locked/ inside the test folder.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);  // the file may be written, the folder not

  // As root, run_unprivileged switches to user 65534, since root could create the temporary file
  // in a 0555 folder anyway. The file itself stays writable (0666), so only creating the temporary
  // file can fail.
  const std::string error =
      run_unprivileged([&] { return files::replace_contents(path, std::string_view("changed")).error; });
  EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
  EXPECT_NE(error.find("temporary file in \"" + folder + "\""), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(slurp(path), "[default]\r\nspeech.on=TRUE\r\n");
  EXPECT_EQ(tmp.entries("locked"), std::set<std::string>{"mixora.ini"});
}

TEST(ReplaceContents, AWriteThatFailsHalfWayLeavesTheFileAsItWas) {
  TempFolder tmp;
  const std::string path = tmp.file("worksheet.rps");
  spit(path, "old worksheet");
  // The file size limit stops the write after 4 KiB, as a full disk would.
  const std::string big(64 * 1024, 'w');
  const std::string error = run_in_child([&] {
    // An unhandled SIGXFSZ would kill the child once the write passes the limit; with it ignored,
    // the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are equal, so the child cannot raise the limit back.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot set the limit");
    const auto r = files::replace_contents(path, std::string_view(big));
    // Only the string crosses the pipe, so the errno check travels as text, appended only when
    // system_error is not EFBIG.
    return r.error + (r.system_error == EFBIG ? "" : " (unexpected errno)");
  });
  EXPECT_NE(error.find("\"" + path + "\": writing failed: File too large"), std::string::npos) << error;
  EXPECT_EQ(error.find("unexpected"), std::string::npos) << error;
  // The old bytes are intact and no temporary file is left, so the failed write went into a file
  // other than worksheet.rps.
  EXPECT_EQ(slurp(path), "old worksheet");
  EXPECT_EQ(tmp.entries(), std::set<std::string>{"worksheet.rps"});
}

// A link that another user could have planted (its owner, or the folder it sits in) is never
// followed: the save is refused naming the link, and the file it points to stays as it was.
TEST(ReplaceContents, RefusesALinkAnotherUserCouldHavePlanted) {
  const bool as_root = ::geteuid() == 0;
  struct Row {
    const char* what;
    bool needs_root;
    mode_t folder_mode;
    uid_t folder_owner;  // -1: the test's user
    uid_t link_owner;
    const char* reason;
  };
  // A uid of -1 marks the test's own user; rows that use it skip the chown and lchown calls.
  const uid_t me = static_cast<uid_t>(-1);
  // The first three rows need no root, because the folder's own mode lets others write (0777,
  // sticky 01777, group 0770). The last two hand the folder or the link to user 65534, which needs
  // root for chown.
  const Row rows[] = {
      {"folder writable by all", false, 0777, me, me, "which other users may write to"},
      {"sticky folder writable by all", false, 01777, me, me, "which other users may write to"},
      {"folder writable by its group", false, 0770, me, me, "which other users may write to"},
      {"folder of another user", true, 0755, 65534, 0, "which other users may write to"},
      {"link of another user", true, 0755, me, 65534, "symbolic link of another user (65534)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Rows that chown are skipped without root rather than failed.
    if (r.needs_root && !as_root) continue;
    TempFolder tmp;
    const std::string victim = tmp.file("outside/victim.conf");
    std::filesystem::create_directory(tmp.file("outside"));
    spit(victim, "not yours");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string shared = tmp.file("shared");
    std::filesystem::create_directory(shared);
    const std::string link = shared + "/ostrel64.ini";
    std::filesystem::create_symlink(victim, link);
    if (r.link_owner != me) {
      ASSERT_EQ(::lchown(link.c_str(), r.link_owner, r.link_owner), 0);
    }
    if (r.folder_owner != me) {
      ASSERT_EQ(::chown(shared.c_str(), r.folder_owner, r.folder_owner), 0);
    }
    ASSERT_EQ(::chmod(shared.c_str(), r.folder_mode), 0);
    // The target's state is taken after all setup, so only the save itself could change it.
    const FileState before = FileState::of(victim);

    const auto result = files::replace_contents(link, std::string_view("[planted]\r\n"));
    EXPECT_FALSE(result.ok());
    // The error names the link twice: once as the path written and once as the link refused.
    EXPECT_NE(result.error.find("cannot write \"" + link + "\": \"" + link + "\" is a symbolic link"),
              std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find(r.reason), std::string::npos) << result.error;
    // FileState compares bytes, mode, owner, link count and access list, so a chmod or chown
    // through the link would show as well.
    EXPECT_TRUE(FileState::of(victim) == before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The shared folder holds only the link, so the refused save left no temporary file.
    EXPECT_EQ(tmp.entries("shared"), std::set<std::string>{"ostrel64.ini"});
  }
}

// A trusted link that leads to a link in a shared folder is refused at the second one.
TEST(ReplaceContents, RefusesAnUntrustedLinkFurtherAlongAChain) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp.file("shared"));
  spit(tmp.file("victim"), "kept");
  std::filesystem::create_symlink(tmp.file("victim"), tmp.file("shared/rack.crk"));
  ASSERT_EQ(::chmod(tmp.file("shared").c_str(), 01777), 0);
  // rack.crk in the test's own folder points to shared/rack.crk, which points to victim. The error
  // must name the second link, because only its folder is writable by all (01777).
  std::filesystem::create_symlink(tmp.file("shared/rack.crk"), tmp.file("rack.crk"));

  const auto result = files::replace_contents(tmp.file("rack.crk"), std::string_view("new"));
  EXPECT_NE(result.error.find("\"" + tmp.file("shared/rack.crk") + "\" is a symbolic link in"), std::string::npos)
      << result.error;
  EXPECT_EQ(slurp(tmp.file("victim")), "kept");
}

// As root, with an attacker of another user id in a folder every operator may write: links
// planted under the target's name and under the names the writer's temporary files take
// change no file outside the folder, neither its contents nor its mode, owner or access list.
TEST(ReplaceContents, AnAttackerInTheSharedFolderChangesNoFileOutsideIt) {
  // Root is needed so that run_unprivileged can act as user 65534 in the same folder.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be attacked by another user";
  // Runs with and without the sticky bit: the sticky bit stops others from removing root's files,
  // but not from adding new names.
  for (const mode_t shared_mode : {0777, 01777}) {
    SCOPED_TRACE(shared_mode);
    TempFolder tmp;
    // 0755 lets user 65534 reach shared/ inside the test folder.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    std::filesystem::create_directory(tmp.file("outside"));
    const std::vector<std::string> outside = {tmp.file("outside/passwd"), tmp.file("outside/secret")};
    spit(outside[0], "root:x:0:0\n");
    spit(outside[1], "key");
    ASSERT_EQ(::chmod(outside[0].c_str(), 0644), 0);
    ASSERT_EQ(::chmod(outside[1].c_str(), 0600), 0);
    // The secret also has an access list: user::rw-, user:65534:r--, group::---, mask::r--, other::---.
    const unsigned char acl[] = {2, 0, 0, 0,  1, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  2, 0, 4, 0, 0xFE, 0xFF, 0, 0,
                                 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // With an access list on the secret, the final comparison also shows any change to an ACL, not
    // only to the mode bits.
    ASSERT_EQ(::setxattr(outside[1].c_str(), "system.posix_acl_access", acl, sizeof acl, 0), 0);
    std::vector<FileState> before;
    for (const auto& f : outside) before.push_back(FileState::of(f));
    const std::string shared = tmp.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), shared_mode), 0);

    // Learn the name the next temporary file takes, as an attacker could from the folder.
    std::string temp_seen;
    files::ReplaceOptions spy;
    // The probe's prepare hook reads the temporary file's name from /proc/self/fd, where each
    // descriptor links to its path.
    spy.prepare = [&](int fd) {
      temp_seen = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename();
      return std::string();
    };
    ASSERT_TRUE(files::replace_contents(shared + "/probe", std::string_view("x"), spy).ok());
    // Temporary names take the form .<name>.tmp.<pid>.<n>, as the loop below builds them; the
    // number after the last dot plus one is the next counter, so .probe.tmp.4242.7 gives 8.
    const auto dot = temp_seen.rfind('.');
    const unsigned long next = std::stoul(temp_seen.substr(dot + 1)) + 1;
    const std::string pid = std::to_string(::getpid());

    // As user 65534, links are placed at both target names, pointing at the secret, and at the
    // next 200 temporary names, pointing at passwd or secret as n % 2 alternates.
    const std::string planted = run_unprivileged([&] {
      std::string error;
      for (const char* name : {"ostrel64.ini", "My Rack.crk"}) {
        if (::symlink(outside[1].c_str(), (shared + "/" + name).c_str()) != 0) error += "cannot plant ";
        for (unsigned long n = next; n < next + 200; ++n) {
          const std::string temp = shared + "/." + name + ".tmp." + pid + "." + std::to_string(n);
          if (::symlink(outside[n % 2].c_str(), temp.c_str()) != 0) error += "cannot plant temp ";
        }
      }
      return error;
    });
    // An empty string means every link was placed, since any failed symlink call adds text.
    ASSERT_EQ(planted, "");

    for (const char* name : {"ostrel64.ini", "My Rack.crk"}) {
      const std::string path = shared + "/" + name;
      const auto result = files::replace_contents(path, std::string_view("written by the server"));
      EXPECT_FALSE(result.ok());
      // First the target name itself is a link in a shared folder, and the save is refused for
      // that.
      EXPECT_NE(result.error.find("\"" + path + "\" is a symbolic link"), std::string::npos) << result.error;
      // With the link gone, the links at the temporary names are still not followed.
      ASSERT_EQ(::unlink(path.c_str()), 0);
      const auto again = files::replace_contents(path, std::string_view("written by the server"));
      // Either outcome passes: a save that found a free temporary name wrote a plain file, and one
      // that met only links failed to create its temporary file. Neither may follow a link.
      if (again.ok()) {
        EXPECT_EQ(slurp(path), "written by the server");
        EXPECT_FALSE(std::filesystem::is_symlink(path));
      } else {
        EXPECT_NE(again.error.find("cannot create a temporary file in \"" + shared + "\""), std::string::npos)
            << again.error;
      }
    }
    for (std::size_t i = 0; i < outside.size(); ++i) {
      SCOPED_TRACE(outside[i]);
      // Contents, mode, owner and ACL of both outside files must match their state before the
      // links were placed.
      EXPECT_TRUE(FileState::of(outside[i]) == before[i]);
    }
  }
}

TEST(ReplaceContents, WorkOnTheTemporaryFileComesBeforeTheRenameAndCanStopTheSave) {
  TempFolder tmp;
  const std::string path = tmp.file("Custom Rack.bin");
  spit(path, "old");
  std::string seen;
  files::ReplaceOptions options;
  // prepare sees the temporary file after the bytes are written (fstat size 4 for "new!") and
  // before the rename (the path still reads "old"). Its non-empty return stops the save.
  options.prepare = [&](int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    seen = std::to_string(st.st_size) + " bytes while the file holds \"" + slurp(path) + "\"";
    return std::string("the grant failed");
  };
  const auto result = files::replace_contents(path, std::string_view("new!"), options);
  EXPECT_EQ(seen, "4 bytes while the file holds \"old\"");
  // The message is the quoted path followed by prepare's text unchanged.
  EXPECT_EQ(result.error, "cannot write \"" + path + "\": the grant failed");
  EXPECT_EQ(slurp(path), "old");
  // The stopped save also removed its temporary file.
  EXPECT_EQ(tmp.entries(), std::set<std::string>{"Custom Rack.bin"});
}

// Saves killed on their temporary files leave them behind; the next save of the same file
// removes them, and leaves those of other files and other names alone.
TEST(ReplaceContents, TheNextSaveRemovesTheTemporaryFilesOfCrashedSaves) {
  TempFolder tmp;
  const std::string path = tmp.file("ostrel64.ini");
  spit(path, "old");
  std::vector<std::unique_ptr<PausedSave>> saves;
  for (int i = 0; i < 3; ++i) {
    // Each PausedSave holds its own child with its own temporary file; unique_ptr keeps them in
    // place, since PausedSave cannot be copied.
    saves.push_back(std::make_unique<PausedSave>(path, "crashed " + std::to_string(i)));
    ASSERT_TRUE(saves.back()->paused());
  }
  // SIGKILL leaves three temporary files of this target behind.
  for (auto& save : saves) save->crash();
  // Decoys close to the temporary-name pattern: another file's name, a suffix that is not a pid
  // and a counter, and a name without the leading dot. All three must survive the cleanup.
  const std::set<std::string> others = {".other.ini.tmp.1.1", ".ostrel64.ini.tmp.mine", "ostrel64.ini.tmp.1.1"};
  for (const auto& name : others) spit(tmp.file(name), "not a temporary file of this save");
  // The target, three leftovers from crashed saves and three decoys.
  ASSERT_EQ(tmp.entries().size(), 1 + 3 + others.size());

  ASSERT_TRUE(files::replace_contents(path, std::string_view("new")).ok());
  EXPECT_EQ(slurp(path), "new");
  std::set<std::string> expected = others;
  expected.insert("ostrel64.ini");
  EXPECT_EQ(tmp.entries(), expected);
}

// A save that another process is still writing keeps its temporary file while this one
// saves, and completes.
TEST(ReplaceContents, ASaveInAnotherProcessCompletesWhileThisOneSaves) {
  TempFolder tmp;
  const std::string path = tmp.file("My Rack.crk");
  spit(path, "old");
  PausedSave crashed(path, "crashed");
  ASSERT_TRUE(crashed.paused());
  // A crashed save comes first, so the folder holds a leftover that must go, while the second
  // save, still paused, keeps its temporary file.
  crashed.crash();
  PausedSave other(path, "from the other process");
  ASSERT_TRUE(other.paused());

  ASSERT_TRUE(files::replace_contents(path, std::string_view("from this process")).ok());
  EXPECT_EQ(slurp(path), "from this process");
  EXPECT_EQ(tmp.entries().size(), 2u);  // the file and the other process's temporary file

  // The paused save then goes on and renames over this save's result, so the last rename wins.
  EXPECT_TRUE(other.finish());
  EXPECT_EQ(slurp(path), "from the other process");
  // Its temporary file was renamed onto the target and the crashed one removed, so only the target
  // is left.
  EXPECT_EQ(tmp.entries(), std::set<std::string>{"My Rack.crk"});
}
