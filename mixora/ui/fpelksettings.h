// The mix settings of a worksheet: 19 numbers on four pages (sampling, dispensing, mixing,
// rinsing) and three switches. Values go in and out by setting id, the worksheet's own
// numbering (TWorksheet::MixSettings); one table ties each id to its field.
//
//   TPelkSettingsForm dlg(owner);  dlg.Settings = ws.MixSettings;  dlg.LoadControls();
//   if (RunModal(dlg) == mrOk) { dlg.StoreControls();  ws.MixSettings = dlg.Settings; }
#pragma once

#include <QString>

#include <array>
#include <cstdint>

#include "mixora/ui/fbase.h"

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace mixora::ui {

class TSpinEdit;

inline constexpr int kMixSettings = 22;
inline constexpr int kMixSettingsHelpContext = 210;

// One spin field of the dialog: its page, name, label, range, default and setting id.
struct TMixField {
  int page;
  const char* name;
  const char* label;
  int min, max, def;
  int id;
};
// In the order OK checks them.
extern const std::array<TMixField, 19> kMixFields;
// The switches' setting ids.
inline constexpr int kIdMixEach = 7, kIdRinseAfterSoln = 14, kIdRinseAfterWorksheet = 16;

class TPelkSettingsForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TPelkSettingsForm(QWidget* owner = nullptr);

  // By setting id; switches are 0 or 1.
  std::array<std::int32_t, kMixSettings> Settings{};

  void LoadControls();
  void StoreControls();

  TSpinEdit* Field(int id) const;
  QTabWidget* Pages() const { return pages_; }
  QCheckBox* chkMixEach = nullptr;
  QCheckBox* chkRinseAfterSoln = nullptr;
  QCheckBox* chkRinseAfterWorksheet = nullptr;
  // Use Defaults of page 0..3.
  QPushButton* DefaultsButton(int page) const { return defaults_[page]; }
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void SetRange(TSpinEdit* field, int min, int max, int def);
  bool CheckRange(const QString& label, TSpinEdit* field, int min, int max);
  void UseDefaults(int page);

  void done(int result) override;
  void reject() override;

 private:
  QTabWidget* pages_ = nullptr;
  std::array<TSpinEdit*, 19> fields_{};
  std::array<QPushButton*, 4> defaults_{};
};

}  // namespace mixora::ui
