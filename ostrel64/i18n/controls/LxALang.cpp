/*
 * Implements the form translator. Translate picks and opens a dictionary, then TranslateHost walks
 * the host's object tree with children before their parent, builds each object's translatable
 * properties as getter and setter closures, and replaces every targeted string with the
 * dictionary's translation. table_ keeps the native text and the last translation of each object
 * and property, so a later pass that finds a property still showing its last translation looks up
 * the native text again. After the walk, the host is scaled for multi-byte languages and mirrored
 * for right-to-left ones; bidi_ keeps each control's original left edge.
 */
#include "ostrel64/i18n/controls/LxALang.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "ostrel64/i18n/LxLang.h"

namespace ostrel64 {

namespace {

std::string ToStd(const QString& s) { return s.toStdString(); }
QString ToQ(const std::string& s) { return QString::fromStdString(s); }

// Case-insensitive byte comparison, so "Locale" matches "locale"; strings of different lengths
// never match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Qt's own classes end the walk up a form's class ancestry.
bool IsToolkitClass(const QMetaObject* meta) {
  const char* name = meta->className();
  // "QWidget" ends the walk, while "ostrel64::TMainForm" continues it because of its "::"; a class
  // without a namespace whose name starts with 'Q' also ends it.
  return name[0] == 'Q' && !std::strchr(name, ':');
}

std::pair<QTabWidget*, int> TabOf(QWidget* page) {
  // A tab page's parent is the tab widget's internal stack, whose parent is the QTabWidget itself;
  // indexOf gives -1 when the widget is not one of its pages.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabs) return {nullptr, -1};
  return {tabs, tabs->indexOf(page)};
}

// A widget placed by hand (its parent has no layout), which mirroring moves itself.
bool PlacedByHand(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  // A top-level widget has no parent and so never counts as placed by hand.
  return parent && !parent->layout();
}

// One translatable property of an object, under the name the targets use.
struct TLxProperty {
  // The kind decides which closure is filled: get and set for String, mapLines for Lines, and
  // setInt alone for Integer.
  enum Kind { String, Lines, Integer } kind = String;
  std::string name;
  std::function<QString()> get;
  std::function<void(const QString&)> set;
  // Lines: translates every line in place with the function given.
  std::function<void(const std::function<QString(const QString&)>&)> mapLines;
  std::function<void(int)> setInt;
};

// Qt properties that the names above stand for, or that are never text to translate.
bool CoveredQtProperty(const char* name) {
  // Matched exactly and case-sensitively, unlike the "locale" check in MetaProperties.
  static constexpr const char* kCovered[] = {
      "objectName", "styleSheet", "windowFilePath", "windowIconText", "windowTitle", "toolTip",
      "text",       "title",      "plainText",      "html",           "currentText",
  };
  return std::any_of(std::begin(kCovered), std::end(kCovered),
                     [name](const char* c) { return std::strcmp(c, name) == 0; });
}

// The Qt properties of a class that the walk visits: readable and writable strings not covered
// above, and an integer "locale".
std::vector<int> MetaProperties(const QMetaObject* meta) {
  std::vector<int> out;
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    // Read-only and write-only properties are skipped, because translating a property means
    // reading it and writing it back.
    if (!p.isReadable() || !p.isWritable() || CoveredQtProperty(p.name())) continue;
    if (p.metaType().id() == QMetaType::QString ||
        (p.metaType().id() == QMetaType::Int && SameName(p.name(), "locale")))
      out.push_back(i);
  }
  return out;
}

std::vector<TLxProperty> PropertiesOf(QObject* o, const std::vector<int>& visited) {
  std::vector<TLxProperty> out;
  const QMetaObject* meta = o->metaObject();
  // A class that declares its own Qt property "Caption" or "Hint" skips the built-in mapping;
  // MetaProperties then supplies that property under the same name.
  const bool ownCaption = meta->indexOfProperty("Caption") >= 0;
  const bool ownHint = meta->indexOfProperty("Hint") >= 0;
  auto* w = qobject_cast<QWidget*>(o);
  const auto [tabs, tabIndex] = w ? TabOf(w) : std::pair<QTabWidget*, int>{nullptr, -1};
  const auto add = [&out](std::string name, std::function<QString()> get,
                          std::function<void(const QString&)> set) {
    TLxProperty p;
    p.name = std::move(name);
    p.get = std::move(get);
    p.set = std::move(set);
    out.push_back(std::move(p));
  };
  const auto addLines = [&out](std::string name, auto map) {
    TLxProperty p;
    p.kind = TLxProperty::Lines;
    p.name = std::move(name);
    p.mapLines = std::move(map);
    out.push_back(std::move(p));
  };

  // Caption.
  if (!ownCaption) {
    // The first matching branch wins. Tab pages come first so a page gets its tab text, and QMenu
    // comes before isWindow because a menu is a top-level popup whose title is wanted, not its
    // window title.
    if (tabs && tabIndex >= 0) {
      add("Caption", [t = tabs, i = tabIndex] { return t->tabText(i); },
          [t = tabs, i = tabIndex](const QString& s) { t->setTabText(i, s); });
    } else if (auto* menu = qobject_cast<QMenu*>(o)) {
      add("Caption", [menu] { return menu->title(); }, [menu](const QString& s) { menu->setTitle(s); });
    } else if (w && w->isWindow()) {
      add("Caption", [w] { return w->windowTitle(); }, [w](const QString& s) { w->setWindowTitle(s); });
    } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
      add("Caption", [b] { return b->text(); }, [b](const QString& s) { b->setText(s); });
    } else if (auto* l = qobject_cast<QLabel*>(o)) {
      add("Caption", [l] { return l->text(); }, [l](const QString& s) { l->setText(s); });
    } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
      add("Caption", [g] { return g->title(); }, [g](const QString& s) { g->setTitle(s); });
    } else if (auto* a = qobject_cast<QAction*>(o)) {
      add("Caption", [a] { return a->text(); }, [a](const QString& s) { a->setText(s); });
    }
  }
  // Hint.
  if (!ownHint) {
    if (tabs && tabIndex >= 0) {
      add("Hint", [t = tabs, i = tabIndex] { return t->tabToolTip(i); },
          [t = tabs, i = tabIndex](const QString& s) { t->setTabToolTip(i, s); });
    } else if (w) {
      add("Hint", [w] { return w->toolTip(); }, [w](const QString& s) { w->setToolTip(s); });
    } else if (auto* a = qobject_cast<QAction*>(o)) {
      add("Hint", [a] { return a->toolTip(); }, [a](const QString& s) { a->setToolTip(s); });
    }
  }
  // Text, Items, Lines.
  if (auto* e = qobject_cast<QLineEdit*>(o)) {
    add("Text", [e] { return e->text(); }, [e](const QString& s) { e->setText(s); });
  } else if (auto* c = qobject_cast<QComboBox*>(o)) {
    addLines("Items", [c](const std::function<QString(const QString&)>& f) {
      // The current index is saved and restored around the rewrite; an index of -1, meaning no
      // selection, is left alone.
      const int index = c->currentIndex();
      for (int i = 0; i < c->count(); ++i) c->setItemText(i, f(c->itemText(i)));
      if (index != -1) c->setCurrentIndex(index);
    });
  } else if (auto* list = qobject_cast<QListWidget*>(o)) {
    // Item texts change in place: selection, check states and the current row stay.
    addLines("Items", [list](const std::function<QString(const QString&)>& f) {
      for (int i = 0; i < list->count(); ++i) list->item(i)->setText(f(list->item(i)->text()));
    });
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(o)) {
    addLines("Lines", [memo](const std::function<QString(const QString&)>& f) {
      // The text is split at '\n', so each line is looked up on its own; empty lines pass through
      // unchanged.
      QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
      for (QString& line : lines) line = f(line);
      memo->setPlainText(lines.join(QLatin1Char('\n')));
    });
  }

  // Every other string property under its own name; an integer "locale".
  for (const int i : visited) {
    const QMetaProperty p = meta->property(i);
    if (p.metaType().id() == QMetaType::QString) {
      // The closures capture the object pointer and the QMetaProperty, so they stay usable after
      // this function returns.
      add(p.name(), [o, p] { return p.read(o).toString(); },
          [o, p](const QString& s) { p.write(o, s); });
    } else {
      TLxProperty x;
      x.kind = TLxProperty::Integer;
      x.name = p.name();
      x.setInt = [o, p](int v) { p.write(o, v); };
      out.push_back(std::move(x));
    }
  }
  return out;
}

