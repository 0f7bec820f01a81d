/*
 * Without a GUI application, both the problem check and a slot's Show refuse, giving the cause,
 * before the factory is called.
 */
#include "ostrel64/forms/widgets/UFormHost.h"

#include <gtest/gtest.h>

#include "ostrel64/forms/widgets/UFormRoute.h"

namespace ostrel64 {
namespace {

TEST(FormHostWithoutGui, RefusesEveryShowAndNamesTheCause) {
  EXPECT_NE(FormCallProblem(0, false).find("no GUI application"), std::string::npos);
  TFormSlot<TBaseForm> slot;
  bool made = false;
  try {
    slot.Show(0, false, [&](QWidget* p) {
      made = true;
      return new TBaseForm(p);
    });
    // Reaching this line means Show returned instead of throwing.
    ADD_FAILURE() << "shown";
  } catch (const EFormHostError& e) {
    EXPECT_NE(std::string(e.what()).find("no GUI application"), std::string::npos);
  }
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace ostrel64
