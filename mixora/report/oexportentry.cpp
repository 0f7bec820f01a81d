/*
 * Runs a freshly made TExportCommand on the given owner and worksheet.
 */
#include "mixora/report/oexportentry.h"

#include "mixora/report/FExporting.h"

namespace mixora::report {

void ExportWorksheet(QWidget* owner, TWorksheet& worksheet) { TExportCommand{}.Execute(owner, worksheet); }

}  // namespace mixora::report
