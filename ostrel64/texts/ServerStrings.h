// The server's user-visible texts by numeric id, from one compiled-in table. Code refers to a
// text by its constant; the table (ServerStrings.inc) holds the default text of each id.
//
//   std::string text = ostrel64::LoadServerString(ostrel64::SErrTimedMove);
//   std::string prefix = ostrel64::LoadServerString(ostrel64::SComPortPrefix);  // "COM"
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

// The text of `id`; an empty text for an id the table does not hold.
std::string LoadServerString(int id);

}  // namespace ostrel64
