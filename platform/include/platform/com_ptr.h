// A counted pointer to an interface: the only place that calls AddRef and Release.
#pragma once

#include <utility>

#include "win32/com.h"

template <class T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(std::nullptr_t) noexcept { }
    // Takes a new reference on `raw`.
    explicit com_ptr(T* raw) noexcept : p(raw)
    {
        if (p)
            p->AddRef();
    }
    com_ptr(const com_ptr& other) noexcept : com_ptr(other.p) { }
    com_ptr(com_ptr&& other) noexcept : p(std::exchange(other.p, nullptr)) { }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    com_ptr(const com_ptr<U>& other) noexcept : com_ptr(other.get())
    {
    }
    ~com_ptr() { reset(); }

    com_ptr& operator=(com_ptr other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }

    // Adopts a reference the caller already owns (an [out] interface).
    static com_ptr adopt(T* raw) noexcept
    {
        com_ptr result;
        result.p = raw;
        return result;
    }

    T* get() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    explicit operator bool() const noexcept { return p != nullptr; }

    // Releases what is held and gives the place for an [out] interface.
    T** put() noexcept
    {
        reset();
        return &p;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    void reset() noexcept
    {
        if (auto old = std::exchange(p, nullptr))
            old->Release();
    }
    // Hands the reference to the caller.
    T* detach() noexcept { return std::exchange(p, nullptr); }

    // QueryInterface for U; empty when the object lacks it.
    template <class U>
    com_ptr<U> query() const noexcept
    {
        com_ptr<U> result;
        if (p)
            p->QueryInterface(U::iid, result.put_void());
        return result;
    }

    friend bool operator==(const com_ptr& a, const com_ptr& b) noexcept { return a.p == b.p; }

private:
    T* p { nullptr };
};
