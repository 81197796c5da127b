// Large arrays in whole (huge) pages.
#include "io/foreign_mesh.h"

#include <sys/mman.h>

namespace {

constexpr size_t kBigArrayBytes = size_t(1) << 20;
constexpr size_t kHugePageBytes = size_t(2) << 20;

size_t MappedBytesOf(size_t bytes) { return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes; }

} // namespace

void* ReserveBigArray(size_t bytes)
{
    if (bytes < kBigArrayBytes)
        return ::operator new(bytes);
    void* p = mmap(nullptr, MappedBytesOf(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, MappedBytesOf(bytes), MADV_HUGEPAGE);
    return p;
}

// Takes the byte count given to ReserveBigArray: the size alone decides between operator delete
// and munmap, and gives the mapped length again.
void ReleaseBigArray(void* p, size_t bytes)
{
    if (bytes < kBigArrayBytes)
        ::operator delete(p);
    else
        munmap(p, MappedBytesOf(bytes));
}

