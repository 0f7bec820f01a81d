/*
 * Counted binding under one mutex. The first InitThemeLibrary loads the library through the
 * injected loader and looks up each entry point by name. Later calls only count, and the last
 * FreeThemeLibrary clears the table and frees the library. Api returns a copy of the table taken
 * under the lock.
 */
#include "mixora/themes/UxTheme.h"

#include "mixora/themes/QtStyleTheme.h"

#include <QApplication>

namespace mixora::themes {

TThemeBinding::TThemeBinding(std::unique_ptr<IThemeLibraryLoader> loader) : loader_(std::move(loader)) {}

TThemeBinding::~TThemeBinding() {
  std::lock_guard guard(lock_);
  // Clear the table first so no entry point into the freed library is left.
  api_ = {};
  library_.reset();
}

template <typename Fn>
static void Bind(IThemeLibrary& lib, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(lib.Resolve(name));
}

bool TThemeBinding::InitThemeLibrary() {
  std::lock_guard guard(lock_);
  // Counted even when loading fails, so every Init needs a matching Free.
  ++refs_;
  // A failed load leaves library_ null, so the next Init tries again.
  if (!library_ && loader_) {
    library_ = loader_->Load();
    if (library_) {
      Bind(*library_, "OpenThemeData", api_.OpenThemeData);
      Bind(*library_, "CloseThemeData", api_.CloseThemeData);
      Bind(*library_, "DrawThemeBackground", api_.DrawThemeBackground);
      Bind(*library_, "IsThemeBackgroundPartiallyTransparent", api_.IsThemeBackgroundPartiallyTransparent);
      Bind(*library_, "DrawThemeParentBackground", api_.DrawThemeParentBackground);
      Bind(*library_, "IsThemeActive", api_.IsThemeActive);
      Bind(*library_, "IsAppThemed", api_.IsAppThemed);
      Bind(*library_, "GetThemeAppProperties", api_.GetThemeAppProperties);
      Bind(*library_, "SetThemeAppProperties", api_.SetThemeAppProperties);
    }
  }
  return library_ != nullptr;
}

void TThemeBinding::FreeThemeLibrary() {
  std::lock_guard guard(lock_);
  // Extra frees stop at zero instead of going negative.
  if (refs_ > 0) --refs_;
  if (refs_ == 0 && library_) {
    api_ = {};
    library_.reset();
  }
}

bool TThemeBinding::UseThemes() const {
  std::lock_guard guard(lock_);
  if (!library_ || api_.IsAppThemed == nullptr || api_.IsThemeActive == nullptr) return false;
  return api_.IsAppThemed() != 0 && api_.IsThemeActive() != 0;
}

bool TThemeBinding::Loaded() const {
  std::lock_guard guard(lock_);
  return library_ != nullptr;
}

int TThemeBinding::ReferenceCount() const {
  std::lock_guard guard(lock_);
  return refs_;
}

TThemeApi TThemeBinding::Api() const {
  std::lock_guard guard(lock_);
  return api_;
}

TThemeBinding& ThemeBinding() {
  // Built on first call and shared by the whole program.
  static TThemeBinding binding(MakeQtStyleLoader());
  return binding;
}

}  // namespace mixora::themes
