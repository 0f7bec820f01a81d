// Shorthand of the window's code for a UTF-8 std::string as a QString.
//
//   label->setText(Q(worksheet.Name));
#pragma once

#include <QString>

#include <string>

namespace mixora::app {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace mixora::app
