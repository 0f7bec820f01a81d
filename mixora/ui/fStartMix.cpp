/*
 * Offers two choices, mix all rows or mix selected rows, through the shared choice dialog, tagging
 * its buttons mrChoice1 and mrChoice2.
 */
#include "mixora/ui/fStartMix.h"

namespace mixora::ui {

TStartMixForm::TStartMixForm(QWidget* owner)
    : TChoiceForm(owner, QStringLiteral("Start mixing"),
                  {"Choose the worksheet solution rows to process - note that previously mixed solutions (rows with light blue background) will be skipped."},
                  {{"btnMixAll", "Mix &All Rows", mrChoice1}, {"btnMixSelected", "Mix &Selected Row(s)", mrChoice2}}) {}

}  // namespace mixora::ui
