/*
 * Sets up the shared insert form for solutions and points editFirstSoln and editNumSolns at its
 * start and count spin edits.
 */
#include "mixora/ui/FInsertSolns.h"

namespace mixora::ui {

TInsertSolnsForm::TInsertSolnsForm(QWidget* owner)
    : TInsertForm({QStringLiteral("Insert Solutions"), QStringLiteral("editFirstSoln"), QStringLiteral("Insert before solution number"),
                   QStringLiteral("editNumSolns"), QStringLiteral("Number of solutions to insert"), 9999},
                  owner),
      editFirstSoln(first_),
      editNumSolns(count_) {}

}  // namespace mixora::ui