std::string StripHotkey(const std::string& s, bool& had) {
  // Only the first '&' is removed: "&File" gives "File", and "Save && Exit" gives "Save & Exit";
  // in both cases had is true.
  const auto at = s.find('&');
  had = at != std::string::npos;
  if (!had) return s;
  std::string out = s;
  out.erase(at, 1);
  return out;
}

}  // namespace

std::string LxClassName(const QMetaObject* meta) {
  // Starting at classInfoOffset reads only the class's own class info, so a subclass without its
  // own "LxClassName" falls back to its C++ name rather than inheriting its base's name.
  for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i)
    if (std::strcmp(meta->classInfo(i).name(), "LxClassName") == 0) return meta->classInfo(i).value();
  std::string name = meta->className();
  const auto at = name.rfind("::");
  // Only the part after the last "::" is kept: "a::b::TMainForm" gives "TMainForm".
  return at == std::string::npos ? name : name.substr(at + 2);
}

TLxTranslator::TLxTranslator(QWidget* owner) : QObject(owner), owner_(owner) {
  setObjectName(QStringLiteral("LxTranslator1"));
  // The first Show of the owner triggers Loaded through eventFilter.
  if (owner_) owner_->installEventFilter(this);
}

TLxTranslator::~TLxTranslator() = default;

