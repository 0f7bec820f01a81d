// TfrmCustomPelk: the server's central form, in one of three styles fixed when it is opened:
// the setup page (rack types and uses of every group of the setup sequence, starting and
// dilution tubes, rinse options; checked by the sequencer's renumbering and written back on
// OK), manual control (probe to a clicked tube, up, down, park, rinse, align, prime) and the
// loading guide (the racks of the next tray, read-only). It is shown by the form host, modal
// or embedded in a client's widget (embedded, it hides its bottom panel and gives the client
// its top panel's size). It hears the driver through listeners of its own, removed when it
// goes; probe moves are queued on the action thread and never waited for.
//
//   std::intptr_t id = 0;
//   ShowCustomPelkEditorForm(handle, /*nonModal=*/true, /*setup=*/false, /*loadingGuide=*/false, id);
//   CloseCustomPelkEditorForm();
#pragma once

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ostrel64/forms/UFormListeners.h"
#include "ostrel64/forms/UGroupedRackPlaten.h"
#include "ostrel64/forms/UPositionMovement.h"
#include "ostrel64/forms/widgets/FDiluterMixParameters.h"
#include "ostrel64/forms/widgets/FMainBaseForm.h"
#include "ostrel64/server/USamplerForms.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QWidget;

namespace ostrel64 {

class TCustomPlaten;
class TSampleListForm;
class TSamplerThread;
class TSolutionLegend;
class TvGridRack;

enum TvFormType : std::uint8_t { ftSetup = 0, ftGoto = 1, ftLoadingGuide = 2 };

// The answers a question of the form can get, and who asks it (tests answer for the operator).
enum class TFormAnswer { Ok, Yes, No, Cancel };
enum class TFormQuestion { Information, YesNoCancel };
using TFormMessageBox = std::function<TFormAnswer(QWidget* owner, const QString& text, TFormQuestion kind)>;
void SetFormMessageBox(TFormMessageBox box);  // nullptr: a real message box

// The dialogs behind "Speed parameters" and "Mix parameters": shown modally over the form.
// The mix dialogs keep their values where `store` says (the settings file, or the record the
// form holds for a client that keeps its own). Until they are plugged the buttons say so in
// a message box.
struct TSetupFormDialogs {
  std::function<void(QWidget* owner, TOstrel6xRS232Sampler* driver)> speedParameters;
  std::function<void(QWidget* owner, TOstrel6xRS232Sampler* driver, TDiluterParamsStore store)> mixParameters;
};
void SetSetupFormDialogs(TSetupFormDialogs dialogs);

class TfrmCustomPelk : public TMainBaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TfrmCustomPelk")

 public:
  TfrmCustomPelk(QWidget* parent, TvFormType style, const TSamplerStackView& stack);
  ~TfrmCustomPelk() override;

  TvFormType Style() const { return mStyle; }
  void EmbedInto(QWidget& client) override;

  // The client's switches (through the server object).
  void EnableDisableForm(bool enable);
  void EnableOptionsButton();
  void EnableDilutions();
  void SelectRackTube(int rack, int tube);
  bool CanCloseForm() const { return mCanCloseForm; }
  const TSamplerStackView& StackView() const { return mStack; }
  // The sampler object tore down the stack: stops listening and lets the form close.
  void StackGone();
  bool OKButtonWasPressed() const { return mbOKButtonWasPressed; }

  // Groups and paging.
  const TGroupedRackPlatenArray& Groups() const { return mGroupedRackPlatenArray; }
  const TGroupContext& GroupContext() const { return mCtx; }
  void ShowGroup(int group);  // clamped to 1 .. groups in use
  int ErrorSeverity() const { return mErrorSeverity; }

  // Applies a rack type or use to the selected racks of the shown group, after the rules;
  // false when refused (the message was shown).
  bool ChooseRackType(int type);
  bool ChooseRackUse(int use);
  void SelectRackByIndex(int index);  // 0-based on the drawing

  // The sample list of the loading guide for rack `rack` (0-based on the drawing).
  TSampleListForm* SetSampleList(int rack, QPoint at);
  int OpenSampleListCount() const;

