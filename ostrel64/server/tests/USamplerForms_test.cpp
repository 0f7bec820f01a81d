// The form members of the sampler object against a stand-in forms library: what reaches the
// forms, the state the members keep for them, and the events the forms raise to clients.
#include "ostrel64/server/USamplerForms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ostrel64/server/Ostrel6X_I.h"
#include "ostrel64/server/tests/ServerClient.h"

namespace ostrel64::testing {
namespace {

// Records each call; the setup form "exists" between a non-modal show and its close.
class FakeForms final : public ISamplerForms {
 public:
  // One call to ShowCustomPelkEditorForm: its flags, and the TotalVolume the shared form state
  // held as the form opened, before the call writes volumeOnOk into it.
  struct Show {
    std::intptr_t parent;
    bool nonModal, configure, loadingGuide;
    std::int32_t totalVolume;
  };
  std::vector<Show> shows;
  // What ShowCustomPelkEditorForm returns: true for a confirmed form, false for a cancelled one.
  bool answer = true;
  std::int32_t volumeOnOk = 0;  // what the operator enters in the form
  // Set to the nonModal flag of each show and cleared by CloseCustomPelkEditorForm;
  // SetupFormExists reports it, so members that need the setup form find one only after a
  // non-modal show.
  bool exists = false;
  bool mayClose = true;
  // The probe height as the form displays it; get_displayedProbeHeight reads "12" as 12 and fails
  // on "12mm".
  std::string probeHeight = "12";
  int optionsCalls = 0;
  // The last stack handed over by SetSamplerStack; SamplerDestroy sets its Driver back to null.
  TSamplerStackView stack;

  void SetSamplerStack(const TSamplerStackView& s) override { stack = s; }
  // Records the show with the volume held before the call, then writes volumeOnOk into the shared
  // form state as the operator's entry; whether that entry stays depends on answer.
  bool ShowCustomPelkEditorForm(std::intptr_t parent, bool nonModal, bool configure, bool guide,
                                std::intptr_t& form) override {
    shows.push_back({parent, nonModal, configure, guide, SamplerFormState().TotalVolume});
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.TotalVolume = volumeOnOk; });
    exists = nonModal;
    // The handle each show member returns through its form out-parameter.
    form = 0x1234;
    return answer;
  }
  void CloseCustomPelkEditorForm() override { exists = false; }
  bool SetupFormExists() const override { return exists; }
  void EnableDisableForm(bool) override {}
  void EnableOptionsButton() override { ++optionsCalls; }
  void EnableDilutions() override {}
  void SelectRackTube(int, int) override {}
  bool MayCloseSetupForm() const override { return mayClose; }
  std::string ProbeHeightText() const override { return probeHeight; }
  void SetProbeHeightText(const std::string& text) override { probeHeight = text; }
  bool ShowCustomPRWizard(TOstrel6xRS232Sampler*, std::intptr_t, bool, std::intptr_t& form) override {
    form = 0x5678;
    return true;
  }
  void CloseCustomPRWizard() override {}
  int ShowCOMMPortSetupForm(TOstrel6xRS232Sampler*, std::intptr_t, bool) override { return 0; }
  void ShowSpeedSettings(std::intptr_t, TOstrel6xRS232Sampler*, bool) override {}
  void CloseSpeedSettings() override {}
  void ShowDiluterSetup(std::intptr_t, TOstrel6xRS232Sampler*, bool) override {}
  void CloseDiluterSetup() override {}
};

// Gives each test a fresh folder for data, ports and registry, installs forms_ and creates the
// sampler object directly, without loading the library.
class FormMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    ::setenv("OSTREL64_DATA_DIR", (std::filesystem::path(folder_->path()) / "data").c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", std::string(folder_->path()).c_str(), 1);
    ::setenv("OSTREL_REGISTRY_DIR", std::string(folder_->path()).c_str(), 1);
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    // The form state is process-wide; resetting it on both ends keeps a volume or Options setting
    // from one test out of the next.
    ResetSamplerFormState();
    // Installed before CreateSamplerObject, so the new object hands its stack to forms_.
    SetSamplerForms(&forms_);
    ASSERT_EQ(CreateSamplerObject(IForms::iid, obj_.put_void()), S_OK);
    high_ = obj_.As<IHighLevelV1>();
  }
  void TearDown() override {
    // The interfaces are released while forms_ is still installed; only then is it taken out.
    high_.Reset();
    obj_.Reset();
    SetSamplerForms(nullptr);
    ResetSamplerFormState();
    folder_.reset();
  }
  std::optional<platform::testing::TempFolder> folder_;
  FakeForms forms_;
  ComPtr<IForms> obj_;
  ComPtr<IHighLevelV1> high_;
};

// Each show member becomes one ShowCustomPelkEditorForm call in its style: ManualControl with
// configure false, SamplerConfigure with configure true, LoadingGuide with loadingGuide set, and
// the Tavor ShowManualControl modal.
TEST_F(FormMembers, ShowMembersReachTheSetupFormInTheirStyle) {
  LONG_PTR form = 0;
  VARIANT_BOOL ok = 0;
  EXPECT_EQ(obj_->ShowManualControlForm(7, VARIANT_FALSE, &form, &ok), S_OK);
  EXPECT_EQ(obj_->ShowSamplerConfigureForm(8, VARIANT_TRUE, &form, &ok), S_OK);
  EXPECT_EQ(obj_->ShowLoadingGuideForm(9, VARIANT_TRUE, &form, &ok), S_OK);
  ComPtr<ITavorHighLevelV1> tavor = obj_.As<ITavorHighLevelV1>();
  EXPECT_EQ(tavor->ShowManualControl(0, &ok), S_OK);  // 0: modal
  ASSERT_EQ(forms_.shows.size(), 4u);
  EXPECT_FALSE(forms_.shows[0].nonModal);
  EXPECT_FALSE(forms_.shows[0].configure);
  EXPECT_TRUE(forms_.shows[1].configure);
  EXPECT_TRUE(forms_.shows[2].loadingGuide);
  EXPECT_FALSE(forms_.shows[3].nonModal);
  EXPECT_EQ(form, 0x1234);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // By the first show the object has handed forms_ a stack with both its driver and its action
  // thread set.
  EXPECT_NE(forms_.stack.Driver, nullptr);
  EXPECT_NE(forms_.stack.ActionThread, nullptr);
}

