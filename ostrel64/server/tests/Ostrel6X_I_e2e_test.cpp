// The sampler object through dlopen and its class factory only: in simulation with no port at
// all, against the instrument emulator, its events, bad input and teardown.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "emulator/Emulator.h"
#include "ostrel64/server/tests/ServerClient.h"
#include "platform/testing/wait_until.h"

namespace ostrel64::testing {
namespace {

using namespace std::chrono_literals;

// Returns what WaitUntil gives for pred with a 20-second limit; callers wrap it in ASSERT or
// EXPECT, so running out of time fails the test.
template <class Pred>
bool WaitFor(Pred pred) {
  return platform::testing::WaitUntil(pred, 20s);
}

// Simulation with no port: the object is created, answers, moves and raises its events to a
// C++ sink and to a client procedure.
std::atomic<int> gMoveCompleteCalls{0};
// Counts only calls whose argument is -1; the test below expects two of them, one for each waited
// move.
void OnMoveComplete(std::intptr_t done) {
  if (done == -1) ++gMoveCompleteCalls;
}

TEST_F(ServerFixture, SimulationWithoutAPortAnswersAndRaisesEvents) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  auto sink = MakeObject<TRecordingSink>();
  Connect(s.get(), sink->Identity());
  // Simulation is switched on before any move, so the move results and events checked below come
  // from the simulated instrument.
  ASSERT_EQ(s->put_SimulateMode(VARIANT_TRUE), S_OK);
  gMoveCompleteCalls = 0;
  // The procedure goes in as a raw function address in a LONG_PTR; it is set back to 0 at the end
  // so the object keeps no pointer into this test.
  ASSERT_EQ(s->put_MoveComplete(reinterpret_cast<LONG_PTR>(&OnMoveComplete)), S_OK);

  LONG r = -1;
  EXPECT_EQ(s->SamplerGotoTube(2, 3, VARIANT_TRUE, &r), S_OK);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s->SamplerProbeDown(50, VARIANT_TRUE, &r), S_OK);
  EXPECT_EQ(r, 0);
  // Each waited move raises exactly one MoveComplete to the sink, carrying its move id, in the
  // order the calls were made.
  EXPECT_EQ(sink->Of(ISamplerEvents::MoveComplete),
            (std::vector<TEvent>{{ISamplerEvents::MoveComplete, {midGoToTube}}, {ISamplerEvents::MoveComplete, {midDown}}}));
  const auto started = sink->Of(ISamplerEvents::OnMoveInitiated);
  ASSERT_FALSE(started.empty());
  // Only the last OnMoveInitiated is pinned: it must belong to the probe-down, the last move made.
  EXPECT_EQ(started.back().args, std::vector<long>{midDown});
  EXPECT_EQ(gMoveCompleteCalls.load(), 2);
  TSamplerStateRec state{};
  // The state record follows the last go-to and probe-down: rack 2, tube 3 and height 50.
  EXPECT_EQ(s->get_SamplerStateRecord(&state), S_OK);
  EXPECT_EQ(state.rack, 2);
  EXPECT_EQ(state.tube, 3);
  EXPECT_EQ(state.height, 50);
  // Creating the object leaves its settings file under the fixture's directory.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "Ostrel64.ini"));
  s->put_MoveComplete(0);
}

// Client procedures and sinks: two sinks see the same events in the same order, and the
// command-complete procedure can be switched off and on again.
std::atomic<int> gCommandCompleteCalls{0};
void OnCommandComplete(std::intptr_t) { ++gCommandCompleteCalls; }

