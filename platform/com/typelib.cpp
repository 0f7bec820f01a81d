/*
 * Turns a TypeLibrary into a byte form and back, looks up its parts by name or id, and records
 * where an installed library lives in the registry. Writer and Reader handle the same field types,
 * and SerializeTypeLib and ParseTypeLib walk the same sequence: magic, format, library header,
 * then imports, enumerations, records, interfaces and classes, each list led by a 32-bit count.
 * The two functions must be changed together. LoadTypeLib reads a whole file into ParseTypeLib.
 * RegisterTypeLib writes the keys that QueryPathOfRegTypeLib reads and UnRegisterTypeLib deletes.
 */
#include "platform/com/typelib.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/bytes/byte_reader.h"
#include "platform/registry/registry.h"

namespace platform::com {
namespace {

// ParseTypeLib rejects any input whose first four bytes differ from these or whose format number
// differs, so a change to the byte layout needs a new kFormat.
constexpr char kMagic[4] = {'O', 'T', 'L', 'B'};
constexpr std::uint16_t kFormat = 1;

// Appends numbers low byte first whatever the host's byte order; U32(0x01020304) emits 04 03 02
// 01.
class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(std::byte{v}); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  // A 32-bit length followed by the raw characters, with no terminator, so an empty string costs
  // exactly 4 bytes.
  void Str(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    for (char c : s) U8(static_cast<std::uint8_t>(c));
  }
  // Always 16 bytes: 4 + 2 + 2 + the 8 bytes of Data4.
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (auto b : g.Data4) U8(b);
  }
  // Type code 2 bytes, pointer flag 1, then the name string, so at least 7 bytes when userType is
  // empty.
  void Type(const TypeRef& t) {
    U16(t.vt);
    U8(t.pointer ? 1 : 0);
    Str(t.userType);
  }
  std::vector<std::byte> Take() { return std::move(out_); }

 private:
  std::vector<std::byte> out_;
};

// Reads each field in the order Writer wrote it and records the first failure instead of stopping,
// so callers may read on and check ok() once.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> in) : in_(in) {}
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool AtEnd() const { return in_.at_end(); }

  std::uint8_t U8(const char* field) { return Number<std::uint8_t>(field); }
  std::uint16_t U16(const char* field) { return Number<std::uint16_t>(field); }
  std::uint32_t U32(const char* field) { return Number<std::uint32_t>(field); }
  std::int32_t I32(const char* field) { return Number<std::int32_t>(field); }
  // If the length itself could not be read, no characters are consumed and the result is empty.
  std::string Str(const char* field) {
    const std::uint32_t n = U32(field);
    if (!ok()) return {};
    const auto text = in_.chars(n);
    if (!text) Fail(field, "truncated");
    return std::string(text.value_or(""));
  }
  GUID Guid(const char* field) {
    GUID g;
    g.Data1 = U32(field);
    g.Data2 = U16(field);
    g.Data3 = U16(field);
    for (auto& b : g.Data4) b = U8(field);
    return g;
  }
  TypeRef Type(const char* field) {
    TypeRef t;
    t.vt = U16(field);
    t.pointer = U8(field) != 0;
    t.userType = Str(field);
    return t;
  }
  // A count of items that each take at least minSize bytes: more than the rest of the file can
  // hold is damage, not a reason to allocate.
  std::uint32_t Count(const char* field, size_t minSize) {
    const std::uint32_t n = U32(field);
    // The minimum sizes passed in are the fixed parts of one item; a record's 30 is name length 4
    // + GUID 16 + size 4 + alignment 2 + field count 4. A record count of 1000 therefore needs
    // 30000 remaining bytes or the read fails and 0 is returned.
    if (ok() && size_t{n} * minSize > in_.remaining()) Fail(field, "count " + std::to_string(n) + " exceeds the file");
    return ok() ? n : 0;
  }
  void Fail(const char* field, const std::string& what) {
    // Only the first message is kept, with the offset at the moment it was raised.
    if (error_.empty()) error_ = "offset " + std::to_string(in_.offset()) + ", " + field + ": " + what;
  }

 private:
  // After the first fault every read gives 0 and the message keeps the first one's offset.
  template <class T>
  T Number(const char* field) {
    if (!ok()) return 0;
    const auto v = in_.read<T>();
    if (!v) Fail(field, "truncated");
    return v.value_or(0);
  }
  platform::bytes::ByteReader in_;
  std::string error_;
};