// Configure keeps the total volume the operator confirmed, for itself and the loading guide;
// a cancelled Configure keeps the one before.
TEST_F(FormMembers, ConfigureKeepsTheConfirmedTotalVolume) {
  // Traced: the first Configure writes 250 and is confirmed, so 250 stays; the second writes 999
  // but is cancelled, so the member puts 250 back, and the loading guide then opens with 250.
  VARIANT_BOOL ok = 0;
  forms_.volumeOnOk = 250;
  ASSERT_EQ(high_->Configure(0, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  forms_.answer = false;
  forms_.volumeOnOk = 999;
  ASSERT_EQ(high_->Configure(0, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  LONG_PTR form = 0;
  ASSERT_EQ(obj_->ShowLoadingGuideForm(0, VARIANT_FALSE, &form, &ok), S_OK);
  ASSERT_EQ(forms_.shows.size(), 3u);
  EXPECT_EQ(forms_.shows[1].totalVolume, 250);
  EXPECT_EQ(forms_.shows[2].totalVolume, 250);
  EXPECT_EQ(SamplerFormState().TotalVolume, 250);
}

TEST_F(FormMembers, MembersThatNeedTheSetupFormSayWhenItIsNotOpen) {
  VARIANT_BOOL ok = 0;
  LONG height = 0;
  // With no setup form open both members fail with E_FAIL and an error text that says so.
  EXPECT_EQ(obj_->get_IsOKToCloseGoToForm(&ok), E_FAIL);
  EXPECT_EQ(obj_->get_displayedProbeHeight(&height), E_FAIL);
  EXPECT_NE(LastErrorText().find("not open"), std::string::npos);
  // Settings made before any form exists are kept for the next one.
  EXPECT_EQ(obj_->EnableOptionsButton(VARIANT_FALSE), S_OK);
  // The call is stored, not passed on: used and disabled, for the next form to apply.
  EXPECT_EQ(forms_.optionsCalls, 0);
  EXPECT_TRUE(SamplerFormState().OptionsButtonUsed);
  EXPECT_FALSE(SamplerFormState().OptionsButtonEnabled);

  LONG_PTR form = 0;
  // A non-modal show makes the form exist, so from here these members reach forms_.
  ASSERT_EQ(obj_->ShowManualControlForm(3, VARIANT_TRUE, &form, &ok), S_OK);
  forms_.mayClose = false;
  EXPECT_EQ(obj_->get_IsOKToCloseGoToForm(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(obj_->get_displayedProbeHeight(&height), S_OK);
  EXPECT_EQ(height, 12);
  // The number is written as text: -7 becomes "-7".
  EXPECT_EQ(obj_->put_displayedProbeHeight(-7), S_OK);
  EXPECT_EQ(forms_.probeHeight, "-7");
  forms_.probeHeight = "12mm";
  // A text that is not a plain integer cannot be read back as a height.
  EXPECT_EQ(obj_->get_displayedProbeHeight(&height), E_FAIL);
  EXPECT_EQ(obj_->EnableOptionsButton(VARIANT_TRUE), S_OK);
  // With the form open the call reaches forms_ at once.
  EXPECT_EQ(forms_.optionsCalls, 1);
  EXPECT_EQ(obj_->CloseManualControlForm(), S_OK);
  EXPECT_FALSE(forms_.exists);
}

// Help buttons, tube clicks and the Options button of the forms reach every connected sink.
TEST_F(FormMembers, FormEventsReachTheSinks) {
  auto sink = MakeObject<TRecordingSink>();
  ComPtr<IConnectionPointContainer> cpc = obj_.As<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(cpc->FindConnectionPoint(ISamplerEvents::iid, point.put()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
  // The forms' calls become events: help 1 arrives as HelpButonClick with 111001, tube (0, 5) as
  // RackTubeClick with rack 1 and tube 5, and the Options click with no arguments.
  HelpCallbackProc(1);
  SamperForm_SelectRackTube(0, 5);
  RaiseOptionsClick();
  EXPECT_EQ(sink->Events(), (std::vector<TEvent>{{ISamplerEvents::HelpButonClick, {111001}},
                                                 {ISamplerEvents::RackTubeClick, {1, 5}},
                                                 {ISamplerEvents::OptionsClick, {}}}));
  point->Unadvise(cookie);

  // After the object is gone the forms' calls reach nobody.
  LONG r = 0;
  ComPtr<ISampler> sampler = obj_.As<ISampler>();
  // Destroying the sampler clears the driver in the stack forms_ holds.
  EXPECT_EQ(sampler->SamplerDestroy(&r), S_OK);
  EXPECT_EQ(forms_.stack.Driver, nullptr);
  sampler.Reset();
  high_.Reset();
  obj_.Reset();
  HelpCallbackProc(2);
  EXPECT_EQ(sink->Events().size(), 3u);
}

}  // namespace
}  // namespace ostrel64::testing
