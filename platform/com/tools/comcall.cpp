// comcall: creates an object through the registry and calls its members by name through
// IDispatch. Member names, dispatch ids, kinds and argument types come from the type library
// file, so nothing here knows any contract.
//
//   comcall --tlb NonOstrelSampler.tlb Ostrel64 'SimulateMode=true' 'SamplerGotoTube(2, 5, true)' AllRackTypes
//
// CLASS is a class of the library (by name or {CLSID}) or a registered programmatic id. Each
// CALL is Member, Member(args), Member=value or Member(args)=value; --interface NAME picks a
// non-default interface of the class. Records are written {field=value, ...}; enumeration
// values by name or number. Prints "Member = result" and "  name = value" for out parameters.
//
//   comcall --register /opt/lab/libSampler.so
//
// registers the classes of a server library by calling its DllRegisterServer (into the
// machine store, so as root, or where OSTREL_REGISTRY_DIR points); --unregister undoes it.
// --user (and any user who is not root) registers into the user's own store instead, which
// the registry reads before the machine store.
//
//   comcall --events Ostrel64.Sampler 'SimulateMode=true' 'SamplerGotoTube(2, 5, true)'
//
// --events connects a sink to the class's event interface and prints each event with its
// arguments ("event MoveComplete(moveID=midGoToTube)") as it arrives. Without --tlb the type
// library registered for the class is used.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/errorinfo.h"
#include "platform/com/inproc.h"
#include "platform/com/typelib.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"

namespace {

using namespace platform::com;

// Thrown for each user-facing error. main catches it, prints "comcall: " and the message to
// stderr, and exits with 1.
struct Failure {
  std::string message;
};

// Output lines come from the calls and from events on the server's threads.
std::mutex gOut;

// Formats the code as eight hex digits and appends HResultName's text when it isn't empty, so a
// code without a name prints as its hex alone.
std::string Hr(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  const char* name = HResultName(hr);
  return *name ? std::string(buf) + " " + name : std::string(buf);
}

// Only spaces are stripped, not tabs or newlines.
std::string Trim(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Splits at sep only outside quotes and outside () or {} nesting, keeping the quotes. For example,
// 1, {a=2, b=3}, "x,y" gives three parts. Empty or all-space text gives no parts, while "a," gives
// "a" and an empty last part.
std::vector<std::string> SplitTopLevel(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '{' || c == '(')) ++depth;
    if (!quoted && (c == '}' || c == ')')) --depth;
    if (!quoted && depth == 0 && c == sep) {
      parts.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!Trim(cur).empty() || !parts.empty()) parts.push_back(Trim(cur));
  return parts;
}

// Removes one pair of enclosing quotes. There is no escape syntax, so a quote inside the text
// stays as written.
std::string Unquote(const std::string& s) {
  return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

// args holds the parenthesised arguments as written; put holds the right-hand side of
// Member=value, when there is one.
struct Call {
  std::string member;
  std::vector<std::string> args;
  std::optional<std::string> put;
};

// Only the first "=" outside quotes and brackets splits off the put value, so Name="a=b" sets Name
// to the quoted a=b. Item(2)=5 calls the Item put with argument 2 and value 5. The text before the
// first "(" is the member, and Go() has no arguments.
Call ParseCall(const std::string& text) {
  Call c;
  std::string rest = text;
  // "=" outside of parentheses and quotes makes a put.
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char ch = rest[i];
    if (ch == '"') quoted = !quoted;
    if (!quoted && (ch == '(' || ch == '{')) ++depth;
    if (!quoted && (ch == ')' || ch == '}')) --depth;
    if (!quoted && depth == 0 && ch == '=') {
      c.put = Trim(rest.substr(i + 1));
      rest = rest.substr(0, i);
      break;
    }
  }
  rest = Trim(rest);
  const size_t open = rest.find('(');
  if (open == std::string::npos) {
    c.member = rest;
  } else {
    // Once there is a "(", the trimmed text must end in ")".
    if (rest.back() != ')') throw Failure{"missing ')' in " + text};
    c.member = Trim(rest.substr(0, open));
    c.args = SplitTopLevel(rest.substr(open + 1, rest.size() - open - 2), ',');
  }
  if (c.member.empty()) throw Failure{"no member name in " + text};
  return c;
}

