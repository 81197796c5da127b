// Object files entering the program: a whole new object, or one merged with
// (or replacing) the current one.
#include "io/object_loading.h"

#include "io/import_child.h"
#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "platform/files.h"
#include "platform/folder_files.h"
#include "scene/mesh.h"
#include "base/vec.h"
#include "io/file_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>

namespace {

ReadResult CountImage(std::span<const uint8_t> image, FileKind kind, ObjectTotals& totals)
{
    return kind == FileKind::ThreeDS ? Count3dsObject(image, totals) : CountAscObject(image, totals);
}

ReadResult ParseImage(std::span<const uint8_t> image, FileKind kind, Float3* vertices, int32_t vertexCapacity,
                Face* faces, int32_t faceCapacity, ObjectTotals& written)
{
    return kind == FileKind::ThreeDS
               ? Parse3dsObject(image, vertices, vertexCapacity, faces, faceCapacity, written)
               : ParseAscObject(image, vertices, vertexCapacity, faces, faceCapacity, written);
}

// Room for keepV + counted vertices and keepF + counted faces in `staging`.
ObjectBuild ReserveStaging(int32_t keepV, int32_t keepF, const ObjectTotals& counted, Mesh& staging,
                           Platform& platform)
{
    constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
    if (int64_t(keepV) + counted.vertices > kMaxCount || int64_t(keepF) + counted.faces > kMaxCount) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return ObjectBuild::NoMemory;
    }
    staging.VertexCount = keepV + counted.vertices;
    staging.FaceCount = keepF + counted.faces;
    if (!ReserveMesh(staging, platform, MeshArrays::All)) {
        staging = Mesh{};
        return ObjectBuild::NoMemory;
    }
    return ObjectBuild::Done;
}

// A foreign file through the import child; its checked answer is copied in
// after the first keepV vertices and keepF faces.
ObjectBuild BuildFromForeignImage(const ObjectImage& source, int32_t keepV, int32_t keepF, Mesh& staging,
                                  Platform& platform, ObjectTotals& counted, LoadFailure& why)
{
    ImportRequest request;
    request.image = source.bytes;
    request.format = source.foreign;
    request.path = source.path;
    // Limits for what the file holds, not for its holes.
    request.limits = DefaultImportLimits(BytesHoldingData(source.bytes));
    ImportedMesh imported;
    ImportOutcome outcome = ImportIsolated(request, imported, source.importHelper);
    if (outcome.fault == LoadFault::NoMemoryHere) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return ObjectBuild::NoMemory;
    }
    if (outcome.result != ImportResult::Done) {
        why = {outcome.fault, std::move(outcome.reference)};
        return ObjectBuild::Rejected;
    }
    counted.vertices = int32_t(imported.vertices.size());
    counted.faces = int32_t(imported.faces.size());
    const ObjectBuild reserved = ReserveStaging(keepV, keepF, counted, staging, platform);
    if (reserved != ObjectBuild::Done)
        return reserved;
    // A point object has no faces: memcpy must not be given their null array.
    if (!imported.vertices.empty())
        std::memcpy(staging.Vertices + keepV, imported.vertices.data(), imported.vertices.size() * sizeof(Float3));
    if (!imported.faces.empty())
        std::memcpy(staging.Faces + keepF, imported.faces.data(), imported.faces.size() * sizeof(Face));
    staging.look = std::move(imported.look);
    // The object comes in without what of its look could not: say why.
    const LookNotes& notes = imported.lookNotes;
    if (notes.textureRefusals > 0)
        std::fprintf(stderr, "quarvel: %s: %u texture%s not used (%s)\n", source.path, notes.textureRefusals,
                     notes.textureRefusals == 1 ? "" : "s", notes.firstRefusal.c_str());
    return ObjectBuild::Done;
}