// Versions are written in hex, so major 1 minor 10 gives the subkey "1.a"; the Version value
// RegisterTypeLib writes under each interface uses decimal, "1.10".
std::string LibKey(const GUID& libid, std::uint16_t major, std::uint16_t minor) {
  char ver[32];
  std::snprintf(ver, sizeof ver, "%x.%x", major, minor);
  return "\\TypeLib\\" + GuidToString(libid) + "\\" + ver;
}

// Hex without prefix; locale 0x409 becomes "409" and 0 becomes "0", the neutral name
// QueryPathOfRegTypeLib falls back to.
std::string LcidText(LCID lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", lcid);
  return buf;
}

// The subkey below the locale that holds the file path; registration and path lookup both use it.
constexpr const char* kPlatformKey = "linux64";

}  // namespace

// Folds only ASCII A-Z, so any other bytes must match exactly. The same comparison matches GUID
// text read back from the registry.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const ParamDesc* FuncDesc::Retval() const {
  // Only the last parameter is checked; ParseTypeLib rejects a result flag anywhere else. An empty
  // parameter list gives null.
  return !params.empty() && (params.back().flags & PARAMFLAG_FRETVAL) ? &params.back() : nullptr;
}

// Three parameters whose last carries the result flag give 2.
size_t FuncDesc::ArgCount() const { return params.size() - (Retval() ? 1 : 0); }

// Both id and kind must match, since a property's get and put share one dispid; the first match in
// declaration order wins.
const FuncDesc* InterfaceDesc::FindByDispid(DISPID id, InvokeKind kind) const {
  for (const auto& f : funcs)
    if (f.dispid == id && f.kind == kind) return &f;
  return nullptr;
}

// Ignores kind, so for a property with both accessors the one declared first is returned.
const FuncDesc* InterfaceDesc::FindByName(std::string_view name) const {
  for (const auto& f : funcs)
    if (NamesEqual(f.name, name)) return &f;
  return nullptr;
}

template <class T>
static const T* FindNamed(const std::vector<T>& v, std::string_view name) {
  for (const auto& x : v)
    if (NamesEqual(x.name, name)) return &x;
  return nullptr;
}

const InterfaceDesc* TypeLibrary::FindInterface(std::string_view n) const { return FindNamed(interfaces, n); }
const RecordDesc* TypeLibrary::FindRecord(std::string_view n) const { return FindNamed(records, n); }
const EnumDesc* TypeLibrary::FindEnum(std::string_view n) const { return FindNamed(enums, n); }
const CoClassDesc* TypeLibrary::FindCoClass(std::string_view n) const { return FindNamed(coclasses, n); }
// Exact id comparison, unlike the name lookups above, which ignore case.
const InterfaceDesc* TypeLibrary::FindInterface(const IID& iid) const {
  for (const auto& i : interfaces)
    if (i.iid == iid) return &i;
  return nullptr;
}
const CoClassDesc* TypeLibrary::FindCoClass(const CLSID& clsid) const {
  for (const auto& c : coclasses)
    if (c.clsid == clsid) return &c;
  return nullptr;
}

