/*
 * Tests the INI helpers against real files in a temporary folder, comparing bytes with slurp after
 * spit laid each file down. The helpers read by section and key, write one key, and delete a key
 * or a whole section. Names of files, sections and keys match regardless of case, and values cross
 * between the file's single-byte code page and UTF-8. A write keeps the rest of the file
 * unchanged, along with its line endings, mode, links and access list. Failed loads and writes
 * name the file, and a failed write leaves the old file as it was.
 */
#include "platform/ini/ini_file.h"

#include "platform/codepage/codepage.h"
#include "platform/files/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
namespace ini = platform::ini;

using platform::files::testing::run_unprivileged;
using platform::files::testing::slurp;
using platform::files::testing::spit;
using platform::files::testing::TempFolder;

TEST(IniFile, RoundTripKeepsTheRestOfTheFile) {
  TempFolder tmp;
  const std::string path = tmp.path() + "/Ostrel64.ini";
  const std::string original =
      "; written by hand\r\n"
      "[COM port parameters]\r\n"
      "Port=COM1\r\n"
      "\r\n"
      "[Units]\r\n"
      "conc=\xB5g/l\r\n";
  // The file on disk holds CRLF line endings, a comment line and a non-ASCII code-page byte; every
  // later comparison is against this exact text.
  spit(path, original);

  // Any case and either separator finds the file.
  const std::string spelled = tmp.path() + "\\OSTREL64.INI";
  EXPECT_EQ(ini::read_string(spelled, "com port parameters", "PORT", "COM2"), "COM1");
  // The single code-page byte in the file comes back as its two-byte UTF-8 form.
  EXPECT_EQ(ini::read_string(spelled, "units", "conc", ""), "\xC2\xB5g/l");
  EXPECT_EQ(ini::read_string(spelled, "units", "missing", "default"), "default");

  // The key is new, so it goes after the last line of the Units section, which here ends the file;
  // the UTF-8 value is written back as code-page bytes with the file's CRLF ending.
  ASSERT_TRUE(ini::write_string(spelled, "Units", "name", "caf\xC3\xA9 5 \xE2\x82\xAC").ok());
  EXPECT_EQ(slurp(path), original + "name=caf\xE9 5 \x80\r\n");
  EXPECT_EQ(ini::read_string(path, "UNITS", "NAME", ""), "caf\xC3\xA9 5 \xE2\x82\xAC");
  // The write went to the file found under the other spelling, not to a new file named as spelled.
  EXPECT_FALSE(fs::exists(tmp.path() + "/OSTREL64.INI"));

  ASSERT_TRUE(ini::delete_key(path, "units", "NAME").ok());
  EXPECT_EQ(slurp(path), original);
  // The section goes with its header and keys; the blank line before it stays with the section
  // above.
  ASSERT_TRUE(ini::delete_section(path, "UNITS").ok());
  EXPECT_EQ(slurp(path), "; written by hand\r\n[COM port parameters]\r\nPort=COM1\r\n\r\n");

  // Only the file is left in the folder: no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedByAWrite) {
  TempFolder tmp;
  const std::string path = tmp.path() + "/mixoreg.ini";
  // load() of a missing file succeeds, and exists() then reports that nothing was found on disk.
  ini::IniFile file(path);
  ASSERT_TRUE(file.load().ok());
  EXPECT_FALSE(file.exists());
  EXPECT_EQ(ini::read_string(path, "GENERAL", "Password", "73906"), "73906");
  // Deleting from a missing file succeeds without creating one.
  ASSERT_TRUE(ini::delete_key(path, "GENERAL", "Password").ok());
  EXPECT_FALSE(fs::exists(path));

  // Scrambled bytes (every byte XOR 0xFF) survive as text, the unassigned 0x81 included.
  std::string scrambled;
  // Each byte of the literal is flipped, giving bytes that are not plain text.
  for (const unsigned char c : std::string("~73906")) scrambled += static_cast<char>(c ^ 0xFF);
  const std::string as_text = platform::codepage::cp1252_to_utf8(scrambled);
  ASSERT_TRUE(ini::write_string(path, "GENERAL", "Password", as_text).ok());
  // A new file gets CRLF line endings, and write_string turns the UTF-8 text back into exactly the
  // bytes cp1252_to_utf8 was given.
  EXPECT_EQ(slurp(path), "[GENERAL]\r\nPassword=" + scrambled + "\r\n");
  EXPECT_EQ(ini::read_string(path, "general", "password", ""), as_text);
}

