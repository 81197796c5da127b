// Replaceable global allocation functions with a test-controlled countdown.
#include "fault_alloc.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// The one piece of mutable global state: the replacement operator new has no
// other place to read its countdown from.
std::atomic<long> gCountdown{-1};
std::atomic<long> gCounted{0};
std::atomic<bool> gFired{false};
std::atomic<bool> gLasting{false};

// True when this allocation is the one to fail.
bool ShouldFail()
{
    gCounted.fetch_add(1, std::memory_order_relaxed);
    if (gLasting.load(std::memory_order_relaxed) && gFired.load(std::memory_order_relaxed))
        return true;
    long c = gCountdown.load(std::memory_order_relaxed);
    while (c >= 0) {
        if (gCountdown.compare_exchange_weak(c, c - 1, std::memory_order_relaxed)) {
            if (c == 0) {
                gFired.store(true, std::memory_order_relaxed);
                return true;
            }
            return false;
        }
    }
    return false;
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    void* p = nullptr;
    if (!ShouldFail()) {
        // malloc(0) may return null, which would look like a failed allocation below.
        if (size == 0)
            size = 1;
        // The plain operators pass alignment 0 and so take malloc. aligned_alloc gets a size
        // rounded up to a multiple of the alignment: 40 bytes at alignment 32 become 64.
        if (alignment <= alignof(std::max_align_t))
            p = std::malloc(size);
        else
            p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    // A real shortage takes the same path as an armed failure but leaves gFired false.
    if (!p && !nothrow)
        throw std::bad_alloc();
    return p;
}

} // namespace

void ArmAllocationFault(long n)
{
    gLasting.store(false);
    gFired.store(false);
    gCounted.store(0);
    gCountdown.store(n);
}
void ArmAllocationFaultFrom(long n)
{
    gCountdown.store(-1);
    gLasting.store(true);
    gFired.store(false);
    gCounted.store(0);
    gCountdown.store(n);
}
bool AllocationFaultFired() { return gFired.load(); }
long AllocationsSinceArmed() { return gCounted.load(); }

void* operator new(std::size_t size) { return Allocate(size, 0, false); }
void* operator new[](std::size_t size) { return Allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a), false); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a), false); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, std::size_t(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, std::size_t(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
