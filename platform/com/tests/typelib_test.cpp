/*
 * Tests the type library layer. It covers parsing the text description format, the messages for
 * faulty descriptions, the binary file format and its round trip, and registering a loaded library
 * in a temporary registry. ParseSmall builds one library from kSmall that most tests reuse, so any
 * change to kSmall moves the expected indexes, slots and offsets below. The binary tests serialize
 * that library and check that each damaged or truncated form is refused with a message saying
 * where reading stopped.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/com/typelib.h"
#include "platform/com/typelib_text.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace platform::com {
namespace {

// One item of each kind. The coclass lists ISmall as its default interface and ISmallEvents as its
// default source.
constexpr const char* kSmall = R"(library Small {11111111-2222-3333-4444-555555555555} 1.2 lcid 0x409 help "Small"
enum TKind {11111111-2222-3333-4444-555555555556}
  kA = 0
  kB = -1
end
record TRec {11111111-2222-3333-4444-555555555557} size 8 align 2
  a uchar @0
  b uint16 @2
  k bool @4
end
interface ISmall {11111111-2222-3333-4444-555555555558} dual help "small"
  Go method 3 (uint rack, [out] long* height, [in,out] TRec* r) -> long help "goes"
  Kind get 1 (long index) -> TKind
  Kind put 1 (long index, TKind value)
end
dispinterface ISmallEvents {11111111-2222-3333-4444-555555555559}
  Moved method 1 (TKind k)
end
coclass Small {11111111-2222-3333-4444-55555555555A}
  ISmall default
  ISmallEvents default source
end
)";

// EXPECT rather than ASSERT lets the caller carry on with an empty library, with the parse error
// shown in the failure.
TypeLibrary ParseSmall() {
  std::string error;
  auto lib = ParseTypeLibDescription(kSmall, "small.tld", &error);
  EXPECT_TRUE(lib.has_value()) << error;
  return lib.value_or(TypeLibrary{});
}

TEST(TypeLibDescription, ReadsEveryKindOfItem) {
  const TypeLibrary lib = ParseSmall();
  EXPECT_EQ(lib.name, "Small");
  EXPECT_EQ(lib.major, 1);
  EXPECT_EQ(lib.minor, 2);
  EXPECT_EQ(lib.lcid, 0x409u);
  ASSERT_EQ(lib.enums.size(), 1u);
  EXPECT_EQ(lib.enums[0].members[1].value, -1);
  ASSERT_EQ(lib.records.size(), 1u);
  EXPECT_EQ(lib.records[0].fields[1].offset, 2u);
  EXPECT_EQ(lib.records[0].fields[2].type.vt, VT_BOOL);
  // Found from a lower-case spelling of ISmall.
  const InterfaceDesc* itf = lib.FindInterface("ismall");
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(itf->flags & IFACE_DUAL, IFACE_DUAL);
  const FuncDesc& go = itf->funcs[0];
  // Slots count functions in declaration order from 1, apart from dispatch ids. Go is slot 1 with
  // dispatch id 3, and the Kind put, declared third, is slot 3.
  EXPECT_EQ(go.slot, 1);
  EXPECT_EQ(go.dispid, 3);
  EXPECT_EQ(go.help, "goes");
  // The "-> long" result becomes a fourth, retval parameter that ArgCount leaves out; its type is
  // a pointer to long.
  ASSERT_EQ(go.params.size(), 4u);
  EXPECT_EQ(go.ArgCount(), 3u);
  EXPECT_EQ(go.params[1].flags, PARAMFLAG_FOUT);
  EXPECT_EQ(go.params[2].flags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  EXPECT_EQ(go.params[2].type, (TypeRef{VT_USERDEFINED, true, "TRec"}));
  EXPECT_EQ(go.Retval()->type, (TypeRef{VT_I4, true, ""}));
  // Kind's get and put share dispatch id 1 and are told apart by invoke kind.
  EXPECT_EQ(itf->FindByDispid(1, InvokeKind::PropertyPut)->slot, 3);
  EXPECT_EQ(lib.FindInterface("ISmallEvents")->flags, IFACE_DISPINTERFACE);
  EXPECT_EQ(lib.coclasses[0].interfaces[1].flags, IMPLTYPE_DEFAULT | IMPLTYPE_SOURCE);
}

TEST(TypeLibDescription, NamesTheLineAndTheFault) {
  const std::string head = "library L {11111111-2222-3333-4444-555555555555} 1.0\n";
  struct Row {
    std::string text;
    const char* expected;
  };
  const Row rows[] = {
      {"interface I {x} dual\nend\n", "small.tld:1: the description begins with its library line"},
      {head + "interface I {11111111-2222-3333-4444-555555555556}\n  A method 1 -> Nope\nend\n", ":3: unknown type 'Nope'"},
      {head + "interface I {11111111-2222-3333-4444-555555555556}\n  A method 1\n  B method 1\nend\n", ":4: dispatch id 1"},
      {head + "interface I {11111111-2222-3333-4444-555555555556}\n  A get 1\nend\n", ":3: get A needs a result"},
      {head + "interface I {11111111-2222-3333-4444-555555555556}\n  A method 1 ([out] long x)\nend\n", "must be a pointer"},
      {head + "record R {11111111-2222-3333-4444-555555555556} size 4 align 1\n  a long @2\nend\n", ":3: field a lies outside"},
      {head + "record R {11111111-2222-3333-4444-555555555556} size 4 align 1\n", "missing 'end'"},
      {head + "enum E {11111111-2222-3333-4444-55555555555}\nend\n", ":2: bad identifier"},
      {head + "coclass C {11111111-2222-3333-4444-555555555556}\n  IMissing default\nend\n", "unknown interface IMissing"},
      {head + "interface I {11111111-2222-3333-4444-555555555556} help \"open\n", ":2: unterminated text"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string error;
    EXPECT_FALSE(ParseTypeLibDescription(r.text, "small.tld", &error).has_value());
    EXPECT_NE(error.find(r.expected), std::string::npos) << error;
  }
}

TEST(TypeLibFile, RoundTripsAndRefusesEveryTruncation) {
  const TypeLibrary lib = ParseSmall();
  const auto bytes = SerializeTypeLib(lib);
  std::string error;
  auto back = ParseTypeLib(bytes, &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(*back, lib);
  // Every proper prefix, the empty one included, must be refused with a message that includes a
  // byte offset.
  for (size_t n = 0; n < bytes.size(); ++n) {
    error.clear();
    EXPECT_FALSE(ParseTypeLib(std::span(bytes).first(n), &error).has_value()) << n;
    EXPECT_NE(error.find("offset "), std::string::npos) << error;
  }
  // Even one byte past the end is refused, so the parser must consume the whole file.
  auto longer = bytes;
  longer.push_back(std::byte{0});
  EXPECT_FALSE(ParseTypeLib(longer, &error).has_value());
  EXPECT_NE(error.find("bytes after the last class"), std::string::npos) << error;
  auto foreign = bytes;
  // Changing the first byte is enough for the file not to be taken as a type library.
  foreign[0] = std::byte{'M'};
  EXPECT_FALSE(ParseTypeLib(foreign, &error).has_value());
  EXPECT_NE(error.find("not a type library"), std::string::npos) << error;
  // A count that the file cannot hold is refused before anything is allocated for it.
  auto huge = bytes;
  // Offset of the import count in this library's file, summed from the fields before it. A byte
  // inside the count is then raised so the count is more than the file can hold.
  const size_t importCount = 4 + 2 + 4 + 5 + 16 + 2 + 2 + 4 + 4 + 5;
  huge[importCount + 3] = std::byte{0x7f};
  EXPECT_FALSE(ParseTypeLib(huge, &error).has_value());
  EXPECT_NE(error.find("import count"), std::string::npos) << error;
}

TEST(TypeLibFile, TruncationNamesTheFieldAndWhereItStarts) {
  const auto bytes = SerializeTypeLib(ParseSmall());
  const struct {
    size_t size;
    const char* error;
  } rows[] = {
      {2, "offset 2, magic: truncated"},
      {5, "offset 4, format: truncated"},
      {8, "offset 6, library name: truncated"},
      {11, "offset 10, library name: truncated"},  // the length is read, the text is short
  };
  // These compare the whole message, so offset and field name are exact. A library name whose
  // length is cut short is reported at 6, and one whose text is cut short at 10.
  for (const auto& r : rows) {
    std::string error;
    EXPECT_FALSE(ParseTypeLib(std::span(bytes).first(r.size), &error).has_value());
    EXPECT_EQ(error, r.error) << r.size;
  }
}

// dir_ and the registry the tests write to come from the TempRegistry fixture.
class TypeLibRegistryTest : public platform::registry::TempRegistry {};

TEST_F(TypeLibRegistryTest, LoadsRegistersAndUnregisters) {
  const TypeLibrary lib = ParseSmall();
  const std::string path = (dir_ / "Small.tlb").string();
  TypeLibrary loaded;
  std::string error;
  // The file doesn't exist yet, so loading fails with TYPE_E_CANTLOADLIBRARY and the message names
  // the path.
  EXPECT_EQ(LoadTypeLib(path, loaded, &error), TYPE_E_CANTLOADLIBRARY);
  EXPECT_NE(error.find(path), std::string::npos);
  {
    const auto bytes = SerializeTypeLib(lib);
    // Only the first 20 bytes are written, which loads as a damaged library (TYPE_E_INVDATAREAD)
    // rather than a missing one.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 20);
  }
  EXPECT_EQ(LoadTypeLib(path, loaded, &error), TYPE_E_INVDATAREAD);
  EXPECT_NE(error.find("damaged type library"), std::string::npos) << error;
  {
    const auto bytes = SerializeTypeLib(lib);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ASSERT_EQ(LoadTypeLib(path, loaded, &error), S_OK) << error;
  EXPECT_EQ(loaded, lib);

  std::string found;
  // Version 1.2 and locale 0x409, as in kSmall's library line; nothing is registered yet.
  EXPECT_EQ(QueryPathOfRegTypeLib(lib.libid, 1, 2, 0x409, found), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(RegisterTypeLib(loaded, path), S_OK);
  EXPECT_EQ(QueryPathOfRegTypeLib(lib.libid, 1, 2, 0x409, found), S_OK);
  EXPECT_EQ(found, path);
  platform::registry::Registry reg(platform::registry::RootKey::ClassesRoot);
  // Registering also records each interface's library id as the default value of
  // Interface\{iid}\TypeLib.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Interface\\{11111111-2222-3333-4444-555555555558}\\TypeLib"));
  EXPECT_EQ(reg.ReadString(""), "{11111111-2222-3333-4444-555555555555}");

  EXPECT_EQ(UnRegisterTypeLib(lib.libid, 1, 2, 0x409), S_OK);
  EXPECT_EQ(QueryPathOfRegTypeLib(lib.libid, 1, 2, 0x409, found), TYPE_E_LIBNOTREGISTERED);
  // Unregistering removes the interface key too, and a second unregister reports the library as
  // not registered.
  EXPECT_FALSE(reg.KeyExists("\\Interface\\{11111111-2222-3333-4444-555555555558}"));
  EXPECT_EQ(UnRegisterTypeLib(lib.libid, 1, 2, 0x409), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace
}  // namespace platform::com
