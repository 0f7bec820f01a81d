/*
 * Ties a form to its translatable controls. A TTrxData becomes a child of the form, is recorded in
 * a form property so Find can reach it, and watches the form's events. On the first Show it runs
 * FormCreated: dictionary translators load, then fonts are substituted, texts are loaded by id and
 * values move in, as the options allow. FormClosing validates and moves values out on an OK close.
 * Controls and tagged menu items or tab pages are found among the form's children, kept to the
 * form's own window, and served in the order of one counter that stamps each at creation.
 */
#include "ostrel64/i18n/controls/UTrxData.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "ostrel64/i18n/LxDictio.h"
#include "ostrel64/i18n/controls/LxALang.h"
#include "ostrel64/i18n/LxLang.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

namespace {

// Dynamic property names: the tag and order go on menu items and tab pages, the data pointer on
// the form.
constexpr const char* kTagProperty = "IntxTag";
constexpr const char* kOrderProperty = "IntxOrder";
constexpr const char* kDataProperty = "TrxData";

// One counter serves both controls and tagged items, so their creation orders can be compared.
std::atomic<std::uint64_t> g_order{0};

TTrxMessageHandler& MessageHandler() {
  static TTrxMessageHandler handler;
  return handler;
}

// "Save" becomes "{Save}". Text that already starts with a brace, or is empty, is returned as is.
QString Braced(const QString& text) {
  if (!text.isEmpty() && text.front() != QLatin1Char('{'))
    return QLatin1Char('{') + text + QLatin1Char('}');
  return text;
}

// At most `count` characters of `s`, never splitting a surrogate pair.
QString Limited(const QString& s, int count) {
  if (count <= 0) return {};
  if (s.size() <= count) return s;
  qsizetype cut = count;
  // When the last kept character would be the first half of a surrogate pair, the cut moves back
  // one. With count 3 and a pair at positions 2–3, two characters remain.
  if (s.at(cut - 1).isHighSurrogate()) --cut;
  return s.left(cut);
}

// The window a widget, action or other object belongs to; a menu belongs to its owner's.
QWidget* OwningWindow(const QObject* o) {
  for (; o; o = o->parent()) {
    if (!o->isWidgetType()) continue;
    QWidget* w = static_cast<const QWidget*>(o)->window();
    // A popup menu is its own window; for one with a parent widget the search goes on from that
    // widget, so its actions belong to the form that opened it. A menu without a parent is
    // returned itself.
    if (!qobject_cast<QMenu*>(w) || !w->parentWidget()) return w;
    o = w;
  }
  return nullptr;
}

// The tab widget and index of a tab page, or {nullptr, -1}.
std::pair<QTabWidget*, int> TabOf(QWidget* page) {
  // A QTabWidget keeps its pages inside a QStackedWidget, so a page's grandparent is the tab
  // widget.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabs) return {nullptr, -1};
  return {tabs, tabs->indexOf(page)};
}

bool SystemWantsAutoFont() {
  const auto s = LxFormatSettings();
  return s.FarEast || LxIsLocaleBidirectional(LxSystemDefaultLocale());
}

QFont DefaultIntxFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // The system's general font family at a fixed 12 pixels.
  f.setPixelSize(12);
  return f;
}

}  // namespace

TIntxResource DefaultIntxResource() {
  return [](int id) { return LoadServerString(id); };
}

QString LoadInternational(const TIntxContext& context, const QString& text, int id, int maxLen) {
  // With no id there is no lookup; the braces mark untranslated text only on a form that uses a
  // base id.
  if (id == 0) return context.baseId == 0 ? text : Braced(text);
  // A negative id is absolute; widen before negating so the lowest id cannot overflow.
  const long long at = id > 0 ? static_cast<long long>(context.baseId) + id
                              : -static_cast<long long>(id);
  std::string read;
  // An absolute position above INT32_MAX, or no resource, reads nothing, so the braced text is
  // used. Id -7 reads 7 whatever the base.
  if (context.resource && at <= INT32_MAX) read = context.resource(static_cast<int>(at));
  const QString s = Limited(QString::fromStdString(read), maxLen - 2);
  return s.isEmpty() ? Braced(text) : s;
}

int IntxItemHintId(int captionId) {
  // The largest and smallest ids have no neighbour and give 0, meaning no hint.
  if (captionId > 0) return captionId == INT32_MAX ? 0 : captionId + 1;
  if (captionId < 0) return captionId == INT32_MIN ? 0 : captionId - 1;
  return 0;
}