// host_ is a QPointer, so a deleted or unset host falls back to the owner.
QWidget* TLxTranslator::GetHost() const { return host_ ? host_.data() : owner_; }

bool TLxTranslator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_ && event->type() == QEvent::Show && !loaded_) Loaded();
  return QObject::eventFilter(watched, event);
}

void TLxTranslator::Loaded() {
  if (loaded_) return;
  // The flag is set before the option and dictionary checks, so Loaded does its work at most once,
  // even when it returns early.
  loaded_ = true;
  if (!HasOption(lxtoAutoOpen)) return;
  if (!Dictionary() && Dictionaries().GetCount() == 0) return;
  try {
    Translate();
  } catch (const std::exception& e) {
    LxLog(std::string("Form ") + ToStd(GetHost() ? GetHost()->objectName() : QString()) +
          " stays untranslated: " + e.what());
  }
}

void TLxTranslator::TranslateForm(QWidget* host) {
  host_ = host;
  Translate();
}

void TLxTranslator::Translate() {
  // An already bound translator only repeats the walk; it does not choose or open a dictionary
  // again.
  if (HasState(lxtsBound)) {
    TranslateHost();
    TLxCustomTranslator::Translate();
    return;
  }
  if (!Dictionary()) {
    if (Dictionaries().GetCount() == 0) {
      throw ELxLang("No dictionary has been assigned to the translator component (" +
                    ToStd(objectName()) + " on \"" +
                    ToStd(GetHost() ? GetHost()->objectName() : QString()) + "\" form)");
    }
    // An empty dictionary name and a name that is not found both fall back to the first
    // dictionary.
    TLxDictionary* d = DictionaryName().empty() ? nullptr
                                                : Dictionaries().FindDictionary(DictionaryName());
    SetDictionary(d ? d : Dictionaries().GetItems(0));
  }
  TLxDictionary* d = Dictionary();
  // A disabled or unopenable dictionary, or an empty target list, ends the call quietly, before
  // AddTranslator binds this translator.
  if (!d->Enabled() || !d->CanBeOpened() || targets_.Count() == 0) return;
  if (!d->IsOpen()) d->Open();
  if (!host_) host_ = owner_;
  if (host_ && host_->isWindow()) {
    // The host's own font is recorded only for windows; CheckHostFont falls back to it when the
    // language names no font or size.
    defaultFontName_ = host_->font().family();
    defaultFontSize_ = host_->font().pointSize();
  } else {
    defaultFontName_.clear();
    defaultFontSize_ = 0;
  }
  TranslateHost();
  // Fires OnLanguageChange and OnLocaleChange; it re-enters Translate only if the bound state is
  // already set and lxtoAutoTranslate is on.
  LanguageChanged(true, true);
  d->AddTranslator(this);
  TLxCustomTranslator::Translate();
}

