/*
 * Replaces every global operator new and delete form, so heap use can be counted on one thread
 * around code under test. Plain allocations go to malloc and aligned ones to posix_memalign; every
 * delete form goes to free. Counting is per-thread: the thread_local counters rise only while that
 * thread's flag is on. AllocationCounter saves both counters and the flag when built, switches
 * counting on, and puts the saved flag back when destroyed. Its counts are the rise since
 * construction.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t allocationCount = 0;
thread_local std::size_t releaseCount = 0;
thread_local bool counting = false;

void release(void* p) noexcept
{
    // A null pointer frees nothing, so it is not counted as a release.
    if (counting && p != nullptr)
        ++releaseCount;
    std::free(p);
}

void* allocate(std::size_t size)
{
    if (counting)
        ++allocationCount;
    // A zero size becomes 1 because operator new must return a distinct non-null pointer, and
    // malloc(0) may return null, which would otherwise throw.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocationCount;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests
    // are raised: 4 becomes 8 on a 64-bit build.
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace vq::test {

// Nested counters work because each one keeps its own starting values. With an outer counter
// started at 5, an inner one started at 7 and 3 allocations inside, the inner reports 3 and the
// outer reports 5.
AllocationCounter::AllocationCounter() : start(allocationCount), releasesAtStart(releaseCount), wasCounting(counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    // The flag is restored, not cleared, so ending an inner counter leaves an outer one counting.
    counting = wasCounting;
}

std::size_t AllocationCounter::allocations() const
{
    return allocationCount - start;
}

std::size_t AllocationCounter::deallocations() const
{
    return releaseCount - releasesAtStart;
}

} // namespace vq::test

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from allocate into a null return.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned(size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Memory from both malloc and posix_memalign is given back with free, so the size and alignment
// arguments of every form can be ignored.
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