// Each control takes its position from the shared counter when it is constructed.
ITrxControl::ITrxControl() : order_(g_order.fetch_add(1, std::memory_order_relaxed)) {}

void SetTrxMessageHandler(TTrxMessageHandler handler) { MessageHandler() = std::move(handler); }

void TrxShowWarning(QWidget* parent, const QString& text) {
  if (MessageHandler()) {
    MessageHandler()(parent, text);
    return;
  }
  // Without a handler, the warning uses the application's display name as its title.
  QMessageBox::warning(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool TrxContextHelp(QWidget* control, int helpContext) {
  if (!control || helpContext == 0) return false;
  QWidget* form = control->window();
  TTrxData* data = TTrxData::Find(form);
  if (!data || !data->OnHelp) return false;
  // The popup flag is true only when the control's window shows a What's This button.
  data->OnHelp(helpContext, form->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  return true;
}

bool TrxHelpEvent(QWidget* control, QEvent* event, int helpContext) {
  if (helpContext == 0) return false;
  // Accepting the query tells Qt that this control has What's This help, so a click on it arrives
  // as a WhatsThis event.
  if (event->type() == QEvent::QueryWhatsThis) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::WhatsThis && TrxContextHelp(control, helpContext)) {
    event->accept();
    return true;
  }
  return false;
}

// ---- TTrxData --------------------------------------------------------------------------------

TTrxData::TTrxData(QWidget* form)
    : QObject(nullptr), AutoFont(SystemWantsAutoFont()), IntxFont(DefaultIntxFont()),
      form_(form) {
  // A null form is refused before Find is called, and a second form data is refused before any
  // state of the form changes.
  if (!form) throw ETrxData("TTrxData components must be placed on a TForm!");
  if (Find(form)) {
    QApplication::beep();
    throw ETrxData("Only one TTrxData component can be placed on a form!");
  }
  IntxResource = DefaultIntxResource();
  // As the form's child, this object is deleted with the form.
  setParent(form);
  form->setProperty(kDataProperty, QVariant::fromValue(static_cast<QObject*>(this)));
  // The filter is what triggers FormCreated on the first Show.
  form->installEventFilter(this);
}

TTrxData::~TTrxData() {
  // The form may be half destroyed when its children go; only clear what is still ours.
  if (form_ && form_->property(kDataProperty).value<QObject*>() == this)
    form_->setProperty(kDataProperty, QVariant());
}

TTrxData* TTrxData::Find(const QWidget* form) {
  if (!form) return nullptr;
  // If the property holds any other object, qobject_cast yields nullptr.
  return qobject_cast<TTrxData*>(form->property(kDataProperty).value<QObject*>());
}

void TTrxData::SetItemTag(QObject* item, int tag) {
  item->setProperty(kTagProperty, tag);
  // The order comes from the same counter as the controls, so items tagged earlier are served
  // first.
  item->setProperty(kOrderProperty,
                    QVariant::fromValue<qulonglong>(g_order.fetch_add(1, std::memory_order_relaxed)));
}

std::vector<ITrxControl*> TTrxData::Controls() const {
  std::vector<ITrxControl*> out;
  for (QWidget* w : form_->findChildren<QWidget*>())
    if (auto* c = dynamic_cast<ITrxControl*>(w); c && w->window() == form_) out.push_back(c);
  // A stable sort keeps the children's order wherever two counts are equal.
  std::stable_sort(out.begin(), out.end(), [](const ITrxControl* a, const ITrxControl* b) {
    return a->TrxCreationOrder() < b->TrxCreationOrder();
  });
  return out;
}

std::vector<QObject*> TTrxData::TaggedItems() const {
  std::vector<QObject*> out;
  for (QObject* o : form_->findChildren<QObject*>())
    if (o->property(kTagProperty).isValid() && OwningWindow(o) == form_) out.push_back(o);
  std::stable_sort(out.begin(), out.end(), [](const QObject* a, const QObject* b) {
    return a->property(kOrderProperty).toULongLong() < b->property(kOrderProperty).toULongLong();
  });
  return out;
}

void TTrxData::FontSubst() {
  // The form's font is replaced first; children without a font of their own inherit it.
  form_->setFont(IntxFont);
  if (!HasOption(trxParseFonts)) return;
  for (QWidget* w : form_->findChildren<QWidget*>()) {
    // With trxParseFonts, each widget that set its own font keeps its size and style and takes
    // only the families.
    if (w->window() != form_ || !w->testAttribute(Qt::WA_SetFont)) continue;
    QFont f = w->font();
    f.setFamilies(IntxFont.families());
    w->setFont(f);
  }
}

void TTrxData::Internationalise() {
  // A negative base id or an empty resource turns internationalisation off completely.
  if (!IntxResource || IntxBaseId < 0) return;
  const TIntxContext context{IntxResource, IntxBaseId};
  if (FormCaptionId != 0)
    form_->setWindowTitle(LoadInternational(context, form_->windowTitle(), FormCaptionId, 128));

  // Tagged menu items and tab pages, then the controls, each in creation order.
  for (QObject* item : TaggedItems()) {
    const int tag = item->property(kTagProperty).toInt();
    // Tag 0 means no texts for that item.
    if (tag == 0) continue;
    if (auto* action = qobject_cast<QAction*>(item)) {
      action->setText(LoadInternational(context, action->text(), tag, 64));
      action->setToolTip(LoadInternational(context, action->toolTip(), IntxItemHintId(tag), 512));
    } else if (auto* page = qobject_cast<QWidget*>(item)) {
      const auto [tabs, index] = TabOf(page);
      // A tagged widget that is not a page of a tab widget is skipped.
      if (!tabs || index < 0) continue;
      tabs->setTabText(index, LoadInternational(context, tabs->tabText(index), tag, 64));
      tabs->setTabToolTip(
          index, LoadInternational(context, tabs->tabToolTip(index), IntxItemHintId(tag), 512));
    }
  }
  for (ITrxControl* c : Controls()) c->Internationalise(context);
}

bool TTrxData::Transfer(TTransferMode mode) {
  // False only while transfers are disabled; a transfer stopped by OnTransfer still returns true.
  if (!Enabled()) return false;
  if (OnTransfer) {
    bool cont = true;
    OnTransfer(*this, mode, cont);
    if (!cont) return true;
  }
  for (ITrxControl* c : Controls()) c->TransferControl(mode);
  return true;
}

bool TTrxData::Validate() {
  if (OnValidate) {
    bool valid = true, cont = true;
    OnValidate(*this, valid, cont);
    // An invalid result or a stop from OnValidate decides at once, without asking the controls.
    if (!valid || !cont) return valid;
  }
  for (ITrxControl* c : Controls())
    if (c->ValidateControl() == VALIDATE_FAILED) return false;
  return true;
}

int TTrxData::CtlTransfer(QWidget* control, TTransferMode mode) {
  // Widgets that are not translatable controls are ignored, and the result is always 0.
  if (auto* c = dynamic_cast<ITrxControl*>(control)) c->TransferControl(mode);
  return 0;
}

void TTrxData::FormCreated() {
  // Both a first Show and an explicit call end up here; the flag keeps the steps to one run.
  if (created_) return;
  created_ = true;
  // The dictionary's texts first; ids then override them where a control has one.
  for (auto* t : form_->findChildren<TLxTranslator*>(Qt::FindDirectChildrenOnly)) t->Loaded();
  if (AutoFont) FontSubst();
  // The default options, 7, set auto-internationalise, auto-transfer and auto-validate, but not
  // font parsing.
  if (HasOption(trxAutoInternat)) Internationalise();
  if (HasOption(trxAutoTransfer)) Transfer(tmTransferIn);
}

bool TTrxData::FormClosing(bool accepted) {
  // A cancelled close neither validates nor moves values, and never holds the form open.
  if (!accepted) return true;
  if (HasOption(trxAutoValidate) && !Validate()) return false;
  if (HasOption(trxAutoTransfer)) Transfer(tmTransferOut);
  return true;
}

bool TTrxData::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed, never eaten, so the form is still shown.
  if (watched == form_ && event->type() == QEvent::Show && !created_) FormCreated();
  return QObject::eventFilter(watched, event);
}

bool TrxDialogAccepts(QDialog* dialog, int result) {
  TTrxData* data = TTrxData::Find(dialog);
  // A dialog without form data always accepts.
  return !data || data->FormClosing(result == QDialog::Accepted);
}

}  // namespace ostrel64
