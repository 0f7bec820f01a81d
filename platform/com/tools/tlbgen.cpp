// Build-time generator: reads the one description of a contract and writes the type library
// file, the plain header of its records, enumerations and version (no component runtime
// needed), the C++ header of its interfaces and identifiers, which includes the plain one, and
// the source that embeds the library and serves each dual interface's IDispatch from it.
//
//   tlbgen contract.tld --namespace ostrel64 --types-header out/X_Types.h --types-include ostrel64/typelib/X_Types.h
//          --header out/X_TLB.h --include ostrel64/typelib/X_TLB.h --source out/X_TLB.cpp --tlb out/X.tlb
#include <cstdint>
#include <iostream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/com/typelib.h"
#include "platform/com/typelib_text.h"
#include "platform/com/variant.h"
#include "platform/files/whole_file.h"

namespace {

using namespace platform::com;

std::string CppScalar(const TypeRef& t) {
  if (t.vt == VT_USERDEFINED) return t.userType;
  switch (t.vt) {
    case VT_I4: return "LONG";
    case VT_UINT: return "UINT";
    case VT_UI1: return "BYTE";
    case VT_I1: return "CHAR";
    case VT_UI2: return "USHORT";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_R4: return "FLOAT";
    case VT_R8: return "DOUBLE";
    case VT_BSTR: return "BSTR";
    case VT_LPSTR: return "LPSTR";
    case VT_VARIANT: return "VARIANT";
    case VT_I8: return "LONG_PTR";
    case VT_UI8: return "OLE_HANDLE";
    default: return "void";
  }
}

std::string CppType(const TypeRef& t) { return CppScalar(t) + (t.pointer ? "*" : ""); }

std::string MethodName(const FuncDesc& f) {
  switch (f.kind) {
    case InvokeKind::PropertyGet: return "get_" + f.name;
    case InvokeKind::PropertyPut: return "put_" + f.name;
    default: return f.name;
  }
}

std::string GuidLiteral(const GUID& g) { return "platform::com::MakeGuid(\"" + GuidToString(g) + "\")"; }

// The scalar types a plain record may hold, with the widths the component runtime gives them.
// The full header checks that each is the runtime's own type.
struct PlainScalar {
  const char* name;
  const char* type;
};
constexpr PlainScalar kPlainScalars[] = {
    {"BYTE", "std::uint8_t"},         {"CHAR", "char"},          {"USHORT", "std::uint16_t"},
    {"UINT", "std::uint32_t"},        {"LONG", "std::int32_t"},  {"VARIANT_BOOL", "std::int16_t"},
    {"FLOAT", "float"},               {"DOUBLE", "double"},      {"LONG_PTR", "std::intptr_t"},
    {"OLE_HANDLE", "std::uintptr_t"}};

bool IsEnum(const TypeLibrary& lib, const std::string& name) {
  for (const auto& e : lib.enums)
    if (e.name == name) return true;
  return false;
}

// A field is plain when it is one of the plain scalars or an enumeration: no pointer, text,
// VARIANT or other runtime type.
bool IsPlain(const TypeLibrary& lib, const TypeRef& t) {
  if (t.pointer) return false;
  if (t.vt == VT_USERDEFINED) return IsEnum(lib, t.userType);
  const std::string scalar = CppScalar(t);
  for (const auto& p : kPlainScalars)
    if (scalar == p.name) return true;
  return false;
}

bool IsPlain(const TypeLibrary& lib, const RecordDesc& r) {
  for (const auto& f : r.fields)
    if (!IsPlain(lib, f.type)) return false;
  return true;
}

void WriteEnum(std::ostream& h, const EnumDesc& e) {
  h << "enum " << e.name << " : LONG {\n";
  for (const auto& m : e.members) h << "  " << m.name << " = " << m.value << ",\n";
  h << "};\n\n";
}

// The record with its padding spelled out, packed, and checks of its size and every offset.
void WriteRecord(std::ostream& h, const RecordDesc& r) {
  h << "#pragma pack(push, 1)\nstruct " << (r.alignment > 1 ? "alignas(" + std::to_string(r.alignment) + ") " : "") << r.name
    << " {\n";
  std::uint32_t at = 0;
  int pad = 0;
  for (const auto& f : r.fields) {
    if (f.offset > at) h << "  BYTE _pad" << pad++ << "[" << f.offset - at << "];\n";
    h << "  " << CppType(f.type) << " " << f.name << ";\n";
    at = f.offset + (f.type.vt == VT_USERDEFINED ? 4 : VarTypeSize(f.type.vt));
  }
  if (r.size > at) h << "  BYTE _pad" << pad++ << "[" << r.size - at << "];\n";
  h << "};\n#pragma pack(pop)\n";
  h << "static_assert(sizeof(" << r.name << ") == " << r.size << ");\n";
  for (const auto& f : r.fields) h << "static_assert(offsetof(" << r.name << ", " << f.name << ") == " << f.offset << ");\n";
  h << "\n";
}

// The two lines of use in the plain header's first comment: a record and an enumeration.
std::string TypesUse(const TypeLibrary& lib, const std::string& ns) {
  std::string use;
  for (const auto& r : lib.records)
    if (IsPlain(lib, r) && !r.fields.empty()) {
      use += "//   static_assert(sizeof(" + ns + "::" + r.name + ") == " + std::to_string(r.size) + ");\n";
      break;
    }
  for (const auto& e : lib.enums)
    if (!e.members.empty()) {
      use += "//   " + ns + "::" + e.name + " e = " + ns + "::" + e.members.front().name + ";\n";
      break;
    }
  if (use.empty()) use = "//   static_assert(" + ns + "::" + lib.name + "MajorVersion == " + std::to_string(lib.major) + ");\n";
  return use;
}

std::string TypesHeader(const TypeLibrary& lib, const std::string& ns) {
  std::ostringstream h;
  h << "// The plain types of the contract of type library " << lib.name << ": its enumerations, the\n"
    << "// records with their exact layout and its version, with no component runtime behind them.\n"
    << "// Generated by tlbgen from the contract description; do not edit.\n//\n"
    << TypesUse(lib, ns) << "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"
    << "namespace " << ns << " {\n\n"
    << "// The contract's scalar types. VARIANT_BOOL is -1 for true, 0 for false.\n";
  for (const auto& p : kPlainScalars) h << "using " << p.name << " = " << p.type << ";\n";
  h << "\ninline constexpr unsigned short " << lib.name << "MajorVersion = " << lib.major << ";\n"
    << "inline constexpr unsigned short " << lib.name << "MinorVersion = " << lib.minor << ";\n\n";
  for (const auto& e : lib.enums) WriteEnum(h, e);
  for (const auto& r : lib.records)
    if (IsPlain(lib, r)) WriteRecord(h, r);
  h << "}  // namespace " << ns << "\n";
  return h.str();
}

std::string Header(const TypeLibrary& lib, const std::string& ns, const std::string& typesInclude) {
  std::ostringstream h;
  const std::string first = lib.interfaces.empty() ? "IUnknown" : lib.interfaces.front().name;
  h << "// The contract of type library " << lib.name << ": interfaces and identifiers, with the records and\n"
    << "// enumerations of its plain header. Generated by tlbgen from the contract description; do not edit.\n//\n"
    << "//   ComPtr<" << first << "> p;  object->QueryInterface(" << first << "::iid, p.put_void());\n"
    << "//   const platform::com::TypeLibrary& lib = " << lib.name << "_TypeLib();\n"
    << "#pragma once\n\n#include <cstddef>\n#include <span>\n#include <type_traits>\n\n"
    << "#include \"" << typesInclude << "\"\n"
    << "#include \"platform/com/dispatch.h\"\n#include \"platform/com/typelib.h\"\n\n"
    << "namespace " << ns << " {\n\n"
    << "using platform::com::BSTR;\nusing platform::com::DISPID;\nusing platform::com::HRESULT;\n"
    << "using platform::com::LPSTR;\nusing platform::com::VARIANT;\n\n";
  for (const auto& p : kPlainScalars)
    h << "static_assert(std::is_same_v<" << p.name << ", platform::com::" << p.name << ">);\n";
  h << "\ninline constexpr platform::com::GUID LIBID_" << lib.name << " = " << GuidLiteral(lib.libid) << ";\n\n";
  for (const auto& e : lib.enums)
    h << "inline constexpr platform::com::GUID GUID_" << e.name << " = " << GuidLiteral(e.guid) << ";\n";
  for (const auto& r : lib.records)
    h << "inline constexpr platform::com::GUID GUID_" << r.name << " = " << GuidLiteral(r.guid) << ";\n";
  h << "\n";
  // A record that holds a runtime type cannot live in the plain header.
  for (const auto& r : lib.records)
    if (!IsPlain(lib, r)) WriteRecord(h, r);
  for (const auto& i : lib.interfaces) {
    if (!i.help.empty()) h << "// " << i.help << "\n";
    h << "class " << i.name << " : public platform::com::IDispatch {\n public:\n"
      << "  static constexpr platform::com::IID iid = " << GuidLiteral(i.iid) << ";\n"
      << "  using Base = platform::com::IDispatch;\n";
    if (i.flags & IFACE_DISPINTERFACE) {
      h << "  // Dispatch ids of the events, delivered through IDispatch::Invoke.\n";
      for (const auto& f : i.funcs) h << "  static constexpr DISPID " << f.name << " = " << f.dispid << ";\n";
    } else {
      for (const auto& f : i.funcs) {
        h << "  virtual HRESULT " << MethodName(f) << "(";
        for (size_t p = 0; p < f.params.size(); ++p)
          h << (p ? ", " : "") << CppType(f.params[p].type) << " " << f.params[p].name;
        h << ") = 0;  // " << f.slot << ", dispid " << f.dispid << "\n";
      }
    }
    h << "\n protected:\n  ~" << i.name << "() = default;\n};\n\n";
  }
  for (const auto& c : lib.coclasses)
    h << "inline constexpr platform::com::CLSID CLSID_" << c.name << " = " << GuidLiteral(c.clsid) << ";\n";
  h << "\n// The library as embedded in this program, its bytes, and the file name it is installed as.\n"
    << "const platform::com::TypeLibrary& " << lib.name << "_TypeLib();\n"
    << "std::span<const std::byte> " << lib.name << "_TlbBytes();\n"
    << "inline constexpr const char* " << lib.name << "_TlbFileName = \"" << lib.name << ".tlb\";\n\n"
    << "}  // namespace " << ns << "\n\n";
  for (const auto& i : lib.interfaces) {
    if (i.flags & IFACE_DISPINTERFACE) continue;
    h << "template <>\nstruct platform::com::DispatchTraits<" << ns << "::" << i.name << "> {\n"
      << "  static const platform::com::InterfaceDesc& Desc();\n"
      << "  static platform::com::HRESULT Call(" << ns << "::" << i.name
      << "* obj, const platform::com::FuncDesc& member, platform::com::DispCall& call);\n};\n\n";
  }
  return h.str();
}

std::string Source(const TypeLibrary& lib, const std::string& ns, const std::string& include,
                   const std::vector<std::byte>& bytes) {
  std::ostringstream s;
  s << "// Generated by tlbgen; do not edit.\n#include \"" << include << "\"\n\n#include <stdexcept>\n\n"
    << "namespace " << ns << " {\nnamespace {\nalignas(8) const unsigned char kTlb[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) s << "\n   ";
    s << " " << std::to_integer<unsigned>(bytes[i]) << ",";
  }
  s << "\n};\n}  // namespace\n\n"
    << "std::span<const std::byte> " << lib.name << "_TlbBytes() {\n"
    << "  return std::as_bytes(std::span<const unsigned char>(kTlb, sizeof kTlb));\n}\n\n"
    << "const platform::com::TypeLibrary& " << lib.name << "_TypeLib() {\n"
    << "  static const platform::com::TypeLibrary lib = [] {\n"
    << "    std::string error;\n"
    << "    auto parsed = platform::com::ParseTypeLib(" << lib.name << "_TlbBytes(), &error);\n"
    << "    if (!parsed) throw std::logic_error(\"embedded type library: \" + error);\n"
    << "    return std::move(*parsed);\n  }();\n  return lib;\n}\n\n"
    << "}  // namespace " << ns << "\n\n";
  for (const auto& i : lib.interfaces) {
    if (i.flags & IFACE_DISPINTERFACE) continue;
    const std::string q = ns + "::" + i.name;
    s << "const platform::com::InterfaceDesc& platform::com::DispatchTraits<" << q << ">::Desc() {\n"
      << "  static const platform::com::InterfaceDesc& desc = *" << ns << "::" << lib.name << "_TypeLib().FindInterface("
      << q << "::iid);\n  return desc;\n}\n\n"
      << "platform::com::HRESULT platform::com::DispatchTraits<" << q << ">::Call(" << q
      << "* obj, const platform::com::FuncDesc& member, platform::com::DispCall& call) {\n"
      << "  switch (member.slot) {\n";
    for (const auto& f : i.funcs)
      s << "    case " << f.slot << ": return platform::com::InvokeMember<" << (f.Retval() ? "true" : "false") << ">(obj, &"
        << q << "::" << MethodName(f) << ", call);\n";
    s << "    default: return platform::com::DISP_E_MEMBERNOTFOUND;\n  }\n}\n\n";
  }
  return s.str();
}

