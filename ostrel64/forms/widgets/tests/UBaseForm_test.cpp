#include "ostrel64/forms/widgets/FMainBaseForm.h"
#include "ostrel64/forms/widgets/FSampleListForm.h"

#include <gtest/gtest.h>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/controls/LxALang.h"

namespace ostrel64 {
namespace {

TEST(BaseForms, TranslatorTargetsCaptionsAndHintsAndTheMainFormKeepsItsTextsWithoutADictionary) {
  TBaseForm base;
  ASSERT_NE(base.LxTranslator1(), nullptr);
  EXPECT_EQ(base.windowTitle(), "Should never be seen");
  TMainBaseForm main;
  EXPECT_EQ(main.windowTitle(), "International Dictionary");
  EXPECT_EQ(main.BinDic().DictionaryName(), "MainDictionary");
  main.setWindowTitle("Sampler - Setup page");
  main.show();
  EXPECT_EQ(main.windowTitle(), "Sampler - Setup page");
}

TEST(BaseForms, TheSampleListTellsItsOwnerWhenItCloses) {
  TSampleListForm list;
  EXPECT_EQ(list.windowTitle(), "Sample list for zone");
  list.SetZoneNumber(3);
  list.TheListBox()->addItems({"S1", "S2"});
  int closed = -1;
  list.OnClose = [&](TSampleListForm& f) { closed = f.ZoneNumber(); };
  list.show();
  list.close();
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(list.TheListBox()->count(), 2);
}

}  // namespace
}  // namespace ostrel64
