// The event side of an object: one connection point per outgoing interface, holding the sinks
// that subscribed, and the enumerators a container hands out. An object that fires events keeps
// one connection_point_t per interface as a member and answers IConnectionPointContainer with
// them; when it fires an event it calls each sink of sinks().
//
//   class parser_t : public IParser, public IConnectionPointContainer {
//       connection_point_t events { *this, DIID_DParserEvents };
//       HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept override
//       { return find_connection_point({ &events }, iid, point); }
//   };
#pragma once

#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/connection_point.h"
#include "platform/export.h"

// One outgoing interface of a container object. It lives inside the container, so its
// references are the container's: a client that holds the point keeps the container alive.
class PLATFORM_API connection_point_t final : public IConnectionPoint {
public:
    connection_point_t(IConnectionPointContainer& container, const IID& iid) noexcept;
    connection_point_t(const connection_point_t&) = delete;
    connection_point_t& operator=(const connection_point_t&) = delete;
    ~connection_point_t();

    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;
    HRESULT GetConnectionInterface(IID* iid) noexcept override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    // The sink must answer the outgoing interface (else CONNECT_E_CANNOTCONNECT); cookies count
    // up from 1 and are never reused by this point.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    HRESULT Unadvise(DWORD cookie) noexcept override;
    HRESULT EnumConnections(IEnumConnections** connections) noexcept override;

    const IID& iid() const noexcept { return interface_id; }
    // The sinks subscribed now, each as the outgoing interface it answered, counted. A sink that
    // unsubscribes while an event is being fired still receives that event.
    std::vector<com_ptr<IUnknown>> sinks() const;

private:
    struct connection {
        DWORD cookie;
        com_ptr<IUnknown> sink;
    };
    IConnectionPointContainer& container;
    IID interface_id;
    mutable std::mutex lock;
    std::vector<connection> connections;
    DWORD next_cookie { 1 };
};

// FindConnectionPoint of a container over its points: the point of `iid` with a new reference,
// CONNECT_E_NOCONNECTION when none serves it, E_POINTER for a missing result place.
PLATFORM_API HRESULT find_connection_point(
    std::initializer_list<connection_point_t*> points, REFIID iid, IConnectionPoint** point) noexcept;
// EnumConnectionPoints of a container: an enumerator over its points.
PLATFORM_API HRESULT enum_connection_points(
    std::initializer_list<connection_point_t*> points, IEnumConnectionPoints** enumerator) noexcept;
