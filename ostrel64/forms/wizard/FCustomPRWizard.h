// TCustomPRWizard: the three-page "Custom Platen and Custom Rack Editor". Page 1 lists the
// platens (add, copy, rename, remove), page 2 the chosen platen's rack positions taught with
// the probe, page 3 the racks (add, copy, rename, edit in the rack editor, remove, save).
// Built-in platens and native racks are listed but cannot change. Saving goes through
// TWizardStore: a failure is shown naming the file, and the record stays unsaved.
//
//   ShowCustomPRWizard(driver, parentWId, false);      // modal over the client's window
//   PlugCustomPRWizard();                              // IForms reaches it through the route
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ostrel64/forms/UWizardStore.h"
#include "ostrel64/forms/widgets/FMainBaseForm.h"
#include "ostrel64/forms/wizard/FSamplerCtrl.h"

namespace ostrel64 {

class TCustomPlaten;

class TCustomPRWizard : public TMainBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TCustomPRWizard")
 public:
  static constexpr int kPlatenListWidth = 284;  // 300 while its scroll bar shows
  static constexpr int kPositionListWidth = 140;  // 156 while its scroll bar shows
  TCustomPRWizard(QWidget* parent, TvAutosamplerMetrics& metrics, TJogMachine machine);
  ~TCustomPRWizard() override;

  QStackedWidget* WizardPageControl;
  QLabel *Heading, *SubHeading, *Comment, *StatusLabel;
  QListWidget* PlatenListView;
  QTreeWidget* RackPosListView;
  QTreeWidget* RackNameListView;
  QPushButton *AddPlatenBtn, *CopyPlatenBtn, *EditPlatenBtn, *RemovePlatenBtn;
  QPushButton *AddPadPosBtn, *EditPadBtn, *RemovePadBtn, *MoveUpPadBtn, *MoveDnPadBtn, *GoToBtn;
  QPushButton *AddRackBtn, *CopyRackBtn, *RenameRackBtn, *EditRackBtn, *RemoveRackBtn, *SaveRackBtn;
  QPushButton *HelpBtn, *SaveBtn, *BackBtn, *NextBtn, *CancelBtn;
  TCustomPlaten* mPlaten;

  TWizardStore& Store() { return mStore; }
  std::vector<TCustomPlatenRec*> Platens() const;
  std::vector<TSamplerRackRec*> Racks() const;
  TCustomPlatenRec* CurrentPlaten() const { return mCurrentPlaten; }
  TSamplerRackRec* CurrentRack() const { return mCurrentRack; }
  int Page() const { return WizardPageControl->currentIndex(); }
  const TJogMachine& Machine() const { return mMachine; }
  // The event loop level the wizard was shown at: it is deleted only from there.
  int ShownAtLoopLevel() const { return mShownAtLoopLevel; }
  void SetShownAtLoopLevel(int level) { mShownAtLoopLevel = level; }

  // Writes one record; a failure is shown naming the file. True when written.
  bool SavePlaten(TCustomPlatenRec& platen);
  bool SaveRack(TSamplerRackRec& rack);
  void SavePlatenRackFiles();
  void SetProbePosition(bool show, float x, float y);
  void ShowStatusMessage(const QString& text, bool beep);
  void EnableDisable();
  void UpdatePadPositions();

  void Next();
  void Back();

 protected:
  void OnDriverNotice(const TDriverNotice& notice) override;
  // Double clicks on the lists, and the platen and position lists widening for their scroll bars.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry;
  void FillLists();
  void SelectPlaten(int row);
  void SelectRack(int row);
  std::vector<std::string> PlatenNames() const;
  std::vector<std::string> RackNames() const;
  std::vector<int> RackNumbers() const;
  std::vector<int> PlatenNumbers() const;
  void ShowPage(int page);
  int SelectedPosition() const;  // 1-based, 0 none
  TJogLimits PlatenLimits() const;
  void ReportSaveFailure(const std::string& why);

  void AddPlaten();
  void CopyPlaten();
  void RenamePlaten();
  void RemovePlaten();
  void AddPosition();
  void EditPosition();
  void RemovePosition();
  void MovePosition(int delta);
  void GoToPosition();
  void AddRack();
  void CopyRack();
  void RenameRack();
  void EditRack();
  void RemoveRack();
  void SaveRackClick();
  void SaveClick();

  TvAutosamplerMetrics& mMetrics;
  TWizardStore mStore;
  TJogMachine mMachine;
  std::vector<std::shared_ptr<TCustomPlatenRec>> mPlatenList;
  std::vector<std::shared_ptr<TSamplerRackRec>> mRackList;
  std::vector<bool> mBuiltInPlaten;
  TCustomPlatenRec* mCurrentPlaten = nullptr;
  TSamplerRackRec* mCurrentRack = nullptr;
  bool mDefault = false;
  bool mDefaultRack = false;
  std::int32_t mDefaultX = 0, mDefaultY = 0;
  int mShownAtLoopLevel = 0;
};

// Shows the wizard: embedded in the client's widget (nonModal) or modal over it. The modal
// wizard returns false however it ends. Its geometry and action thread are those of the
// sampler object's stack on the form route, kept while the wizard is open. Throws
// EFormHostError when it cannot be shown.
bool ShowCustomPRWizard(TOstrel6xRS232Sampler* sampler, std::intptr_t parent, bool nonModal, std::intptr_t& form);
void CloseCustomPRWizard();
TCustomPRWizard* CustomPRWizard();

// Plugs the wizard into the sampler object's form route (IForms 7 and 8). When the stack it
// works on goes, the wizard closes on the GUI thread.
void PlugCustomPRWizard();

}  // namespace ostrel64