void TLxTranslator::TranslateHost() {
  QWidget* host = GetHost();
  if (!host) return;
  // Cleared on every pass, so each object is translated at most once per pass but again in the
  // next one.
  translatedObjects_.clear();
  // Entries whose objects have been deleted are dropped, which keeps the table and bidi_ from
  // holding null objects.
  std::erase_if(table_, [](const TLxTranslatorTableItem& i) { return i.object.isNull(); });
  std::erase_if(bidi_, [](const auto& entry) { return entry.second.Control.isNull(); });
  TLxDictionary* d = Dictionary();
  if (d)
    readingOrder_ = d->LanguageData().GetCharsetType() == lxcsBiDirectional ? lxroRightToLeft
                                                                            : lxroLeftToRight;
  if (OnBeforeTranslate) OnBeforeTranslate(*this);
  if (d && HasOption(lxtoCheckFont) && host->isWindow()) CheckHostFont();

  // The walk starts with no restriction bits set.
  TranslateSubComponent(host, 0);

  // With multiByteScale_ at 120, switching to a multi-byte language scales 500 pixels up to
  // 500*120/100 = 600, and switching back gives 600*100/120 = 500. The lxtsScaled state ensures
  // each direction is applied only once.
  if (d && HasOption(lxtoScaleMultiByte) && multiByteScale_ != 100 && multiByteScale_ > 0) {
    const bool multiByte = d->LanguageData().GetCharsetType() == lxcsMultiByte;
    if (!multiByte && HasState(lxtsScaled)) {
      ScaleHost(host, 100, multiByteScale_);
      SetState(lxtsScaled, false);
      if (OnScale) OnScale(*this, host);
    } else if (multiByte && !HasState(lxtsScaled)) {
      // The exception is thrown before any scaling, so lxtsScaled is left unchanged.
      if (host->property("AutoScroll").toBool())
        throw ELxLang("Cannot scale a form (" + ToStd(host->objectName()) +
                      ") that has AutoScroll property set True");
      ScaleHost(host, multiByteScale_, 100);
      SetState(lxtsScaled, true);
      if (OnScale) OnScale(*this, host);
    }
  }
  if (HasOption(lxtoMirrorBiDirectional)) {
    // The layout is mirrored whenever the language's reading order differs from the form's native
    // one; setting the host's layout direction mirrors the layout-managed children.
    const bool mirrored = readingOrder_ != nativeLayout_;
    if (mirrored != HasState(lxtsMirrored)) SetState(lxtsMirrored, mirrored);
    const auto direction = readingOrder_ == lxroRightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    if (host->layoutDirection() != direction) host->setLayoutDirection(direction);
  }
  if (OnAfterTranslate) OnAfterTranslate(*this);
}

void TLxTranslator::CheckHostFont() {
  QWidget* host = GetHost();
  const TLxLanguage& lang = Dictionary()->LanguageData();
  // An empty font name or a size of 0 in the language means the recorded default is used; if that
  // is also empty or 0, the font is left as it is.
  const QString name = lang.FontName.empty() ? defaultFontName_ : ToQ(lang.FontName);
  const int size = lang.FontSize == 0 ? defaultFontSize_ : lang.FontSize;
  QFont f = host->font();
  bool changed = false;
  if (!name.isEmpty() && f.family() != name) f.setFamily(name), changed = true;
  if (size > 0 && f.pointSize() != size) f.setPointSize(size), changed = true;
  if (changed) host->setFont(f);
}