  // Controls, for the client's members and tests.
  QPushButton* BtnOk() const { return mBtnOk; }
  QPushButton* BtnCancel() const { return mBtnCancel; }
  QPushButton* BtnHelp() const { return mBtnHelp; }
  QPushButton* BtnOptions() const { return mBtnOptions; }
  QPushButton* BtnSpeedParams() const { return mBtnSpeedParams; }
  QPushButton* BtnMixParams() const { return mBtnMixParams; }
  QPushButton* BtnProbeGotoTube() const { return mBtnProbeGotoTube; }
  QPushButton* BtnProbeUp() const { return mBtnProbeUp; }
  QPushButton* BtnProbeDown() const { return mBtnProbeDown; }
  QPushButton* BtnProbePark() const { return mBtnProbePark; }
  QPushButton* BtnProbeRinse() const { return mBtnProbeRinse; }
  QPushButton* BtnProbeStopRinse() const { return mBtnProbeStopRinse; }
  QPushButton* BtnProbeAlign() const { return mBtnProbeAlign; }
  QPushButton* BtnPrime() const { return mBtnPrime; }
  QPushButton* BtnNextRacks() const { return mBtnNextRacks; }
  QPushButton* BtnPrevRacks() const { return mBtnPrevRacks; }
  QSpinBox* PlatenEdit() const { return mPlatenEdit; }
  QSpinBox* NedStartingTube() const { return mNedStartingTube; }
  // The racks' context menu and its "Rack &Type" and "Rack &Use" submenus.
  QMenu* PopGridRack() const { return mPopGridRack; }
  QMenu* RackTypeMenu() const { return mPopRackTypeSub; }
  QMenu* RackUseMenu() const { return mPopRackUseSub; }
  // Enables the submenus and combos for the selection (also when the menu opens).
  void PopGridRackPopup();
  QSpinBox* NedRack() const { return mNedRack; }
  QSpinBox* NedTube() const { return mNedTube; }
  QSpinBox* NedProbeDownHeight() const { return mNedProbeDownHeight; }
  QCheckBox* ChkRinseBtwnSolutions() const { return mChkRinse; }
  QSpinBox* RinseTimeEdit() const { return mRinseTimeEdit; }
  QSpinBox* SampleTimeEdit() const { return mSampleTimeEdit; }
  QComboBox* CboPlatenType() const { return mCboPlatenType; }
  QComboBox* CboRackUse() const { return mCboRackUse; }
  QLabel* OnlineStatus() const { return mLblOnline; }
  QListWidget* Problems() const { return mLbxProblems; }
  QWidget* TopPanel() const { return mTopPanel; }
  QWidget* BottomPanel() const { return mBottomPanel; }
  TCustomPlaten* Platen() const { return mPlaten; }
  const TPositionMovement& Movement() const { return *mPositionMovement; }
  // The client's diluter parameter record the mix dialogs edit, when the client keeps its
  // own (ShowSamplerConfigureFormNoIni); none when they edit the settings file.
  const std::optional<TDilutorParameters>& DilnParams() const { return mDilnParams; }

  // Where the setup writes its rinse options and its audit lines (tests look).
  void ChangePlatenType(int type);

 protected:
  void OnDriverNotice(const TDriverNotice& notice) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void SetupForGotoTubeStyle();
  void SetupForLoadingGuideStyle();
  void SetupForRackSetupStyle();
  void DoClientSpecificThings();
  void Init();
  void CreateRacks();
  // Gives the drawing the size of a platen record (width along X, length along Y).
  void SetPlatenSize(float width, float length);
  void RefillTubesWithNewRackAndTubePositions();
  void HighlightFirstSampleRack();
  void UpdateAllRackFields();
  bool SolutionsRenumber(int rack, int tube, int solutionType);
  void HandleRenumErrors(const std::string& errors, bool clear);
  bool CloseQuery();
  void RestoreAfterCancel();
  void WriteRinseOptions();
  void AutosamplerReady(bool ready);
  void SamplerStateUpdated(bool online);
  bool IsSamplerOnline() const;
  bool IsSamplerReady() const;
  void MoveProbeToSelectedTube();
  // Queues an action on the action thread; the moves stay off until it has run.
  void QueueAction(const std::function<void(TSamplerThread&)>& post);
  void ActionDone();
  void UpdateRackAndTubeEditRanges();
  void SetupAutosamplerImage();
  void RackMouseDown(TvGridRack& rack, Qt::MouseButton button, QPoint point);
  void RackMouseUp(TvGridRack& rack, Qt::MouseButton button);
  void StartingTubeChanged(int value);
  void CreatePopupMenus();
  void MarkSelectedRackType();
  void MarkSelectedRackUse();
  void RackChangeType(int entry);
  bool eventFilter(QObject* watched, QEvent* event) override;
  TvSequence* Sequence() const;
  TFormAnswer Ask(const QString& text, TFormQuestion kind);
  void DialogMissing(const QString& what);

  TvFormType mStyle;
  TSamplerStackView mStack;
  TSamplerFormState mState;

