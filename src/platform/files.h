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

// Writes all `size` bytes to `fd`, going on after short writes and EINTR.
// False with `error` set to the system's error number (EIO when the file
// took nothing).
bool WriteAll(int fd, const void* data, size_t size, int& error);

// How far a failed replacing write got.
enum class WriteStep : uint8_t {
    Done,           // nothing failed
    NotRegular,     // the path names a folder, FIFO, device or socket: never replaced
    Temporary,      // no temporary could be created beside the path
    Contents,       // writing, flushing, closing or renaming the temporary failed
};
struct WriteFailure {
    WriteStep step = WriteStep::Done;
    int error = 0;  // the system's error number (EISDIR for a folder refused)
};

// Writes `size` bytes to a fresh temporary file beside `path` (created with
// O_CREAT | O_EXCL under a name not used before, so no planted link or file is
// ever opened), flushes it to the disk and renames it over `path`, so a reader
// never sees a partial file. A path that exists as anything but a regular
// file or a symbolic link is refused: the rename would put the file in place
// of a folder, FIFO or device. Returns false on any failure, in which case
// `path` is untouched, the temporary is removed and `*failure` (when given)
// says what failed. Nothing here allocates: a save must work when memory is short.
bool WriteFileReplacing(const char* path, const void* data, size_t size, WriteFailure* failure = nullptr);

// The message for a failed save: "Cannot save <path>: <the system's reason>."
std::string WriteFailureText(const char* path, const WriteFailure& failure);

// The same write with the temporary names drawn from `seed`: the names tried
// are TemporaryNameFor(path, seed, 0), (.., 1), ... until one can be created.
// WriteFileReplacing draws a fresh seed each time; tests plant files at them.
bool WriteFileReplacingSeeded(const char* path, const void* data, size_t size, uint64_t seed,
                              WriteFailure* failure);
std::string TemporaryNameFor(const char* path, uint64_t seed, int attempt);
