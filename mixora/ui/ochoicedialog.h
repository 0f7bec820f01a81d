// A dialog of fixed choices: lines of text over a row of buttons, each closing the dialog
// with its own result (the custom results -1, -2, -3 tell the alternatives apart), then
// Cancel and Help. The load-worksheet, start-mix and stop-mix dialogs are made of it.
#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

#include "mixora/ui/fbase.h"

class QPushButton;

namespace mixora::ui {

// Results of the alternatives.
inline constexpr int mrChoice1 = -1, mrChoice2 = -2, mrChoice3 = -3;

struct TChoice {
  const char* name;
  const char* caption;
  int result;
};

class TChoiceForm : public TBaseForm {
  Q_OBJECT
 public:
  TChoiceForm(QWidget* owner, const QString& caption, std::initializer_list<const char*> texts,
              std::initializer_list<TChoice> choices);

  QPushButton* Button(const QString& name) const;
  void reject() override;
};

}  // namespace mixora::ui
