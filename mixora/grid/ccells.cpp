#include "mixora/grid/ccells.h"

namespace mixora::grid {

TGrdTCString2::TGrdTCString2(QObject* owner) : TGrdTCString(owner) { UseASCIIZStrings = true; }

std::string TGrdTCString2::EditText(const void* data) const {
  return OnDataToText ? OnDataToText(const_cast<TGrdTCString2&>(*this), data) : std::string();
}

void TGrdTCString2::Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
                          const TGrdCellAttributes& attrs, const void* data) {
  TGrdBaseTableCell::Paint(canvas, rect, row, col, attrs, data);
  if (attrs.Access == TGrdTblAccess::otxInvisible) return;
  const std::string text = EditText(data);
  if (!text.empty()) PaintText(canvas, rect, text, attrs);
}

bool TGrdTCString2::CanSaveEditedData(bool save) {
  if (!save || !OnIsTextValid || Editor() == nullptr) return true;
  return OnIsTextValid(*this, Editor()->text().toStdString());
}

void TGrdTCString2::SaveEditedData(void* data) {
  if (data != nullptr && OnTextToData && Editor() != nullptr)
    OnTextToData(*this, Editor()->text().toStdString(), data);
}

int TGrdTCString2::EditorMaxLength() const {
  return MaxLength() != 0 ? MaxLength() : 32767;
}

}  // namespace mixora::grid
