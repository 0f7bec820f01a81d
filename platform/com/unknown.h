// The root of every interface (query, add and release references), the smart pointer that owns
// one reference, and Implements<>, which writes QueryInterface, AddRef and Release for a class
// and the interfaces it lists. An interface names its identifier and its base:
//   class IFoo : public IUnknown { public: static constexpr IID iid = MakeGuid("{...}"); using Base = IUnknown; ... };
//   class Foo : public Implements<IFoo> { ... };   ComPtr<IFoo> foo = MakeObject<Foo>();
#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/types.h"

namespace platform::com {

class IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects die through Release only
};

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // takes a new reference
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Adopts a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For out parameters: drops the current reference and hands the slot out.
  T** put() {
    Reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::iid, out.put_void());
  }
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    As(out);
    return out;
  }
  // Hands a new reference to an out parameter.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

// Counts a module's live objects and locks for its DllCanUnloadNow. Each server library has its
// own, at file scope.
class ModuleCounter {
 public:
  void Lock() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  long Count() const { return count_.load(std::memory_order_acquire); }
  bool CanUnload() const { return Count() == 0; }

 private:
  std::atomic<long> count_{0};
};

// Holds one count of a module for as long as it lives: a member of each object class.
class ModuleRef {
 public:
  explicit ModuleRef(ModuleCounter& module) : module_(&module) { module_->Lock(); }
  ~ModuleRef() { module_->Unlock(); }
  ModuleRef(const ModuleRef&) = delete;
  ModuleRef& operator=(const ModuleRef&) = delete;

 private:
  ModuleCounter* module_;
};

namespace detail {
template <class I>
void* FindInterface(I* p, const IID& iid) {
  if (iid == I::iid) return p;
  if constexpr (!std::is_same_v<I, IUnknown>) {
    return FindInterface<typename I::Base>(p, iid);
  } else {
    return nullptr;
  }
}
template <class First, class...>
struct FirstOf {
  using type = First;
};
}  // namespace detail

// Reference counting and interface look-up for a class that implements Itfs (and, through each
// one's Base chain, the interfaces it derives from). The first interface answers IUnknown and
// is the object's identity. A class adds identifiers of its own by overriding QueryExtra.
template <class... Itfs>
class Implements : public Itfs... {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* found = nullptr;
    ((found = found ? found : detail::FindInterface<Itfs>(static_cast<Itfs*>(this), iid)), ...);
    if (!found) found = QueryExtra(iid);
    if (!found) return E_NOINTERFACE;
    *object = found;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  IUnknown* Identity() { return static_cast<typename detail::FirstOf<Itfs...>::type*>(this); }

 protected:
  Implements() = default;
  virtual ~Implements() = default;
  virtual void* QueryExtra(const IID&) { return nullptr; }

 private:
  std::atomic<ULONG> refs_{0};
};

// Creates an object of class T (derived from Implements) and returns its first reference.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace platform::com
