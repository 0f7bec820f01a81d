/*
 * Exercises TPelk, the link to the sampler and diluter server, against rig.fake, which logs every
 * call by name and can fire server events or fail chosen calls. TLinkRig writes a type library
 * file into a temp folder, turns the link's delays off and collects every message the link posts.
 * Bind then gives the link the server source and the sampler class. The tests cover binding and
 * its failures, state driven by server events, abort handling, probe speed settings, rinsing,
 * syringe volume bookkeeping, and reading state while events arrive on another thread.
 */
#include "mixora/run/opelk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "mixora/run/tests/run_fixture.h"

namespace mixora::test {
namespace {

struct TMsg {
  int Code, Data;
  std::string Text;
};

// Holds the setup for one link. Messages may arrive on the server's thread, so msgs is only
// touched under lock.
struct TLinkRig {
  platform::testing::TempFolder dir;
  ComPtr<TFakeSampler> fake = MakeFake();
  std::mutex lock;
  std::vector<TMsg> msgs;
  TPelk pelk;

  TLinkRig() {
    dir.Write("NonOstrelSampler.tlb", "tlb");
    // A scale of 0 removes the link's waits so the tests run without delay.
    pelk.SetDelayScale(0);
    pelk.OnMsg = [this](int c, int d, const std::string& t) {
      std::lock_guard g(lock);
      msgs.push_back({c, d, t});
    };
  }
  void Bind() {
    pelk.SetSource(fake->Source(dir.file("NonOstrelSampler.tlb")));
    pelk.SetSampler(ostrel64::CLSID_Ostrel64);
  }
  std::vector<std::string> Texts(int code) {
    std::lock_guard g(lock);
    std::vector<std::string> out;
    for (const auto& m : msgs) {
      if (m.Code == code) out.push_back(m.Text);
    }
    return out;
  }
  std::vector<int> Statuses() {
    std::lock_guard g(lock);
    std::vector<int> out;
    for (const auto& m : msgs) {
      // Status changes travel as code 306, with the status in Data.
      if (m.Code == 306) out.push_back(m.Data);
    }
    return out;
  }
  // Returns the calls logged from index from onward; a start past the end yields an empty list.
  std::vector<std::string> CallsFrom(std::size_t from) {
    auto c = fake->Calls();
    return {c.begin() + static_cast<long>(std::min(from, c.size())), c.end()};
  }
};

TEST(Pelk, BindingRegistersTheProgramAndGoesOnline) {
  TLinkRig rig;
  rig.Bind();
  EXPECT_TRUE(rig.pelk.Bound());
  const auto calls = rig.fake->Calls();
  std::vector<std::string> registered;
  for (const auto& c : calls) {
    if (c.rfind("AddRackUse", 0) == 0 || c.rfind("AddSolutionType", 0) == 0) registered.push_back(c);
  }
  // Binding registers these in a fixed order: four rack uses, then six solution types.
  EXPECT_EQ(registered, (std::vector<std::string>{
                            "AddRackUse(Calibration Standards,104)", "AddRackUse(Samples,102)",
                            "AddRackUse(Dilutions,103)", "AddRackUse(Calibration Samples,105)",
                            "AddSolutionType(Sample,1,FF0000,1)", "AddSolutionType(Calibration,3,0000FF,2)",
                            "AddSolutionType(Calibration/QC,101,008000,2)", "AddSolutionType(Sample/QC,100,800080,2)",
                            "AddSolutionType(Dilution,36,FFFFFF,3)", "AddSolutionType(Not assigned,0,000000,4)"}));
  EXPECT_TRUE(rig.fake->HasSinks());
  // Binding also attaches event sinks and leaves the link online, with firmware V2.10, status 2
  // and the server's rack and platen types.
  EXPECT_TRUE(rig.pelk.Online());
  EXPECT_EQ(rig.pelk.FirmwareVersion(), "V2.10");
  EXPECT_EQ(rig.Texts(303), (std::vector<std::string>{"Pelk3 online"}));
  EXPECT_EQ(rig.Statuses(), (std::vector<int>{2}));
  EXPECT_EQ(rig.pelk.RackTypes().Count(), 3);
  ASSERT_NE(rig.pelk.FindPlatenId(1100), nullptr);
  EXPECT_EQ(rig.pelk.FindPlatenId(1100)->PositionCount(), 5);

  // Clearing the sampler detaches the sinks, and the unbound link then refuses moves.
  rig.pelk.ClearSampler();
  EXPECT_FALSE(rig.fake->HasSinks());
  EXPECT_FALSE(rig.pelk.Bound());
  EXPECT_FALSE(rig.pelk.MoveTo(1, 1, 1));
}

// The instrument's built-in platen has no file beside the server: the link knows its
// geometry (metres, and rack corners in 0.1 mm), so its racks are drawn where they stand.
TEST(Pelk, TheBuiltInPlatenWithoutAFileHasItsRealGeometry) {
  TLinkRig rig;
  // Platen id 0 is the built-in platen, which has no file beside the server.
  rig.fake->PlatenId = 0;
  rig.Bind();
  const TPlatenType* platen = rig.pelk.FindPlatenId(0);
  ASSERT_NE(platen, nullptr);
  EXPECT_EQ(platen->Name(), "Pelk3 Default");
  EXPECT_EQ(platen->PositionCount(), 5);
  const auto& rec = platen->Record();
  // These lambdas read fields straight out of the platen record; memcpy avoids unaligned access.
  auto i32 = [&](std::size_t at) { std::int32_t v; std::memcpy(&v, rec.data() + at, sizeof v); return v; };
  auto f32 = [&](std::size_t at) { float v; std::memcpy(&v, rec.data() + at, sizeof v); return v; };
  EXPECT_FLOAT_EQ(f32(260), 0.405f);  // width (down)
  EXPECT_FLOAT_EQ(f32(264), 0.265f);  // length (across)
  const std::int32_t positions[10][2] = {{-102, 295}, {257, -110}, {1357, -110}, {2457, -110}, {3557, 92},
                                         {-23, 0},    {-23, 0},    {-23, 0},     {-23, 0},     {-23, 0}};
  // Ten position pairs start at offset 268, 8 bytes apart. Position k has its first value at 268 +
  // 8k and its second 4 bytes later, so position 4 sits at 300 and 304.
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(i32(268 + 8 * k), positions[k][0]) << "position " << k;
    EXPECT_EQ(i32(268 + 8 * k + 4), positions[k][1]) << "position " << k;
  }
}

TEST(Pelk, BindingFailuresNameTheirCauseAndLeaveTheLinkUnbound) {
  const std::string tail = "\rSome software functions will be unavailable";
  struct TCase {
    const char* what;
    std::function<void(TLinkRig&, TServerSource&)> spoil;
    std::string text;  // "$TLB" and "$LIB" stand for the paths
  };
  // Each case spoils the server source in one way, and the expected error text names that cause.
  const TCase cases[] = {
      {"no type library", [](TLinkRig& r, TServerSource& s) { s.TypeLibraryPath = r.dir.file("missing.tlb"); },
       "Unable to load type library \"$TLB\"" + tail},
      {"library that does not load",
       [](TLinkRig& r, TServerSource& s) {
         s.ClassObject = nullptr;
         s.LibraryPath = r.dir.Write("libostrel64.so", "not a library");
       },
       "Unable to load Pelk3 communications module \"$LIB\"" + tail},
      {"library without a class factory",
       [](TLinkRig&, TServerSource& s) {
         s.ClassObject = nullptr;
         // Picks an existing libm: a real shared library that loads but has no class factory. The
         // loop keeps the last path that exists.
         for (const char* lib : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6",
                                 "/lib64/libm.so.6", "/usr/lib64/libm.so.6"}) {
           if (std::filesystem::exists(lib)) s.LibraryPath = lib;
         }
       },
       "Unable to access Pelk3 communications module" + tail},
      {"object without the sampler interface",
       [](TLinkRig& r, TServerSource&) { r.fake->Lacks = &ISampler::iid; },
       "Unable to load Pelk3 communications module" + tail},
      {"object without the forms interface",
       [](TLinkRig& r, TServerSource&) { r.fake->Lacks = &IForms::iid; },
       "Unable to load Pelk3 communications module" + tail},
      {"factory refusing the class",
       [](TLinkRig&, TServerSource& s) {
         s.ClassObject = [](const CLSID&, const IID&, void**) -> HRESULT { return CLASS_E_CLASSNOTAVAILABLE; };
       },
       "Unable to start Pelk3 communications module" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TLinkRig rig;
    TServerSource s = rig.fake->Source(rig.dir.file("NonOstrelSampler.tlb"));
    c.spoil(rig, s);
    std::string text = c.text;
    // The paths are filled in after spoil runs, since some cases change them.
    if (auto at = text.find("$TLB"); at != std::string::npos) text.replace(at, 4, s.TypeLibraryPath);
    if (auto at = text.find("$LIB"); at != std::string::npos) text.replace(at, 4, s.LibraryPath);
    rig.pelk.SetSource(s);
    rig.pelk.SetSampler(ostrel64::CLSID_Ostrel64);
    // Exactly one code 301 message is expected, and no sinks may stay attached.
    EXPECT_EQ(rig.Texts(301), (std::vector<std::string>{text}));
    EXPECT_FALSE(rig.pelk.Bound());
    EXPECT_FALSE(rig.fake->HasSinks());
    // The link binds afterwards once the cause is gone.
    rig.fake->Lacks = nullptr;
    rig.Bind();
    EXPECT_TRUE(rig.pelk.Bound());
  }
}

TEST(Pelk, AServerWithoutDiluterBindsAndRefusesDiluterOperations) {
  TLinkRig rig;
  // A server without a dilutor still binds; dilutor calls then fail while sampler moves work.
  rig.fake->Dilutor = false;
  rig.Bind();
  EXPECT_TRUE(rig.pelk.Bound());
  EXPECT_FALSE(rig.pelk.DrawSoln(1, 20, 1.0f));
  EXPECT_TRUE(rig.pelk.MoveTo(1, 1, 3));
}

TEST(Pelk, EventsDriveTheLinkState) {
  TLinkRig rig;
  rig.Bind();
  auto fire = [&](DISPID id, std::vector<VARIANT> args) { rig.fake->Fire(id, std::move(args)); };
  // The same online value only updates the ready flags.
  fire(1, {Variant::Bool(true), Variant::Bool(false), Variant::Bool(true), Variant::Bool(false)});
  EXPECT_TRUE(rig.pelk.State().DiluterReady);
  EXPECT_FALSE(rig.pelk.State().SamplerReady);
  EXPECT_TRUE(rig.pelk.Online());
  EXPECT_EQ(rig.Texts(303).size(), 1u);
  fire(10, {Variant::Int(0)});  // move initiated
  fire(2, {Variant::Int(0)});   // move complete
  fire(3, {Variant::Int(24)});
  fire(7, {Variant::Int(2)});
  fire(1, {Variant::Bool(false), Variant::Bool(false), Variant::Bool(false), Variant::Bool(false)});
  fire(2, {Variant::Int(0)});  // at status 0 a move complete changes nothing
  fire(9, {});
  // Statuses record each change: 2 from binding, 3 while moving, back to 2, then 0 and 1.
  EXPECT_EQ(rig.Statuses(), (std::vector<int>{2, 3, 2, 0, 1}));
  EXPECT_EQ(rig.Texts(301), (std::vector<std::string>{"Instrument error 24"}));
  EXPECT_EQ(rig.Texts(303), (std::vector<std::string>{"Pelk3 online", "Pelk3 offline", "Pelk3 initializing"}));
  EXPECT_FALSE(rig.pelk.Online());
  // Asking an offline link whether it is ready fails and posts "Pelk3 is offline".
  EXPECT_FALSE(rig.pelk.IsReady(1));
  EXPECT_EQ(rig.Texts(301).back(), "Pelk3 is offline");
}

TEST(Pelk, AbortRefusesOperationsUnlessTheFlagSkipsTheTest) {
  TLinkRig rig;
  // A run state of 2, read through the abort source, makes operations fail.
  std::atomic<int> runState{2};
  rig.pelk.SetAbortSource(&runState);
  rig.Bind();
  EXPECT_FALSE(rig.pelk.ProbeUp(1));
  EXPECT_EQ(rig.Texts(301), (std::vector<std::string>{"Pelk3 operation aborted"}));
  // DilutorBypass with 2 is not stopped by the abort.
  EXPECT_TRUE(rig.pelk.DilutorBypass(2));
}

TEST(Pelk, ProbeSpeedFactorsAreClampedAndSentOnlyWhenChanged) {
  struct TCase {
    int down, up;
    const char *sentDown, *sentUp;
  };
  // Each case gives the down and up settings and the factor text that is sent. 0 gives 2.500 and
  // 1.750, 800 is clamped to 5.000, and 20 and 40 both give 0.500.
  const TCase cases[] = {{0, 0, "2.500", "1.750"}, {20, 800, "0.500", "5.000"}, {160, 40, "2.000", "0.500"}};
  for (const auto& c : cases) {
    TLinkRig rig;
    rig.Bind();
    rig.pelk.SetProbeSpeeds(c.down, c.up);
    const auto from = rig.fake->Calls().size();
    // There are two probe-downs, yet each factor is written only once because nothing changed
    // between them.
    ASSERT_TRUE(rig.pelk.ProbeDown(1, 30));
    ASSERT_TRUE(rig.pelk.ProbeDown(1, 40));
    std::vector<std::string> sent;
    for (const auto& call : rig.CallsFrom(from)) {
      if (call.find("conf_w") != std::string::npos) sent.push_back(call);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{
                        std::string("SamplerDoCommandString(conf_write(stpr_zd_vf,") + c.sentDown + "))",
                        std::string("SamplerDoCommandString(conf_write(stpr_zu_vf,") + c.sentUp + "))"}));
  }
}

