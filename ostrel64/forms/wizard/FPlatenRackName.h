// TPlatenRackName: the small modal dialog that names a new custom platen or rack, renames one
// or names a copy. The name goes in and comes back as a value; a name that is blank after
// trimming, in use by another platen or rack in any case, or refused by the file name rule
// keeps the dialog open with the reason shown under the field.
//
//   std::optional<std::string> n = ShowPlatenRackNameNewDlg(names, this, "Sampler Platen Name");
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "ostrel64/forms/widgets/UBaseForm.h"

namespace ostrel64 {

class TPlatenRackName : public TBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TPlatenRackName")
 public:
  TPlatenRackName(QWidget* parent, std::vector<std::string> listOfNames, std::string name, bool editingName);

  QLineEdit* NameEdit;
  QLabel* PlatenRackLabel;
  QLabel* ReasonLabel;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  // The accepted name (trimmed).
  const std::string& Name() const { return mAccepted; }

  void accept() override;

 private:
  std::vector<std::string> mListOfNames;
  std::string mCurrentName;
  bool mEditingName;
  std::string mAccepted;
};

// Each shows the dialog modally over `parent` and gives the accepted name, or nullopt.
std::optional<std::string> ShowPlatenRackNameNewDlg(std::vector<std::string> names, QWidget* parent,
                                                    const std::string& name);
std::optional<std::string> ShowPlatenRackNameEditDlg(std::vector<std::string> names, QWidget* parent,
                                                     const std::string& name);
// Proposes `name` + "1", "2", ... (the first not in use) and names a copy.
std::optional<std::string> ShowPlatenRackNameCopyDlg(std::vector<std::string> names, QWidget* parent,
                                                     const std::string& name);

}  // namespace ostrel64