TEST_F(ServerFixture, SinksSeeTheSameEventsAndProceduresComeAndGo) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  ComPtr<IDilutor> d = s.As<IDilutor>();
  ASSERT_TRUE(d);
  auto first = MakeObject<TRecordingSink>();
  auto second = MakeObject<TRecordingSink>();
  Connect(s.get(), first->Identity());
  const DWORD cookie = Connect(s.get(), second->Identity());
  ASSERT_EQ(s->put_SimulateMode(VARIANT_TRUE), S_OK);
  gCommandCompleteCalls = 0;
  LONG r = -1;
  // Each prime is waited for and must return 0; the counter then shows whether the
  // command-complete procedure ran for it.
  const auto prime = [&] {
    EXPECT_EQ(d->Dilutor_Prime(1, &r), S_OK);
    EXPECT_EQ(r, 0);
  };
  ASSERT_EQ(s->put_CommandComplete(reinterpret_cast<LONG_PTR>(&OnCommandComplete)), S_OK);
  prime();
  EXPECT_EQ(gCommandCompleteCalls.load(), 1);
  // Setting the procedure to 0 switches it off: the second prime leaves the count at 1, and
  // setting it again makes the third prime count.
  ASSERT_EQ(s->put_CommandComplete(0), S_OK);
  prime();
  EXPECT_EQ(gCommandCompleteCalls.load(), 1);
  ASSERT_EQ(s->put_CommandComplete(reinterpret_cast<LONG_PTR>(&OnCommandComplete)), S_OK);
  prime();
  EXPECT_EQ(gCommandCompleteCalls.load(), 2);
  // The sink got CommandComplete for all three primes, including the one made while the procedure
  // was off.
  EXPECT_EQ(first->Of(ISamplerEvents::CommandComplete).size(), 3u);

  EXPECT_EQ(s->SamplerGoToPark(VARIANT_TRUE, VARIANT_TRUE, &r), S_OK);
  // Both sinks were connected before the first event, so their whole logs match, entry for entry
  // and in order.
  EXPECT_EQ(first->Events(), second->Events());
  Disconnect(s.get(), cookie);
  // After the second sink is disconnected, the probe-up's events reach only the first, so its log
  // grows past the second's.
  EXPECT_EQ(s->SamplerProbeUp(VARIANT_TRUE, &r), S_OK);
  EXPECT_GT(first->Events().size(), second->Events().size());
  s->put_CommandComplete(0);
}

// A second client keeps calling while the first lets its last reference go.
TEST_F(ServerFixture, ASecondClientCallsWhileTheFirstReleases) {
  ComPtr<ISampler> first = Create<ISampler>();
  ASSERT_TRUE(first);
  // A second reference to the same object, moved into the other thread, so the two threads let go
  // of it independently.
  ComPtr<ISampler> second = first;
  ASSERT_EQ(first->put_SimulateMode(VARIANT_TRUE), S_OK);
  std::thread other([s = std::move(second)]() mutable {
    for (int i = 0; i < 200; ++i) {
      LONG r = -1;
      EXPECT_EQ(s->SamplerGotoTube(1, 2, VARIANT_TRUE, &r), S_OK);
      EXPECT_EQ(r, 0);
    }
    s.Reset();  // the last reference: the stack is torn down here
  });
  // Releasing this reference at once leaves the thread's reference as the one that is still
  // calling.
  first.Reset();
  other.join();
  // With every reference gone the server must report that it can unload, so no object or stack is
  // left behind.
  EXPECT_EQ(server_->CanUnloadNow(), S_OK);
}

