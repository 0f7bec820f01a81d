/*
 * Sets up a two-button choice form: Stop Now returns mrChoice1, and Stop after current row returns
 * mrChoice2.
 */
#include "mixora/ui/FStopMix.h"

namespace mixora::ui {

TStopMixForm::TStopMixForm(QWidget* owner)
    : TChoiceForm(owner, QStringLiteral("Stop Mixing"),
                  {},
                  {{"btnStopNow", "Stop &Now", mrChoice1}, {"btnStopAfter", "&Stop after current row", mrChoice2}}) {}

}  // namespace mixora::ui