void TLxTranslator::ScaleHost(QWidget* host, int num, int den) {
  // Integer arithmetic, so results are truncated.
  const auto scale = [num, den](int v) { return v * num / den; };
  // Where the language decides the form's font, scaling leaves it alone: scaling it as well
  // would shrink it below its design size on the way back.
  if (!(Dictionary() && HasOption(lxtoCheckFont))) {
    QFont f = host->font();
    if (f.pointSizeF() > 0)
      f.setPointSizeF(f.pointSizeF() * num / den);
    else if (f.pixelSize() > 0)
      f.setPixelSize(std::max(1, scale(f.pixelSize())));
    host->setFont(f);
  }
  // Only widgets of this window that are placed by hand are moved; layouts resize the rest, and
  // widgets in child windows belong to those windows.
  for (QWidget* w : host->findChildren<QWidget*>())
    if (w->window() == host && PlacedByHand(w))
      w->setGeometry(scale(w->x()), scale(w->y()), scale(w->width()), scale(w->height()));
  host->resize(scale(host->width()), scale(host->height()));
}

void TLxTranslator::TranslateSubComponent(QObject* component, TLxRestrictions restrictions) {
  if (OnRestrictComponent) OnRestrictComponent(*this, component, restrictions);
  // With lxrThisComponentOnly set, the restrictions apply to this component alone, and its
  // children are walked with none.
  const TLxRestrictions forOwned =
      (restrictions >> lxrThisComponentOnly) & 1 ? TLxRestrictions{0} : restrictions;
  for (QObject* child : component->children()) {
    // Other windows (dialogs owned by this one) are translated by their own translators.
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w))
      continue;
    TranslateSubComponent(child, forOwned);
  }
  if (!((restrictions >> lxrBuildInTranslation) & 1)) TranslateObject(component, restrictions);
  if (!((restrictions >> lxrCustomTranslation) & 1)) TranslateComponent(component);

  auto* w = qobject_cast<QWidget*>(component);
  if (w && HasOption(lxtoMirrorBiDirectional) && !((restrictions >> lxrFlip) & 1)) {
    // OriginalLeft is recorded only when the control is first seen, so repeated flips always
    // return to its designed position.
    auto [it, added] = bidi_.try_emplace(w);
    if (added) {
      it->second.Control = w;
      it->second.OriginalLeft = w->x();
    }
    // The host itself is never moved; only its reading order is recorded.
    if (w == GetHost())
      it->second.ReadingOrder = readingOrder_;
    else if (readingOrder_ == nativeLayout_)
      UnFlipControl(w, it->second);
    else
      FlipControl(w, it->second);
  }
  if (OnTranslate) OnTranslate(*this, component);
  if (w) w->update();
}

void TLxTranslator::FlipControl(QWidget* control, TLxBidirectionalState& state) {
  if (state.Flipped) return;
  state.Flipped = true;
  state.ReadingOrder = lxroRightToLeft;
  // The left edge is mirrored within the parent: with a contents width of 400, a control at x 10
  // and 100 wide moves to x 290.
  if (PlacedByHand(control))
    control->move(control->parentWidget()->contentsRect().width() - control->width() -
                      control->x(),
                  control->y());
}

void TLxTranslator::UnFlipControl(QWidget* control, TLxBidirectionalState& state) {
  if (!state.Flipped) return;
  state.Flipped = false;
  state.ReadingOrder = lxroLeftToRight;
  // Returns to the recorded left edge instead of mirroring a second time.
  if (PlacedByHand(control)) control->move(state.OriginalLeft, control->y());
}

