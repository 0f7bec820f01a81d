// The component columns of a worksheet, one tab each: name, comment, source rack and tube,
// bulk concentration, units and display mode, with the concentration calculator. Works on
// copies; the caller hands the result, in tab order, to TWorksheet::SetComponents. A
// component added here is new (number 0), whichever component lent it its values.
//
//   TSolnComponentsForm dlg(owner);  dlg.AddRack(1, &rackType, "Bulk");  dlg.AddComponent(c);
//   if (RunModal(dlg) == mrOk) ws.SetComponents(dlg.Components());
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "mixora/ui/fbase.h"
#include "mixora/worksheet/OSolnComponent.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace mixora {
class TPeriodicTable;
class TRackType;
}  // namespace mixora

namespace mixora::ui {

inline constexpr int kMaxComponentTabs = 99;

class TSolnComponentsForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TSolnComponentsForm(QWidget* owner = nullptr);
  ~TSolnComponentsForm() override;

  // What a new component starts with (the settings' solutioncomponents.* values), the
  // marker of a target tube, and the periodic table of the calculator (may be null).
  QString NewName = QStringLiteral("??");
  float NewConc = 1000.0f;
  QString NewUnits = QStringLiteral("ppm");
  int NewRackNum = 1;
  QString Marker = QStringLiteral("@");
  const TPeriodicTable* Table = nullptr;

  void AddComponent(const TSolnComponent& component);
  // One line per worksheet rack, in rack order; `rackType` may be null.
  void AddRack(const TRackType* rackType, const QString& label);
  bool StoreComponent();
  void SelectTab(int index);
  // Copies in tab order.
  std::vector<TSolnComponent> Components() const;
  int CurrentIndex() const { return current_; }
  TSolnComponent* Current() const;

  void AddClick();
  void DeleteClick();
  void Shift(int by);
  void CalcClick();

  QTabBar* tabs = nullptr;
  QLineEdit* editName = nullptr;
  QLineEdit* editComment = nullptr;
  QComboBox* cbRackNum = nullptr;
  QLineEdit* editTubeNum = nullptr;
  QLineEdit* editConc = nullptr;
  QLineEdit* editConcUnits = nullptr;
  QRadioButton* rdoConc = nullptr;
  QRadioButton* rdoVolume = nullptr;
  QPushButton* btnConcCalc = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnShiftLeft = nullptr;
  QPushButton* btnShiftRight = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;

 private:
  void TabChanged(int index);
  void EnableFields();
  void RebuildTabs();

  std::vector<std::unique_ptr<TSolnComponent>> components_;
  std::vector<const TRackType*> racks_;
  int current_ = -1;
  bool muted_ = false;
};

}  // namespace mixora::ui