// Count pass, a fresh set of arrays for the first keepV vertices and keepF
// faces (left for the caller to fill) and exactly the counted totals after
// them, parse pass into the latter. `staging` is an empty Mesh; on anything
// but Done it stays empty.
ObjectBuild BuildFromImage(const ObjectImage& source, int32_t keepV, int32_t keepF, Mesh& staging,
                           Platform& platform, ObjectTotals& counted, LoadFailure& why)
{
    if (source.kind == FileKind::Foreign)
        return BuildFromForeignImage(source, keepV, keepF, staging, platform, counted, why);
    const std::span<const uint8_t> image = source.bytes;
    const FileKind kind = source.kind;
    if (const ReadResult read = CountImage(image, kind, counted); !read) {
        why.fault = read.fault;
        return ObjectBuild::Rejected;
    }
    const ObjectBuild reserved = ReserveStaging(keepV, keepF, counted, staging, platform);
    if (reserved != ObjectBuild::Done)
        return reserved;
    ObjectTotals written;
    if (!ParseImage(image, kind, staging.Vertices + keepV, counted.vertices, staging.Faces + keepF, counted.faces,
                    written)
        || written.vertices != counted.vertices || written.faces != counted.faces) {
        // Cannot happen after the count pass accepted the image; kept so a
        // fault here never installs a half-read object.
        ReleaseMesh(staging, platform, MeshArrays::All);
        staging = Mesh{};
        why.fault = kind == FileKind::ThreeDS ? LoadFault::ThreeDsUnreadable : LoadFault::NoAscObject;
        return ObjectBuild::Rejected;
    }
    return ObjectBuild::Done;
}

// The ASC scanner takes any text between its keywords, so no size is too
// large to hold even a small object and no bound is exact. This one is
// generous: the largest object the mesh store holds (2^31 - 1 vertices and
// faces) at 256 bytes a vertex and 256 a face, several times the text our
// own writer makes of it, and far beyond any block the file could be read into.
constexpr uint64_t kAscBytesPerElement = 256;
constexpr uint64_t kMaxAscFileBytes = uint64_t(std::numeric_limits<int32_t>::max()) * 2 * kAscBytesPerElement;

LoadFault FaultOfPath(const char* path)
{
    switch (KindOfPath(path)) {
    case PathKind::Regular: return LoadFault::Unreadable;
    case PathKind::Missing: return LoadFault::NoSuchFile;
    case PathKind::Folder: return LoadFault::IsFolder;
    case PathKind::Other: return LoadFault::NotRegularFile;
    case PathKind::Unreadable: return LoadFault::Unreadable;
    }
    return LoadFault::Unreadable;
}

// Whether the file is worth reading whole (see ReadObjectFile): None, or why
// not; `memoryFailed` is set when even its first bytes found no memory.
LoadFault WorthReading(const char* path, bool threeDsOnly, bool& memoryFailed)
{
    uint64_t size = 0;
    std::vector<uint8_t> head;
    if (!RegularFileSize(path, size))
        return FaultOfPath(path);
    if (size == 0)
        return LoadFault::EmptyFile;
    if (!ReadFilePrefix(path, size_t(std::min<uint64_t>(size, kChunkHeaderBytes)), head, &memoryFailed))
        return memoryFailed ? LoadFault::NoMemoryHere : LoadFault::Unreadable;
    if (head.size() >= 2 && head[0] == 0x4D && head[1] == 0x4D) {       // read as 3DS
        if (size > std::numeric_limits<uint32_t>::max()) {
            std::fprintf(stderr, "%s: %llu bytes, longer than any 3DS file (at most %llu): not read\n", path,
                         (unsigned long long)size, (unsigned long long)std::numeric_limits<uint32_t>::max());
            return LoadFault::TooLong;
        }
        const bool chunkLength =
            size >= kChunkHeaderBytes
            && (uint32_t(head[2]) | uint32_t(head[3]) << 8 | uint32_t(head[4]) << 16 | uint32_t(head[5]) << 24)
                   == size;
        return chunkLength ? LoadFault::None : LoadFault::ThreeDsLength;
    }
    if (threeDsOnly)
        return LoadFault::NotThreeDs;
    if (size > kMaxAscFileBytes) {
        std::fprintf(stderr,
                     "%s: %llu bytes, more than the text of any object that can be held (at most %llu): not read\n",
                     path, (unsigned long long)size, (unsigned long long)kMaxAscFileBytes);
        return LoadFault::TooLong;
    }
    return LoadFault::None;
}

} // namespace

ObjectRead ReadObjectFile(const char* path, bool threeDsOnly, std::vector<uint8_t>& image, LoadFailure* why)
{
    bool memoryFailed = false;
    LoadFault fault = WorthReading(path, threeDsOnly, memoryFailed);
    if (fault == LoadFault::None) {
        if (ReadWholeFile(path, image, &memoryFailed))
            return ObjectRead::Done;
        fault = memoryFailed ? LoadFault::NoMemoryHere : LoadFault::Unreadable;
    }
    if (why)
        *why = {fault, {}};
    return memoryFailed ? ObjectRead::NoMemory : ObjectRead::Refused;
}

