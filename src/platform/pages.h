// Zero-filled, page-aligned memory from the C++ runtime.
#pragma once

#include <cstddef>

constexpr size_t kPageSize = 4096;

// Whole pages, zero-filled, starting on a page boundary; nullptr on failure.
// Large blocks come from calloc, so untouched pages cost nothing.
void* ReserveZeroedPages(size_t bytes);
void ReleaseZeroedPages(void* block);