TEST(Pelk, RinseCountsTheWholeMillilitresItDispenses) {
  TLinkRig rig;
  rig.Bind();
  auto from = rig.fake->Calls().size();
  ASSERT_TRUE(rig.pelk.Rinse(1, 5, 0.0f));
  auto calls = rig.CallsFrom(from);
  // A rinse with volume 0 goes down at the station, releases everything, sets and ends the rinse
  // time, then sends one dilutor command.
  EXPECT_EQ(calls, (std::vector<std::string>{"SamplerProbeDown(0)", "Dilutor_ReleaseAll(20)", "put_RinseTime",
                                             "EndRinse", "Dilutor_DoCommand(B)"}));
  EXPECT_EQ(rig.pelk.State().RinseSecondsSinceDraw, 5);
  EXPECT_EQ(rig.pelk.RinseVolumeSinceDraw(), 0.0f);

  ASSERT_TRUE(rig.pelk.Rinse(1, 5, 2.7f));
  // Worked example: 2.7 mL counts as whole millilitres, so 2 mL is sent as 2000.
  EXPECT_EQ(rig.fake->Count("SamplerGoToRinse(2000)"), 1);
  EXPECT_EQ(rig.pelk.RinseVolumeSinceDraw(), 2.0f);
}

TEST(Pelk, AFailedMoveToTheRinseStationStopsBeforeTheProbeGoesDown) {
  TLinkRig rig;
  rig.Bind();
  ASSERT_TRUE(rig.pelk.MoveTo(1, 1, 3));
  ASSERT_TRUE(rig.pelk.DrawSoln(1, 20, 2.0f));
  // The move to the rinse station fails, nothing after it may run, and the 2 mL stays in the
  // syringe.
  rig.fake->FailOn("SamplerGotoTube", 0, 24);
  const auto from = rig.fake->Calls().size();
  EXPECT_FALSE(rig.pelk.Rinse(1, 5, 5.0f));
  for (const auto& call : rig.CallsFrom(from)) {
    EXPECT_EQ(call.find("SamplerProbeDown"), std::string::npos) << call;
    EXPECT_EQ(call.find("Dilutor_Release"), std::string::npos) << call;
    EXPECT_EQ(call.find("SamplerGoToRinse"), std::string::npos) << call;
  }
  EXPECT_NEAR(rig.pelk.SyringeVol(), 2.0f, 0.01f);
}

