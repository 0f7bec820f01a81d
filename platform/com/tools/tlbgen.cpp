// Build-time generator: reads the one description of a contract and writes the type library
// file, the C++ header of its interfaces, records and enumerations, and the source that embeds
// the library and serves each dual interface's IDispatch from it.
//
//   tlbgen contract.tld --namespace ostrel64 --header out/X_TLB.h --include ostrel64/typelib/X_TLB.h
//          --source out/X_TLB.cpp --tlb out/X.tlb
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/com/typelib.h"
#include "platform/com/typelib_text.h"
#include "platform/com/variant.h"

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

std::string Header(const TypeLibrary& lib, const std::string& ns) {
  std::ostringstream h;
  h << "// Generated from the contract description of type library " << lib.name << " by tlbgen; do not edit.\n"
    << "#pragma once\n\n#include <cstddef>\n#include <span>\n\n"
    << "#include \"platform/com/dispatch.h\"\n#include \"platform/com/typelib.h\"\n\n"
    << "namespace " << ns << " {\n\n"
    << "using platform::com::BSTR;\nusing platform::com::BYTE;\nusing platform::com::CHAR;\n"
    << "using platform::com::DISPID;\nusing platform::com::DOUBLE;\nusing platform::com::FLOAT;\n"
    << "using platform::com::HRESULT;\nusing platform::com::LONG;\nusing platform::com::LONG_PTR;\n"
    << "using platform::com::LPSTR;\nusing platform::com::OLE_HANDLE;\nusing platform::com::UINT;\n"
    << "using platform::com::USHORT;\nusing platform::com::VARIANT;\nusing platform::com::VARIANT_BOOL;\n\n"
    << "inline constexpr platform::com::GUID LIBID_" << lib.name << " = " << GuidLiteral(lib.libid) << ";\n"
    << "inline constexpr unsigned short " << lib.name << "MajorVersion = " << lib.major << ";\n"
    << "inline constexpr unsigned short " << lib.name << "MinorVersion = " << lib.minor << ";\n\n";
  for (const auto& e : lib.enums) {
    h << "// " << GuidToString(e.guid) << "\nenum " << e.name << " : LONG {\n";
    for (const auto& m : e.members) h << "  " << m.name << " = " << m.value << ",\n";
    h << "};\ninline constexpr platform::com::GUID GUID_" << e.name << " = " << GuidLiteral(e.guid) << ";\n\n";
  }
  for (const auto& r : lib.records) {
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
    h << "inline constexpr platform::com::GUID GUID_" << r.name << " = " << GuidLiteral(r.guid) << ";\n";
    h << "static_assert(sizeof(" << r.name << ") == " << r.size << ");\n";
    for (const auto& f : r.fields)
      h << "static_assert(offsetof(" << r.name << ", " << f.name << ") == " << f.offset << ");\n";
    h << "\n";
  }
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
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == content) return true;
    }
  }
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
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
  if (input.empty() || !opt.count("header") || !opt.count("source") || !opt.count("tlb") || !opt.count("namespace") ||
      !opt.count("include")) {
    std::cerr << "usage: tlbgen DESCRIPTION --namespace NS --header H --include INCLUDE --source CPP --tlb FILE\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "tlbgen: cannot read " << input << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto lib = ParseTypeLibDescription(text.str(), input, &error);
  if (!lib) {
    std::cerr << error << "\n";
    return 1;
  }
  const auto bytes = SerializeTypeLib(*lib);
  const std::string tlb(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!WriteIfChanged(opt["tlb"], tlb) || !WriteIfChanged(opt["header"], Header(*lib, opt["namespace"])) ||
      !WriteIfChanged(opt["source"], Source(*lib, opt["namespace"], opt["include"], bytes))) {
    std::cerr << "tlbgen: cannot write the outputs\n";
    return 1;
  }
  return 0;
}