std::string LoadFailureText(const char* path, const LoadFailure& failure)
{
    std::string text = std::string(path) + ": " + LoadFaultText(failure.fault);
    if (!failure.reference.empty())
        text += " (" + failure.reference + ")";
    return text;
}

const FileFilter kObjectFilters[kObjectFilterCount] = {
    {"all objects and meshes", kObjectFilePatterns.data()},
    {"3ds objects (*.3ds)", "*.3ds"},
    {"asc objects (*.asc)", "*.asc"},
    {"All files (*.*)", "*.*"},
    {"meshes", kMeshFilePatterns.data()},
};

ObjectImage ObjectImageOf(std::span<const uint8_t> bytes, const char* path)
{
    ObjectImage image;
    image.bytes = bytes;
    image.path = path;
    image.kind = KindOfImage(bytes, path, image.foreign);
    return image;
}

ObjectBuild BuildObjectFromImage(const ObjectImage& image, Mesh& staging, Platform& platform, LoadFailure* why)
{
    ObjectTotals counted;
    LoadFailure failure;
    const ObjectBuild built = BuildFromImage(image, 0, 0, staging, platform, counted, failure);
    if (why)
        *why = std::move(failure);
    return built;
}

ObjectBuild BuildMergedObject(const ObjectImage& image, const Mesh& current, bool merge, Mesh& staging,
                              Platform& platform, LoadFailure* why)
{
    const int32_t cV = merge ? current.VertexCount : 0;
    const int32_t cF = merge ? current.FaceCount : 0;
    ObjectTotals added;
    LoadFailure failure;
    const ObjectBuild built = BuildFromImage(image, cV, cF, staging, platform, added, failure);
    if (why)
        *why = std::move(failure);
    if (built != ObjectBuild::Done)
        return built;
    if (merge) {
        if (cV > 0)
            std::memcpy(staging.Vertices, current.Vertices, size_t(cV) * sizeof(Float3));
        if (cF > 0)
            std::memcpy(staging.Faces, current.Faces, size_t(cF) * sizeof(Face));
        // The merged object keeps the current one's file coordinates.
        FitUndo refit;
        FitObjectToUnitCube(staging.Vertices, size_t(cV), staging.Faces, size_t(cF), &refit);
        staging.fileFromView = ComposeUndo(current.fileFromView, refit);
    }
    // The new object is fitted on its own, then placed after the current one.
    // (The rebuild that follows says so when far vertices no face uses leave
    // the fit to the vertices the faces use.)
    FitUndo fit;
    FitObjectToUnitCube(staging.Vertices + cV, size_t(added.vertices), staging.Faces + cF, size_t(added.faces), &fit);
    if (!merge)
        staging.fileFromView = fit;
    for (int32_t f = cF; f < cF + added.faces; ++f) {
        staging.Faces[f].i0 += cV;
        staging.Faces[f].i1 += cV;
        staging.Faces[f].i2 += cV;
    }
    staging.MergedVertexCount = merge ? added.vertices : 0;
    if (merge && (HasLook(current.look) || HasLook(staging.look))) {
        try {
            staging.look = MergeLooks(current.look, cV, cF, staging.look, added.vertices, added.faces);
        } catch (const std::bad_alloc&) {
            ReleaseMesh(staging, platform, MeshArrays::All);
            staging = Mesh{};
            ShowError(platform, kMemoryFailText, MessageOwner::None);
            return ObjectBuild::NoMemory;
        }
    }
    return ObjectBuild::Done;
}

void BoundsBeforeFit(const Mesh& staging, Float3 (&bounds)[2])
{
    Float3 low{}, high{};
    for (int32_t i = 0; i < staging.VertexCount; ++i) {
        const Float3 v = staging.Vertices[i];
        low = i == 0 ? v : Float3{std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = i == 0 ? v : Float3{std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    bounds[0] = low;
    bounds[1] = high;
}

void RememberObjectPath(FileState& file, const char* path)
{
    if (path == file.objectPath)
        return;
    const size_t length = std::strlen(path);
    if (length < sizeof file.objectPath)
        std::memcpy(file.objectPath, path, length + 1);
}

void RememberImagePath(FileState& file, const char* path)
{
    const size_t length = std::strlen(path);
    if (length < sizeof file.imagePath)
        std::memcpy(file.imagePath, path, length + 1);
    else
        file.imagePath[0] = 0;
}
