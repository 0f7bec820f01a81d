/*
 * Tests TSolutionLegend: the merging of solution records into entries, its layout at 96 and 120
 * pixels per inch, selection by clicks, an empty list, and following its panel's size.
 */
#include "ostrel64/racks/widgets/USolutionLegend.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

namespace ostrel64 {
namespace {

TEST(TSolutionLegend, OneEntryPerNameAndColourAt96And120Dpi) {
  TSolutionRecList list;
  list.AddSolutionType("Sample", 1, 0x00FF00, SOLUTION_TYPE_SAMPLE);
  list.AddSolutionType("Sample", 2, 0x00FF00, SOLUTION_TYPE_SAMPLE);   // same name and colour
  list.AddSolutionType("Sample", 3, 0x0000FF, SOLUTION_TYPE_SAMPLE);   // another colour
  list.AddSolutionType("Standard", 4, 0x00FF00, SOLUTION_TYPE_CALIBRATION);
  // At 120 ppi, the circle is 20, the label left is 5 + 20 + 10 = 35, and the top of row 1 is (5 +
  // 20) + 20 = 45.
  const struct {
    int ppi, circle, labelLeft, secondTop;
  } rows[] = {{96, 16, 28, 36}, {120, 20, 35, 45}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ppi);
    QWidget panel;
    panel.resize(200, 150);
    TSolutionLegend legend(&panel);
    // Scaled before the list is added; the rects below use these sizes.
    legend.ScaleComponents(r.ppi);
    legend.AddSolutionTypeList(list);
    ASSERT_EQ(legend.Entries().size(), 3u);
    // Id 3, since the record with id 2 duplicates id 1.
    EXPECT_EQ(legend.Entries()[1].solutionId, 3);
    EXPECT_EQ(legend.Entries()[2].name, "Standard");
    EXPECT_EQ(legend.Caption(), "Key to tube colors");
    EXPECT_EQ(legend.CircleSize(), r.circle);
    EXPECT_EQ(legend.LabelLeft(), r.labelLeft);
    EXPECT_EQ(legend.CircleRect(1).top(), r.secondTop);
    // No entry is selected, so the label has no 2-pixel shift.
    EXPECT_EQ(legend.LabelRect(1).left(), r.labelLeft);
  }
}

TEST(TSolutionLegend, ClicksSelectAnEntryAndTheBackgroundClearsIt) {
  TSolutionRecList list;
  list.AddSolutionType("Sample", 7, 0x00FF00, SOLUTION_TYPE_SAMPLE);
  list.AddSolutionType("Dilution", 9, 0xFF0000, SOLUTION_TYPE_DILUTION);
  QWidget panel;
  panel.resize(200, 150);
  TSolutionLegend legend(&panel);
  legend.ScaleComponents(96);
  legend.AddSolutionTypeList(list);
  std::vector<int> picked;
  legend.OnSelection = [&](int id) { picked.push_back(id); };
  // Click points are taken from the legend's own rects.
  QTest::mouseClick(&legend, Qt::LeftButton, Qt::NoModifier, legend.CircleRect(1).center());
  EXPECT_EQ(legend.GetSelectedSolutionType(), 9);
  QTest::mouseClick(&legend, Qt::LeftButton, Qt::NoModifier, legend.LabelRect(0).center());
  EXPECT_EQ(legend.GetSelectedSolutionType(), 7);
  // This point is below both rows at 96 ppi, so no entry is hit.
  QTest::mouseClick(&legend, Qt::LeftButton, Qt::NoModifier, QPoint(190, 140));
  EXPECT_EQ(legend.GetSelectedSolutionType(), -1);
  // OnSelection got every click's id in order, -1 included.
  EXPECT_EQ(picked, (std::vector<int>{9, 7, -1}));
}

TEST(TSolutionLegend, AnEmptyListLeavesNoCaptionAndTheLegendEnabled) {
  TSolutionLegend legend;
  // With no parent, the legend keeps its own size.
  legend.AddSolutionTypeList(TSolutionRecList());
  EXPECT_TRUE(legend.Caption().isEmpty());
  EXPECT_TRUE(legend.isEnabled());
  EXPECT_TRUE(legend.Entries().empty());
}

TEST(TSolutionLegend, FillsItsPanel) {
  QWidget panel;
  panel.resize(120, 90);
  TSolutionLegend legend(&panel);
  // Shown so that the later resize sends a resize event for the legend's filter to see.
  panel.show();
  panel.resize(150, 300);
  EXPECT_EQ(legend.geometry(), QRect(0, 0, 150, 300));
}

}  // namespace
}  // namespace ostrel64
