// Object files entering the program: the object of a file image built in a
// staging Mesh, whole or merged with the current one, ready to install.
#pragma once

#include "platform/platform.h"
#include "base/types.h"

#include "io/file_image.h"
#include "io/load_fault.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Mesh;

// The object dialogs' filter list: every format the program opens first,
// then 3DS, ASC, all files and "meshes" with the foreign formats.
constexpr int kObjectFilterCount = 5;
extern const FileFilter kObjectFilters[kObjectFilterCount];

enum class ObjectBuild {
    Done,
    Rejected,       // not an object of that kind, or a read error: the caller shows the message
    NoMemory,       // "Memory fail." was shown
};

// An object file's bytes and what they hold.
struct ObjectImage {
    std::span<const uint8_t> bytes;
    FileKind kind = FileKind::ThreeDS;
    ForeignFormat foreign = ForeignFormat::None;    // for FileKind::Foreign
    const char* path = "";     // a foreign file's extension hint and the folder of its side files
    const char* importHelper = nullptr;    // the import child's program; null: "quarvel-import" beside this one
};

// Why a load failed, for the message beside the read error: the fault and,
// for a refused reference, the name the file gives it (for a limit, which
// one applied).
struct LoadFailure {
    LoadFault fault = LoadFault::None;
    std::string reference;
};

// "<path>: <reason>" and the reference (or limit) in brackets.
std::string LoadFailureText(const char* path, const LoadFailure& failure);

// What `bytes` read from `path` hold: KindOfImage with the foreign formats.
ObjectImage ObjectImageOf(std::span<const uint8_t> bytes, const char* path);

// Count pass, a fresh set of arrays of exactly the counted totals, parse
// pass (for a foreign file: the import child, then its checked answer
// copied): the object of `image` into `staging`, an empty Mesh, with
// MergedVertexCount 0. On anything but Done `staging` stays empty.
// On Rejected `why` (when given) says why.
ObjectBuild BuildObjectFromImage(const ObjectImage& image, Mesh& staging, Platform& platform,
                                 LoadFailure* why = nullptr);

// Keys M (merge) and N: the object of `image` (any kind), fitted on its own, into
// `staging`; when merging it follows a copy of the current object's vertices
// and faces, fitted again on their own, and its MergedVertexCount is the new
// object's vertex count (0 when replacing). Each part keeps its own look
// (MergeLooks). On anything but Done `staging` stays empty.
ObjectBuild BuildMergedObject(const ObjectImage& image, const Mesh& current, bool merge, Mesh& staging,
                              Platform& platform, LoadFailure* why = nullptr);

// Keeps `path` as the path of the kept FileImage, where a foreign image's
// side files are found when it is parsed again (too long: none).
void RememberImagePath(FileState& file, const char* path);

enum class ObjectRead {
    Done,
    Refused,        // cannot be opened or read, or no reader could take it: the read error
    NoMemory,       // the block for it cannot be had: "Memory fail." (not shown here)
};

// Reads the whole object file into `image`, but first refuses unread (from its
// size and first six bytes) a file no reader could take: a 3DS file is exactly
// as long as its 32-bit main chunk says; with `threeDsOnly` nothing
// else is taken; an ASC text beyond a generous bound (see the .cpp) is
// refused too. A refusal for size alone says why on stderr.
// On anything but Done `why` (when given) says why.
ObjectRead ReadObjectFile(const char* path, bool threeDsOnly, std::vector<uint8_t>& image,
                          LoadFailure* why = nullptr);

// The box (min, max) of the staged object's vertices as the file gives
// them, before the rebuild fits them.
void BoundsBeforeFit(const Mesh& staging, Float3 (&bounds)[2]);

// Keeps `path` as the object dialogs' start path (a path too long for the
// buffer leaves it as it was).
void RememberObjectPath(FileState& file, const char* path);