TEST(IniFile, ReadFailuresNameTheFile) {
  TempFolder tmp;
  // A folder in place of a file: load fails with an error naming the path and saying it is a
  // folder, while read_string falls back to its default.
  ini::IniFile folder(tmp.path());
  const auto st = folder.load();
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.error.find(tmp.path()), std::string::npos) << st.error;
  EXPECT_NE(st.error.find("folder"), std::string::npos) << st.error;
  EXPECT_EQ(ini::read_string(tmp.path(), "a", "b", "fallback"), "fallback");

  // Writing into a folder that does not exist fails, and the error names the path.
  const auto missing_folder = ini::write_string(tmp.path() + "/none/x.ini", "a", "b", "c");
  EXPECT_FALSE(missing_folder.ok());
  EXPECT_NE(missing_folder.error.find("/none/x.ini"), std::string::npos) << missing_folder.error;
}

TEST(IniFile, FailedWriteLeavesTheOldFileIntact) {
  TempFolder tmp;
  const std::string folder = tmp.path() + "/locked";
  fs::create_directory(folder);
  const std::string path = folder + "/mixora.ini";
  const std::string original = "[default]\r\nspeech.on=TRUE\r\n";
  spit(path, original);
  ::chmod(path.c_str(), 0666);
  ::chmod(tmp.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0555);  // the file may be written, the folder not

  // The file is writable but its folder is not, so a Permission denied failure shows that the
  // write needs a new file in the folder rather than rewriting this one in place; the lambda
  // carries the error text out.
  const std::string error = run_unprivileged([&] {
    return ini::write_string(path, "default", "speech.on", "FALSE").error;
  });
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(slurp(path), original);
  // No partly written copy is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(IniFile, WriteKeepsPermissionsAndFollowsLinks) {
  TempFolder tmp;
  const std::string real = tmp.path() + "/real.ini";
  const std::string link = tmp.path() + "/link.ini";
  // LF line endings this time, which the write keeps.
  spit(real, "[a]\nk=1\n");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, link);

  // Writing through the link changes the target's content, leaves the link a link and keeps the
  // target's mode 0640.
  ASSERT_TRUE(ini::write_string(link, "a", "k", "2").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "[a]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniFile, WriteKeepsTheAccessList) {
  TempFolder tmp;
  const std::string path = tmp.path() + "/Ostrel64.ini";
  spit(path, "[a]\nk=1\n");
  // Grants uid 65534 read and write with setfacl; where the file system or the tool offers no
  // access lists the command fails and the test is skipped.
  const std::string grant = "setfacl -m u:65534:rw '" + path + "' 2>/dev/null";
  if (std::system(grant.c_str()) != 0) GTEST_SKIP() << "no access lists on this file system";
  // Reads the raw access-list attribute; a failed read or a missing list gives an empty string, so
  // the ASSERT below proves the grant took effect.
  const auto acl_of = [](const std::string& p) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(p.c_str(), "system.posix_acl_access", value.data(), value.size());
    value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return value;
  };
  const std::string before = acl_of(path);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(ini::write_string(path, "a", "k", "2").ok());
  // The rewritten file carries the same access list as before.
  EXPECT_EQ(acl_of(path), before);
  EXPECT_EQ(slurp(path), "[a]\nk=2\n");
}
