// Translation of the server's texts by id and of short-cut texts while the default
// dictionary is open. Opening a dictionary that asks for it installs the hook into the
// server's text table, so every LoadServerString of any thread translates; closing the
// last such dictionary removes it.
//
//   std::string caption = ostrel64::LoadResString(ostrel64::SErrTimedMove);  // translated
//   std::string keys = ostrel64::ShortCutToText(0x4000 | 'S');                // "Ctrl+S"
//
// The default dictionary publishes an immutable snapshot (table and missing-translation
// mode) whenever its language or state changes; translating threads read that snapshot under
// a short lock and never touch the dictionary. A translation in progress on a thread does not
// translate the texts it loads itself (the guard is per thread).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostrel64 {

// The server's text `id`, translated while the default dictionary is open.
std::string LoadResString(int id);
std::string LoadStr(int id);

// Text of a menu short cut: low byte the key, bits 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
// Key caps ("Shift+", "Enter", ...) are translated through the open default dictionary.
std::string ShortCutToText(std::uint16_t shortCut);

enum TMenuKeyCap {
  mkcBkSp, mkcTab, mkcEsc, mkcEnter, mkcSpace, mkcPgUp, mkcPgDn, mkcEnd, mkcHome, mkcLeft,
  mkcUp, mkcRight, mkcDown, mkcIns, mkcDel, mkcShift, mkcCtrl, mkcAlt,
};
std::string GetTranslatedMenuKeyCaps(TMenuKeyCap index);
// The one-character name of a key that has no key cap ("," for the comma key), else "".
std::string GetSpecialName(std::uint16_t shortCut);

// Fills a format template ("Rack %s: tube %d", "%1:s before %0:s", "100%%") with texts. A
// template from a dictionary may ask for more inserts than the caller passes: those
// directives stay as written; inserts the template does not ask for are left out.
std::string LxFormat(std::string_view templ, std::span<const std::string> args);

// The hook the server's text table calls: `text` is the text of `id` as stored.
std::string TranslateResString(int id, std::string text);

// Called by the dictionaries (Open, Close, language and registry changes).
void LxInstallResourceHooks();
void LxRemoveResourceHooks();
bool LxResourceHooksInstalled();
void LxRefreshResourceTranslation();

}  // namespace ostrel64
