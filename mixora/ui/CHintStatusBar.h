// The main window's status bar: panels side by side with one hint each. The bar's hint
// follows the panel under the mouse; right of the last panel the bar's default hint returns.
// Owner-drawn panels are painted by whoever handles drawPanel; the icons of
// CHintStatusBarIcon.h share one owner-drawn panel at the right end.
//
//   auto* bar = new mixora::ui::THintStatusBar(window);
//   int p = bar->AddPanel();  bar->SetPanelWidth(p, 300);  bar->SetPanelText(p, hint);
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QSizeGrip;

namespace mixora::ui {

class THintStatusBarInterface;

enum class TPanelAlignment { Left = 0, Right = 1, Centre = 2 };
enum class TPanelBevel { None = 0, Lowered = 1, Raised = 2 };
enum class TPanelStyle { Text = 0, OwnerDraw = 1 };

struct THintStatusPanel {
  TPanelAlignment Alignment = TPanelAlignment::Left;
  TPanelBevel Bevel = TPanelBevel::Lowered;
  TPanelStyle Style = TPanelStyle::Text;
  QString Text;
  int Width = 50;
  QString Hint;

  // Copies text, width, alignment, bevel and style; not the hint.
  void Assign(const THintStatusPanel& other);
  // The name shown for the panel: its text.
  QString DisplayName() const { return Text; }
};

class THintStatusBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxPanels = 128;
  static constexpr int kHeight = 19;

  explicit THintStatusBar(QWidget* parent = nullptr);
  ~THintStatusBar() override;

  // ---- Panels (at most 128)
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  // Appends a panel; -1 when the bar already holds 128.
  int AddPanel(const THintStatusPanel& panel = {});
  void RemovePanel(int index);
  const THintStatusPanel& Panel(int index) const { return panels_.at(index); }
  void SetPanel(int index, const THintStatusPanel& panel);
  void SetPanelText(int index, const QString& text);
  void SetPanelWidth(int index, int width);
  void SetPanelHint(int index, const QString& hint);
  // The panel's rectangle: the running sum of the widths; the last reaches the bar's end.
  QRect PanelRect(int index) const;
  // The first panel whose span holds x; -1 when none does.
  int PanelAt(int x) const;

  // ---- Simple mode: one text over the whole bar
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool on);
  const QString& SimpleText() const { return simpleText_; }
  void SetSimpleText(const QString& text);

  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool on);

  // ---- Hints
  const QString& Hint() const { return hint_; }
  const QString& DefaultHint() const { return defaultHint_; }
  // The hint shown away from the panels.
  void SetDefaultHint(const QString& hint);

  // The icons' companion (null while the bar has no icon).
  THintStatusBarInterface* Icons() const { return icons_.get(); }

  QSize sizeHint() const override;

 signals:
  void drawPanel(QPainter& painter, int panel, const QRect& rect);
  void clicked(const QPoint& at);
  void hintChanged(const QString& hint);
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class THintStatusBarIcon;
  friend class THintStatusBarInterface;
  THintStatusBarInterface& IconsInterface();
  void DropIcons();
  void PlaceGrip();
  void SetHint(const QString& hint);

  std::vector<THintStatusPanel> panels_;
  bool simplePanel_ = false;
  QString simpleText_;
  bool sizeGrip_ = true;
  QString hint_, defaultHint_;
  QSizeGrip* grip_ = nullptr;
  QWidget* watchedWindow_ = nullptr;
  std::unique_ptr<THintStatusBarInterface> icons_;
};

}  // namespace mixora::ui