void TLxTranslator::UpdateControl(QWidget* control) {
  if (!HasState(lxtsMirrored) || !control || control == GetHost() || !PlacedByHand(control))
    return;
  const auto it = bidi_.find(control);
  if (it == bidi_.end() || !it->second.Flipped) return;
  // Recomputes the mirror from the original left edge against the parent's current width: if the
  // parent grows to 500, the control above moves to 500 - 100 - 10 = 390.
  const int left = control->parentWidget()->contentsRect().width() - control->width() -
                   it->second.OriginalLeft;
  if (control->x() != left) control->move(left, control->y());
}

void TLxTranslator::UpdateControls() {
  for (const auto& entry : bidi_)
    if (entry.second.Control) UpdateControl(entry.second.Control);
}

void TLxTranslator::TranslateObject(QObject* object, TLxRestrictions restrictions) {
  if (qobject_cast<TLxTranslator*>(object)) return;
  // The insert fails for an object already handled in this pass, which makes this a second visit.
  if (!translatedObjects_.insert(object).second) return;
  if (OnRestrictObject) {
    bool allow = true;
    OnRestrictObject(*this, object, allow);
    if (!allow) return;
  }
  TLxDictionary* d = Dictionary();
  // The host is looked up with an empty context, every other object under its object name.
  const std::string context = object == GetHost() ? std::string() : ToStd(object->objectName());
  const std::string className = LxClassName(object->metaObject());
  const bool updateLocale = HasOption(lxtoUpdateLocaleProperty);
  // The property list is cached per class, keyed by its meta-object.
  auto cached = metaProperties_.find(object->metaObject());
  if (cached == metaProperties_.end())
    cached = metaProperties_.emplace(object->metaObject(), MetaProperties(object->metaObject())).first;
  for (TLxProperty& p : PropertiesOf(object, cached->second)) {
    if (OnRestrictProperty) {
      bool allow = true;
      OnRestrictProperty(*this, object, p.name, allow);
      if (!allow) continue;
    }
    switch (p.kind) {
      case TLxProperty::String: {
        if (!targets_.IsPropertyInTargets(className, p.name)) break;
        const std::string value = ToStd(p.get());
        // Empty values are not looked up, and set is called only when the text actually changes.
        if (value.empty()) break;
        const std::string result = DoTranslateContextString(object, context, value, p.name);
        if (result != value) p.set(ToQ(result));
        break;
      }
      case TLxProperty::Lines:
        if (!targets_.IsPropertyInTargets(className, p.name)) break;
        p.mapLines([&](const QString& line) {
          return ToQ(DoTranslateContextString(object, context, ToStd(line), p.name));
        });
        break;
      case TLxProperty::Integer:
        // Writes the dictionary's active locale, or 0 when there is no dictionary, unless the
        // lxrFlip bit is set.
        if (updateLocale && !((restrictions >> lxrFlip) & 1))
          p.setInt(d ? static_cast<int>(d->ActiveLocale()) : 0);
        break;
    }
  }
}

void TLxTranslator::TranslateComponent(QObject* component) {
  auto* memo = qobject_cast<QPlainTextEdit*>(component);
  // For a plain text edit, the whole text is also translated as one string under "Text", alongside
  // its per-line "Lines".
  if (!memo || !targets_.IsPropertyInTargets(LxClassName(memo->metaObject()), "Text")) return;
  std::string text = ToStd(memo->toPlainText());
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (text.empty()) return;
  const std::string result =
      DoTranslateContextString(memo, ToStd(memo->objectName()), text, "Text");
  if (result != text) memo->setPlainText(ToQ(result));
}

