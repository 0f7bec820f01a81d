// The program's own string cell: it never reads the table's data pointer itself; three
// events turn the application's record into the text shown and edited, turn an edited
// text back into the record, and decide whether a text may be saved.
//
//   TGrdTCString2 cell(form);  cell.OnDataToText = [](auto&, const void* d) { return Text(d); };
//   cell.OnIsTextValid = [](auto&, const std::string& t) { return !t.empty(); };
#pragma once

#include "mixora/grid/GrdTCEdt.h"

namespace mixora::grid {

class TGrdTCString2 : public TGrdTCString {
  Q_OBJECT
 public:
  using TGrdTCDataToTextEvent = std::function<std::string(TGrdTCString& sender, const void* data)>;
  using TGrdTCTextToDataEvent =
      std::function<void(TGrdTCString& sender, const std::string& text, void* data)>;
  using TGrdTCIsValidEvent = std::function<bool(TGrdTCString& sender, const std::string& text)>;

  explicit TGrdTCString2(QObject* owner = nullptr);

  TGrdTCTextToDataEvent OnTextToData;
  TGrdTCDataToTextEvent OnDataToText;
  TGrdTCIsValidEvent OnIsTextValid;

  void Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
             const TGrdCellAttributes& attrs, const void* data) override;
  bool CanSaveEditedData(bool save) override;
  void SaveEditedData(void* data) override;
  // The records take any length: MaxLength only limits typing, 0 not at all.
  int EditorMaxLength() const override;

 protected:
  std::string EditText(const void* data) const override;
};

}  // namespace mixora::grid
