#include "platform/files/whole_file.h"

#include "platform/files/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>

namespace files = platform::files;
using files::testing::run_in_child;
using files::testing::run_unprivileged;
using files::testing::slurp;
using files::testing::spit;
using files::testing::TempFolder;

namespace {

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace

TEST(ReadContents, ReadsWholeRegularFilesUpToTheLimit) {
  TempFolder tmp;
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
    ScopedUmask mask(r.umask);
    const auto result = files::replace_contents(tmp.file("new.ini"), r.bytes, r.new_file_mode, r.rule);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(slurp(tmp.file("new.ini")), r.bytes);
    EXPECT_EQ(mode_of(tmp.file("new.ini")), r.expected_mode);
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
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }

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
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);  // the file may be written, the folder not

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
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot set the limit");
    const auto r = files::replace_contents(path, std::string_view(big));
    return r.error + (r.system_error == EFBIG ? "" : " (unexpected errno)");
  });
  EXPECT_NE(error.find("\"" + path + "\": writing failed: File too large"), std::string::npos) << error;
  EXPECT_EQ(error.find("unexpected"), std::string::npos) << error;
  EXPECT_EQ(slurp(path), "old worksheet");
  EXPECT_EQ(tmp.entries(), std::set<std::string>{"worksheet.rps"});
}
