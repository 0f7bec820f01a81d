/*
 * Tests that LazyLibrary opens a library only on its first use, even when several threads ask at
 * once, and that LazyFunction calls plain and variadic functions through it. A missing library or
 * symbol gives a null symbol and an error text that names it, and calling the function throws
 * std::runtime_error.
 */
#include "platform/kernel/shared_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform::kernel {
namespace {

// RTLD_NOLOAD opens nothing new: a handle comes back only when the object is already in the
// process, and closing it drops just the reference this call added.
bool InProcess(const char* name) {
  void* h = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

// This test program does not link the sound library: it comes in only when asked for.
TEST(LazyLibrary, OpensOnFirstUseOnly) {
  const char* name = "libasound.so.2";
  ASSERT_FALSE(InProcess(name)) << "the test program already has " << name;
  LazyLibrary lib(name);
  EXPECT_FALSE(InProcess(name));
  std::vector<std::thread> threads;
  // Four threads race on the first Loaded() call, so the opening must happen once and every thread
  // must see it succeed.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { EXPECT_TRUE(lib.Loaded()); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(InProcess(name));
  EXPECT_EQ(lib.Error(), "");
  EXPECT_NE(lib.Symbol("snd_pcm_open"), nullptr);
}

TEST(LazyLibrary, CallsPlainAndVariadicFunctions) {
  LazyLibrary libm("libm.so.6"), libc("libc.so.6");
  const LazyFunction<double(double)> cosine{libm, "cos"};
  const LazyFunction<int(char*, std::size_t, const char*, ...)> format{libc, "snprintf"};
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  char text[32];
  // snprintf returns the characters it wrote: "7-x" is 3.
  ASSERT_EQ(format(text, sizeof text, "%d-%s", 7, "x"), 3);
  EXPECT_STREQ(text, "7-x");
}

TEST(LazyLibrary, AMissingLibraryOrSymbolIsNamed) {
  struct Case {
    const char* library;
    const char* symbol;
    bool loads;
    std::string message;  // part of the error
  };
  const Case cases[] = {
      {"libno-such-library-here.so.9", "f", false, "the library libno-such-library-here.so.9 cannot be loaded"},
      {"libm.so.6", "no_such_function_here", true, "the library libm.so.6 has no no_such_function_here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    LazyLibrary lib(c.library);
    EXPECT_EQ(lib.Loaded(), c.loads);
    EXPECT_EQ(lib.Symbol(c.symbol), nullptr);
    if (!c.loads) {
      EXPECT_NE(lib.Error().find(c.message), std::string::npos) << lib.Error();
    }
    const LazyFunction<void()> f{lib, c.symbol};
    try {
      f();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace platform::kernel
