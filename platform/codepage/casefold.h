// Case-insensitive comparison and upper-casing of UTF-8 text by Unicode's simple case
// mappings, independent of the process locale.
//
//   platform::codepage::iequals("My Rack.CRK", "my rack.crk");   // true
//   platform::codepage::upper_same_length("mg/l é");             // "MG/L É"
#pragma once

#include <string>
#include <string_view>

namespace platform::codepage {

// True when the texts are equal after simple case folding. Malformed bytes compare as
// themselves.
bool iequals(std::string_view a, std::string_view b);

// <0, 0 or >0 as a is below, equal to or above b after simple case folding (by code
// point).
int icompare(std::string_view a, std::string_view b);

// Upper case by code point. A character whose upper case has a different UTF-8 length
// is left as it is, so byte positions found in the result hold in the original.
std::string upper_same_length(std::string_view text);

}  // namespace platform::codepage
