// Connection points: how an object offers outgoing (event) interfaces and how a client subscribes
// a sink to them. Interfaces in their Windows slot order, with their standard identifiers.
#pragma once

#include "win32/com.h"

struct IConnectionPoint;
struct IConnectionPointContainer;

// One subscription: the sink and the cookie its Advise returned.
struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID iid { 0xB196B287, 0xBAB4, 0x101A, { 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07 } };
    virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) noexcept = 0;
    virtual HRESULT Skip(ULONG count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumConnections** copy) noexcept = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID iid { 0xB196B286, 0xBAB4, 0x101A, { 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07 } };
    virtual HRESULT GetConnectionInterface(IID* iid) noexcept = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept = 0;
    // Subscribes `sink` (which must answer the connection interface, else CONNECT_E_CANNOTCONNECT);
    // the cookie identifies the subscription for Unadvise.
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) noexcept = 0;
    // CONNECT_E_NOCONNECTION for a cookie that names no subscription.
    virtual HRESULT Unadvise(DWORD cookie) noexcept = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) noexcept = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID iid { 0xB196B285, 0xBAB4, 0x101A, { 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07 } };
    virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) noexcept = 0;
    virtual HRESULT Skip(ULONG count) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) noexcept = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid { 0xB196B284, 0xBAB4, 0x101A, { 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07 } };
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) noexcept = 0;
    // CONNECT_E_NOCONNECTION (platform/wintypes.h) when the object offers no connection point for `riid`.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) noexcept = 0;

protected:
    ~IConnectionPointContainer() = default;
};

inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::iid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr const IID& IID_IEnumConnections = IEnumConnections::iid;
inline constexpr const IID& IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;