// Members that never touch the line, checked in one table.
TEST_F(ServerFixture, GeometryAndConstantMembersAnswer) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  struct Case {
    const char* name;
    std::function<HRESULT(LONG*)> call;
    LONG expected;
  };
  // VARIANT_TRUE is -1, so boolean members are expected as -1 or 0 once widened to LONG.
  auto vb = [](VARIANT_BOOL v) { return static_cast<LONG>(v); };
  // Each case writes its answer into a LONG so one loop checks them all; a capacity argument of 3
  // is not a known rack size and yields 0.
  const Case cases[] = {
      {"NumRackPositions", [&](LONG* r) { return s->get_NumRackPositions(r); }, 10},
      {"RackCapacity(21)", [&](LONG* r) { return s->get_RackCapacity(21, r); }, 21},
      {"RackCapacity(60)", [&](LONG* r) { return s->get_RackCapacity(60, r); }, 60},
      {"RackCapacity(unknown)", [&](LONG* r) { return s->get_RackCapacity(3, r); }, 0},
      {"DefaultCalRackPos", [&](LONG* r) { return s->get_DefaultCalRackPos(r); }, 0},
      {"DefaultCalRackType", [&](LONG* r) { return s->get_DefaultCalRackType(r); }, 11},
      {"DefaultSampleRackType", [&](LONG* r) { return s->get_DefaultSampleRackType(r); }, 21},
      {"FixedStandardRack", [&](LONG* r) { VARIANT_BOOL b; HRESULT h = s->get_FixedStandardRack(&b); *r = vb(b); return h; }, -1},
      {"CanRecogniseRacks", [&](LONG* r) { VARIANT_BOOL b; HRESULT h = s->get_CanRecogniseRacks(&b); *r = vb(b); return h; }, 0},
      {"DilutorEnabled", [&](LONG* r) { VARIANT_BOOL b; HRESULT h = s->get_DilutorEnabled(&b); *r = vb(b); return h; }, -1},
      {"SamplerID", [&](LONG* r) { CHAR c; HRESULT h = s->get_SamplerID(&c); *r = c; return h; }, '0'},
      {"rackType(1)", [&](LONG* r) { return s->get_rackType(1, r); }, 60},
      {"SamplerSetRackType", [&](LONG* r) { return s->SamplerSetRackType(1, 60, r); }, 0},
  };
  for (const Case& c : cases) {
    // The sentinel -12345 exposes a member that returns S_OK without writing its result.
    LONG r = -12345;
    EXPECT_EQ(c.call(&r), S_OK) << c.name << ": " << LastErrorText();
    EXPECT_EQ(r, c.expected) << c.name;
  }
  BSTR label = nullptr;
  // Rack position 1 is expected to carry the label S.
  EXPECT_EQ(s->GetAutosamplerRackLabelFromPosition(1, &label), S_OK);
  EXPECT_EQ(BstrToUtf8(label), "S");
  SysFreeString(label);
  VARIANT list;
  VariantInit(&list);
  ASSERT_EQ(s->get_AllPlatenTypes(&list), S_OK);
  // AllPlatenTypes comes back as a one-dimensional SAFEARRAY of VT_I4 whose lower bound is 1 and
  // which holds at least one entry.
  EXPECT_EQ(list.vt, VT_ARRAY | VT_I4);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(list.parray, 1, &lower);
  SafeArrayGetUBound(list.parray, 1, &upper);
  EXPECT_EQ(lower, 1);
  EXPECT_GE(upper, 1);
  // VariantClear releases the array the member returned.
  VariantClear(&list);
  TDilutorParameters d{};
  ComPtr<IDilutorParameters> p = s.As<IDilutorParameters>();
  ASSERT_TRUE(p);
  // The default dilutor parameters are read through IDilutorParameters, another interface of the
  // same object.
  EXPECT_EQ(p->get_DefaultDilutorParameters(&d), S_OK);
  EXPECT_EQ(d.DilutionDiluentDrawRate, 120);
  EXPECT_EQ(d.PreMixMode, 1);
  EXPECT_EQ(d.MixMode, 1);
}

// Every member checks what it is given: nothing reaches the instrument, and the error
// information names what was wrong.
TEST_F(ServerFixture, BadInputFailsWithATextAndReachesNothing) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  ComPtr<IDilutor> d = s.As<IDilutor>();
  ComPtr<IRacksInformation> racks = s.As<IRacksInformation>();
  ComPtr<IForms> forms = s.As<IForms>();
  ASSERT_TRUE(d && racks && forms);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The carriage return joins two commands in one string; the member is expected to refuse it with
  // a text naming the control character.
  char twoLines[] = "position_read\rrelay_write(a,1)";
  LONG r = 0;
  BYTE b = 0;
  BSTR text = nullptr;
  LONG_PTR form = 0;
  VARIANT_BOOL ok = 0;
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
    const char* says;
  };
#ifdef OSTREL64_WITH_FORMS
  const HRESULT kSetupFormShow = E_FAIL;  // there, but this process has no GUI application
#else
  const HRESULT kSetupFormShow = E_NOTIMPL;  // not in a build without widgets
