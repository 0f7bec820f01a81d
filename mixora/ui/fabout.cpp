#include "mixora/ui/fabout.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/fMsgBox.h"

namespace mixora::ui {

THelpAboutForm::THelpAboutForm(QWidget* owner) : TBaseForm(owner) {
  setObjectName(QStringLiteral("HelpAboutForm"));
  setWindowTitle(QStringLiteral("About %1").arg(QLatin1String(kProgramTitle)));
  auto* title = new QLabel(QLatin1String(kProgramTitle));
  QFont big = title->font();
  big.setPointSize(big.pointSize() * 2);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QStringLiteral("Sample preparation for the Pelk3 sampler"));
  text->setAlignment(Qt::AlignCenter);
  ok_ = new QPushButton(QStringLiteral("OK"));
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->addWidget(title);
  layout->addWidget(text);
  layout->addSpacing(12);
  layout->addWidget(ok_, 0, Qt::AlignCenter);
}

void THelpAboutForm::SetSplash(bool on) {
  splash_ = on;
  ok_->setVisible(!on);
  setWindowFlags(on ? Qt::SplashScreen | Qt::FramelessWindowHint
                    : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

}  // namespace mixora::ui
