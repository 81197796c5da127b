// Whole-file reads and all-or-nothing writes with the C++ runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the whole file into `bytes`. Returns false (and leaves `bytes` alone)
// when the file cannot be opened, sized or read completely.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);

// Writes `size` bytes to a temporary file beside `path` and renames it over
// `path`, so a reader never sees a partial file. Returns false on any failure,
// in which case `path` is untouched and the temporary is removed.
bool WriteFileReplacing(const char* path, const void* data, size_t size);