#endif
  // Each case gives the expected HRESULT and a fragment of the error text, and the loop checks
  // both. The limits differ by member: aRackType takes 1..30, rackType 0..31.
  const Case cases[] = {
      {"null result", [&] { return s->SamplerStop(nullptr); }, E_POINTER, "no place"},
      {"NaN dip time", [&] { return s->SamplerDip(nan, 10, &r); }, E_INVALIDARG, "not a number"},
      {"NaN volume", [&] { return d->Dilutor_DrawDiluent(nan, &r); }, E_INVALIDARG, "not a number"},
      {"two commands in one", [&] { return s->SamplerDoCommandString(twoLines, &r); }, E_INVALIDARG, "control character"},
      {"rack index 0", [&] { return racks->get_aRackType(0, &b); }, E_INVALIDARG, "outside 1..30"},
      {"rack index 31", [&] { return racks->get_aRackType(31, &b); }, E_INVALIDARG, "outside 1..30"},
      {"rack position 32", [&] { return s->get_rackType(32, &r); }, E_INVALIDARG, "outside 0..31"},
      {"rack list index", [&] { LONG_PTR a; return s->get_RackDetails(100000, &a); }, E_INVALIDARG, "outside"},
      {"unknown platen name", [&] { return s->get_PlatenString(777, &text); }, E_INVALIDARG, "not known"},
      {"unknown platen type", [&] { return s->put_PlatenType(777); }, E_INVALIDARG, "not known"},
      {"unknown tube volume", [&] { return s->get_TubeVolume(3, &r); }, E_INVALIDARG, "not known"},
      {"setup form", [&] { return forms->ShowManualControlForm(0, VARIANT_FALSE, &form, &ok); }, kSetupFormShow, "setup form"},
      {"wizard", [&] { return forms->ShowCustomPRWizardForm(0, VARIANT_FALSE, &form, &ok); }, kSetupFormShow, "wizard"},
      {"client app 7", [&] { return s->put_ClientApp(static_cast<TClientApplication>(7)); }, E_INVALIDARG, "0..3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_NE(LastErrorText().find(c.says), std::string::npos) << c.name;
  }
  // Driver refusals come back as the result.
  EXPECT_EQ(s->SamplerGotoTube(9, 1, VARIANT_TRUE, &r), S_OK);
  // These arguments pass the members' own checks; the driver refuses them, so the call returns
  // S_OK and the refusal shows in the nonzero result.
  EXPECT_NE(r, 0);
  EXPECT_EQ(s->SamplerProbeDown(100000, VARIANT_TRUE, &r), S_OK);
  EXPECT_NE(r, 0);

  // After SamplerDestroy every member that needs the stack says so; SamplerCreate builds it again.
  EXPECT_EQ(s->SamplerDestroy(&r), S_OK);
  // With the stack destroyed, members that need it fail with E_FAIL and an error text naming
  // SamplerDestroy.
  EXPECT_EQ(s->SamplerGotoTube(1, 1, VARIANT_TRUE, &r), E_FAIL);
  EXPECT_NE(LastErrorText().find("SamplerDestroy"), std::string::npos);
  EXPECT_EQ(s->get_NumRackPositions(&r), E_FAIL);
  // SamplerCreate builds the stack again, and rack positions read 10 as before the destroy.
  EXPECT_EQ(s->SamplerCreate(1, 9600, &r), S_OK);
  EXPECT_EQ(s->get_NumRackPositions(&r), S_OK);
  EXPECT_EQ(r, 10);
}

