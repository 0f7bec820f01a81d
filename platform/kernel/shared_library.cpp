/*
 * Builds LazyLibrary so that dlopen runs once, at the first call to Loaded, Error or Symbol.
 * std::call_once makes threads that race for it wait for that single attempt and then share its
 * handle or error text. Resolve turns a missing library or symbol into the exception that
 * LazyFunction throws.
 */
#include "platform/kernel/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace platform::kernel {

LazyLibrary::~LazyLibrary() {
  // Kept open: threads or callbacks of the library may outlive this object at process end.
}

bool LazyLibrary::Loaded() {
  std::call_once(once_, [this] {
    // RTLD_NOW resolves all of the library's references now, so a broken library fails here rather
    // than at a later call; RTLD_LOCAL keeps its symbols from libraries loaded later.
    handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      // dlerror is read at once, inside call_once, before another dl call can replace the message.
      const char* why = ::dlerror();
      error_ = "the library " + name_ + " cannot be loaded" + (why ? std::string(": ") + why : std::string());
    }
  });
  return handle_ != nullptr;
}

const std::string& LazyLibrary::Error() {
  // Forces the first attempt, so the error is never read before it could have been set.
  Loaded();
  return error_;
}

void* LazyLibrary::Symbol(const char* symbol) {
  if (!Loaded()) return nullptr;
  return ::dlsym(handle_, symbol);
}

void* Resolve(LazyLibrary& library, const char* symbol) {
  if (!library.Loaded()) throw std::runtime_error(library.Error());
  void* address = library.Symbol(symbol);
  if (!address) throw std::runtime_error("the library " + library.Name() + " has no " + symbol);
  return address;
}

}  // namespace platform::kernel
