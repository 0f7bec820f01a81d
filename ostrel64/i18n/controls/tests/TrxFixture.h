// Test helpers: a string table held in a map, and a capture of the controls' warnings.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <string>

#include "ostrel64/i18n/LxDictio.h"
#include "ostrel64/i18n/controls/UTrxData.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64::trxtest {

// A string table of its own, falling back to the server's (for the edit's messages).
inline TIntxResource Table(std::map<int, std::string> texts) {
  return [texts = std::move(texts)](int id) {
    const auto it = texts.find(id);
    return it != texts.end() ? it->second : LoadServerString(id);
  };
}

// Collects the warnings the controls show instead of opening message boxes.
struct Warnings {
  QStringList shown;
  Warnings() {
    SetTrxMessageHandler([this](QWidget*, const QString& text) { shown << text; });
  }
  ~Warnings() {
    SetTrxMessageHandler(nullptr);
    LxResetFormatSettings();
  }
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;
};

inline void UseDecimalSeparator(const char* sep) {
  auto f = LxFormatSettings();
  f.DecimalSeparator = sep;
  LxSetFormatSettings(f);
}

}  // namespace ostrel64::trxtest
