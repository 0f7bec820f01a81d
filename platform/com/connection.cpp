/*
 * Implements connection points. Each ConnectionPoint keeps its sinks, paired with cookies, under a
 * mutex, and the enumerators work on copies taken when they are made. Advise stores the pointer
 * the sink returns for the point's IID. Unadvise, DisconnectAll and Fire move or copy references
 * out of the list first, so sink releases and event calls happen outside the lock.
 * ConnectionPoints owns the points of one object and answers the container's lookup and
 * enumeration.
 */
#include "platform/com/connection.h"

#include <algorithm>

namespace platform::com {
namespace {

// Enumerators over a snapshot taken when they were made; Give hands one item to the caller
// with a reference of its own.
template <class IEnum, class Item, class Out, void (*Give)(const Item&, Out&)>
class SnapshotEnum final : public Implements<IEnum> {
 public:
  // The start position lets Clone continue from where the original enumerator stands.
  explicit SnapshotEnum(std::vector<Item> items, size_t pos = 0) : items_(std::move(items)), pos_(pos) {}
  HRESULT Next(ULONG count, Out* out, ULONG* fetched) override {
    // A request for one item may omit fetched; a request for more than one needs it to report how
    // many were filled.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && pos_ < items_.size(); ++n, ++pos_) Give(items_[pos_], out[n]);
    if (fetched) *fetched = n;
    // With 2 items left and count 5, two are given, fetched becomes 2 and the result is S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // pos_ is bounded by items_.size() in Next and Skip and starts at 0 or a clone's position, so
    // this subtraction cannot wrap.
    const size_t left = items_.size() - pos_;
    pos_ += std::min<size_t>(count, left);
    // Skipping past the end stops at the end: with 3 left, Skip(4) moves to the end and returns
    // S_FALSE.
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The clone gets its own copy of the items, so its position moves independently of this
  // enumerator.
  HRESULT Clone(IEnum** out) override {
    if (!out) return E_POINTER;
    *out = MakeObject<SnapshotEnum>(items_, pos_).Detach();
    return S_OK;
  }

 private:
  std::vector<Item> items_;
  size_t pos_;
};

struct ConnectionItem {
  ComPtr<IUnknown> sink;
  DWORD cookie;
};
// Each CONNECTDATA carries a reference of its own, which the receiver must release.
void GiveConnection(const ConnectionItem& item, CONNECTDATA& out) {
  out.pUnk = item.sink.get();
  out.pUnk->AddRef();
  out.dwCookie = item.cookie;
}
void GivePoint(const ComPtr<IConnectionPoint>& item, IConnectionPoint*& out) { item.CopyTo(&out); }

using EnumConnectionsImpl = SnapshotEnum<IEnumConnections, ConnectionItem, CONNECTDATA, &GiveConnection>;
using EnumPointsImpl = SnapshotEnum<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, &GivePoint>;

}  // namespace

// Only IUnknown and IConnectionPoint are answered here. AddRef forwards to the owner, so a
// handed-out pointer keeps the owner alive.
HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IUnknown::iid || iid == IConnectionPoint::iid) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  // The owner's QueryInterface decides whether this succeeds and adds the reference.
  return owner_->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(container));
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  // The cookie is zeroed first so that every failure leaves 0, while issued cookies start at 1.
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  void* p = nullptr;
  // The sink is queried before the lock is taken, so no foreign code runs while the mutex is held.
  if (FAILED(sink->QueryInterface(iid_, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
  // Every event interface derives from IUnknown alone, so its pointer is an IUnknown pointer.
  ComPtr<IUnknown> held = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(p));
  // The reference returned by QueryInterface is adopted rather than added again, so the stored
  // entry holds exactly one reference.
  std::lock_guard lock(mutex_);
  *cookie = nextCookie_++;
  connections_.push_back({*cookie, std::move(held)});
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  ComPtr<IUnknown> released;  // let go of the sink outside the lock
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) { return c.cookie == cookie; });
    // An unknown cookie, or one that was already removed, gives CONNECT_E_NOCONNECTION.
    if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
    // A sink's last release can run its own code, and that code may call back into this point and
    // take the same non-recursive mutex.
    released = std::move(it->sink);
    connections_.erase(it);
  }
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  std::vector<ConnectionItem> items;
  {
    std::lock_guard lock(mutex_);
    // Only the references are copied under the lock; the enumerator object is built after the lock
    // is released.
    for (const auto& c : connections_) items.push_back({c.sink, c.cookie});
  }
  *out = MakeObject<EnumConnectionsImpl>(std::move(items)).Detach();
  return S_OK;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> sinks;
  sinks.reserve(connections_.size());
  for (const auto& c : connections_) sinks.push_back(c.sink);
  return sinks;
}

bool ConnectionPoint::HasSinks() const {
  std::lock_guard lock(mutex_);
  return !connections_.empty();
}

HRESULT ConnectionPoint::Fire(DISPID id, std::initializer_list<VARIANT> args) const {
  // Delivery iterates a copy, so a sink may Unadvise during the round without disturbing it. A
  // sink removed mid-round can still receive this event.
  for (const auto& sink : Sinks()) {
    // The sink answered the event interface, which is dispatch-based.
    auto* target = static_cast<IDispatch*>(sink.get());
    const HRESULT hr = InvokeByDispid(target, id, DISPATCH_METHOD, args);
    // A failing sink stops delivery to the sinks that follow it.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void ConnectionPoint::DisconnectAll() {
  std::vector<Connection> dropped;
  {
    std::lock_guard lock(mutex_);
    // The sinks are released when dropped goes out of scope, after the lock has ended.
    dropped.swap(connections_);
  }
}

// Points are held through unique_ptr, so the returned reference stays valid as the vector grows.
ConnectionPoint& ConnectionPoints::Add(const IID& iid) {
  points_.push_back(std::make_unique<ConnectionPoint>(owner_, iid));
  return *points_.back();
}

// Linear search; if an IID was added twice, the first point wins.
ConnectionPoint* ConnectionPoints::Find(const IID& iid) const {
  for (const auto& p : points_)
    if (p->iid() == iid) return p.get();
  return nullptr;
}

HRESULT ConnectionPoints::FindConnectionPoint(const IID& iid, IConnectionPoint** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* p = Find(iid);
  if (!p) return CONNECT_E_NOCONNECTION;
  // The reference goes to the owner, through the point's forwarding AddRef.
  p->AddRef();
  *out = p;
  return S_OK;
}

HRESULT ConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** out) const {
  if (!out) return E_POINTER;
  std::vector<ComPtr<IConnectionPoint>> items;
  // The enumerator holds the points present now; points added later do not appear in it.
  for (const auto& p : points_) items.emplace_back(p.get());
  *out = MakeObject<EnumPointsImpl>(std::move(items)).Detach();
  return S_OK;
}

}  // namespace platform::com
