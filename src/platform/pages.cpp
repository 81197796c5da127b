// Page-aligned zeroed blocks on top of calloc.
#include "platform/pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// The raw calloc pointer is kept in the 16 bytes just before the aligned block.
constexpr size_t kHeader = 16;

} // namespace

void* ReserveZeroedPages(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    // Rounded up without adding first, so sizes near SIZE_MAX cannot wrap to a small block.
    const size_t pages = bytes / kPageSize + (bytes % kPageSize != 0);
    if (pages > (SIZE_MAX - kPageSize - kHeader) / kPageSize)
        return nullptr;
    const size_t total = pages * kPageSize + kPageSize + kHeader;
    void* raw = std::calloc(1, total);
    if (!raw)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + kHeader;
    const uintptr_t aligned = (base + kPageSize - 1) & ~uintptr_t(kPageSize - 1);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    return reinterpret_cast<void*>(aligned);
}

void ReleaseZeroedPages(void* block)
{
    if (!block)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

void KeepFreedBlocksForReuse()
{
    // The largest mmap threshold glibc takes; with both set it no longer
    // adjusts them itself.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