// Dispatch callers get the standard errors for wrong counts and types.
TEST_F(ServerFixture, DispatchRefusesWrongArguments) {
  ComPtr<IDispatch> s = Create<IDispatch>();
  ASSERT_TRUE(s);
  // Looks up a member's DISPID by name. The HRESULT is ignored, so an unknown name relies on out
  // keeping or receiving DISPID_UNKNOWN.
  auto id = [&](const char* name) {
    Bstr n(name);
    LPOLESTR names[] = {n.get()};
    DISPID out = DISPID_UNKNOWN;
    s->GetIDsOfNames(GUID_NULL, names, 1, 0, &out);
    return out;
  };
  Variant result;
  EXPECT_EQ(InvokeByDispid(s.get(), id("RackCapacity"), DISPATCH_PROPERTYGET, {Variant::Int(21)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 21);
  // A missing argument gives DISP_E_BADPARAMCOUNT, and text where a number is needed gives
  // DISP_E_TYPEMISMATCH.
  EXPECT_EQ(InvokeByDispid(s.get(), id("RackCapacity"), DISPATCH_PROPERTYGET, {}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(InvokeByDispid(s.get(), id("RackCapacity"), DISPATCH_PROPERTYGET, {Variant::Text("many")}, &result),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(InvokeByDispid(s.get(), id("SamplerGotoTube"), DISPATCH_METHOD, {Variant::Int(1)}, &result),
            DISP_E_BADPARAMCOUNT);
  // The range check behind dispatch sets the same error text as a direct call of rackType.
  EXPECT_TRUE(FAILED(InvokeByDispid(s.get(), id("rackType"), DISPATCH_PROPERTYGET, {Variant::Int(32)}, &result)));
  EXPECT_NE(LastErrorText().find("outside 0..31"), std::string::npos);
  EXPECT_EQ(id("NoSuchMember"), DISPID_UNKNOWN);
}

// Against the instrument emulator: the object comes online and moves the arm.
class ServerOnEmulator : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The ports directory is created before the emulator starts, because its link path lies inside
    // it.
    std::filesystem::create_directories(dir_ / "ports");
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir_ / "ports" / "COM1"});
    emulator_->start();
  }
  void TearDown() override {
    // The server's teardown runs before the emulator is destroyed, so the other end of the link
    // still exists while the object closes.
    ServerFixture::TearDown();
    emulator_.reset();
  }
  std::unique_ptr<emu::Emulator> emulator_;
};

TEST_F(ServerOnEmulator, MembersDriveTheInstrument) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  auto sink = MakeObject<TRecordingSink>();
  Connect(s.get(), sink->Identity());
  ComPtr<IHighLevelV1> high = s.As<IHighLevelV1>();
  // Coming online happens on the action thread's checks, so the test polls get_online for up to 20
  // seconds.
  ASSERT_TRUE(WaitFor([&] {
    VARIANT_BOOL online = 0;
    return high->get_online(&online) == S_OK && online;
  }));
  // The change to online must also reach the sink as OnLineOffLineChange.
  EXPECT_TRUE(WaitFor([&] { return !sink->Of(ISamplerEvents::OnLineOffLineChange).empty(); }));

  ComPtr<IRelays> relays = s.As<IRelays>();
  ComPtr<IDilutor> d = s.As<IDilutor>();
  ASSERT_TRUE(relays && d);
  struct Case {
    const char* name;
    std::function<HRESULT(LONG*)> call;
    LONG expected;
  };
  // Relay 7 lies beyond the count of 4 and yields 301 instead of 0; relay 1 is within the count.
  const Case cases[] = {
      {"SamplerGotoTube", [&](LONG* r) { return s->SamplerGotoTube(2, 5, VARIANT_TRUE, r); }, 0},
      {"SamplerProbeDown", [&](LONG* r) { return s->SamplerProbeDown(40, VARIANT_TRUE, r); }, 0},
      {"SamplerProbeUp", [&](LONG* r) { return s->SamplerProbeUp(VARIANT_TRUE, r); }, 0},
      {"SamplerGoToAlign waited", [&](LONG* r) { return s->SamplerGoToAlign(VARIANT_TRUE, r); }, 0},
      {"SamplerGoToXYPosition", [&](LONG* r) { return s->SamplerGoToXYPosition(1, 1, 100, 80, 10, 0, VARIANT_TRUE, r); }, 0},
      {"SamplerGoToPark", [&](LONG* r) { return s->SamplerGoToPark(VARIANT_TRUE, VARIANT_TRUE, r); }, 0},
      {"Relay_Count", [&](LONG* r) { return relays->get_Relay_Count(r); }, 4},
      {"Relay_Close(1)", [&](LONG* r) { return relays->Relay_Close(1, r); }, 0},
      {"Relay_Open(7)", [&](LONG* r) { return relays->Relay_Open(7, r); }, 301},
      {"Dilutor_Initialise", [&](LONG* r) { return d->Dilutor_Initialise(r); }, 0},
  };
  for (const Case& c : cases) {
    LONG r = -12345;
    EXPECT_EQ(c.call(&r), S_OK) << c.name << ": " << LastErrorText();
    EXPECT_EQ(r, c.expected) << c.name;
  }
  VARIANT_BOOL open = VARIANT_TRUE;
  LONG r = -1;
  EXPECT_EQ(relays->Relay_IsOpen(1, &open, &r), S_OK);
  EXPECT_EQ(r, 0);
  // The state after Relay_Close(1) is kept, so opening relay 1 only has to change what
  // Relay_IsOpen reports, with no fixed value assumed for open.
  const VARIANT_BOOL closedState = open;
  EXPECT_EQ(relays->Relay_Open(1, &r), S_OK);
  EXPECT_EQ(relays->Relay_IsOpen(1, &open, &r), S_OK);
  EXPECT_NE(open, closedState);
  const auto moves = sink->Of(ISamplerEvents::MoveComplete);
  // The set-up on coming online moved first; then the table's moves, in order.
  std::vector<long> ids;
  for (const auto& m : moves) ids.push_back(m.args.at(0));
  const std::vector<long> table = {midGoToTube, midDown, midUp};
  // The ids may begin with moves from the online set-up, so the table's three moves are searched
  // for as a contiguous run instead of being compared with the whole list.
  EXPECT_NE(std::search(ids.begin(), ids.end(), table.begin(), table.end()), ids.end());
}

