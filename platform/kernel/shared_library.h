// A system library opened on its first use rather than at program start: a program that
// rarely needs a library (sound, speech) does not pay for loading it and everything it
// pulls in at every start. Thread-safe; the library stays loaded for the process.
//
//   static platform::kernel::LazyLibrary alsa("libasound.so.2");
//   if (!alsa.Loaded()) Log(alsa.Error());  else auto* f = alsa.Symbol("snd_pcm_open");
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace platform::kernel {

class LazyLibrary {
 public:
  // `name` as the loader looks it up (a soname or a path); nothing is opened yet.
  explicit LazyLibrary(std::string name) : name_(std::move(name)) {}
  ~LazyLibrary();
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Opens the library on the first call; false when it cannot be opened (Error says why).
  bool Loaded();
  // The loader's reason, naming the library; empty while loaded or not yet tried.
  const std::string& Error();
  // The address of `symbol`; nullptr when the library cannot be opened or lacks it.
  void* Symbol(const char* symbol);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::string error_;
};

// The symbol's address; throws std::runtime_error naming the library and the symbol.
void* Resolve(LazyLibrary& library, const char* symbol);

// A function of a LazyLibrary, called like the function itself (also one with a variable
// argument list): the library opens at the first call. Calling one whose library cannot be
// opened or lacks it throws std::runtime_error; check LazyLibrary::Loaded first.
//
//   const LazyFunction<decltype(::snd_pcm_open)> snd_pcm_open{alsa, "snd_pcm_open"};
template <class F>
class LazyFunction {
 public:
  LazyFunction(LazyLibrary& library, const char* symbol) : library_(library), symbol_(symbol) {}
  operator F*() const { return reinterpret_cast<F*>(Resolve(library_, symbol_)); }

 private:
  LazyLibrary& library_;
  const char* symbol_;
};

}  // namespace platform::kernel