TEST(Pelk, SyringeAccountingCountsOnlyWhatThePumpDrew) {
  TLinkRig rig;
  rig.Bind();
  ASSERT_TRUE(rig.pelk.MoveTo(1, 1, 3));
  ASSERT_TRUE(rig.pelk.DrawAirSlug(1, 20, 0.5f));
  ASSERT_TRUE(rig.pelk.DrawSoln(1, 20, 3.0f));
  // The third DrawSample call fails, so its 4 mL never counts: the 0.5 mL slug + 3.0 mL = 3.5 mL
  // remains, with liquid at the tip.
  rig.fake->FailOn("Dilutor_DrawSample", 3, 77);
  EXPECT_FALSE(rig.pelk.DrawSoln(1, 20, 4.0f));
  EXPECT_NEAR(rig.pelk.SyringeVol(), 3.5f, 0.01f);
  EXPECT_NEAR(rig.pelk.SlugVol(), 0.5f, 0.01f);
  EXPECT_TRUE(rig.pelk.LiquidAtTip());
  ASSERT_TRUE(rig.pelk.Expel(1, 20, 40));
  EXPECT_EQ(rig.pelk.SyringeVol(), 0.0f);
  // With nothing drawn through the probe only the release of everything is asked for.
  const auto from = rig.fake->Calls().size();
  ASSERT_TRUE(rig.pelk.DrawDiluent(1, 130, 2.0f));
  ASSERT_TRUE(rig.pelk.Expel(1, 20, 40));
  const auto calls = rig.CallsFrom(from);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Dilutor_Release(", 0) == 0; }), 0);
  EXPECT_EQ(calls.back(), "Dilutor_ReleaseAll(40)");
}

TEST(Pelk, AnAirSlugAtTheRinseStationIsDrawnThroughTheProbeNotFromTheReservoir) {
  TLinkRig rig;
  rig.Bind();
  ASSERT_TRUE(rig.pelk.DrawAirSlug(1, 20, 0.5f));  // at home: rack 0, tube 0
  EXPECT_EQ(rig.fake->Count("Dilutor_DrawSample(0,1,500)"), 1);
  EXPECT_EQ(rig.fake->Count("Dilutor_DrawSample(0,0,"), 0);
}

TEST(Pelk, StateWrittenByTheServersThreadIsReadSafely) {
  TLinkRig rig;
  rig.Bind();
  std::atomic<bool> done{false};
  // 300 online events, alternating on and off, fire from a second thread while this thread reads
  // state and calls MoveTo.
  std::thread poller([&] {
    for (int i = 0; i < 300; ++i) {
      const bool on = i % 2 == 0;
      rig.fake->Fire(1, {Variant::Bool(on), Variant::Bool(on), Variant::Bool(on), Variant::Bool(on)});
    }
    done = true;
  });
  // At least one read even when the poller is through before this thread gets going.
  int reads = 0;
  do {
    // Each copy of the state must come out whole; MoveTo's results do not matter here.
    const TPelkState s = rig.pelk.State();
    EXPECT_GE(s.Status, 0);
    rig.pelk.MoveTo(2, 1, 1);
    ++reads;
  } while (!done.load());
  poller.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace mixora::test
