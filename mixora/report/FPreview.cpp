/*
 * Builds the maximized preview window around a TPrintPreviewer and keeps the buttons and status
 * bar in step with it. The previewer reports back through OnPageNum and OnPreviewMode, which
 * enable the paging buttons, invert the zoom buttons, set the wheel step and refresh the status
 * panels. OnDrawPage forwards to the Draw of the TPreviewSource given to SetReport. Print closes
 * the window with mrPrint for the caller, while PageP&rint prints the shown page here. An
 * application-wide event filter, installed in the constructor and removed in the destructor, sends
 * page and arrow keys from other widgets of the window to the previewer.
 */
#include "mixora/report/FPreview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "mixora/report/FSelectReport.h"
#include "mixora/ui/CBitBtn.h"
#include "mixora/ui/CHintStatusBar.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/mswheel.h"
#include "mixora/ui/ohelp.h"

namespace mixora::report {

namespace {

// Indexes of the three panels added in the constructor, in their order of addition.
constexpr int kPanelPage = 0, kPanelMode = 1, kPanelHint = 2;

// The keys the event filter takes from other widgets of the window; every other key passes on.
bool IsPreviewKey(int key) {
  switch (key) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

}  // namespace

TPreviewForm::TPreviewForm(QWidget* owner)
    : QDialog(owner, Qt::Window), previewer_(new TPrintPreviewer(this)) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("Print Preview"));
  setMinimumSize(200, 280);
  setWindowState(Qt::WindowMaximized);
  previewer_->setObjectName(QStringLiteral("Previewer"));
  previewer_->SetZoomFactor(kZoomFactor);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QHBoxLayout;
  auto* column = new QVBoxLayout;
  // No auto-default keeps Enter from pressing a button, and tab-only focus leaves focus with the
  // previewer after a click; the status tip feeds the hint panel through event.
  const auto add = [&](QPushButton* b, const char* name, const char* tip) {
    b->setObjectName(QString::fromLatin1(name));
    b->setStatusTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    column->addWidget(b);
    return b;
  };
  auto* btnClose = add(new QPushButton(QStringLiteral("&Close"), this), "btnClose", "Close the preview");
  auto* btnPrint = add(new QPushButton(QStringLiteral("&Print..."), this), "btnPrint", "Print the report");
  column->addSpacing(8);
  btnFirst_ = add(new QPushButton(QStringLiteral("&First"), this), "btnFirst", "Show the first page");
  btnPrev_ = add(new QPushButton(QStringLiteral("Pre&v"), this), "btnPrev", "Show the previous page");
  btnNext_ = add(new QPushButton(QStringLiteral("&Next"), this), "btnNext", "Show the next page");
  btnLast_ = add(new QPushButton(QStringLiteral("&Last"), this), "btnLast", "Show the last page");
  column->addSpacing(8);
  // The cast is sound because add returns, as a QPushButton, the TBitBtn1 it was given.
  btnFullZoom_ = static_cast<TBitBtn1*>(
      add(new TBitBtn1(QStringLiteral("Full Zoo&m"), this), "btnFullZoom", "Zoom in on the page"));
  btnPageZoom_ = static_cast<TBitBtn1*>(
      add(new TBitBtn1(QStringLiteral("Page &Zoom"), this), "btnPageZoom", "Fit the page to the width"));
  column->addSpacing(8);
  auto* btnPagePrint =
      add(new QPushButton(QStringLiteral("PageP&rint"), this), "btnPagePrint", "Print the page shown");
  auto* btnHelp = add(new QPushButton(QStringLiteral("&Help"), this), "btnHelp", "Help on the preview");
  column->addStretch(1);
  body->addLayout(column);
  body->addWidget(previewer_, 1);
  outer->addLayout(body, 1);

  status_ = new ui::THintStatusBar(this);
  status_->setObjectName(QStringLiteral("StatusBar"));
  // Widths of the page, mode and hint panels, in the order kPanelPage, kPanelMode, kPanelHint.
  for (int width : {110, 70, 100}) {
    ui::THintStatusPanel panel;
    panel.Width = width;
    status_->AddPanel(panel);
  }
  outer->addWidget(status_);

  wheel_ = new TMSWheel(this);
  wheel_->ScrollLines = 3;

