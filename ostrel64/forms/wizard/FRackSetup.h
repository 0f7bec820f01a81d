// TRackSetupForm: the modal "Rack Setup" dialog that defines one custom rack: description,
// regular grid or hand-made tube list, numbering, stagger, dimensions, counts, tube size and
// the tube centres (a regular rack's from a taught first and last tube). It edits the
// caller's record in place; Cancel gives the record back as it was opened or last saved.
// Save writes the rack through the function the wizard hands in.
//
//   TRackSetupArgs a{...};  if (ShowRackSetupForm(this, "Add", machine, rack, a, save)) ...
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "ostrel64/forms/wizard/FSamplerCtrl.h"
#include "ostrel64/forms/widgets/UBaseForm.h"
#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

class TCustomPlaten;

using TSaveRackFunction = std::function<bool(TSamplerRackRec& rack, std::string* error)>;

struct TRackSetupArgs {
  float platenMaxX = 0, platenMaxY = 0;  // metres
  float maxDownHeight = 0;               // mm
  float rackOffsetX = 0, rackOffsetY = 0;  // metres: the rack position
  bool rotate = false;
};

class TRackSetupForm : public TBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TRackSetupForm")
 public:
  static constexpr int kTubeListWidth = 140;  // 156 while its scroll bar shows
  TRackSetupForm(QWidget* parent, const std::string& caption, TJogMachine machine, TSamplerRackRec& rack,
                 TRackSetupArgs args, TSaveRackFunction save);

  QTabWidget* Pages;
  QLineEdit* RackDesMemo;
  QRadioButton *RegularRadio, *CustomRadio;
  QRadioButton *PatternRegular, *PatternOdd, *PatternEven, *PatternOffset;
  QRadioButton *DirectionX, *DirectionY;
  QRadioButton *Horizontal, *Vertical;
  // Never shown: it carries the record's inverted stagger, which a click flips.
  QCheckBox* InvertCheckBox;
  QSpinBox *WidthEdit, *LengthEdit, *ColsTrxNumericEdit, *RowsTrxNumericEdit, *DiameterEdit, *VolumeEdit;
  QTreeWidget* FirstLastList;
  QTreeWidget* TubeList;
  QPushButton *EditFirstLastButton, *CalcTubePosButton, *AddTubeBtn, *EditTubeBtn, *RemoveTubeBtn, *GoToBtn,
      *MoveUpBtn, *MoveDownBtn, *HelpBtn, *SaveBtn, *OKBtn, *CancelBtn;
  QLabel* StatusLabel;
  QLabel *StyleIllustration, *LayoutIllustration;
  TCustomPlaten* mRack;

  // Reads the form into the record.
  void SaveRackDetailsFromForm();
  void LoadRackDetailsIntoForm();
  void UpdateTubePositions();
  void EnableDisable();
  // Calculate; a refusal is shown with its reason and changes nothing.
  bool Calculate();
  void SetProbePosition(bool show, float x, float y);
  // Shows the illustration of group box `tag` of the page (0 for none): its pictures, the
  // checked choice's framed. The active box's caption turns bold.
  void MakeActivePanel(int page, int tag);
  int ActivePanel() const { return mActivePanel; }
  // The resource names of the pictures the box shows, in button order.
  QStringList IllustrationNames(int page, int tag) const;

  // The odd-count rule on leaving a count; true when the count was lowered.
  bool CheckOddCount();

  void reject() override;

 protected:
  void OnDriverNotice(const TDriverNotice& notice) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TeachFirstLast();
  void AddTubeClick();
  void EditTubeClick();
  void RemoveTubeClick();
  void MoveTube(int delta);
  void GoToClick();
  void SaveClick();
  void RackTypeClick();
  // Numbering, pattern and direction boxes shown and the counts open for a regular rack.
  void ShowRegularBoxes(bool regular);
  void InvertClick(bool checked);
  void Changed();
  int SelectedTube() const;  // 1-based, 0 none
  TJogLimits TubeLimits() const;

  TJogMachine mMachine;
  TSamplerRackRec& mCurrentRack;
  TSamplerRackRec mCurrentRackOrig;
  TRackSetupArgs mArgs;
  TSaveRackFunction mSave;
  bool canUpdate = false;
  bool mLoading = false;
  int mActivePanel = 0;
  struct Box {
    QGroupBox* box;
    int page;
    int tag;
  };
  std::vector<Box> mBoxes;
};

bool ShowRackSetupForm(QWidget* parent, const std::string& caption, const TJogMachine& machine, TSamplerRackRec& rack,
                       const TRackSetupArgs& args, TSaveRackFunction save);

}  // namespace ostrel64
