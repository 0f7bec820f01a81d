// The text from which a type library is generated: one description of a contract, read by the
// build's generator. Line by line ('#' starts a comment):
//
//   library NonOstrelSampler {93F99639-...} 1.0 lcid 0x409 help "..."
//   import stdole2.tlb {00020430-0000-0000-C000-000000000046} 2.0
//   enum TMoveID {...}          / midGoToTube = 0 / ... / end
//   record TSamplerStateRec {...} size 16 align 2   / samplerReady bool @0 / ... / end
//   interface ISampler {...} dual help "..."          / SamplerGotoTube method 2 (uint rackNo, uint tubeNo, bool wait) -> long / end
//   dispinterface ISamplerEvents {...}                / MoveComplete method 2 (TMoveID moveID) / end
//   coclass Ostrel64 {...} help "..."                 / ISampler default / ISamplerEvents default source / end
//
// Member lines: Name method|get|put DISPID [(params)] [-> result] [help "..."]; a parameter is
// [[in]|[out]|[in,out]] type[*] name. Types: long uint uchar char uint16 bool single double BSTR
// LPSTR VARIANT LONG_PTR OLE_HANDLE, or a record or enumeration of the library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/typelib.h"

namespace platform::com {

// The library, or nullopt with "source:line: what was wrong" in *error.
std::optional<TypeLibrary> ParseTypeLibDescription(std::string_view text, const std::string& source, std::string* error);

// The description's spelling of a type ("long", "LONG_PTR", a record name ...).
std::string DescribeType(const TypeRef& t);

}  // namespace platform::com