  // Close rejects, so exec returns Rejected; only Print yields mrPrint.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnPrint, &QPushButton::clicked, this, [this] { done(mrPrint); });
  connect(btnFirst_, &QPushButton::clicked, this, [this] { previewer_->SetPageNum(1); });
  // No range check here: PageChanged disables Prev and Next at the ends.
  connect(btnPrev_, &QPushButton::clicked, this, [this] { previewer_->SetPageNum(previewer_->PageNum() - 1); });
  connect(btnNext_, &QPushButton::clicked, this, [this] { previewer_->SetPageNum(previewer_->PageNum() + 1); });
  connect(btnLast_, &QPushButton::clicked, this,
          [this] { previewer_->SetPageNum(previewer_->TotalPages()); });
  connect(btnFullZoom_, &QPushButton::clicked, this, [this] { Toggle(TPreviewMode::pm_Zoom); });
  connect(btnPageZoom_, &QPushButton::clicked, this, [this] { Toggle(TPreviewMode::pm_Width); });
  connect(btnPagePrint, &QPushButton::clicked, this, [this] { PrintCurrentPage(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { ui::THelp::Show(ui::HelpContextOf(this)); });

  previewer_->OnPageNum = [this](int page, int total) { PageChanged(page, total); };
  previewer_->OnPreviewMode = [this](TPreviewMode mode) { ModeChanged(mode); };
  // Draws nothing until SetReport supplies a Draw.
  previewer_->OnDrawPage = [this](int page, QPainter& painter) {
    if (source_.Draw) source_.Draw(page, painter);
  };
  // Run once by hand so the buttons and status match the previewer's starting state before any
  // callback fires.
  PageChanged(previewer_->PageNum(), previewer_->TotalPages());
  ModeChanged(previewer_->PreviewMode());
  previewer_->setFocus();
  // Installed on the whole application because key presses go to the focused child, not to the
  // dialog.
  qApp->installEventFilter(this);
}

TPreviewForm::~TPreviewForm() { qApp->removeEventFilter(this); }

QPushButton* TPreviewForm::Button(const QString& name) const { return findChild<QPushButton*>(name); }

void TPreviewForm::SetReport(TPreviewSource source) {
  source_ = std::move(source);
  previewer_->SetPaperRect(source_.Paper);
  previewer_->SetTotalPages(source_.PageCount);
}

void TPreviewForm::Toggle(TPreviewMode mode) {
  // Clicking the button of the active mode returns to the whole page: in pm_Zoom, Full Zoom gives
  // pm_Full, while Page Zoom gives pm_Width.
  previewer_->SetPreviewMode(previewer_->PreviewMode() == mode ? TPreviewMode::pm_Full : mode);
  previewer_->setFocus();
}

void TPreviewForm::PageChanged(int page, int total) {
  // Example: page 1 of 3 disables First and Prev and enables Next and Last; page 3 of 3 does the
  // reverse; page 0 of 0 disables all four.
  btnFirst_->setEnabled(page >= 2);
  btnPrev_->setEnabled(page >= 2);
  btnNext_->setEnabled(total > page);
  btnLast_->setEnabled(total > page);
  UpdateStatus();
}

void TPreviewForm::ModeChanged(TPreviewMode mode) {
  btnFullZoom_->SetInvert(mode == TPreviewMode::pm_Zoom);
  btnPageZoom_->SetInvert(mode == TPreviewMode::pm_Width);
  // In the whole-page mode the wheel turns pages: one a notch.
  if (mode == TPreviewMode::pm_Full) wheel_->ScrollLines = 1;
  else wheel_->GetScrollLines();
  UpdateStatus();
}

void TPreviewForm::UpdateStatus() {
  const int page = previewer_->PageNum();
  // Page 0 means no page is shown, so the panel is cleared rather than reading "Page 0 of 0".
  status_->SetPanelText(kPanelPage, page == 0 ? QString()
                                              : QStringLiteral("Page %1 of %2").arg(page).arg(previewer_->TotalPages()));
  QString mode;
  switch (previewer_->PreviewMode()) {
    case TPreviewMode::pm_Full: mode = QStringLiteral("Full page"); break;
    case TPreviewMode::pm_Width: mode = QStringLiteral("Fit to width"); break;
    case TPreviewMode::pm_Zoom: mode = QStringLiteral("Zoom x %1").arg(previewer_->ZoomFactor()); break;
  }
  status_->SetPanelText(kPanelMode, mode);
}

void TPreviewForm::PrintCurrentPage() {
  const int page = previewer_->PageNum();
  // Without a page or a drawing nothing is printed and nothing is shown.
  if (page == 0 || !source_.Draw) return;
  // Only the pointer is kept, so a printer set through SetPrinter must outlive the form; unset,
  // CurrentPrinter is used on each call.
  TPrinterChoice& printer = printer_ ? *printer_ : CurrentPrinter();
  try {
    PrintPages(printer, {.From = page, .To = page, .Copies = 1, .Collate = false,
                         .Title = QString::fromLatin1(ui::kProgramTitle)},
               source_.Draw);
  } catch (const EPrintError& e) {
    ui::ShowMsgBox(this, QString::fromStdString(e.what()), ui::mtError, 0, ui::mbOKOnly);
  }
}

bool TPreviewForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::StatusTip:
      // Button status tips land in the hint panel; returning true ends their handling here.
      status_->SetPanelText(kPanelHint, static_cast<QStatusTipEvent*>(event)->tip());
      return true;
    case QEvent::WindowActivate:
      wheel_->ScrollLines = 1;
      break;
    default:
      break;
  }
  return QDialog::event(event);
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the page and arrow keys go to the preview from anywhere in the window.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // Keys for other windows, and keys already aimed at the previewer, take their normal route;
  // taking the previewer's own keys would handle them twice.
  if (widget->window() != this || widget == previewer_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!IsPreviewKey(key->key())) return false;
  previewer_->HandleKey(key->key(), key->modifiers());
  // Returning true swallows the key, so the focused button does not also act on it.
  return true;
}

}  // namespace mixora::report
