// Object files entering the program: start-up, merge, replace and "file".
#include "io/object_loading.h"

#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "platform/files.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "scene/vec.h"
#include "shell/program.h"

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

// Installs a fully built object as a whole new one (MergedVertexCount 0).
void InstallNewObject(Program& p, Mesh& staging, int32_t mergedVertexCount)
{
    InstallMesh(p.mesh, staging, *p.platform);
    p.mesh.MergedVertexCount = mergedVertexCount;
    RebuildMesh(p.mesh, p.panel.buttons, p.workers);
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
    if (!ReadWholeFile(path, image)) {
        ShowReadError(p);
        return StartupLoad::Failed;
    }
    const FileKind kind = KindOfImage(image);
    Mesh staging;
    ObjectTotals counted;
    switch (BuildFromImage(image, kind, 0, 0, staging, *p.platform, counted)) {
    case Build::Rejected: ShowReadError(p); return StartupLoad::Failed;
    case Build::NoMemory: return StartupLoad::Failed;
    case Build::Done: break;
    }
    p.file.FileImage = std::move(image);
    p.file.Kind = kind;
    Invalidate(*p.platform);
    InstallNewObject(p, staging, 0);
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
    InstallNewObject(p, staging, 0);
    return true;
}

bool MergeOrReplaceObject(Program& p, bool merge)
{
    if (!OpenFileDialog(*p.platform, kObjectFilters, kObjectFilterCount, p.file.objectPath))
        return false;
    return MergeOrReplaceFromPath(p, merge, p.file.objectPath);
}

bool MergeOrReplaceFromPath(Program& p, bool merge, const char* path)
{
    Platform& platform = *p.platform;
    RememberPath(p, path);
    std::vector<uint8_t> image;
    if (!ReadWholeFile(path, image)) {
        ShowReadError(p);
        return false;
    }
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
    p.file.FileImage = std::move(image);
    p.file.Kind = FileKind::ThreeDS;
    Invalidate(platform);
    InstallNewObject(p, staging, merge ? added.vertices : 0);
    return true;
}
