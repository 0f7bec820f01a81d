/*
 * Offers three ways to open a worksheet (new, new from a stored template, or load) through the
 * shared choice dialog, tagging its buttons mrChoice1 to mrChoice3.
 */
#include "mixora/ui/floadworksheet.h"

namespace mixora::ui {

TLoadWorksheetForm::TLoadWorksheetForm(QWidget* owner)
    : TChoiceForm(owner, QStringLiteral("Load Worksheet"),
                  {"Select 'New' to create a new Worksheet.",
                   "Select 'New From' to create a Worksheet using an existing Worksheet as a template.",
                   "Select 'Load' to open an existing Worksheet."},
                  {{"btnNew", "&New...", mrChoice1}, {"btnNewFrom", "New &From...", mrChoice2}, {"btnLoad", "&Load...", mrChoice3}}) {}

}  // namespace mixora::ui
