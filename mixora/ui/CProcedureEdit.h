// The editor of a worksheet's preparation procedure: shows the stored rich text formatted
// and gives it back as rich text once the operator has changed it. A procedure holding what
// the editor cannot show (a picture, an object, ...) is shown read-only with a hint above it
// and given back exactly as stored.
//
//   auto* edit = new mixora::ui::TProcedureEdit;  edit->SetProcedure(ws.MethodNotes);
//   connect(edit, &TProcedureEdit::editingFinished, [&] {
//     if (edit->IsChanged()) { ws.MethodNotes = edit->Procedure(); edit->MarkStored(); }
//   });
#pragma once

#include <QTextEdit>

#include <string>

class QAction;
class QLabel;

namespace mixora::ui {

class TProcedureEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TProcedureEdit(QWidget* parent = nullptr);

  // Shows a stored procedure (rich or plain text); `editable` false keeps it read-only
  // whatever it holds (the checklist).
  void SetProcedure(const std::string& stored, bool editable = true);
  // The stored text when unchanged or not editable, else the edited document as rich text.
  std::string Procedure() const;
  // True once the operator has changed an editable procedure since it was set or stored.
  bool IsChanged() const;
  // The procedure now given back is stored: it counts as unchanged again.
  void MarkStored();
  // True when the procedure holds what the editor cannot show.
  bool HoldsUnshownContent() const { return unshown_; }
  QString HintText() const;

  // Applies a font to the selection (to the text typed next without one).
  void ApplyFont(const QFont& font);

  QAction* CutAction() const { return cut_; }
  QAction* CopyAction() const { return copy_; }
  QAction* PasteAction() const { return paste_; }
  QAction* SelectAllAction() const { return selectAll_; }
  QAction* FontAction() const { return font_; }

 signals:
  // Focus left the editor.
  void editingFinished();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ChooseFont();
  void PlaceHint();

  std::string stored_;
  bool unshown_ = false;
  bool editable_ = true;
  QLabel* hint_;
  QAction* cut_;
  QAction* copy_;
  QAction* paste_;
  QAction* selectAll_;
  QAction* font_;
};

}  // namespace mixora::ui