// Counts are cast to 32 bits; the order of every write here is the order ParseTypeLib reads.
std::vector<std::byte> SerializeTypeLib(const TypeLibrary& lib) {
  Writer w;
  for (char c : kMagic) w.U8(static_cast<std::uint8_t>(c));
  w.U16(kFormat);
  w.Str(lib.name);
  w.Guid(lib.libid);
  w.U16(lib.major);
  w.U16(lib.minor);
  w.U32(lib.lcid);
  w.Str(lib.help);
  w.U32(static_cast<std::uint32_t>(lib.imports.size()));
  for (const auto& i : lib.imports) {
    w.Str(i.file);
    w.Guid(i.libid);
    w.U16(i.major);
    w.U16(i.minor);
  }
  w.U32(static_cast<std::uint32_t>(lib.enums.size()));
  for (const auto& e : lib.enums) {
    w.Str(e.name);
    w.Guid(e.guid);
    w.U32(static_cast<std::uint32_t>(e.members.size()));
    for (const auto& m : e.members) {
      w.Str(m.name);
      w.I32(m.value);
    }
  }
  w.U32(static_cast<std::uint32_t>(lib.records.size()));
  for (const auto& r : lib.records) {
    w.Str(r.name);
    w.Guid(r.guid);
    w.U32(r.size);
    w.U16(r.alignment);
    w.U32(static_cast<std::uint32_t>(r.fields.size()));
    for (const auto& f : r.fields) {
      w.Str(f.name);
      w.Type(f.type);
      w.U32(f.offset);
    }
  }
  w.U32(static_cast<std::uint32_t>(lib.interfaces.size()));
  for (const auto& i : lib.interfaces) {
    w.Str(i.name);
    w.Guid(i.iid);
    w.Str(i.base);
    w.U16(i.flags);
    w.Str(i.help);
    w.U32(static_cast<std::uint32_t>(i.funcs.size()));
    for (const auto& f : i.funcs) {
      w.Str(f.name);
      w.I32(f.dispid);
      w.U8(static_cast<std::uint8_t>(f.kind));
      w.U16(f.slot);
      w.Str(f.help);
      w.U32(static_cast<std::uint32_t>(f.params.size()));
      for (const auto& p : f.params) {
        w.Str(p.name);
        w.Type(p.type);
        w.U8(p.flags);
      }
    }
  }
  w.U32(static_cast<std::uint32_t>(lib.coclasses.size()));
  for (const auto& c : lib.coclasses) {
    w.Str(c.name);
    w.Guid(c.clsid);
    w.Str(c.help);
    w.U8(c.canCreate ? 1 : 0);
    w.U32(static_cast<std::uint32_t>(c.interfaces.size()));
    for (const auto& i : c.interfaces) {
      w.Str(i.name);
      w.U8(i.flags);
    }
  }
  return w.Take();
}

