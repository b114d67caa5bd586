// An allocator for the counters' large tables: blocks of 256 KiB and more come straight from the
// system and go back to it when freed. The C library keeps a freed block in the arena of the
// thread that allocated it, where another thread cannot use it: without this, the tables the
// workers fill and the merge frees would stay in the process's memory beside the merged tables.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace logparser {

template <class T> struct page_allocator {
    using value_type = T;

    page_allocator() noexcept = default;
    template <class U> page_allocator(const page_allocator<U>&) noexcept { }

    T* allocate(std::size_t count)
    {
        if (count * sizeof(T) < threshold_bytes)
            return std::allocator<T>().allocate(count);
        void* pages = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        // A table of megabytes is filled and probed at random: huge pages spare most of the page
        // faults of filling it and the address-translation misses of probing it. Only advice: a
        // system without them gives ordinary pages.
        if (count * sizeof(T) >= huge_bytes)
            ::madvise(pages, count * sizeof(T), MADV_HUGEPAGE);
        return static_cast<T*>(pages);
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        if (count * sizeof(T) < threshold_bytes)
            std::allocator<T>().deallocate(block, count);
        else
            ::munmap(block, count * sizeof(T));
    }
    template <class U> bool operator==(const page_allocator<U>&) const noexcept { return true; }

private:
    static constexpr std::size_t threshold_bytes = 256 * 1024;
    static constexpr std::size_t huge_bytes = 4 * 1024 * 1024;
};

} // namespace logparser