class Caller {
 public:
  Caller(const TypeLibrary& lib, const InterfaceDesc& itf, IDispatch* target) : lib_(lib), itf_(itf), target_(target) {}

  // Builds one Variant per declared argument from the text inputs, calls Invoke with the
  // function's dispatch id, then prints the result and every out parameter.
  void Run(const Call& call) {
    const InvokeKind kind = call.put ? InvokeKind::PropertyPut : InvokeKind::Method;
    const FuncDesc* f = Find(call.member, kind);
    if (!f) throw Failure{"no member " + call.member + " in interface " + itf_.name};
    std::vector<std::string> inputs = call.args;
    // The put value goes last, after any index arguments, matching the put's parameter order.
    if (call.put) inputs.push_back(*call.put);

    // One value and, for references, one storage slot per parameter.
    const size_t n = f->ArgCount();
    std::vector<Variant> values(n), storage(n);
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      const ParamDesc& p = f->params[i];
      // A parameter with neither flag counts as input; only pure [out] parameters take no text.
      const bool in = (p.flags & PARAMFLAG_FIN) || !(p.flags & PARAMFLAG_FOUT);
      if (in) {
        if (next >= inputs.size()) throw Failure{call.member + ": missing argument " + p.name};
        storage[i] = ToVariant(inputs[next++], p.type);
      }
      // Pointer parameters pass a VT_BYREF reference to storage[i], so the callee can write an out
      // value there for printing below. storage is sized once before this loop, which keeps those
      // references valid.
      if (p.type.pointer) {
        values[i] = Variant::Ref(VT_BYREF | VT_VARIANT, &storage[i]);
      } else {
        values[i] = storage[i];
      }
    }
    // Example: Go(uint rack, [out] long* height, [in,out] TRec* r) -> long has ArgCount 3 and
    // needs exactly two inputs, rack and r. height gets an empty storage slot.
    if (next < inputs.size()) throw Failure{call.member + ": too many arguments"};

