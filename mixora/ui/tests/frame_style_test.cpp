// The program's style draws the frames of tabbed pages and group boxes from a small picture
// of each: the pixels must be the base style's own, at any size, tab position, state and
// palette, and where it cannot know that (another style, a scaled painter) the base style
// draws.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QGroupBox>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "mixora/ui/oframestyle.h"
#include "platen_fixture.h"

namespace mixora::testing {
namespace {

using ui::TFrameStyle;

// The widget drawn by `style` over a backdrop of colours (the frame's translucent pixels show
// any difference of blending), through a painter scaled by `scale`.
QImage Render(QWidget& pages, QStyle* style, qreal scale = 1) {
  pages.setStyle(style);
  QImage image((pages.size() * scale), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient backdrop(0, 0, image.width(), image.height());
  backdrop.setColorAt(0, QColor(250, 240, 200));
  backdrop.setColorAt(1, QColor(20, 60, 120));
  painter.fillRect(image.rect(), backdrop);
  painter.scale(scale, scale);
  pages.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  return image;
}

struct TPages {
  QSize size;
  QTabWidget::TabPosition position;
  bool enabled;
  bool dark;
};

std::unique_ptr<QTabWidget> MakePages(const TPages& row) {
  auto pages = std::make_unique<QTabWidget>();
  pages->addTab(new QWidget, QStringLiteral("&1. Filing"));
  pages->addTab(new QWidget, QStringLiteral("&2. Setup"));
  pages->setCurrentIndex(1);
  pages->setTabPosition(row.position);
  pages->setEnabled(row.enabled);
  if (row.dark) {
    QPalette palette = pages->palette();
    palette.setColor(QPalette::Window, QColor(45, 45, 48));
    palette.setColor(QPalette::Button, QColor(60, 60, 64));
    palette.setColor(QPalette::WindowText, Qt::white);
    pages->setPalette(palette);
  }
  pages->resize(row.size);
  pages->setAttribute(Qt::WA_DontShowOnScreen);
  pages->show();  // laid out
  return pages;
}

TEST(FrameStyle, DrawsTheBaseStylesFrameToThePixel) {
  const TPages rows[] = {
      {QSize(997, 613), QTabWidget::North, true, false},  // the main window's pages
      {QSize(300, 200), QTabWidget::South, true, false},
      {QSize(300, 200), QTabWidget::West, false, false},
      {QSize(260, 180), QTabWidget::East, true, true},
      {QSize(241, 75), QTabWidget::North, true, false},  // a frame just over the picture's size
  };
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
  ASSERT_TRUE(fusion);
  for (const TPages& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.size.width() << "x" << row.size.height() << " at " << row.position);
    auto pages = MakePages(row);
    const QImage want = Render(*pages, fusion.get());
    TFrameStyle style(QStringLiteral("fusion"));
    const QImage got = Render(*pages, &style);
    EXPECT_EQ(style.SampledFrames(), 1);
    if (got != want) {
      const std::string name = "frame-" + std::to_string(row.size.width()) + "-" + std::to_string(row.position);
      ADD_FAILURE() << "differs: " << SaveImage(want, name + "-base") << " " << SaveImage(got, name);
    }
  }
}

TEST(FrameStyle, LeavesToTheBaseStyleWhatItCannotKnow) {
  struct Row {
    const char* name;
    const char* base;
    qreal scale;
    QSize size;
  } const rows[] = {
      {"another style", "windows", 1, QSize(400, 300)},
      {"a scaled painter", "fusion", 2, QSize(400, 300)},
      {"a frame smaller than its picture", "fusion", 1, QSize(120, 40)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<QStyle> base(QStyleFactory::create(QLatin1String(row.base)));
    ASSERT_TRUE(base) << row.base;
    auto pages = MakePages({row.size, QTabWidget::North, true, false});
    const QImage want = Render(*pages, base.get(), row.scale);
    TFrameStyle style{QLatin1String(row.base)};
    EXPECT_EQ(Render(*pages, &style, row.scale), want);
    EXPECT_EQ(style.SampledFrames(), 0);
  }
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return largest;
}

// The base style stretches its own picture of the frame where this style copies the small
// one as drawn: blending rounds either way, by one step of a colour at most.
TEST(FrameStyle, DrawsTheBaseStylesGroupBoxWithinOneStep) {
  struct Row {
    const char* name;
    QString title;
    bool checkable;
    bool table;  // a child that paints itself whole, so the box is painted around it
    QSize size;
    bool sampled;
    bool flat = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
  } const rows[] = {
      {"titled", QStringLiteral("Mix Settings"), false, true, QSize(386, 399), true},
      {"titled, no child", QStringLiteral("Sampler Setup"), false, false, QSize(386, 192), true},
      {"untitled", QString(), false, false, QSize(200, 150), true},
      {"checkable", QStringLiteral("Options"), true, false, QSize(300, 180), true},
      {"right to left", QStringLiteral("Options"), true, false, QSize(300, 180), true, false, Qt::RightToLeft},
      {"flat", QStringLiteral("Flat"), false, false, QSize(300, 180), true, true},
      {"lower than its picture", QStringLiteral("Low"), false, false, QSize(300, 40), false},
  };
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
  ASSERT_TRUE(fusion);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QGroupBox box(row.title);
    box.setCheckable(row.checkable);
    box.setFlat(row.flat);
    box.setLayoutDirection(row.direction);
    auto* layout = new QVBoxLayout(&box);
    if (row.table) layout->addWidget(new QTableWidget(3, 2));
    box.resize(row.size);
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.show();
    const QImage want = Render(box, fusion.get());
    TFrameStyle style(QStringLiteral("fusion"));
    const QImage got = Render(box, &style);
    EXPECT_EQ(style.SampledFrames(), row.sampled ? 1 : 0);
    if (const int difference = LargestDifference(got, want); difference > 1) {
      std::string name = std::string("group-") + row.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == ','; }, '-');
      ADD_FAILURE() << "differs by " << difference << ": " << SaveImage(want, name + "-base") << " "
                    << SaveImage(got, name);
    }
  }
}

}  // namespace
}  // namespace mixora::testing
