// Object files entering the program: start-up, merge, replace and "file".
#include "io/object_loading.h"

#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "platform/files.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "scene/vec.h"
#include "shell/program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace {

constexpr FileFilter kObjectFilters[] = {
    {"3ds objects (*.3ds)", "*.3ds"},
    {"asc objects (*.asc)", "*.asc"},
    {"All files (*.*)", "*.*"},
};
constexpr int kObjectFilterCount = int(sizeof kObjectFilters / sizeof kObjectFilters[0]);

enum class Build { Done, Rejected, NoMemory };

bool CountImage(std::span<const uint8_t> image, FileKind kind, ObjectTotals& totals)
{
    return kind == FileKind::ThreeDS ? Count3dsObject(image, totals) : CountAscObject(image, totals);
}

bool ParseImage(std::span<const uint8_t> image, FileKind kind, Float3* vertices, int32_t vertexCapacity,
                Face* faces, int32_t faceCapacity, ObjectTotals& written)
{
    return kind == FileKind::ThreeDS
               ? Parse3dsObject(image, vertices, vertexCapacity, faces, faceCapacity, written)
               : ParseAscObject(image, vertices, vertexCapacity, faces, faceCapacity, written);
}

// Count pass, a fresh set of arrays for the first keepV vertices and keepF
// faces (left for the caller to fill) and exactly the counted totals after
// them, parse pass into the latter. `staging` is an empty Mesh; on anything
// but Done it stays empty.
Build BuildFromImage(std::span<const uint8_t> image, FileKind kind, int32_t keepV, int32_t keepF, Mesh& staging,
                     Platform& platform, ObjectTotals& counted)
{
    if (!CountImage(image, kind, counted))
        return Build::Rejected;
    constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
    if (int64_t(keepV) + counted.vertices > kMaxCount || int64_t(keepF) + counted.faces > kMaxCount) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return Build::NoMemory;
    }
    staging.VertexCount = keepV + counted.vertices;
    staging.FaceCount = keepF + counted.faces;
    if (!ReserveMesh(staging, platform, false)) {
        staging = Mesh{};
        return Build::NoMemory;
    }
    ObjectTotals written;
    if (!ParseImage(image, kind, staging.Vertices + keepV, counted.vertices, staging.Faces + keepF, counted.faces,
                    written)
        || written.vertices != counted.vertices || written.faces != counted.faces) {
        // Cannot happen after the count pass accepted the image; kept so a
        // fault here never installs a half-read object.
        ReleaseMesh(staging, platform, false);
        staging = Mesh{};
        return Build::Rejected;
    }
    return Build::Done;
}

void ShowReadError(Program& p) { ShowError(*p.platform, kObjectReadErrorText, MessageOwner::MainWindow); }

// The ASC scanner takes any text between its keywords, so no size is too
// large to hold even a small object and no bound is exact. This one is
// generous: the largest object the mesh store holds (2^31 - 1 vertices and
// faces) at 256 bytes a vertex and 256 a face, several times the text our
// own writer makes of it, and far beyond any block the file could be read into.
constexpr uint64_t kAscBytesPerElement = 256;
constexpr uint64_t kMaxAscFileBytes = uint64_t(std::numeric_limits<int32_t>::max()) * 2 * kAscBytesPerElement;

// Whether the file is worth reading whole: false (nothing read past its first
// six bytes) when no reader could take it. A 3DS file is exactly as long as
// its main chunk says, and that length is 32 bits; a file that does not start
// as one is no 3DS file at all; an ASC file stays below kMaxAscFileBytes.
// A refusal for size also says why on stderr.
bool WorthReading(const char* path, bool threeDsOnly, bool& memoryFailed)
{
    uint64_t size = 0;
    std::vector<uint8_t> head;
    if (!RegularFileSize(path, size))
        return false;
    if (!ReadFilePrefix(path, size_t(std::min<uint64_t>(size, kChunkHeaderBytes)), head, &memoryFailed))
        return false;
    if (KindOfImage(head) == FileKind::ThreeDS) {
        if (size > std::numeric_limits<uint32_t>::max()) {
            std::fprintf(stderr, "%s: %llu bytes, longer than any 3DS file (at most %llu): not read\n", path,
                         (unsigned long long)size, (unsigned long long)std::numeric_limits<uint32_t>::max());
            return false;
        }
        return size >= kChunkHeaderBytes
               && (uint32_t(head[2]) | uint32_t(head[3]) << 8 | uint32_t(head[4]) << 16 | uint32_t(head[5]) << 24)
                      == size;
    }
    if (threeDsOnly)
        return false;
    if (size > kMaxAscFileBytes) {
        std::fprintf(stderr, "%s: %llu bytes, more than the text of any object that can be held (at most %llu): not read\n",
                     path, (unsigned long long)size, (unsigned long long)kMaxAscFileBytes);
        return false;
    }
    return true;
}