// The high-level members drive the sequencer; the rack information reads and writes the
// setup sequence's racks one field at a time.
TEST_F(ServerOnEmulator, HighLevelMembersAndRackInformation) {
  ComPtr<IHighLevelV1> high = Create<IHighLevelV1>();
  ASSERT_TRUE(high);
  ComPtr<ITavorHighLevelV1> tavor = high.As<ITavorHighLevelV1>();
  ComPtr<IRacksInformation> racks = high.As<IRacksInformation>();
  ASSERT_TRUE(tavor && racks);
  ASSERT_TRUE(WaitFor([&] {
    VARIANT_BOOL online = 0;
    return high->get_online(&online) == S_OK && online;
  }));
  struct Case {
    const char* name;
    std::function<HRESULT(VARIANT_BOOL*)> call;
    VARIANT_BOOL expected;
  };
  const Case cases[] = {
      {"Reset", [&](VARIANT_BOOL* r) { return high->Reset(r); }, VARIANT_TRUE},
      {"Park (Tavor)", [&](VARIANT_BOOL* r) { return tavor->Park(r); }, VARIANT_TRUE},
      {"FindFirst of a type with no solutions", [&](VARIANT_BOOL* r) { return high->FindFirst(5, r); }, VARIANT_FALSE},
      {"CFRMode", [&](VARIANT_BOOL* r) { return high->CFRMode(VARIANT_FALSE, VARIANT_TRUE, r); }, VARIANT_TRUE},
      {"ClearAuditLog", [&](VARIANT_BOOL* r) { return high->ClearAuditLog(r); }, VARIANT_TRUE},
      {"Stop", [&](VARIANT_BOOL* r) { return high->Stop(r); }, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    // The sentinel 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a member that leaves its result
    // unwritten fails the check.
    VARIANT_BOOL r = 7;
    EXPECT_EQ(c.call(&r), S_OK) << c.name << ": " << LastErrorText();
    EXPECT_EQ(r, c.expected) << c.name;
  }
  BSTR status = nullptr;
  EXPECT_EQ(high->get_Status(&status), S_OK);
  // Status is expected to be non-empty text once online.
  EXPECT_FALSE(BstrToUtf8(status).empty());
  SysFreeString(status);

  // One field of a rack changes; the others read back as before.
  BYTE type = 0, use = 0, position = 0;
  // All four fields of rack 2 are written before any is read, so a put that overwrote another
  // field would show in the reads below.
  ASSERT_EQ(racks->put_aRackType(2, 21), S_OK);
  ASSERT_EQ(racks->put_aRackPosition(2, 3), S_OK);
  ASSERT_EQ(racks->put_FirstSamplePosition(2, 4), S_OK);
  ASSERT_EQ(racks->put_aRackUse(2, 7), S_OK);
  LONG first = 0;
  EXPECT_EQ(racks->get_aRackType(2, &type), S_OK);
  EXPECT_EQ(racks->get_aRackUse(2, &use), S_OK);
  EXPECT_EQ(racks->get_aRackPosition(2, &position), S_OK);
  EXPECT_EQ(racks->get_FirstSamplePosition(2, &first), S_OK);
  EXPECT_EQ(type, 21);
  EXPECT_EQ(use, 7);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(first, 4);
  // A tube count of 70000 is refused with E_INVALIDARG, while 12 racks are accepted and read back.
  EXPECT_EQ(racks->put_numTubes(2, 70000), E_INVALIDARG);
  EXPECT_EQ(racks->put_noOfRacks(12), S_OK);
  LONG count = 0;
  EXPECT_EQ(racks->get_noOfRacks(&count), S_OK);
  EXPECT_EQ(count, 12);
  // Setting 31 racks fails, and the error text names the NumberPelkRacks setting.
  EXPECT_TRUE(FAILED(racks->put_noOfRacks(31)));
  EXPECT_NE(LastErrorText().find("NumberPelkRacks"), std::string::npos);

  // The configuration text comes back byte for byte; a damaged one is refused with its reason.
  VARIANT_BOOL ok = 0;
  // The name holds non-ASCII bytes, so the configuration round trip below also covers them.
  EXPECT_EQ(high->DefineType(1, 2, Bstr("Samples \xC3\xA9").get(), &ok), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(high->get_GetConfiguration(&text), S_OK);
  const std::string config = BstrToUtf8(text);
  // The exact text just read must be accepted back unchanged.
  EXPECT_EQ(high->SetConfiguration(text, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE) << LastErrorText();
  SysFreeString(text);
  std::string damaged = config;
  // One byte in the middle is replaced with x, or with y if it already was x, so the damaged text
  // differs from the original in exactly one place.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'x' ? 'y' : 'x';
  EXPECT_EQ(high->SetConfiguration(Bstr(damaged).get(), &ok), S_OK);
  // The refusal comes as S_OK with VARIANT_FALSE, and the error text carries the reason.
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_FALSE(LastErrorText().empty());
  // Rack 2's type still reads the 21 set earlier, so the refused text was not partly applied.
  EXPECT_EQ(racks->get_aRackType(2, &type), S_OK);
  EXPECT_EQ(type, 21);  // the refused text changed nothing
}

// A name or caption that holds the configuration text's field terminator is refused.
TEST_F(ServerFixture, ALabelWithTheFieldTerminatorIsRefused) {
  ComPtr<IHighLevelV1> high = Create<IHighLevelV1>();
  ASSERT_TRUE(high);
  VARIANT_BOOL ok = 7;
  // The literal is split after \x02 because a hex escape would otherwise take the following B as
  // another hex digit. Either outcome counts as a refusal: a failed call with error text, or S_OK
  // with VARIANT_FALSE.
  for (const char* bad : {"A\x01", "A\x02" "B", "A\x06", "A\x07"}) {
    const HRESULT hr = high->DefineType(1, 2, Bstr(bad).get(), &ok);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(ok, VARIANT_FALSE) << bad;
    } else {
      EXPECT_FALSE(LastErrorText().empty()) << bad;
    }
  }
}

// Bad arguments never reach the instrument: the emulator sees nothing but the online polls.
TEST_F(ServerOnEmulator, BadArgumentsReachNothing) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  ComPtr<IDilutor> d = s.As<IDilutor>();
  ComPtr<IDispatch> disp = s.As<IDispatch>();
  ASSERT_TRUE(d && disp);
  ComPtr<IHighLevelV1> high = s.As<IHighLevelV1>();
  ASSERT_TRUE(WaitFor([&] {
    VARIANT_BOOL online = 0;
    return high->get_online(&online) == S_OK && online;
  }));
  // The moves only: the set-up on coming online (pump, relays, settings) may still be under
  // way on the action thread.
  auto moves = [&] {
    std::vector<std::string> out;
    for (const auto& c : emulator_->commands())
      if (c.rfind("move_", 0) == 0) out.push_back(c);
    return out;
  };
  const auto before = moves();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 1e30 is finite, so it passes the not-a-number checks and reaches the driver's refusal, which
  // gives a nonzero result; NaN is refused by the member itself with E_INVALIDARG.
  const float huge = 1e30f;
  char twoLines[] = "move_xy(1,1)\rmove_xy(2,2)";
  LONG r = 0;
  EXPECT_EQ(s->SamplerDip(nan, 10, &r), E_INVALIDARG);
  EXPECT_EQ(s->SamplerDip(huge, 10, &r), S_OK);
  EXPECT_NE(r, 0);
  // Rack 0xFFFFFFFF, tube 400 and the XY of 5000000, -3 each come back with a nonzero result, and
  // the final comparison shows no move command was sent for any of them.
  EXPECT_EQ(s->SamplerGotoTube(0xFFFFFFFFu, 1, VARIANT_TRUE, &r), S_OK);
  EXPECT_NE(r, 0);
  EXPECT_EQ(s->SamplerGotoTube(1, 400, VARIANT_TRUE, &r), S_OK);
  EXPECT_NE(r, 0);
  EXPECT_EQ(s->SamplerGoToXYPosition(1, 1, 5000000, -3, 10, 0, VARIANT_TRUE, &r), S_OK);
  EXPECT_NE(r, 0);
  EXPECT_EQ(s->SamplerDoCommandString(twoLines, &r), E_INVALIDARG);
  EXPECT_EQ(d->Dilutor_DrawDiluent(huge, &r), S_OK);
  EXPECT_NE(r, 0);
  EXPECT_EQ(d->Dilutor_Release(nan, 50, &r), E_INVALIDARG);
  ComPtr<IRelays> relays = s.As<IRelays>();
  // Relay -1 yields the same 301 as relay 7 does in the emulator test above.
  EXPECT_EQ(relays->Relay_Open(-1, &r), S_OK);
  EXPECT_EQ(r, 301);
  // A record of the wrong size, an empty array and text in place of a record, by dispatch.
  auto id = [&](const char* name) {
    Bstr n(name);
    LPOLESTR names[] = {n.get()};
    DISPID out = DISPID_UNKNOWN;
    disp->GetIDsOfNames(GUID_NULL, names, 1, 0, &out);
    return out;
  };
  Variant result;
  Variant shortRecord = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 10));
  Variant emptyArray = Variant::Array(SafeArrayCreateVector(VT_UI1, 0, 0));
  // A 10-byte vector, an empty vector and a text argument in place of the mix record must each
  // make Invoke fail.
  EXPECT_TRUE(FAILED(InvokeByDispid(disp.get(), id("SamplerMix"), DISPATCH_METHOD, {shortRecord, Variant::Bool(true)}, &result)));
  EXPECT_TRUE(FAILED(InvokeByDispid(disp.get(), id("SamplerMix"), DISPATCH_METHOD, {emptyArray, Variant::Bool(true)}, &result)));
  EXPECT_TRUE(FAILED(InvokeByDispid(disp.get(), id("SamplerMix"), DISPATCH_METHOD, {Variant::Text("recipe"), Variant::Bool(true)}, &result)));
  // The emulator's move commands are the same as before these calls, so none of them moved the
  // arm.
  EXPECT_EQ(moves(), before);
}

