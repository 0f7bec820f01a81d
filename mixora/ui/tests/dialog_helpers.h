// Driving modal dialogs from a test: a script of steps run against each modal window as it
// opens (message boxes answered and their texts kept), help pages caught instead of opened,
// and screenshots of dialogs written into the build tree.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace dialogtest {

// Runs each step, in order, on the active modal window once it differs from the one the
// previous step handled. A step for a message box records its text and clicks a button.
class TModalScript {
 public:
  using TStep = std::function<void(QWidget*)>;
  TModalScript();
  ~TModalScript();

  TModalScript& Then(TStep step);
  // Answers the next message box with the button of that object name ("OK", "Yes", ...).
  TModalScript& Answer(const QString& button = QStringLiteral("OK"));
  // Message box texts seen so far, in order.
  QStringList Boxes;
  bool Done() const { return steps_.empty(); }

 private:
  void Tick();
  std::deque<TStep> steps_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

// Pages the help system was asked to open since the last Take.
std::vector<QUrl>& OpenedPages();

// Writes a picture of the widget as "<name>.png" under the build tree's screenshot folder.
void Shoot(QWidget* widget, const QString& name);

}  // namespace dialogtest

#include <cstdint>
#include <string>

#include "mixora/worksheet/oracktypes.h"

namespace dialogtest {

// A platen record of that id and name whose first `used` positions are defined.
mixora::TPlatenType Platen(std::int32_t id, int used, const std::string& name);
// A rack type of that name, id, tube count and tube volume (mL).
mixora::TRackType RackType(const std::string& name, std::uint8_t id, std::int16_t tubes, std::int32_t volume);

// The typed texts every spin field is tried with: blank, words, decimals, beyond 32 bits,
// and around both ends of its range. `value` is the outcome when accepted.
struct TTyped {
  QString text;
  bool ok;
  int value;
};
std::vector<TTyped> TypedTexts(int min, int max);

}  // namespace dialogtest
