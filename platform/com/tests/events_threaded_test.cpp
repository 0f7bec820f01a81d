#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/com/classfactory.h"
#include "platform/com/connection.h"
#include "platform/com/inproc.h"
#include "platform/com/tests/sink.h"
#include "platform/com/tests/testserver/ComTest_TLB.h"

namespace platform::com {
namespace {

// Events are delivered on one thread while the sinks disconnect on others: every sink stays
// alive until its delivery ends, and no event reaches a sink after its Unadvise has returned
// and the round in flight has finished.
TEST(ConnectionPointThreads, SinksDisconnectWhileEventsAreDelivered) {
  std::string error;
  auto server = InprocServer::Load(COM_TEST_SERVER, &error);
  ASSERT_NE(server, nullptr) << error;
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(server->GetClassObject(comtest::CLSID_Counter, IClassFactory::iid, factory.put_void()), S_OK);
  ComPtr<comtest::ICounter> counter;
  ASSERT_EQ(factory->CreateInstance(nullptr, comtest::ICounter::iid, counter.put_void()), S_OK);
  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(counter.As(cpc), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(cpc->FindConnectionPoint(comtest::ICounterEvents::iid, point.put()), S_OK);

  // The witness connects first and stays: every round reaches it before the others.
  auto witness = MakeObject<RecordingSink>(comtest::ICounterEvents::iid);
  DWORD witnessCookie = 0;
  ASSERT_EQ(point->Advise(witness->Identity(), &witnessCookie), S_OK);
  constexpr int kSinks = 4;
  std::vector<ComPtr<RecordingSink>> sinks;
  std::vector<DWORD> cookies(kSinks);
  for (int i = 0; i < kSinks; ++i) {
    sinks.push_back(MakeObject<RecordingSink>(comtest::ICounterEvents::iid));
    ASSERT_EQ(point->Advise(sinks.back()->Identity(), &cookies[i]), S_OK);
  }

  std::atomic<bool> stop{false};
  std::thread firing([&] {
    while (!stop.load()) counter->Fire(5);
  });
  auto waitForWitness = [&](size_t count) {
    while (witness->Count() < count) std::this_thread::yield();
  };
  std::vector<std::thread> leaving;
  std::vector<size_t> settled(kSinks), later(kSinks);
  for (int i = 0; i < kSinks; ++i) {
    leaving.emplace_back([&, i] {
      while (sinks[i]->Count() < 20) std::this_thread::yield();
      EXPECT_EQ(point->Unadvise(cookies[i]), S_OK);
      if (i % 2 == 0) {
        sinks[i].Reset();  // the connection point may still hold the last reference
        return;
      }
      // The round in flight at Unadvise may still arrive; one that starts after it may not.
      const size_t seen = witness->Count();
      waitForWitness(seen + 2);
      settled[i] = sinks[i]->Count();
      waitForWitness(seen + 20);
      later[i] = sinks[i]->Count();
    });
  }
  for (auto& t : leaving) t.join();
  stop = true;
  firing.join();
  for (int i = 1; i < kSinks; i += 2) EXPECT_EQ(later[i], settled[i]) << "sink " << i << " called after Unadvise";
  EXPECT_EQ(point->Unadvise(witnessCookie), S_OK);

  ComPtr<IEnumConnections> left;
  ASSERT_EQ(point->EnumConnections(left.put()), S_OK);
  CONNECTDATA data{};
  EXPECT_EQ(left->Next(1, &data, nullptr), S_FALSE);

  // A fresh sink sees only what is fired after it connects.
  auto late = MakeObject<RecordingSink>(comtest::ICounterEvents::iid);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(late->Identity(), &cookie), S_OK);
  counter->Fire(1);
  EXPECT_EQ(late->Count(), 1u);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

}  // namespace
}  // namespace platform::com
