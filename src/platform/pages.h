// Zero-filled, page-aligned memory from the C++ runtime.
#pragma once

#include <cstddef>

constexpr size_t kPageSize = 4096;

// Whole pages, zero-filled, starting on a page boundary; nullptr on failure.
// Large blocks come from calloc, so untouched pages cost nothing.
void* ReserveZeroedPages(size_t bytes);
void ReleaseZeroedPages(void* block);

// For a process that makes and frees many large blocks in a short life (a
// batch of objects): freed memory stays in the heap for the next block
// instead of going back to the kernel, and is faulted in once, not per block.
void KeepFreedBlocksForReuse();
