// Object files entering the program: the object of a file image built in a
// staging Mesh, whole or merged with the current one, ready to install.
#pragma once

#include "platform/platform.h"
#include "scene/types.h"

#include <cstdint>
#include <span>
#include <vector>

enum class FileKind : uint8_t;
struct FileState;
struct Mesh;

// The object dialogs' filter list: 3DS, ASC, all files.
constexpr int kObjectFilterCount = 3;
extern const FileFilter kObjectFilters[kObjectFilterCount];

enum class ObjectBuild {
    Done,
    Rejected,       // not an object of that kind, or a read error: the caller shows the message
    NoMemory,       // "Memory fail." was shown
};

// Count pass, a fresh set of arrays of exactly the counted totals, parse
// pass: the object of `image` read as `kind` into `staging`, an empty Mesh,
// with MergedVertexCount 0. On anything but Done `staging` stays empty.
ObjectBuild BuildObjectFromImage(std::span<const uint8_t> image, FileKind kind, Mesh& staging, Platform& platform);

// Keys M (merge) and N: the 3DS object of `image`, fitted on its own, into
// `staging`; when merging it follows a copy of the current object's vertices
// and faces, fitted again on their own, and its MergedVertexCount is the new
// object's vertex count (0 when replacing). On anything but Done `staging`
// stays empty.
ObjectBuild BuildMergedObject(std::span<const uint8_t> image, const Mesh& current, bool merge, Mesh& staging,
                              Platform& platform);

enum class ObjectRead {
    Done,
    Refused,        // cannot be opened or read, or no reader could take it: the read error
    NoMemory,       // the block for it cannot be had: "Memory fail." (not shown here)
};

// Reads the whole object file into `image`, but first refuses unread (from its
// size and first six bytes) a file no reader could take: a 3DS file is exactly
// as long as its 32-bit main chunk says; with `threeDsOnly` (M and N) nothing
// else is taken; an ASC text beyond a generous bound (see the .cpp) is
// refused too. A refusal for size alone says why on stderr.
ObjectRead ReadObjectFile(const char* path, bool threeDsOnly, std::vector<uint8_t>& image);

// The box (min, max) of the staged object's vertices as the file gives
// them, before the rebuild fits them.
void BoundsBeforeFit(const Mesh& staging, Float3 (&bounds)[2]);

// Keeps `path` as the object dialogs' start path (a path too long for the
// buffer leaves it as it was).
void RememberObjectPath(FileState& file, const char* path);
