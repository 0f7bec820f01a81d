// The rack-editing forms' captions and messages by text id (31800 to 32053, the SWiz...,
// SJog..., SName... and SRackEd... constants of ostrel64/texts/ServerStrings.inc), translated
// while a dictionary is open.
//
//   std::string caption = "Platen";  GetString(SWizPlatenName, caption);  // "Platen Name"
#pragma once

#include <string>

#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

inline constexpr int kFormTextFirstId = 31800;
inline constexpr int kFormTextLastId = 32053;

// True for an id of the forms' table.
bool IsFormTextId(int id);

// text := the (translated) text of an id of the forms' table; any other id leaves text as it
// was.
void GetStringFromID(int id, std::string& text);
void GetString(int id, std::string& text);

}  // namespace ostrel64