    // DISPPARAMS lists arguments last to first, so the vector is reversed.
    std::vector<VARIANT> reversed(values.rbegin(), values.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    // A put passes its value as the named argument DISPID_PROPERTYPUT, as IDispatch requires for
    // property puts.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), call.put ? &putId : nullptr,
                      static_cast<UINT>(reversed.size()), call.put ? 1u : 0u};
    // A plain call of a getter such as Value uses DISPATCH_PROPERTYGET rather than
    // DISPATCH_METHOD.
    WORD flags = call.put ? DISPATCH_PROPERTYPUT : f->kind == InvokeKind::PropertyGet ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr = target_->Invoke(f->dispid, GUID_NULL, 0, flags, &params, &result, &excep, &argErr);
    if (FAILED(hr)) {
      std::string why = call.member + ": " + Hr(hr);
      if (hr == DISP_E_EXCEPTION) why += " " + Hr(excep.scode) + " " + BstrToUtf8(excep.bstrDescription);
      // argErr counts in the reversed order, so it maps back to parameter n - 1 - argErr.
      if (hr == DISP_E_TYPEMISMATCH && argErr < n) why += " (argument " + f->params[n - 1 - argErr].name + ")";
      // The exception strings belong to the caller and are freed before throwing.
      SysFreeString(excep.bstrSource);
      SysFreeString(excep.bstrDescription);
      SysFreeString(excep.bstrHelpFile);
      throw Failure{why};
    }
    // Held while printing so that event lines from the server's threads don't interleave with this
    // call's output.
    std::lock_guard lock(gOut);
    if (const ParamDesc* r = f->Retval())
      std::cout << call.member << " = " << Show(result, r->type) << "\n";
    else
      std::cout << call.member << " done\n";
    for (size_t i = 0; i < n; ++i)
      if (f->params[i].flags & PARAMFLAG_FOUT) std::cout << "  " << f->params[i].name << " = " << Show(storage[i], f->params[i].type) << "\n";
  }

 private:
  // Returns the first function whose name matches and whose kind fits, or null if none fits. A put
  // fits Member=value; a method or getter fits every other call.
  const FuncDesc* Find(const std::string& name, InvokeKind wanted) const {
    const FuncDesc* any = nullptr;
    for (const auto& f : itf_.funcs) {
      if (!NamesEqual(f.name, name)) continue;
      if (wanted == InvokeKind::PropertyPut ? f.kind == InvokeKind::PropertyPut : f.kind != InvokeKind::PropertyPut) return &f;
      any = &f;
    }
    return wanted == InvokeKind::PropertyPut ? nullptr : (any && any->kind != InvokeKind::PropertyPut ? any : nullptr);
  }

  // An enumeration takes a member name or a number, and a record takes the {field=value, ...}
  // form. Any other user-defined type name is an error.
  Variant ToVariant(const std::string& raw, const TypeRef& type) const {
    const std::string text = Unquote(raw);
    if (type.vt == VT_USERDEFINED) {
      if (const EnumDesc* e = lib_.FindEnum(type.userType)) {
        for (const auto& m : e->members)
          if (NamesEqual(m.name, text)) return Variant::Int(m.value);
        return Convert(text, VT_I4, type);
      }
      if (const RecordDesc* r = lib_.FindRecord(type.userType)) return PackRecord(raw, *r);
      throw Failure{"unknown type " + type.userType};
    }
    VARTYPE vt = type.vt;
    // String and VARIANT parameters get the text as it stands, without quotes and without
    // conversion.
    if (vt == VT_LPSTR || vt == VT_BSTR || vt == VT_VARIANT) return Variant::Text(text);
    return Convert(text, vt, type);
  }

  // Converts from text through VariantChangeType, so its rules apply: dot decimals, range checks
  // and true/false text.
  static Variant Convert(const std::string& text, VARTYPE vt, const TypeRef& type) {
    Variant src = Variant::Text(text), out;
    const HRESULT hr = VariantChangeType(&out, &src, 0, vt);
    if (FAILED(hr)) throw Failure{"\"" + text + "\" is not a " + DescribeTypeName(type) + " (" + Hr(hr) + ")"};
    return out;
  }

  static std::string DescribeTypeName(const TypeRef& t) { return t.vt == VT_USERDEFINED ? t.userType : VarTypeName(t.vt); }

  // Starts from a zero-filled buffer of the record's size, so fields not named stay zero. Each
  // value is converted to its field's type (enumerations as VT_I4), and the first VarTypeSize
  // bytes of the result are copied at the field's offset. The record travels as a zero-based
  // VT_UI1 array.
  Variant PackRecord(const std::string& raw, const RecordDesc& r) const {
    std::string body = Trim(raw);
    if (body.size() < 2 || body.front() != '{' || body.back() != '}') throw Failure{"record " + r.name + " is written {field=value, ...}"};
    std::vector<unsigned char> bytes(r.size, 0);
    for (const auto& item : SplitTopLevel(body.substr(1, body.size() - 2), ',')) {
      if (item.empty()) continue;
      const size_t eq = item.find('=');
      if (eq == std::string::npos) throw Failure{"record field without '=': " + item};
      const std::string name = Trim(item.substr(0, eq));
      const FieldDesc* field = nullptr;
      // If more than one field matches the name, the last one wins.
      for (const auto& f : r.fields)
        if (NamesEqual(f.name, name)) field = &f;
      if (!field) throw Failure{"record " + r.name + " has no field " + name};
      TypeRef scalar = field->type;
      if (scalar.vt == VT_USERDEFINED) scalar = TypeRef{VT_I4, false, ""};
      Variant v = Convert(Trim(item.substr(eq + 1)), scalar.vt, scalar);
      std::memcpy(bytes.data() + field->offset, &v.llVal, VarTypeSize(scalar.vt));
    }
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, r.size);
    std::memcpy(psa->pvData, bytes.data(), r.size);
    return Variant::Array(psa);
  }

  // A byte array of exactly the record's size is read back field by field. A VT_I4 is shown as the
  // name of its enumeration member when one matches. Anything else falls back to VariantToString.
  std::string Show(const VARIANT& v, const TypeRef& type) const {
    if (type.vt == VT_USERDEFINED) {
      if (const RecordDesc* r = lib_.FindRecord(type.userType); r && v.vt == (VT_ARRAY | VT_UI1) && v.parray &&
                                                              v.parray->rgsabound[0].cElements == r->size) {
        std::string out = "{";
        for (const auto& f : r->fields) {
          Variant field;
          field.vt = f.type.vt == VT_USERDEFINED ? VARTYPE{VT_I4} : f.type.vt;
          std::memcpy(&field.llVal, static_cast<const char*>(v.parray->pvData) + f.offset, VarTypeSize(field.vt));
          out += (out.size() > 1 ? ", " : "") + f.name + "=" + field.ToString();
        }
        return out + "}";
      }
      if (const EnumDesc* e = lib_.FindEnum(type.userType); e && v.vt == VT_I4) {
        for (const auto& m : e->members)
          if (m.value == v.lVal) return m.name;
      }
    }
    return VariantToString(v);
  }

  const TypeLibrary& lib_;
  const InterfaceDesc& itf_;
  IDispatch* target_;
};