std::string TLxTranslator::DoTranslateContextString(QObject* object, const std::string& context,
                                                    const std::string& value,
                                                    const std::string& property) {
  if (value.empty()) return value;
  const bool menuItem = qobject_cast<QAction*>(object) != nullptr;
  bool hadHotkey = false;
  // For actions, the '&' hot-key marker is removed, so "&Datei" and "Datei" match the same table
  // entry.
  const std::string stripped = menuItem ? StripHotkey(value, hadHotkey) : value;
  for (TLxTranslatorTableItem& item : table_) {
    // A match means the property still shows the last translation. For example, native "&File" was
    // stored as translated "Datei", so the current "&Datei" matches, and "&File" is translated
    // into the new language.
    if (item.object != object || item.PropertyName != property || item.Translated != stripped)
      continue;
    // The property still shows an earlier translation: translate its native text again.
    bool itemHotkey = false;
    const std::string itemStripped = menuItem ? StripHotkey(item.Native, itemHotkey) : item.Native;
    const std::string result = TranslateNative(item.Native, item.context, itemStripped, itemHotkey);
    bool unused = false;
    // The stored translation is updated, so the next language change matches again.
    item.Translated = menuItem ? StripHotkey(result, unused) : result;
    return result;
  }
  const std::string result = TranslateNative(value, context, stripped, hadHotkey);
  bool unused = false;
  // With no match, the current value is taken as the native text and a new entry is added.
  table_.push_back({object, context, property, value, stripped,
                    menuItem ? StripHotkey(result, unused) : result});
  return result;
}

std::string TLxTranslator::TranslateNative(const std::string& native, const std::string& context,
                                           const std::string& stripped, bool hadHotkey) {
  TLxDictionary* d = Dictionary();
  if (!d) return native;
  std::string translation, result;
  bool found = false;
  const auto flat = [&] {
    return d->TranslateString(native, translation) ||
           (hadHotkey && d->TranslateString(stripped, translation));
  };
  // Looks up the form's class first, then each base class until a toolkit class; each step tries
  // the full text, then the text without its hot-key marker.
  if (d->ContextSensitive()) {
    const QWidget* host = GetHost();
    for (const QMetaObject* meta = host ? host->metaObject() : nullptr;
         meta && !IsToolkitClass(meta) && !found; meta = meta->superClass()) {
      const std::string form = LxClassName(meta);
      found = d->TranslateContextString(native, form, translation, context) ||
              (hadHotkey && d->TranslateContextString(stripped, form, translation, context));
    }
    if (!found && d->HasOption(lxdoUseFlatTranslation)) found = flat();
  } else {
    found = flat();
  }
  // CheckTranslation turns the look-up's outcome into the returned text.
  TLxDictionary::CheckTranslation(d, native, translation, result, found);
  return result;
}

void TLxTranslator::LanguageChanged(bool languageChanged, bool localeChanged) {
  if (HasState(lxtsBound) && HasOption(lxtoAutoTranslate)) Translate();
  if (languageChanged && OnLanguageChange) OnLanguageChange();
  if (localeChanged && OnLocaleChange) OnLocaleChange();
}

void TLxTranslator::Close() {
  if (TLxDictionary* d = Dictionary()) {
    const TLxDictionaryOptions options = d->Options();
    const LCID locale = d->Locale();
    const int language = d->Language();
    // Automatic translation is turned off for the dictionary while its language is set to 0 for
    // this one pass.
    d->SetOptions(static_cast<TLxDictionaryOptions>(options & ~(1u << lxdoAutoTranslate)));
    d->SetLanguage(0);
    Translate();
    // The locale is restored before the language, and the options last.
    d->SetLocale(locale);
    // The dictionary goes back to the language it had: other forms share it. Automatic
    // translation is still off here, so this form keeps the native texts it now shows.
    d->SetLanguage(language);
    d->SetOptions(options);
  }
  Unbind();
}

void TLxTranslator::Unbind() {
  TLxCustomTranslator::Unbind();
  // Clearing the table forgets every recorded native text, so a later translation treats the texts
  // then shown as native.
  table_.clear();
  host_ = nullptr;
}

void TLxTranslator::UnbindAndSetNative() {
  // Does nothing unless bound. The base unbinds first, then one more pass runs over the host
  // before the table is cleared.
  if (!HasState(lxtsBound)) return;
  TLxCustomTranslator::Unbind();
  TranslateHost();
  Unbind();
}

}  // namespace ostrel64
