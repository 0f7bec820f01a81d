// The sound and speech libraries, opened when the program first makes a sound or speaks
// rather than at every start (they pull in several dozen libraries of their own).
//
//   if (!soundlibs::Alsa().Loaded()) Log(soundlibs::Alsa().Error());
#pragma once

#include "platform/kernel/shared_library.h"

namespace mixora::soundlibs {

platform::kernel::LazyLibrary& Alsa();
platform::kernel::LazyLibrary& Canberra();
platform::kernel::LazyLibrary& Espeak();
platform::kernel::LazyLibrary& SpeechDispatcher();

}  // namespace mixora::soundlibs
