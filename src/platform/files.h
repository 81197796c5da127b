// Whole-file reads and all-or-nothing writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole regular file into `bytes`. Returns false (and leaves `bytes`
// alone) when the file cannot be opened, sized or read completely, or the
// block for it cannot be had (then *memoryFailed, when given, is set).
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, bool* memoryFailed = nullptr);

// Reads the first `count` bytes of the file into `bytes`; the rest of a longer
// file is never read. False (and `bytes` left alone) when the file cannot be
// opened, holds fewer than `count` bytes or the block cannot be had.
bool ReadFilePrefix(const char* path, size_t count, std::vector<uint8_t>& bytes, bool* memoryFailed = nullptr);

// The size of a regular file, or false when it is not one or cannot be sized.
bool RegularFileSize(const char* path, uint64_t& size);

// Writes `size` bytes to a fresh temporary file beside `path` (created with
// O_CREAT | O_EXCL under a name not used before, so no planted link or file is
// ever opened), flushes it to the disk and renames it over `path`, so a reader
// never sees a partial file. Returns false on any failure, in which case
// `path` is untouched, the temporary is removed and `*error` (when given)
// holds the system's error number for WriteFailureText.
bool WriteFileReplacing(const char* path, const void* data, size_t size, int* error = nullptr);

// The message for a failed write: "Cannot save <path>: <the system's reason>."
std::string WriteFailureText(const char* path, int error);

// The same write with the temporary names drawn from `seed`: the names tried
// are TemporaryNameFor(path, seed, 0), (.., 1), ... until one can be created.
// WriteFileReplacing draws a fresh seed each time; tests plant files at them.
bool WriteFileReplacingSeeded(const char* path, const void* data, size_t size, uint64_t seed, int* error);
std::string TemporaryNameFor(const char* path, uint64_t seed, int attempt);
