// Type libraries: the description of a component's contract (interfaces with their members'
// slots, dispatch ids, kinds and parameter types; records; enumerations; classes), a binary file
// format of our own for it, and loading and registration over the registry.
//
//   TypeLibrary lib;  std::string why;
//   if (LoadTypeLib("/var/lib/ostrel/windows/NonOstrelSampler.tlb", lib, &why) == S_OK) RegisterTypeLib(lib, path);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/types.h"

namespace platform::com {

// A parameter, field or result type: a VARENUM (VT_I4, VT_BSTR, VT_LPSTR, VT_VARIANT ...) or
// VT_USERDEFINED with the name of a record or an enumeration of the library; pointer for [out]
// and [in,out] parameters.
struct TypeRef {
  VARTYPE vt = 0;
  bool pointer = false;
  std::string userType;
  friend bool operator==(const TypeRef&, const TypeRef&) = default;
};

enum ParamFlag : std::uint8_t { PARAMFLAG_FIN = 1, PARAMFLAG_FOUT = 2, PARAMFLAG_FRETVAL = 8 };

struct ParamDesc {
  std::string name;
  TypeRef type;
  std::uint8_t flags = PARAMFLAG_FIN;
  friend bool operator==(const ParamDesc&, const ParamDesc&) = default;
};

enum class InvokeKind : std::uint8_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

struct FuncDesc {
  std::string name;
  DISPID dispid = 0;
  InvokeKind kind = InvokeKind::Method;
  std::uint16_t slot = 0;  // place after the inherited entries, from 1
  std::vector<ParamDesc> params;  // the [out,retval] one last, when there is one
  std::string help;

  const ParamDesc* Retval() const;
  size_t ArgCount() const;  // parameters a dispatch caller passes (all but the result)
  friend bool operator==(const FuncDesc&, const FuncDesc&) = default;
};

enum InterfaceFlag : std::uint16_t { IFACE_DUAL = 1, IFACE_OLEAUTOMATION = 2, IFACE_DISPATCHABLE = 4, IFACE_DISPINTERFACE = 8 };

struct InterfaceDesc {
  std::string name;
  IID iid;
  std::string base;  // "IDispatch", "IUnknown"
  std::uint16_t flags = 0;
  std::string help;
  std::vector<FuncDesc> funcs;  // in slot order

  const FuncDesc* FindByDispid(DISPID id, InvokeKind kind) const;
  // Case-insensitive; the first member with this name (a property's get comes before its put).
  const FuncDesc* FindByName(std::string_view name) const;
  friend bool operator==(const InterfaceDesc&, const InterfaceDesc&) = default;
};

struct FieldDesc {
  std::string name;
  TypeRef type;
  std::uint32_t offset = 0;
  friend bool operator==(const FieldDesc&, const FieldDesc&) = default;
};

struct RecordDesc {
  std::string name;
  GUID guid;
  std::uint32_t size = 0;
  std::uint16_t alignment = 1;
  std::vector<FieldDesc> fields;
  friend bool operator==(const RecordDesc&, const RecordDesc&) = default;
};

struct EnumMember {
  std::string name;
  std::int32_t value = 0;
  friend bool operator==(const EnumMember&, const EnumMember&) = default;
};

struct EnumDesc {
  std::string name;
  GUID guid;
  std::vector<EnumMember> members;
  friend bool operator==(const EnumDesc&, const EnumDesc&) = default;
};

enum ImplTypeFlag : std::uint8_t { IMPLTYPE_DEFAULT = 1, IMPLTYPE_SOURCE = 2 };

struct CoClassInterface {
  std::string name;
  std::uint8_t flags = 0;
  friend bool operator==(const CoClassInterface&, const CoClassInterface&) = default;
};

struct CoClassDesc {
  std::string name;
  CLSID clsid;
  std::string help;
  bool canCreate = true;
  std::vector<CoClassInterface> interfaces;
  friend bool operator==(const CoClassDesc&, const CoClassDesc&) = default;
};

struct ImportDesc {
  std::string file;
  GUID libid;
  std::uint16_t major = 0, minor = 0;
  friend bool operator==(const ImportDesc&, const ImportDesc&) = default;
};

struct TypeLibrary {
  std::string name;
  GUID libid;
  std::uint16_t major = 1, minor = 0;
  LCID lcid = 0;
  std::string help;
  std::vector<ImportDesc> imports;
  std::vector<InterfaceDesc> interfaces;
  std::vector<RecordDesc> records;
  std::vector<EnumDesc> enums;
  std::vector<CoClassDesc> coclasses;

  const InterfaceDesc* FindInterface(std::string_view name) const;  // case-insensitive
  const InterfaceDesc* FindInterface(const IID& iid) const;
  const RecordDesc* FindRecord(std::string_view name) const;
  const EnumDesc* FindEnum(std::string_view name) const;
  const CoClassDesc* FindCoClass(std::string_view name) const;
  const CoClassDesc* FindCoClass(const CLSID& clsid) const;
  friend bool operator==(const TypeLibrary&, const TypeLibrary&) = default;
};

// The library file's bytes.
std::vector<std::byte> SerializeTypeLib(const TypeLibrary& lib);
// The library, or nullopt with an error naming the offset and the field that was wrong.
std::optional<TypeLibrary> ParseTypeLib(std::span<const std::byte> bytes, std::string* error);

// TYPE_E_CANTLOADLIBRARY when the file cannot be read, TYPE_E_INVDATAREAD when it is damaged;
// the reason goes to *error.
HRESULT LoadTypeLib(const std::string& path, TypeLibrary& lib, std::string* error = nullptr);

// HKEY_CLASSES_ROOT\TypeLib\{libid}\major.minor with the path under \lcid\linux64, and the
// interfaces under HKEY_CLASSES_ROOT\Interface.
HRESULT RegisterTypeLib(const TypeLibrary& lib, const std::string& path);
HRESULT UnRegisterTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID lcid);
// TYPE_E_LIBNOTREGISTERED when it is not registered.
HRESULT QueryPathOfRegTypeLib(const GUID& libid, std::uint16_t major, std::uint16_t minor, LCID lcid, std::string& path);

// Case-insensitive ASCII comparison of member and type names.
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace platform::com
