#include "platform/fonts/font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace platform::fonts {

ConfigurationResult LoadConfiguration() {
  // The library keeps one current configuration per process and makes it at most once: a
  // call that finds it made returns at once. Two threads making it at the same moment race
  // inside the library, so calls from here take turns.
  static std::mutex making;
  const std::lock_guard guard(making);
  if (FcInit() == FcTrue) return {true, {}};
  return {false, "the font configuration could not be read"};
}

}  // namespace platform::fonts
