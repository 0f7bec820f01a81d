// The store of the settings password and the "just installed" flag: "mixoreg.ini",
// section "GENERAL", in the program's folder. The password is kept scrambled (every byte
// of its Windows-1252 form XORed with $FF); an empty or missing value means no password.
//
//   mixora::TSettingsPasswordStore store(folder);  store.Load();
//   std::string password = mixora::UnscramblePassword(store.Password);
#pragma once

#include <string>
#include <string_view>

namespace mixora {

class TSettingsPasswordStore {
 public:
  // `folder` ends with a separator.
  explicit TSettingsPasswordStore(std::string folder) : folder_(std::move(folder)) {}

  std::string FileName() const { return folder_ + "mixoreg.ini"; }

  // "Just Installed" (TRUE exactly when the text is "TRUE") and "Password" (stored form;
  // empty when the key is missing).
  void Load();
  // Writes both values; returns an error text, empty on success.
  std::string Save() const;

  bool JustInstalled = false;
  std::string Password;  // stored (scrambled) form

  // One value of the store file, read or written on its own.
  std::string ReadIniString(std::string_view section, std::string_view key,
                            std::string_view def) const;
  std::string WriteIniString(std::string_view section, std::string_view key,
                             std::string_view value) const;

 private:
  std::string folder_;
};

// The stored form of a password. Returns false with `error` set when the password holds
// a character without a Windows-1252 byte or one whose scrambled byte would break the
// file's line (NUL, CR, LF: the characters "ÿ", "ò" and "õ").
bool ScramblePassword(std::string_view password, std::string& stored, std::string& error);
// The password from its stored form (the same XOR); empty for an empty stored form.
std::string UnscramblePassword(std::string_view stored);

}  // namespace mixora
