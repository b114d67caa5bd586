/*
 * A connection point keeps its subscribed sinks under a lock, each with a cookie from a running
 * counter, and hands out enumerators over snapshots. It counts no references of its own: AddRef
 * and Release go to its container. Advise stores the interface the sink returns for the point's
 * interface id, and Unadvise drops it by cookie. EnumConnections and sinks() copy the list under
 * the lock, so enumerators and callers then work without holding it. The two free functions serve
 * a container with a fixed set of points, matching by interface id or listing them in the given
 * order.
 */
#include "platform/connection_points.h"

#include <algorithm>
#include <new>

#include "platform/counted_object.h"

namespace {

// An enumerator over a snapshot of items, each held counted; Clone copies the position too.
template <class Enum, class Item, class Holder> class snapshot_enumerator final : public counted_object<Enum> {
public:
    // Passes 1 to counted_object, and the creators hand the new pointer out without a further
    // AddRef.
    snapshot_enumerator(std::vector<Holder> items, std::size_t position = 0)
        : counted_object<Enum>(1)
        , items(std::move(items))
        , position(position)
    {
    }

    HRESULT Next(ULONG count, Item* out, ULONG* fetched) noexcept override
    {
        // `fetched` may be null only when one item is asked for.
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        while (given < count && position < items.size())
            out[given++] = hand_out(items[position++]);
        if (fetched)
            *fetched = given;
        // With 3 items, position 2 and a count of 2, one item is given, `fetched` is 1 and the
        // result is S_FALSE. Each item handed out carries a reference the caller must release.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) noexcept override
    {
        std::size_t left = items.size() - position;
        // Skipping 5 with 2 left moves to the end and returns S_FALSE.
        position += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() noexcept override
    {
        position = 0;
        return S_OK;
    }
    HRESULT Clone(Enum** copy) noexcept override
    {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) snapshot_enumerator(items, position);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    static Item hand_out(const Holder& holder) noexcept
    {
        if constexpr (std::is_same_v<Item, CONNECTDATA>) {
            holder.second->AddRef();
            // Hands out the sink together with its cookie.
            return CONNECTDATA { holder.second.get(), holder.first };
        } else {
            holder->AddRef();
            return holder.get();
        }
    }

    std::vector<Holder> items;
    std::size_t position { 0 };
};

using connections_enumerator = snapshot_enumerator<IEnumConnections, CONNECTDATA, std::pair<DWORD, com_ptr<IUnknown>>>;
using points_enumerator = snapshot_enumerator<IEnumConnectionPoints, IConnectionPoint*, com_ptr<IConnectionPoint>>;

} // namespace

connection_point_t::connection_point_t(IConnectionPointContainer& container, const IID& iid) noexcept
    : container(container)
    , interface_id(iid)
{
}

connection_point_t::~connection_point_t() = default;

HRESULT connection_point_t::QueryInterface(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Only IUnknown and IConnectionPoint are answered; `*out` is cleared first so a refusal leaves
    // null.
    if (iid != IUnknown::iid && iid != IConnectionPoint::iid)
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IConnectionPoint*>(this);
    return S_OK;
}

ULONG connection_point_t::AddRef() noexcept
{
    // The point's life is its container's, so a reference to the point keeps the container alive.
    return container.AddRef();
}
ULONG connection_point_t::Release() noexcept
{
    return container.Release();
}

HRESULT connection_point_t::GetConnectionInterface(IID* iid) noexcept
{
    if (!iid)
        return E_POINTER;
    *iid = interface_id;
    return S_OK;
}

HRESULT connection_point_t::GetConnectionPointContainer(IConnectionPointContainer** out) noexcept
{
    if (!out)
        return E_POINTER;
    container.AddRef();
    *out = &container;
    return S_OK;
}

HRESULT connection_point_t::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    com_ptr<IUnknown> events;
    // The interface the sink returns is stored, not `sink` itself, so events reach the interface
    // this point serves.
    if (FAILED(sink->QueryInterface(interface_id, events.put_void())) || !events)
        return CONNECT_E_CANNOTCONNECT;
    try {
        std::lock_guard guard(lock);
        // The cookie is assigned only after the push succeeds, so a failed allocation leaves it 0
        // and next_cookie unchanged.
        connections.push_back({ next_cookie, std::move(events) });
        *cookie = next_cookie++;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT connection_point_t::Unadvise(DWORD cookie) noexcept
{
    com_ptr<IUnknown> released; // let go outside the lock: the sink may call back
    {
        std::lock_guard guard(lock);
        auto found = std::find_if(
            connections.begin(), connections.end(), [&](const connection& c) { return c.cookie == cookie; });
        // An unknown or repeated cookie returns CONNECT_E_NOCONNECTION.
        if (found == connections.end())
            return CONNECT_E_NOCONNECTION;
        released = std::move(found->sink);
        connections.erase(found);
    }
    return S_OK;
}

HRESULT connection_point_t::EnumConnections(IEnumConnections** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        std::vector<std::pair<DWORD, com_ptr<IUnknown>>> items;
        {
            std::lock_guard guard(lock);
            for (auto const& c : connections)
                items.emplace_back(c.cookie, c.sink);
        }
        *out = new connections_enumerator(std::move(items));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Callers can call the returned sinks without the lock, and a sink unadvised meanwhile lives until
// the copy goes.
std::vector<com_ptr<IUnknown>> connection_point_t::sinks() const
{
    std::lock_guard guard(lock);
    std::vector<com_ptr<IUnknown>> result;
    result.reserve(connections.size());
    for (auto const& c : connections)
        result.push_back(c.sink);
    return result;
}

HRESULT find_connection_point(
    std::initializer_list<connection_point_t*> points, REFIID iid, IConnectionPoint** point) noexcept
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // The first point with the interface id wins; the list must hold no null pointers.
    for (auto* candidate : points)
        if (candidate->iid() == iid) {
            candidate->AddRef();
            *point = candidate;
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT enum_connection_points(
    std::initializer_list<connection_point_t*> points, IEnumConnectionPoints** enumerator) noexcept
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        std::vector<com_ptr<IConnectionPoint>> items;
        for (auto* point : points)
            items.emplace_back(point);
        *enumerator = new points_enumerator(std::move(items));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
