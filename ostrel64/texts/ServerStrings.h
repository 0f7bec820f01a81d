// The server's user-visible texts by numeric id, from one compiled-in table. Code refers to a
// text by its constant; the table (ServerStrings.inc) holds the default text of each id.
//
//   std::string text = ostrel64::LoadServerString(ostrel64::SErrTimedMove);
//   std::string prefix = ostrel64::LoadServerString(ostrel64::SComPortPrefix);  // "COM"
//
// While a dictionary is open, the localization library hooks the loads (SetServerStringHook)
// so every text comes back in the operator's language; this table does not know about it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostrel64 {

// One constant per text: SErrTimedMove = 65225, ...
enum TServerStringId : int {
#define SERVER_STRING(name, id, text) name = id,
#include "ostrel64/texts/ServerStrings.inc"
#undef SERVER_STRING
};

struct TServerString {
  int id;
  std::string_view text;
};

// Every text of the table, ascending by id.
std::span<const TServerString> ServerStringTable();

// The text of `id`; an empty text for an id the table does not hold. A non-empty text goes
// through the installed translation hook, if any.
std::string LoadServerString(int id);

// Translation of loaded texts: the localization library installs one while a dictionary is
// open. It gets the id and the stored text and returns the text to show; it may be called
// on any thread. nullptr (the start state) hands texts back as stored.
using TServerStringHook = std::string (*)(int id, std::string text);
void SetServerStringHook(TServerStringHook hook);
TServerStringHook ServerStringHook();

}  // namespace ostrel64
