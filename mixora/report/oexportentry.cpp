#include "mixora/report/oexportentry.h"

namespace mixora::report {

// Stands in until the text export is built: exports nothing.
void ExportWorksheet(QWidget*, TWorksheet&) {}

}  // namespace mixora::report