  // Controls (children of the form).
  QWidget* mTopPanel = nullptr;
  QWidget* mBottomPanel = nullptr;
  QStackedWidget* mPgeMain = nullptr;
  QWidget* mTabSetup = nullptr;
  QWidget* mTabGotoTube = nullptr;
  QWidget* mGrpRacks = nullptr;
  QWidget* mTubeLegendPanel = nullptr;
  QWidget* mPanel1 = nullptr;
  QFrame* mShpBody = nullptr;
  QFrame* mShpArm = nullptr;
  QFrame* mShpProbe = nullptr;
  QLabel* mChangeRacksPrompt = nullptr;
  QListWidget* mLbxProblems = nullptr;
  QPushButton* mBtnOptions = nullptr;
  QPushButton* mBtnSpeedParams = nullptr;
  QPushButton* mBtnOk = nullptr;
  QPushButton* mBtnCancel = nullptr;
  QPushButton* mBtnHelp = nullptr;
  QWidget* mGrpSystem = nullptr;
  QWidget* mResetPanel = nullptr;
  QWidget* mRinsePanel = nullptr;
  QCheckBox* mChkRinse = nullptr;
  QSpinBox* mRinseTimeEdit = nullptr;
  QSpinBox* mSampleTimeEdit = nullptr;
  QPushButton* mUndoChangesBtn = nullptr;
  QPushButton* mResetSettingsBtn = nullptr;
  QWidget* mDilutionGroupBox = nullptr;
  QSpinBox* mTneTotalVolume = nullptr;
  QSpinBox* mTneMaximumDilution = nullptr;
  QSpinBox* mTneNumberDilutionTubes = nullptr;
  QPushButton* mBtnMixParams = nullptr;
  QComboBox* mCboStandardRackType = nullptr;
  QComboBox* mCboSampleRackType = nullptr;
  QLabel* mLblRackUse = nullptr;
  QComboBox* mCboRackUse = nullptr;
  QSpinBox* mNedStartingTube = nullptr;
  QComboBox* mCboPlatenType = nullptr;
  QWidget* mGrpRackSequence = nullptr;
  QPushButton* mBtnPrevRacks = nullptr;
  QSpinBox* mPlatenEdit = nullptr;
  QPushButton* mBtnNextRacks = nullptr;
  QLabel* mLblOnline = nullptr;
  QSpinBox* mNedRack = nullptr;
  QSpinBox* mNedTube = nullptr;
  QSpinBox* mNedProbeDownHeight = nullptr;
  QPushButton* mBtnProbeGotoTube = nullptr;
  QPushButton* mBtnProbeUp = nullptr;
  QPushButton* mBtnProbeDown = nullptr;
  QPushButton* mBtnProbeAlign = nullptr;
  QPushButton* mBtnProbeRinse = nullptr;
  QPushButton* mBtnProbeStopRinse = nullptr;
  QPushButton* mBtnProbePark = nullptr;
  QPushButton* mBtnPrime = nullptr;
  QTimer* mTmrShape = nullptr;
  QMenu* mPopGridRack = nullptr;
  QMenu* mPopRackTypeSub = nullptr;
  QMenu* mPopRackUseSub = nullptr;
  int mSeparatorIndex = 0;  // the first standard-type entry of the type submenu
  bool mSampleWasClicked = true;
  int mRackTag = -1;
  TCustomPlaten* mPlaten = nullptr;
  TSolutionLegend* mTubeLegend = nullptr;

  bool mbMasterDisable = false;
  bool mbWSIsReadOnly = false;
  bool mbInternalUpdate = false;
  bool mbOKButtonWasPressed = false;
  bool mClosing = false;
  std::unique_ptr<TvSequence> mBackupSequence;
  // A copy of the client's record, taken when the form was made: an embedded form outlives
  // the call that lent it. A modal form hands its edits back before that call returns.
  std::optional<TDilutorParameters> mDilnParams;
  std::int32_t mCurrentVirtualTray = 1;
  std::int32_t mErrorSeverity = 0;
  std::unique_ptr<TPositionMovement> mPositionMovement;
  std::map<int, QPointer<TSampleListForm>> OpenSampleLists;
  TGroupedRackPlatenArray mGroupedRackPlatenArray;
  TGroupContext mCtx;
  bool mDoingRinse = false;
  bool mBusy = false;  // a command started and not completed
  int mActionsQueued = 0;  // actions this form queued that the action thread has not run yet
  std::unique_ptr<TFormListeners> mActionEars;
  bool mOnline = false;
  bool mReady = false;
  bool mLastPlatenWasMicroplate = false;
  std::int32_t mBackupPlatenType = 0;
  bool mCanCloseForm = true;
  std::int32_t HORIZ_ZERO = 0, HORIZ_NORMAL_RACKS = 0, HORIZ_MAX = 0, VERT_ZERO = 0, VERT_MAX = 0;
};

// The entry points the server object reaches through the form route.
bool ShowCustomPelkEditorForm(std::intptr_t parentWnd, bool nonModal, bool styleIsSetup, bool styleIsLoadingGuide,
                              std::intptr_t& form);
void CloseCustomPelkEditorForm();
TfrmCustomPelk* SamplerForm();  // the one instance, or nullptr
// The sequencer's rack hook: while a manual-control form is open and the instrument is
// online, tells the driver the type of the first sequence rack on each position. Touches no
// widget; any thread.
void SetSamplerRacks(TvSequence& sequence);
// Plugs the setup form into the form route and hooks the sequencer of the stack given.
void PlugSetupForm();

}  // namespace ostrel64
