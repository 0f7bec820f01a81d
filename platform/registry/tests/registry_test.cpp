/*
 * Tests of Registry and StoreData against a private store folder per test, given by TempRegistry.
 * They cover lookup that ignores case but keeps the first spelling, errors on missing values and
 * wrong kinds, relative paths and subtree deletion, separate machine and user store files, the
 * user's copy of machine keys read first, file modes under a strict umask, escaping of odd texts,
 * damaged stores that are refused and left as they are, and text round trips. Several Registry
 * objects share one store, and a reader sees values another object wrote after the reader opened
 * its key.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/registry/tests/registry_fixture.h"

namespace platform::registry {
namespace {

using RegistryTest = TempRegistry;

// Reads the whole file as raw bytes so a test can compare the store's exact text, as the
// damaged-store test does to prove nothing was rewritten.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(RegistryTest, NamesAreFoundWhateverTheirCaseAndKeepTheirSpelling) {
  Registry w(RootKey::ClassesRoot);
  // A leading backslash makes the path absolute from the root; true creates every missing key on
  // the way.
  ASSERT_TRUE(w.OpenKey("\\CLSID\\{8060E068-5093-465E-8A38-920B7F39349D}\\InprocServer32", true));
  w.WriteString("", "ostrel64.so");
  w.WriteInteger("RefCount", 2);
  w.WriteString("ThreadingModel", "Apartment");

  Registry r(RootKey::ClassesRoot);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\clsid\\{8060e068-5093-465e-8a38-920b7f39349d}\\INPROCSERVER32"));
  EXPECT_EQ(r.ReadString(""), "ostrel64.so");
  EXPECT_EQ(r.ReadInteger("refcount"), 2);
  EXPECT_EQ(r.ReadString("THREADINGMODEL"), "Apartment");
  // The key was opened in other case, yet CurrentPath gives the spelling it was created with,
  // without the leading backslash.
  EXPECT_EQ(r.CurrentPath(), "CLSID\\{8060E068-5093-465E-8A38-920B7F39349D}\\InprocServer32");
  // Names come back in the order they were first written, so the default value "" is first here.
  EXPECT_EQ(r.GetValueNames(), (std::vector<std::string>{"", "RefCount", "ThreadingModel"}));

  // Writing with another case replaces the value, it does not add one.
  w.WriteInteger("REFCOUNT", 3);
  // r opened its key before this write through w and still reads 3, so each read sees the store as
  // it is now.
  EXPECT_EQ(r.ReadInteger("RefCount"), 3);
  EXPECT_EQ(r.GetValueNames().size(), 3u);

  Registry parent(RootKey::ClassesRoot);
  // false does not create, so this only succeeds because "\\CLSID" exists, found here despite its
  // other case.
  ASSERT_TRUE(parent.OpenKey("\\Clsid", false));
  // Only direct children are listed, not InprocServer32 below them.
  EXPECT_EQ(parent.GetKeyNames(), (std::vector<std::string>{"{8060E068-5093-465E-8A38-920B7F39349D}"}));
}

TEST_F(RegistryTest, MissingValuesRaiseAndWrongKindsRaise) {
  Registry r(RootKey::LocalMachine);
  // Without create, a missing key gives false rather than an exception.
  EXPECT_FALSE(r.OpenKey("\\SOFTWARE\\Ostrel", false));
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Ostrel\\COM Samplers", true));
  EXPECT_THROW(r.ReadString("Description"), ERegistryException);
  // The default value "" was never written, so it is missing like any other name.
  EXPECT_THROW(r.ReadInteger(""), ERegistryException);
  r.WriteString("CLSID", "{x}");
  // A text value is not converted to an integer; reading it as the other kind throws.
  EXPECT_THROW(r.ReadInteger("CLSID"), ERegistryException);
  r.WriteInteger("N", -7);
  EXPECT_THROW(r.ReadString("N"), ERegistryException);
  EXPECT_EQ(r.ReadInteger("n"), -7);
  // DeleteValue ignores case too: true when it removed a value, false when there was none.
  EXPECT_TRUE(r.DeleteValue("n"));
  EXPECT_FALSE(r.ValueExists("N"));
  EXPECT_FALSE(r.DeleteValue("N"));

  Registry ro(RootKey::LocalMachine);
  // This key was never opened on its own; creating "COM Samplers" below it made it exist.
  ASSERT_TRUE(ro.OpenKeyReadOnly("\\SOFTWARE\\Ostrel"));
  // A key opened read-only refuses every write with an exception.
  EXPECT_THROW(ro.WriteString("x", "y"), ERegistryException);
}

TEST_F(RegistryTest, RelativePathsAndSubtreeDeletion) {
  Registry r(RootKey::LocalMachine);
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Ostrel", true));
  // Without a leading backslash the path is taken from the currently open key.
  ASSERT_TRUE(r.OpenKey("COM Samplers\\Ostrel64", true));  // relative to SOFTWARE\Ostrel
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Ostrel\\COM Samplers\\Ostrel64");
  r.WriteString("Description", "Pelk3 Autosampler");
  // KeyExists with a leading backslash is absolute whatever key is open, and ignores case.
  EXPECT_TRUE(r.KeyExists("\\software\\ostrel\\com samplers"));
  // The whole subtree goes, Ostrel64 included, while the parent stays; a second deletion finds
  // nothing and gives false.
  EXPECT_TRUE(r.DeleteKey("\\SOFTWARE\\Ostrel\\COM Samplers"));
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\Ostrel\\COM Samplers\\Ostrel64"));
  EXPECT_TRUE(r.KeyExists("\\SOFTWARE\\Ostrel"));
  EXPECT_FALSE(r.DeleteKey("\\SOFTWARE\\Ostrel\\COM Samplers"));
}

TEST_F(RegistryTest, MachineAndUserStoresAreSeparateFiles) {
  // Three roots under one relative path "\\A" each keep their own value; only two store files are
  // checked for.
  Registry m(RootKey::LocalMachine), c(RootKey::ClassesRoot), u(RootKey::CurrentUser);
  ASSERT_TRUE(m.OpenKey("\\A", true));
  ASSERT_TRUE(c.OpenKey("\\A", true));
  ASSERT_TRUE(u.OpenKey("\\A", true));
  m.WriteString("v", "machine");
  c.WriteString("v", "classes");
  u.WriteString("v", "user");
  EXPECT_EQ(m.ReadString("v"), "machine");
  EXPECT_EQ(c.ReadString("v"), "classes");
  EXPECT_EQ(u.ReadString("v"), "user");
  EXPECT_TRUE(std::filesystem::exists(StorePath(Store::Machine)));
  EXPECT_TRUE(std::filesystem::exists(StorePath(Store::User)));
  EXPECT_NE(StorePath(Store::Machine), StorePath(Store::User));
}

// A user's own registration writes the machine roots' keys into the user's store; every
// reader then finds them there first, and keys the user's store lacks in the machine store.
TEST_F(RegistryTest, AUsersOwnMachineKeysAreReadFirst) {
  // Puts the scope back to Auto even when an ASSERT leaves the test early, so later tests do not
  // run in user scope.
  struct ScopeBack {
    ~ScopeBack() { SetMachineScope(MachineScope::Auto); }
  } back;
  Registry m(RootKey::LocalMachine);
  ASSERT_TRUE(m.OpenKey("\\SOFTWARE\\Both", true));
  m.WriteString("v", "machine");
  ASSERT_TRUE(m.OpenKey("\\SOFTWARE\\MachineOnly", true));
  m.WriteString("v", "machine");

  // In user scope a LocalMachine Registry writes its keys into the user's store.
  SetMachineScope(MachineScope::User);
  Registry user(RootKey::LocalMachine);
  ASSERT_TRUE(user.OpenKey("\\SOFTWARE\\Both", true));
  user.WriteString("v", "user");
  // In user scope the machine store is not read at all, so its keys are invisible.
  EXPECT_FALSE(user.KeyExists("\\SOFTWARE\\MachineOnly"));
  SetMachineScope(MachineScope::Auto);

  // Back in Auto, the user's store is searched first and the machine store only for keys the
  // user's store lacks.
  Registry r(RootKey::LocalMachine);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\SOFTWARE\\Both"));
  EXPECT_EQ(r.ReadString("v"), "user");
  ASSERT_TRUE(r.OpenKeyReadOnly("\\SOFTWARE\\MachineOnly"));
  EXPECT_EQ(r.ReadString("v"), "machine");
  // The user's file holds the key under its full HKEY_LOCAL_MACHINE path.
  EXPECT_NE(Slurp(StorePath(Store::User)).find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Both"), std::string::npos);
  // A user's key leaves with the user's store; the machine's is there again.
  Registry w(RootKey::LocalMachine);
  // In Auto scope this removes the user's copy, so afterwards the machine's key is read again.
  EXPECT_TRUE(w.DeleteKey("\\SOFTWARE\\Both"));
  ASSERT_TRUE(r.OpenKeyReadOnly("\\SOFTWARE\\Both"));
  EXPECT_EQ(r.ReadString("v"), "machine");
}

// The machine store is written by an installation running as root and read by every operator:
// a strict umask of the writer must not make it private.
TEST_F(RegistryTest, StoresAreReadableByEveryoneWhateverTheUmask) {
  ::setenv("OSTREL_REGISTRY_DIR", (dir_ / "new" / "registry").c_str(), 1);
  // Umask 077 would leave new files 0600 and new folders 0700; the writer must still give 0644 and
  // 0755. Both folders under "new" are created by this write.
  const mode_t old = ::umask(077);
  Registry m(RootKey::LocalMachine);
  ASSERT_TRUE(m.OpenKey("\\SOFTWARE\\Ostrel", true));
  m.WriteString("Description", "x");
  ::umask(old);
  const auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps only the permission bits and drops the file type.
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(StorePath(Store::Machine)), 0644u);
  EXPECT_EQ(mode(dir_ / "new" / "registry"), 0755u);
  EXPECT_EQ(mode(dir_ / "new"), 0755u);
  // A store made private on purpose stays so.
  ::chmod(StorePath(Store::Machine).c_str(), 0600);
  // Rewriting the store keeps the mode it already has instead of setting 0644 again.
  m.WriteString("Description", "y");
  EXPECT_EQ(mode(StorePath(Store::Machine)), 0600u);
}

TEST_F(RegistryTest, TextsSurviveQuotesBackslashesAndControlCharacters) {
  Registry r(RootKey::CurrentUser);
  ASSERT_TRUE(r.OpenKey("\\Software\\Test", true));
  // Backslashes, quotes, CR, LF, tab, a control byte and non-ASCII bytes must all come back
  // unchanged.
  const std::string odd = "C:\\Path \"quoted\"\r\n\ttab\x01 \xc3\xa9";
  // The name holds a quote and a backslash too, and is read back in upper case.
  r.WriteString("we\"ird\\name", odd);
  EXPECT_EQ(r.ReadString("WE\"IRD\\NAME"), odd);
}

TEST_F(RegistryTest, DamagedStoreIsRefusedAndNeverOverwritten) {
  struct Row {
    const char* name;
    const char* content;
    const char* expected;  // part of the error message
  };
  // Each row is written as the user store's whole text, with a part of the error message it must
  // produce.
  const Row rows[] = {
      {"foreign header", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "line 1"},
      {"value outside key", "OstrelRegistry 1\n\"a\"=\"b\"\n", "line 2: value outside"},
      {"unterminated text", "OstrelRegistry 1\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n", "line 3"},
      {"bad dword", "OstrelRegistry 1\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:1234567z\n", "bad dword"},
      {"empty segment", "OstrelRegistry 1\n[HKEY_CURRENT_USER\\\\A]\n", "empty segment"},
      {"truncated line", "OstrelRegistry 1\n[HKEY_CURRENT_USER\\A]\n\"a\"=dwo", "missing end of line"},
      {"twice", "OstrelRegistry 1\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"1\"\n\"A\"=\"2\"\n", "given twice"},
      {"empty file", "", "empty file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto path = StorePath(Store::User);
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << row.content; }
    Registry r(RootKey::CurrentUser);
    try {
      // Opening with create would write the store, so the parse error has to come first.
      r.OpenKey("\\A", true);
      ADD_FAILURE() << "damaged store accepted";
    } catch (const ERegistryException& e) {
      EXPECT_NE(std::string(e.what()).find(row.expected), std::string::npos) << e.what();
      // The message must name the store's path as well as the fault.
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    // The damaged file stays byte for byte as it was.
    EXPECT_EQ(Slurp(path), row.content);
  }
}

TEST_F(RegistryTest, StoreRoundTripsThroughItsText) {
  StoreData d;
  RegKey* k = d.Key("HKEY_CLASSES_ROOT\\TypeLib\\{93F99639-4FB9-4024-8F75-127B8624ABE4}\\1.0", true);
  k->values.push_back({"", RegValue::Kind::String, "NonOstrelSampler", 0});
  // 0x80000001 has the high bit set and so is a negative int32; the text form must keep it.
  k->values.push_back({"Flags", RegValue::Kind::Integer, {}, static_cast<std::int32_t>(0x80000001u)});
  const std::string text = d.Serialize();
  const StoreData back = StoreData::Parse(text, "memory");
  // Parsing and serializing again gives the same text, which is the property the fuzzer checks
  // too.
  EXPECT_EQ(back.Serialize(), text);
  // Const lookup ignores case and gives null for a missing key.
  const RegKey* kb = back.Key("hkey_classes_root\\typelib\\{93f99639-4fb9-4024-8f75-127b8624abe4}\\1.0");
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->Find("flags")->number, static_cast<std::int32_t>(0x80000001u));
  // Parents exist as keys of their own.
  EXPECT_EQ(back.SubkeyNames("HKEY_CLASSES_ROOT\\TypeLib"),
            (std::vector<std::string>{"{93F99639-4FB9-4024-8F75-127B8624ABE4}"}));
}

}  // namespace
}  // namespace platform::registry