// Converts to VT_I4 first, so an event argument of another integer type still maps to a member
// name; records are not unpacked here.
std::string ShowValue(const TypeLibrary& lib, const VARIANT& v, const TypeRef& type) {
  if (type.vt == VT_USERDEFINED) {
    if (const EnumDesc* e = lib.FindEnum(type.userType)) {
      Variant n;
      if (SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4)))
        for (const auto& m : e->members)
          if (m.value == n.lVal) return m.name;
    }
  }
  return VariantToString(v);
}

// Prints each event of the class's event interface with its argument names and values.
class PrintingSink final : public Implements<IDispatch> {
 public:
  // lib_ and events_ are referenced, not copied, so both must outlive the sink.
  PrintingSink(const TypeLibrary& lib, const InterfaceDesc& events) : lib_(lib), events_(events) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(events_, names, count, ids);
  }
  // The last function with this dispatch id names the event, and an unknown id prints as "#id".
  // Arguments arrive reversed, so rgvarg[n - 1 - i] is the i-th declared parameter; extra
  // arguments print without a name.
  HRESULT Invoke(DISPID id, const IID&, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    const FuncDesc* f = nullptr;
    for (const auto& fn : events_.funcs)
      if (fn.dispid == id) f = &fn;
    std::string line = "event " + (f ? f->name : "#" + std::to_string(id)) + "(";
    const UINT n = params ? params->cArgs : 0;
    for (UINT i = 0; i < n; ++i) {
      const VARIANT& v = params->rgvarg[n - 1 - i];
      if (i) line += ", ";
      if (f && i < f->params.size()) line += f->params[i].name + "=" + ShowValue(lib_, v, f->params[i].type);
      else line += VariantToString(v);
    }
    std::lock_guard lock(gOut);
    // endl flushes, so each event shows up as it arrives.
    std::cout << line << ")" << std::endl;
    return S_OK;
  }

 protected:
  // Answers the event interface's IID so the connection point's query for it succeeds.
  void* QueryExtra(const IID& iid) override { return iid == events_.iid ? static_cast<IDispatch*>(this) : nullptr; }

 private:
  const TypeLibrary& lib_;
  const InterfaceDesc& events_;
};

// The type library registered for a class: HKEY_CLASSES_ROOT\CLSID\{clsid}\TypeLib, version 1.0.
std::string RegisteredTypeLibrary(const CLSID& clsid) {
  // Any registry exception is swallowed and treated as no library registered.
  try {
    platform::registry::Registry reg(platform::registry::RootKey::ClassesRoot);
    // The TypeLib key's default value holds the library id.
    if (!reg.OpenKeyReadOnly("\\CLSID\\" + GuidToString(clsid) + "\\TypeLib") || !reg.ValueExists("")) return {};
    const auto libid = ParseGuid(reg.ReadString(""));
    std::string path;
    // Only version 1.0 is tried, with locale 0 first and then 0x409; the first registered path
    // wins.
    for (const LCID lcid : {LCID{0}, LCID{0x409}})
      if (libid && QueryPathOfRegTypeLib(*libid, 1, 0, lcid, path) == S_OK) return path;
  } catch (const std::exception&) {
  }
  return {};
}

