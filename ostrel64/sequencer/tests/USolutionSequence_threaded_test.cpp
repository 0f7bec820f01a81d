#include "ostrel64/sequencer/USolutionSequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ostrel64/sequencer/tests/RecordingSequencerDriver.h"
#include "ostrel64/sequencer/tests/SequencerFixture.h"

namespace ostrel64 {
namespace {

// A client polls the status text, the audit log and the solution positions from its own
// thread while another runs walks that open and close the list of solutions.
TEST(SequencerThreads, StatusIsReadWhileWalksRun) {
  SequencerFixture f;
  RecordingSequencerDriver driver;
  driver.Recording = false;
  TSolutionSequenceObject sso(&driver, &f.metrics());
  sso.LoadingGuide = [](std::intptr_t, bool, int, bool) { return true; };
  for (int rack = 2; rack <= 12; ++rack) {
    AddSolution(sso.Sequence().SolutionList(), {.type = 5, .rack = rack, .tube = rack});
  }

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string state = sso.SSO_GetState();
      EXPECT_FALSE(state.empty());
      sso.SSO_GetAudit();
      reads.fetch_add(1);
    }
  });
  for (int walk = 0; walk < 50; ++walk) {
    sso.SSO_AddToAuditLog("walk " + std::to_string(walk));
    if (sso.SSO_FindFirst(5)) {
      while (sso.SSO_FindNext(5)) {
      }
    }
    sso.SSO_SampleComplete();
  }
  // Let the reader see at least one state after the walks.
  while (reads.load() < 2) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(sso.SSO_CurrentSolutionType(), -1);
}

}  // namespace
}  // namespace ostrel64
