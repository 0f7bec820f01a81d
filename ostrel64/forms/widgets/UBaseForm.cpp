#include "ostrel64/forms/widgets/UBaseForm.h"

#include <QEvent>

#include "ostrel64/i18n/controls/LxALang.h"

namespace ostrel64 {

TBaseForm::TBaseForm(QWidget* parent) : QDialog(parent), mTranslator(new TLxTranslator(this)) {
  setWindowTitle(QStringLiteral("Should never be seen"));
  mTranslator->setObjectName(QStringLiteral("LxTranslator1"));
  mTranslator->SetTargets(TLxTargetProperties::ServerDefaults());
}

TBaseForm::~TBaseForm() { StopListening(); }

void TBaseForm::EmbedInto(QWidget& client) { setGeometry(0, 0, client.width(), client.height()); }

void TBaseForm::EmbedByTopPanel(QWidget& client, QWidget& topPanel, QWidget* bottomPanel) {
  if (bottomPanel != nullptr) bottomPanel->hide();
  const QSize size = topPanel.size();
  client.resize(size);
  setGeometry(0, 0, size.width(), size.height());
}

void TBaseForm::ListenToDriver(TDriverNoticeSources sources) {
  StopListening();
  // The sink runs on a driver thread: it only posts the notice's values to this form's
  // thread. A post to a form that is gone by then is dropped by Qt with the form.
  mListeners = std::make_unique<TFormListeners>(sources, [this](TDriverNotice notice) {
    QMetaObject::invokeMethod(
        this,
        [this, notice = std::move(notice)] {
          OnDriverNotice(notice);
          emit driverNotice(static_cast<int>(notice.kind), notice.value, QString::fromStdString(notice.text));
        },
        Qt::QueuedConnection);
  });
}

void TBaseForm::StopListening() { mListeners.reset(); }

void TBaseForm::OnDriverNotice(const TDriverNotice&) {}

void TBaseForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && isWindow()) raise();
  QDialog::changeEvent(event);
}

}  // namespace ostrel64