// Connecting and disconnecting sinks from other threads while events are raised.
TEST_F(ServerFixture, SinksComeAndGoDuringAnEventStorm) {
  ComPtr<ISampler> s = Create<ISampler>();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->put_SimulateMode(VARIANT_TRUE), S_OK);
  auto steady = MakeObject<TRecordingSink>();
  Connect(s.get(), steady->Identity());
  std::atomic<bool> done{false};
  // Connects and disconnects a new sink in a loop until done is set, so connection changes overlap
  // the raising of events.
  std::thread churn([&] {
    while (!done) {
      auto sink = MakeObject<TRecordingSink>();
      const DWORD cookie = Connect(s.get(), sink->Identity());
      Disconnect(s.get(), cookie);
    }
  });
  // 200 probe-ups on a second thread overlap the 200 go-tos made on this one.
  std::thread mover([&] {
    for (int i = 0; i < 200; ++i) {
      LONG r;
      s->SamplerProbeUp(VARIANT_TRUE, &r);
    }
  });
  for (int i = 0; i < 200; ++i) {
    LONG r;
    s->SamplerGotoTube(1, 1, VARIANT_TRUE, &r);
  }
  mover.join();
  // done is set only after the mover has joined, so the sinks keep churning through all the moves.
  done = true;
  churn.join();
  // Two threads share the driver's events switch, so some notices of overlapping moves are
  // not raised; each one raised reached the steady sink once.
  const auto seen = steady->Of(ISamplerEvents::MoveComplete).size();
  // 200 go-tos plus 200 probe-ups make 400 moves, so the steady sink sees at most 400 MoveComplete
  // events; the lower bound of 200 allows for the notices that are not raised.
  EXPECT_GE(seen, 200u);
  EXPECT_LE(seen, 400u);
}

}  // namespace
}  // namespace ostrel64::testing
