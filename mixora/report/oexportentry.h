// The worksheet's export as text: what the report dialog's "&Export..." runs. The export
// asks for the file itself and reports its own outcome.
//
//   mixora::report::ExportWorksheet(mainWindow, *worksheet);
#pragma once

class QWidget;

namespace mixora {
class TWorksheet;
}

namespace mixora::report {

void ExportWorksheet(QWidget* owner, TWorksheet& worksheet);

}  // namespace mixora::report
