#include "platform/fonts/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace platform::fonts {

ConfigurationResult LoadConfiguration() {
  // The library keeps one current configuration per process and makes it at most once:
  // a call that finds it made returns at once.
  if (FcInit() == FcTrue) return {true, {}};
  return {false, "the font configuration could not be read"};
}

}  // namespace platform::fonts