constexpr const char* kUsage =
    "usage: comcall [--tlb FILE] [--interface NAME] [--events] CLASS CALL...\n"
    "       comcall [--user] --register LIBRARY | --unregister LIBRARY\n"
    "  CLASS: a class of the type library, by name or {CLSID}, or a registered ProgID\n"
    "  CALL: Member | Member(arg, ...) | Member=value | Member(arg, ...)=value\n"
    "  --register LIBRARY: register the classes of a server library (its DllRegisterServer)\n"
    "    in the registry's machine store (as root), or where OSTREL_REGISTRY_DIR points\n"
    "  --user: register into the user's own store (always so for a user who is not root);\n"
    "    it may also follow --register\n"
    "  --events: print each event of the class with its arguments as it arrives\n"
    "  --tlb FILE: the type library to use; without it, the one registered for the class\n";

// Exit code 2 marks a usage error, kept apart from 1 for a failed run.
int Usage() {
  std::cerr << kUsage;
  return 2;
}

// What a class that is not registered needs.
constexpr const char* kRegisterHint = "; register its server library first: comcall --register LIBRARY";

// Loads a server library and calls its DllRegisterServer or DllUnregisterServer.
int Register(const std::string& library, bool unregister) {
  std::string error;
  const auto server = InprocServer::Load(library, &error);
  if (!server) {
    std::cerr << "comcall: cannot load " << library << ": " << error << "\n";
    return 1;
  }
  const HRESULT hr = unregister ? server->UnregisterServer() : server->RegisterServer();
  if (FAILED(hr)) {
    std::string why;
    ComPtr<IErrorInfo> info;
    // The server may set error info before failing. Its description is appended after the code, so
    // the user sees the server's reason.
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
      BSTR text = nullptr;
      info->GetDescription(&text);
      why = ": " + BstrToUtf8(text);
      SysFreeString(text);
    }
    std::cerr << "comcall: " << library << (unregister ? ": DllUnregisterServer " : ": DllRegisterServer ") << Hr(hr)
              << why << "\n";
    return 1;
  }
  std::cout << (unregister ? "unregistered " : "registered ") << library << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tlbPath, interfaceName, className;
  std::vector<std::string> calls;
  // Any user other than root registers into the user's store; --user can only add this, never
  // remove it.
  bool user = ::geteuid() != 0, events = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--user") {
      user = true;
      continue;
    }
    // These switches end option parsing. The library must be the last argument, optionally
    // preceded by --user, and earlier options other than --user are ignored.
    if ((a == "--register" || a == "--unregister") && i + 1 < argc) {
      // "--user" may come before or after the switch: the library is the last argument.
      int library = i + 1;
      if (std::string(argv[library]) == "--user" && library + 1 < argc) {
        user = true;
        ++library;
      }
      if (library + 1 != argc) return Usage();
      // The store is chosen before the library is loaded and its registration entry point runs.
      if (user) platform::registry::SetMachineScope(platform::registry::MachineScope::User);
      return Register(argv[library], a == "--unregister");
    }
    // Options may appear among the calls. The first other word is the class and the rest are
    // calls. A --tlb or --interface given as the last word becomes one of those words.
    if (a == "--events") events = true;
    else if (a == "--tlb" && i + 1 < argc) tlbPath = argv[++i];
    else if (a == "--interface" && i + 1 < argc) interfaceName = argv[++i];
    else if (className.empty()) className = a;
    else calls.push_back(a);
  }
  if (className.empty()) return Usage();
  try {
    // Without --tlb, the class must be a {CLSID} or a registered ProgID; the type library
    // registered for it is then loaded.
    if (tlbPath.empty()) {
      CLSID byName{};
      if (auto id = ParseGuid(className)) byName = *id;
      else if (FAILED(CLSIDFromProgID(className, &byName))) throw Failure{"no --tlb and no ProgID " + className + " in the registry" + kRegisterHint};
      tlbPath = RegisteredTypeLibrary(byName);
      if (tlbPath.empty()) throw Failure{"no --tlb and no type library registered for " + className + kRegisterHint};
    }
    TypeLibrary lib;
    std::string error;
    if (FAILED(LoadTypeLib(tlbPath, lib, &error))) throw Failure{error};

    const CoClassDesc* cls = nullptr;
    // The class is looked up in the library by {CLSID}, then by name, then through the registry's
    // ProgID, which must map to a class of this library.
    if (auto id = ParseGuid(className)) cls = lib.FindCoClass(*id);
    if (!cls) cls = lib.FindCoClass(className);
    CLSID clsid{};
    if (cls) {
      clsid = cls->clsid;
    } else if (FAILED(CLSIDFromProgID(className, &clsid)) || !(cls = lib.FindCoClass(clsid))) {
      throw Failure{"no class " + className + " in " + tlbPath + " and no ProgID " + className + " in the registry" +
                    kRegisterHint};
    }
    const InterfaceDesc* itf = nullptr;
    // --interface may name any interface of the library; it is not checked against the class.
    if (!interfaceName.empty()) {
      itf = lib.FindInterface(interfaceName);
      if (!itf) throw Failure{"no interface " + interfaceName + " in " + tlbPath};
    } else {
      // The default interface is the last entry flagged default and not source.
      for (const auto& ci : cls->interfaces)
        if ((ci.flags & IMPLTYPE_DEFAULT) && !(ci.flags & IMPLTYPE_SOURCE)) itf = lib.FindInterface(ci.name);
      if (!itf) throw Failure{"class " + cls->name + " has no default interface"};
    }
    // A dispinterface here only describes events, so it can't be the target of calls.
    if (itf->flags & IFACE_DISPINTERFACE) throw Failure{itf->name + " is an event interface"};

    ComPtr<IDispatch> obj;
    // The object is requested through the chosen interface's IID and held as IDispatch.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, itf->iid, obj.put_void());
    if (FAILED(hr)) {
      std::string where;
      // The server path found in the registry, if any, is added so the message names the library
      // that failed.
      FindServerLibrary(clsid, &where);
      throw Failure{"cannot create " + cls->name + ": " + Hr(hr) + (where.empty() ? "" : " (" + where + ")") +
                    (hr == REGDB_E_CLASSNOTREG ? kRegisterHint : "")};
    }
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ComPtr<PrintingSink> sink;
    // The sink is connected before any call, so events fired by the calls themselves are printed.
    if (events) {
      const InterfaceDesc* source = nullptr;
      for (const auto& ci : cls->interfaces)
        if ((ci.flags & IMPLTYPE_DEFAULT) && (ci.flags & IMPLTYPE_SOURCE)) source = lib.FindInterface(ci.name);
      if (!source) throw Failure{"class " + cls->name + " has no event interface"};
      ComPtr<IConnectionPointContainer> cpc;
      if (FAILED(obj.As(cpc)) || FAILED(cpc->FindConnectionPoint(source->iid, point.put())))
        throw Failure{"the object offers no connection point for " + source->name};
      sink = MakeObject<PrintingSink>(lib, *source);
      hr = point->Advise(sink->Identity(), &cookie);
      if (FAILED(hr)) throw Failure{"cannot connect to " + source->name + ": " + Hr(hr)};
    }
    Caller caller(lib, *itf, obj.get());
    for (const auto& text : calls) caller.Run(ParseCall(text));
    // Disconnects only after every call has run.
    if (point) point->Unadvise(cookie);
  } catch (const Failure& f) {
    // Flushing stdout first keeps earlier results ahead of the error line when both go to one
    // terminal.
    std::cout.flush();
    std::cerr << "comcall: " << f.message << "\n";
    return 1;
  }
  return 0;
}
