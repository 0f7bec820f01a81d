/*
 * Looks up the rack-editing forms' texts by id, accepting only ids in the forms' range that the
 * server string table actually holds.
 */
#include "ostrel64/forms/uInternationaliseString.h"

#include "ostrel64/i18n/LxResStr.h"

namespace ostrel64 {

// The range test comes first. Inside the range, an id counts only when the server table has a
// non-empty text for it, so the gaps in the range are refused too.
bool IsFormTextId(int id) {
  if (id < kFormTextFirstId || id > kFormTextLastId) return false;
  return !LoadServerString(id).empty();
}

void GetStringFromID(int id, std::string& text) {
  // For a refused id the caller's text is left exactly as it was passed in.
  if (IsFormTextId(id)) text = LoadResString(id);
}

// Same behaviour as GetStringFromID under a second name.
void GetString(int id, std::string& text) { GetStringFromID(id, text); }

}  // namespace ostrel64
