// The combo-box cell: shows one entry of a list of texts and edits it in place with a combo
// box. Its data is a TGrdComboCellData record owned by the application; with
// UseRunTimeItems the record also names the list to offer.
//
//   TGrdTCComboBox cell(form);  cell.SetItems({"Rack 10", "Rack 20"});
//   cell.Style = TComboBoxStyle::csDropDownList;  table.Columns().SetDefaultCell(1, &cell);
#pragma once

#include "mixora/grid/GrdTable.h"

#include <QComboBox>
#include <QPointer>

#include <string>
#include <vector>

namespace mixora::grid {

enum class TComboBoxStyle : std::uint8_t {
  csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable,
};

struct TGrdComboCellData {
  std::int32_t ItemIndex = -1;                          // -1: none
  const std::vector<std::string>* Items = nullptr;      // the list, with UseRunTimeItems
  std::string ValueText;                                // at most 255 bytes
};

class TGrdTCCustomComboBox;

class TGrdTCComboBoxEdit : public QComboBox {
  Q_OBJECT
 public:
  TGrdTCComboBoxEdit(TGrdTCCustomComboBox& cell, QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool FilterKey(QKeyEvent* e, bool in_edit);
  TGrdTCCustomComboBox& cell_;
};

class TGrdTCCustomComboBox : public TGrdTCBaseString, public TGrdEditingCell {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TGrdTCCustomComboBox& sender)>;
  static constexpr int kArrowWidth = 8;
  static constexpr int kButtonWidth = kArrowWidth + 11;

  explicit TGrdTCCustomComboBox(QObject* owner = nullptr);
  ~TGrdTCCustomComboBox() override;

  int DropDownCount = 8;
  std::uint16_t MaxLength = 0;
  TComboBoxStyle Style = TComboBoxStyle::csDropDown;
  bool AutoAdvanceChar = false;
  bool AutoAdvanceLeftRight = false;
  bool SaveStringValue = false;
  bool UseRunTimeItems = false;
  TNotifyEvent OnChange, OnDropDown;

  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  bool ShowButton() const { return show_button_; }
  void SetShowButton(bool v);
  bool AcceptActivationClick() const override { return accept_click_; }
  void SetAcceptActivationClick(bool v) { accept_click_ = v; }
  TGrdTCComboBoxEdit* Editor() const { return editor_; }
  bool Editable() const { return Style == TComboBoxStyle::csDropDown || Style == TComboBoxStyle::csSimple; }

  void Paint(TGrdCanvas& canvas, const TRect& rect, int row, int col,
             const TGrdCellAttributes& attrs, const void* data) override;
  void StartEditing(TGrdCustomTable& table, int row, int col, const TRect& rect,
                    const TGrdCellAttributes& attrs, TGrdTblEditorStyle style, void* data) override;
  void StopEditing(bool save, void* data) override;
  void SaveEditedData(void* data) override;
  QWidget* EditHandle() const override { return editor_; }
  void EditHide() override;
  void EditMove(const TRect& rect) override;

  // The text a record shows (empty when it names no item and the style keeps no text).
  std::string DisplayText(const TGrdComboCellData* data) const;

 private:
  const std::vector<std::string>& ListOf(const TGrdComboCellData* data) const;
  QPointer<TGrdTCComboBoxEdit> editor_;
  std::vector<std::string> items_;
  bool sorted_ = false;
  bool show_button_ = true;
  bool accept_click_ = true;
  bool three_d_ = false;
};

class TGrdTCComboBox : public TGrdTCCustomComboBox {
  Q_OBJECT
 public:
  using TGrdTCCustomComboBox::TGrdTCCustomComboBox;
};

}  // namespace mixora::grid
