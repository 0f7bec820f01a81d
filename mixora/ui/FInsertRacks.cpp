/*
 * Sets up the shared insert form for racks and points editFirstRack and editNumRacks at its start
 * and count spin edits.
 */
#include "mixora/ui/FInsertRacks.h"

namespace mixora::ui {

TInsertRacksForm::TInsertRacksForm(QWidget* owner)
    : TInsertForm({QStringLiteral("Insert Racks"), QStringLiteral("editFirstRack"), QStringLiteral("Insert before rack number"),
                   QStringLiteral("editNumRacks"), QStringLiteral("Number of racks to insert"), 99},
                  owner),
      editFirstRack(first_),
      editNumRacks(count_) {}

}  // namespace mixora::ui
