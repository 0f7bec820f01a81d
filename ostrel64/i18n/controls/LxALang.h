// The form translator: walks a form and its controls and replaces the text of every property
// its target list names by the open dictionary's translation, looking the text up under the
// form's class and then its base classes, with the control's object name as component
// context. It remembers the native texts, so another language is translated from them and
// unbinding puts them back; it adapts the form's own font, scale and layout direction.
//
//   auto* tr = new TLxTranslator(form);  tr->SetTargets(TLxTargetProperties::ServerDefaults());
//   tr->Loaded();   // or let the form's first show do it
//
// Properties as the targets name them: "Caption" (window title, button or label text, group
// box title, menu title, tab text, or a control's own Caption), "Hint" (tool tip, tab tool tip,
// or a control's own Hint), "Text" (line edit, memo), "Items" (combo and list box items),
// "Lines" (memo lines), and every other string property under its Qt name. A form names its
// class for the look-up with Q_CLASSINFO("LxClassName", "TMainBaseForm"); otherwise its C++
// class name without namespace counts. User-interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostrel64/i18n/LxDictio.h"
#include "ostrel64/i18n/LxTargets.h"

class QWidget;

namespace ostrel64 {

enum TLxReadingOrder { lxroLeftToRight = 0, lxroRightToLeft = 1 };

enum TLxTranslatorOption : std::uint8_t {
  lxtoAutoTranslate = 0, lxtoCheckFont = 1, lxtoScaleMultiByte = 2, lxtoMirrorBiDirectional = 3,
  lxtoChangeFontCharset = 4, lxtoUpdateLocaleProperty = 5, lxtoAutoOpen = 6,
  lxtoTranslateSystemMenu = 7, lxtoTranslateOCX = 8, lxtoForceCharsetChange = 9,
};
using TLxTranslatorOptions = std::uint16_t;  // bit = option
inline constexpr TLxTranslatorOptions LX_TRANSLATOR_DEFAULT_OPTIONS = 0x1CF;

enum TLxCharsetChange { lxccDisabled = 0, lxccNormal = 1, lxccAll = 2 };

enum TLxRestriction : std::uint8_t {
  lxrBuildInTranslation = 0, lxrCustomTranslation = 1, lxrFlip = 2, lxrReadingOrder = 3,
  lxrThisComponentOnly = 4, lxrCharset = 5,
};
using TLxRestrictions = std::uint8_t;  // bit = restriction

// What the translator remembers of one translated property.
struct TLxTranslatorTableItem {
  QPointer<QObject> object;
  std::string context;
  std::string PropertyName;
  std::string Native;
  std::string NativeNoHotkey;
  std::string Translated;  // the last translation, without its hot-key marker for menu items
};

struct TLxBidirectionalState {
  QPointer<QWidget> Control;
  bool Flipped = false;
  int OriginalLeft = 0;
  TLxReadingOrder ReadingOrder = lxroLeftToRight;
};

// The class name a form or control is known by in dictionaries and targets.
std::string LxClassName(const QMetaObject* meta);

class TLxTranslator : public QObject, public TLxCustomTranslator {
  Q_OBJECT

 public:
  explicit TLxTranslator(QWidget* owner);
  ~TLxTranslator() override;

  QWidget* GetHost() const;
  const TLxTargetProperties& Targets() const { return targets_; }
  void SetTargets(const TLxTargetProperties& targets) { targets_.Assign(targets); }
  TLxTranslatorOptions Options() const { return options_; }
  void SetOptions(TLxTranslatorOptions o) { options_ = o; }
  bool HasOption(TLxTranslatorOption o) const { return (options_ >> o) & 1; }
  TLxReadingOrder NativeLayout() const { return nativeLayout_; }
  void SetNativeLayout(TLxReadingOrder o) { nativeLayout_ = o; }
  TLxReadingOrder ReadingOrder() const { return readingOrder_; }
  int MultiByteScale() const { return multiByteScale_; }
  void SetMultiByteScale(int percent) { multiByteScale_ = percent; }
  TLxCharsetChange CharsetChange() const { return charsetChange_; }
  void SetCharsetChange(TLxCharsetChange c) { charsetChange_ = c; }
  const std::vector<TLxTranslatorTableItem>& TranslatorTable() const { return table_; }

  // Translates when the form has loaded (lxtoAutoOpen) and a dictionary exists; runs once,
  // by itself at the form's first show. Failures are logged, never thrown.
  void Loaded();
  void TranslateForm(QWidget* host);
  void Open(QWidget* host) { TranslateForm(host); }
  // Shows the native texts and unbinds.
  void Close();

  void Translate() override;
  void TranslateHost() override;
  void LanguageChanged(bool languageChanged, bool localeChanged) override;
  void Unbind() override;
  void UnbindAndSetNative() override;

  void UpdateControl(QWidget* control);
  void UpdateControls();

  std::function<void(TLxTranslator&, QObject* component)> OnTranslate;
  std::function<void(TLxTranslator&, QWidget* host)> OnScale;
  std::function<void(TLxTranslator&, QObject* component, TLxRestrictions&)> OnRestrictComponent;
  std::function<void(TLxTranslator&, QObject* object, bool& allow)> OnRestrictObject;
  std::function<void(TLxTranslator&, QObject* object, const std::string& property, bool& allow)>
      OnRestrictProperty;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CheckHostFont();
  void TranslateSubComponent(QObject* component, TLxRestrictions restrictions);
  void TranslateObject(QObject* object, TLxRestrictions restrictions);
  void TranslateComponent(QObject* component);
  void FlipControl(QWidget* control, TLxBidirectionalState& state);
  void UnFlipControl(QWidget* control, TLxBidirectionalState& state);
  void ScaleHost(QWidget* host, int num, int den);
  std::string DoTranslateContextString(QObject* object, const std::string& context,
                                       const std::string& value, const std::string& property);
  std::string TranslateNative(const std::string& native, const std::string& context,
                              const std::string& stripped, bool hadHotkey);

  QWidget* owner_;
  QPointer<QWidget> host_;
  std::set<QObject*> translatedObjects_;
  TLxReadingOrder nativeLayout_ = lxroLeftToRight;
  TLxReadingOrder readingOrder_ = lxroLeftToRight;
  TLxTargetProperties targets_;
  TLxTranslatorOptions options_ = LX_TRANSLATOR_DEFAULT_OPTIONS;
  TLxCharsetChange charsetChange_ = lxccNormal;
  QString defaultFontName_;
  int defaultFontSize_ = 0;
  int multiByteScale_ = 100;
  std::map<QWidget*, TLxBidirectionalState> bidi_;
  std::vector<TLxTranslatorTableItem> table_;
  // Per class: the indices of the Qt properties the walk visits.
  std::map<const QMetaObject*, std::vector<int>> metaProperties_;
  bool loaded_ = false;
};

}  // namespace ostrel64
