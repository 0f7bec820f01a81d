// Connection points: how an object calls back the sinks that its clients connect. A sink may
// disconnect at any time, also while an event is being delivered to it on another thread: a
// delivery works on its own referenced copy of the sink list.
//
//   ConnectionPoints points(Identity());  ConnectionPoint& events = points.Add(ISamplerEvents::iid);
//   events.Fire(2 /*MoveComplete*/, {Variant::Int(0)});
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace platform::com {

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

class IEnumConnections : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
  using Base = IUnknown;
  virtual HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** out) = 0;

 protected:
  ~IEnumConnections() = default;
};

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
  using Base = IUnknown;
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** out) = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IEnumConnectionPoints : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
  using Base = IUnknown;
  virtual HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;

 protected:
  ~IEnumConnectionPoints() = default;
};

class IConnectionPointContainer : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
  using Base = IUnknown;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// One multi-sink point, part of its owner: its references are the owner's. Sinks are kept as
// the owner received them from QueryInterface for the point's interface.
class ConnectionPoint final : public IConnectionPoint {
 public:
  ConnectionPoint(IUnknown* owner, const IID& iid) : owner_(owner), iid_(iid) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint() = default;

  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** out) override;

  const IID& iid() const { return iid_; }
  // A referenced copy of the connected sinks, in the order they connected.
  std::vector<ComPtr<IUnknown>> Sinks() const;
  bool HasSinks() const;
  // Calls every sink's IDispatch::Invoke (a method, arguments in natural order); the first
  // failure ends the round and is returned.
  HRESULT Fire(DISPID id, std::initializer_list<VARIANT> args) const;
  // Drops every connection (at the owner's teardown).
  void DisconnectAll();

 private:
  struct Connection {
    DWORD cookie;
    ComPtr<IUnknown> sink;
  };
  IUnknown* owner_;
  IID iid_;
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
  DWORD nextCookie_ = 1;
};

// The connection points of one object; the object's IConnectionPointContainer forwards here.
class ConnectionPoints {
 public:
  explicit ConnectionPoints(IUnknown* owner) : owner_(owner) {}
  ConnectionPoint& Add(const IID& iid);
  ConnectionPoint* Find(const IID& iid) const;

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) const;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) const;

 private:
  IUnknown* owner_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace platform::com
