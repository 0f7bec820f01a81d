/*
 * Each accessor holds one lazily opened library under its shared-object name, constructed on the
 * first call and returned as the same object on every later call.
 */
#include "mixora/services/osoundlibs.h"

namespace mixora::soundlibs {

platform::kernel::LazyLibrary& Alsa() {
  static platform::kernel::LazyLibrary lib("libasound.so.2");
  return lib;
}

platform::kernel::LazyLibrary& Canberra() {
  static platform::kernel::LazyLibrary lib("libcanberra.so.0");
  return lib;
}

platform::kernel::LazyLibrary& Espeak() {
  static platform::kernel::LazyLibrary lib("libespeak-ng.so.1");
  return lib;
}

platform::kernel::LazyLibrary& SpeechDispatcher() {
  static platform::kernel::LazyLibrary lib("libspeechd.so.2");
  return lib;
}

}  // namespace mixora::soundlibs