// After a failure every further read yields zero or empty and each loop stops on r.ok(), so a
// damaged file ends parsing quickly and only the first fault is reported.
std::optional<TypeLibrary> ParseTypeLib(std::span<const std::byte> bytes, std::string* error) {
  Reader r(bytes);
  TypeLibrary lib;
  for (char c : kMagic)
    if (r.U8("magic") != static_cast<std::uint8_t>(c)) r.Fail("magic", "not a type library file");
  const std::uint16_t format = r.U16("format");
  if (r.ok() && format != kFormat) r.Fail("format", "unknown format version " + std::to_string(format));
  lib.name = r.Str("library name");
  lib.libid = r.Guid("library id");
  lib.major = r.U16("major version");
  lib.minor = r.U16("minor version");
  lib.lcid = r.U32("locale");
  lib.help = r.Str("library help");
  // The post-decrement tests n before lowering it, giving exactly n passes; r.ok() is tested
  // first, so a failure ends the loop at once.
  for (std::uint32_t n = r.Count("import count", 28); r.ok() && n--;) {
    ImportDesc i;
    i.file = r.Str("import file");
    i.libid = r.Guid("import id");
    i.major = r.U16("import major");
    i.minor = r.U16("import minor");
    lib.imports.push_back(std::move(i));
  }
  for (std::uint32_t n = r.Count("enum count", 24); r.ok() && n--;) {
    EnumDesc e;
    e.name = r.Str("enum name");
    e.guid = r.Guid("enum id");
    for (std::uint32_t m = r.Count("enum member count", 8); r.ok() && m--;) {
      EnumMember em;
      em.name = r.Str("enum member name");
      em.value = r.I32("enum member value");
      e.members.push_back(std::move(em));
    }
    lib.enums.push_back(std::move(e));
  }
  for (std::uint32_t n = r.Count("record count", 30); r.ok() && n--;) {
    RecordDesc rec;
    rec.name = r.Str("record name");
    rec.guid = r.Guid("record id");
    rec.size = r.U32("record size");
    rec.alignment = r.U16("record alignment");
    for (std::uint32_t m = r.Count("field count", 15); r.ok() && m--;) {
      FieldDesc f;
      f.name = r.Str("field name");
      f.type = r.Type("field type");
      f.offset = r.U32("field offset");
      // Only the start of the field is checked: with size 8, offset 8 is rejected, while offset 7
      // passes whatever the field's width.
      if (r.ok() && f.offset >= rec.size) r.Fail("field offset", "field " + f.name + " lies outside record " + rec.name);
      rec.fields.push_back(std::move(f));
    }
    lib.records.push_back(std::move(rec));
  }
  for (std::uint32_t n = r.Count("interface count", 34); r.ok() && n--;) {
    InterfaceDesc itf;
    itf.name = r.Str("interface name");
    itf.iid = r.Guid("interface id");
    itf.base = r.Str("interface base");
    itf.flags = r.U16("interface flags");
    itf.help = r.Str("interface help");
    for (std::uint32_t m = r.Count("member count", 19); r.ok() && m--;) {
      FuncDesc f;
      f.name = r.Str("member name");
      f.dispid = r.I32("member dispid");
      const std::uint8_t kind = r.U8("member kind");
      // Only kinds 1, 2 and 4 are accepted; the cast below runs regardless, but a failed parse
      // discards the library.
      if (r.ok() && kind != 1 && kind != 2 && kind != 4) r.Fail("member kind", "bad kind " + std::to_string(kind));
      f.kind = static_cast<InvokeKind>(kind);
      f.slot = r.U16("member slot");
      f.help = r.Str("member help");
      for (std::uint32_t p = r.Count("parameter count", 12); r.ok() && p--;) {
        ParamDesc pd;
        pd.name = r.Str("parameter name");
        pd.type = r.Type("parameter type");
        pd.flags = r.U8("parameter flags");
        f.params.push_back(std::move(pd));
      }
      if (r.ok()) {
        // Every parameter but the last is checked, which is what lets Retval look only at the last
        // one.
        for (size_t p = 0; p + 1 < f.params.size(); ++p)
          if (f.params[p].flags & PARAMFLAG_FRETVAL) r.Fail("parameter flags", "result parameter of " + f.name + " is not last");
      }
      itf.funcs.push_back(std::move(f));
    }
    lib.interfaces.push_back(std::move(itf));
  }
  for (std::uint32_t n = r.Count("class count", 29); r.ok() && n--;) {
    CoClassDesc c;
    c.name = r.Str("class name");
    c.clsid = r.Guid("class id");
    c.help = r.Str("class help");
    c.canCreate = r.U8("class flags") != 0;
    for (std::uint32_t m = r.Count("class interface count", 5); r.ok() && m--;) {
      CoClassInterface ci;
      ci.name = r.Str("class interface name");
      ci.flags = r.U8("class interface flags");
      c.interfaces.push_back(std::move(ci));
    }
    lib.coclasses.push_back(std::move(c));
  }
  // The input must be consumed exactly; extra bytes after the class list make the whole parse
  // fail.
  if (r.ok() && !r.AtEnd()) r.Fail("end", "bytes after the last class");
  if (!r.ok()) {
    if (error) *error = r.error();
    return std::nullopt;
  }
  return lib;
}

// On any failure lib is left as it was; on success it is replaced whole.
HRESULT LoadTypeLib(const std::string& path, TypeLibrary& lib, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open type library " + path;
    return TYPE_E_CANTLOADLIBRARY;
  }
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  auto parsed = ParseTypeLib(std::as_bytes(std::span(data)), &why);
  if (!parsed) {
    if (error) *error = "damaged type library " + path + ": " + why;
    return TYPE_E_INVDATAREAD;
  }
  lib = std::move(*parsed);
  return S_OK;
}