bool WriteIfChanged(const std::string& path, const std::string& content) {
  const auto old = platform::files::read_contents(path, SIZE_MAX);
  if (old.ok() && old.bytes == content) return true;
  const auto written = platform::files::replace_contents(path, content);
  if (!written.ok()) std::cerr << "tlbgen: " << written.error << "\n";
  return written.ok();
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt;
  std::string input;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0 && i + 1 < argc)
      opt[a.substr(2)] = argv[++i];
    else
      input = a;
  }
  bool complete = !input.empty();
  for (const char* name : {"namespace", "types-header", "types-include", "header", "include", "source", "tlb"})
    complete = complete && opt.count(name);
  if (!complete) {
    std::cerr << "usage: tlbgen DESCRIPTION --namespace NS --types-header TH --types-include TYPES_INCLUDE\n"
              << "              --header H --include INCLUDE --source CPP --tlb FILE\n"
              << "  TH: the plain records and enumerations; H: the interfaces, including TYPES_INCLUDE;\n"
              << "  CPP: the embedded library and dispatch glue, including INCLUDE; FILE: the type library\n";
    return 2;
  }
  const auto text = platform::files::read_contents(input, SIZE_MAX);
  if (!text.ok()) {
    std::cerr << "tlbgen: " << text.error << "\n";
    return 1;
  }
  std::string error;
  auto lib = ParseTypeLibDescription(text.bytes, input, &error);
  if (!lib) {
    std::cerr << error << "\n";
    return 1;
  }
  const auto bytes = SerializeTypeLib(*lib);
  const std::string tlb(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!WriteIfChanged(opt["tlb"], tlb) || !WriteIfChanged(opt["types-header"], TypesHeader(*lib, opt["namespace"])) ||
      !WriteIfChanged(opt["header"], Header(*lib, opt["namespace"], opt["types-include"])) ||
      !WriteIfChanged(opt["source"], Source(*lib, opt["namespace"], opt["include"], bytes))) {
    std::cerr << "tlbgen: cannot write the outputs\n";
    return 1;
  }
  return 0;
}