// The whole object file into `image`, or its message shown: "Memory fail."
// when the block for it cannot be had, else the read error.
bool ReadObjectFile(Program& p, const char* path, bool threeDsOnly, std::vector<uint8_t>& image)
{
    bool memoryFailed = false;
    if (WorthReading(path, threeDsOnly, memoryFailed) && ReadWholeFile(path, image, &memoryFailed))
        return true;
    if (memoryFailed)
        ShowError(*p.platform, kMemoryFailText, MessageOwner::None);
    else
        ShowReadError(p);
    return false;
}

// Rebuilds a fully built object and installs it as a whole new one. False
// (staging released, the object kept) when the rebuild's memory fails.
bool InstallNewObject(Program& p, Mesh& staging, int32_t mergedVertexCount)
{
    if (!RebuildMesh(staging, p.panel.buttons, p.workers, *p.platform)) {
        ReleaseMesh(staging, *p.platform, false);
        return false;
    }
    InstallMesh(p.mesh, staging, *p.platform);
    p.mesh.MergedVertexCount = mergedVertexCount;
    return true;
}

void RememberPath(Program& p, const char* path)
{
    if (path == p.file.objectPath)
        return;
    const size_t length = std::strlen(path);
    if (length < sizeof p.file.objectPath)
        std::memcpy(p.file.objectPath, path, length + 1);
}

} // namespace

StartupLoad LoadStartupObject(Program& p, const char* path)
{
    if (!path) {
        if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectPath))
            return StartupLoad::Cancelled;
        path = p.file.objectPath;
    }
    RememberPath(p, path);
    std::vector<uint8_t> image;
    if (!ReadObjectFile(p, path, false, image))
        return StartupLoad::Failed;
    const FileKind kind = KindOfImage(image);
    Mesh staging;
    ObjectTotals counted;
    switch (BuildFromImage(image, kind, 0, 0, staging, *p.platform, counted)) {
    case Build::Rejected: ShowReadError(p); return StartupLoad::Failed;
    case Build::NoMemory: return StartupLoad::Failed;
    case Build::Done: break;
    }
    if (!InstallNewObject(p, staging, 0))
        return StartupLoad::Failed;
    p.file.FileImage = std::move(image);
    p.file.Kind = kind;
    Invalidate(*p.platform);
    return StartupLoad::Loaded;
}

bool BuildObjectFromFileImage(Program& p)
{
    Mesh staging;
    ObjectTotals counted;
    switch (BuildFromImage(p.file.FileImage, p.file.Kind, 0, 0, staging, *p.platform, counted)) {
    case Build::Rejected: ShowReadError(p); return false;
    case Build::NoMemory: return false;
    case Build::Done: break;
    }
    return InstallNewObject(p, staging, 0);
}

void MergeOrReplaceObject(Program& p, bool merge)
{
    if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectPath))
        return;
    MergeOrReplaceFromPath(p, merge, p.file.objectPath);
}

bool MergeOrReplaceFromPath(Program& p, bool merge, const char* path)
{
    Platform& platform = *p.platform;
    RememberPath(p, path);
    std::vector<uint8_t> image;
    // Only 3DS files are taken (see below), so any other is refused unread.
    if (!ReadObjectFile(p, path, true, image))
        return false;
    const int32_t cV = merge ? p.mesh.VertexCount : 0;
    const int32_t cF = merge ? p.mesh.FaceCount : 0;
    Mesh staging;
    ObjectTotals added;
    // Only 3DS files are taken: the count pass rejects every image that does
    // not start with a 3DS main chunk.
    switch (BuildFromImage(image, FileKind::ThreeDS, cV, cF, staging, platform, added)) {
    case Build::Rejected: ShowReadError(p); return false;
    case Build::NoMemory: return false;
    case Build::Done: break;
    }
    if (merge) {
        if (cV > 0)
            std::memcpy(staging.Vertices, p.mesh.Vertices, size_t(cV) * sizeof(Float3));
        if (cF > 0)
            std::memcpy(staging.Faces, p.mesh.Faces, size_t(cF) * sizeof(Face));
        FitToUnitCube(staging.Vertices, size_t(cV));
    }
    // The new object is fitted on its own, then placed after the current one.
    FitToUnitCube(staging.Vertices + cV, size_t(added.vertices));
    for (int32_t f = cF; f < cF + added.faces; ++f) {
        staging.Faces[f].i0 += cV;
        staging.Faces[f].i1 += cV;
        staging.Faces[f].i2 += cV;
    }
    if (!InstallNewObject(p, staging, merge ? added.vertices : 0))
        return false;
    p.file.FileImage = std::move(image);
    p.file.Kind = FileKind::ThreeDS;
    Invalidate(platform);
    return true;
}