// Each step returns at once on failure, so keys written before the failing step stay in place.
// Registry exceptions become TYPE_E_REGISTRYACCESS.
HRESULT RegisterTypeLib(const TypeLibrary& lib, const std::string& path) {
  try {
    using platform::registry::Registry;
    using platform::registry::RootKey;
    Registry reg(RootKey::ClassesRoot);
    const std::string key = LibKey(lib.libid, lib.major, lib.minor);
    if (!reg.OpenKey(key, true)) return TYPE_E_REGISTRYACCESS;
    // The version key's default value is the help text, or the library name when there is none.
    reg.WriteString("", lib.help.empty() ? lib.name : lib.help);
    if (!reg.OpenKey(key + "\\" + LcidText(lib.lcid) + "\\" + kPlatformKey, true)) return TYPE_E_REGISTRYACCESS;
    reg.WriteString("", path);
    if (!reg.OpenKey(key + "\\FLAGS", true)) return TYPE_E_REGISTRYACCESS;
    reg.WriteString("", "0");
    for (const auto& itf : lib.interfaces) {
      // Each interface gets its name plus a TypeLib subkey naming this library and its version,
      // which is how UnRegisterTypeLib later finds it.
      const std::string ikey = "\\Interface\\" + GuidToString(itf.iid);
      if (!reg.OpenKey(ikey, true)) return TYPE_E_REGISTRYACCESS;
      reg.WriteString("", itf.name);
      if (!reg.OpenKey(ikey + "\\TypeLib", true)) return TYPE_E_REGISTRYACCESS;
      reg.WriteString("", GuidToString(lib.libid));
      char ver[32];
      std::snprintf(ver, sizeof ver, "%u.%u", lib.major, lib.minor);
      reg.WriteString("Version", ver);
    }
    return S_OK;
  } catch (const std::exception&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

HRESULT UnRegisterTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID lcid) {
  try {
    using platform::registry::Registry;
    using platform::registry::RootKey;
    Registry reg(RootKey::ClassesRoot);
    const std::string key = LibKey(libid, major, minor);
    // Unregistering a version that was never registered reports TYPE_E_LIBNOTREGISTERED and
    // touches nothing.
    if (!reg.KeyExists(key)) return TYPE_E_LIBNOTREGISTERED;
    // Interfaces that name this library go with it.
    if (reg.OpenKey("\\Interface", false)) {
      // Each candidate is read through its own Registry object, leaving reg opened on \Interface
      // while its subkey names are walked; GUID text is matched without regard to case.
      for (const auto& iid : reg.GetKeyNames()) {
        Registry probe(RootKey::ClassesRoot);
        if (probe.OpenKeyReadOnly("\\Interface\\" + iid + "\\TypeLib") && probe.ValueExists("") &&
            NamesEqual(probe.ReadString(""), GuidToString(libid)))
          reg.DeleteKey("\\Interface\\" + iid);
      }
    }
    // Only the given locale's subkey is named before the version key itself goes.
    reg.DeleteKey(key + "\\" + LcidText(lcid));
    reg.DeleteKey(key);
    Registry parent(RootKey::ClassesRoot);
    // The library's GUID key is removed only once no version keys remain below it.
    if (parent.OpenKey("\\TypeLib\\" + GuidToString(libid), false) && parent.GetKeyNames().empty())
      parent.DeleteKey("\\TypeLib\\" + GuidToString(libid));
    return S_OK;
  } catch (const std::exception&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

HRESULT QueryPathOfRegTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID lcid, std::string& path) {
  try {
    platform::registry::Registry reg(platform::registry::RootKey::ClassesRoot);
    const std::string base = LibKey(libid, major, minor);
    // The exact locale first, then the neutral one, as lookups of the platform do.
    for (const std::string& l : {LcidText(lcid), std::string("0")}) {
      if (reg.OpenKeyReadOnly(base + "\\" + l + "\\" + kPlatformKey) && reg.ValueExists("")) {
        path = reg.ReadString("");
        return S_OK;
      }
    }
    return TYPE_E_LIBNOTREGISTERED;
  } catch (const std::exception&) {
    return TYPE_E_REGISTRYACCESS;
  }
}

}  // namespace platform::com
