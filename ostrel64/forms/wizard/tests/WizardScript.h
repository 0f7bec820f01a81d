// Answers for the operator in the wizard's tests: nested modal dialogs run the scripted
// steps in order, questions are answered Yes (or as set), warnings are recorded, and every
// dialog a step sees is saved as a screenshot in the build tree.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ostrel64/forms/wizard/UWizardPrompts.h"

namespace ostrel64 {

class WizardScript {
 public:
  using Step = std::function<int(QDialog&)>;
  WizardScript() {
    auto& p = WizardPrompts();
    p.Ask = [this](QWidget*, const QString& text) {
      questions.push_back(text.toStdString());
      return answer;
    };
    p.Warn = [this](QWidget*, const QString& text) { warnings.push_back(text.toStdString()); };
    p.Beep = [this] { ++beeps; };
    p.Exec = [this](QDialog& d) {
      if (steps.empty()) return static_cast<int>(QDialog::Rejected);
      Step s = std::move(steps.front());
      steps.pop_front();
      d.show();
      Shoot(d, d.objectName());
      const int r = s(d);
      d.hide();
      return r;
    };
  }
  ~WizardScript() { ResetWizardPrompts(); }
  WizardScript(const WizardScript&) = delete;
  WizardScript& operator=(const WizardScript&) = delete;

  // Saves a picture of the widget as <build>/screenshots/<name>.png.
  static void Shoot(QWidget& w, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + name + ".png");
  }

  std::deque<Step> steps;
  bool answer = true;
  std::vector<std::string> questions;
  std::vector<std::string> warnings;
  int beeps = 0;
};

}  // namespace ostrel64
