/*
 * Checks that concurrent calls to LoadConfiguration all succeed, and that the library then lists
 * installed fonts from the configuration they read.
 */
#include "platform/fonts/font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

TEST(FontConfiguration, ReadOnceWhileOtherThreadsAskForItToo) {
  std::array<platform::fonts::ConfigurationResult, 4> results;
  {
    // Each jthread joins when the array is destroyed at the closing brace, so every slot of
    // results is written before it is checked; each thread writes only its own slot.
    std::array<std::jthread, 4> threads;
    for (std::size_t i = 0; i < threads.size(); ++i)
      threads[i] = std::jthread([&results, i] { results[i] = platform::fonts::LoadConfiguration(); });
  }
  for (const auto& r : results) {
    EXPECT_TRUE(r.loaded) << r.error;
    EXPECT_TRUE(r.error.empty());
  }
  // The configuration read is the one the library uses: it finds the installed fonts.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  ASSERT_NE(fonts, nullptr);
  EXPECT_GT(fonts->nfont, 0);
  FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  EXPECT_TRUE(platform::fonts::LoadConfiguration().loaded);  // again: already read
}

}  // namespace
