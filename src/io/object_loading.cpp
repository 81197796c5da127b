// Object files entering the program: start-up, merge, replace and "file".
#include "io/object_loading.h"

#include "io/import_child.h"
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
    {"meshes", kMeshFilePatterns},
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

// An object file's bytes and what they hold.
struct ImageSource {
    std::span<const uint8_t> image;
    FileKind kind = FileKind::ThreeDS;
    ForeignFormat foreign = ForeignFormat::None;
    const char* path = "";        // the foreign importer's extension hint and side-file folder
};

// Room for keepV + counted vertices and keepF + counted faces in `staging`.
Build ReserveStaging(int32_t keepV, int32_t keepF, const ObjectTotals& counted, Mesh& staging, Platform& platform)
{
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
    return Build::Done;
}

// A foreign file through the import child; its checked answer is copied in.
Build BuildFromForeignImage(const ImageSource& source, int32_t keepV, int32_t keepF, Mesh& staging,
                            Platform& platform, ObjectTotals& counted)
{
    ImportRequest request;
    request.image = source.image;
    request.format = source.foreign;
    request.path = source.path;
    request.limits = DefaultImportLimits(source.image.size());
    ImportedMesh imported;
    if (ImportIsolated(request, imported) != ImportResult::Done)
        return Build::Rejected;
    counted.vertices = int32_t(imported.vertices.size());
    counted.faces = int32_t(imported.faces.size());
    const Build reserved = ReserveStaging(keepV, keepF, counted, staging, platform);
    if (reserved != Build::Done)
        return reserved;
    std::memcpy(staging.Vertices + keepV, imported.vertices.data(), imported.vertices.size() * sizeof(Float3));
    std::memcpy(staging.Faces + keepF, imported.faces.data(), imported.faces.size() * sizeof(Face));
    return Build::Done;
}

// Count pass, a fresh set of arrays for the first keepV vertices and keepF
// faces (left for the caller to fill) and exactly the counted totals after
// them, parse pass into the latter. `staging` is an empty Mesh; on anything
// but Done it stays empty.
Build BuildFromImage(const ImageSource& source, int32_t keepV, int32_t keepF, Mesh& staging, Platform& platform,
                     ObjectTotals& counted)
{
    if (source.kind == FileKind::Foreign)
        return BuildFromForeignImage(source, keepV, keepF, staging, platform, counted);
    const std::span<const uint8_t> image = source.image;
    const FileKind kind = source.kind;
    if (!CountImage(image, kind, counted))
        return Build::Rejected;
    const Build reserved = ReserveStaging(keepV, keepF, counted, staging, platform);
    if (reserved != Build::Done)
        return reserved;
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

// The kept image's own path, for rebuilding a foreign image from memory.
void RememberImagePath(Program& p, const char* path)
{
    const size_t length = std::strlen(path);
    if (length < sizeof p.file.imagePath)
        std::memcpy(p.file.imagePath, path, length + 1);
    else
        p.file.imagePath[0] = 0;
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
    ImageSource source{image, FileKind::ThreeDS, ForeignFormat::None, path};
    source.kind = KindOfImage(image, path, source.foreign);
    Mesh staging;
    ObjectTotals counted;
    switch (BuildFromImage(source, 0, 0, staging, *p.platform, counted)) {
    case Build::Rejected: ShowReadError(p); return StartupLoad::Failed;
    case Build::NoMemory: return StartupLoad::Failed;
    case Build::Done: break;
    }
    p.file.FileImage = std::move(image);
    p.file.Kind = source.kind;
    p.file.foreign = source.foreign;
    RememberImagePath(p, path);
    Invalidate(*p.platform);
    InstallNewObject(p, staging, 0);
    return StartupLoad::Loaded;
}

bool BuildObjectFromFileImage(Program& p)
{
    Mesh staging;
    ObjectTotals counted;
    const ImageSource source{p.file.FileImage, p.file.Kind, p.file.foreign, p.file.imagePath};
    switch (BuildFromImage(source, 0, 0, staging, *p.platform, counted)) {
    case Build::Rejected: ShowReadError(p); return false;
    case Build::NoMemory: return false;
    case Build::Done: break;
    }
    InstallNewObject(p, staging, 0);
    return true;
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
    if (!ReadWholeFile(path, image)) {
        ShowReadError(p);
        return false;
    }
    const int32_t cV = merge ? p.mesh.VertexCount : 0;
    const int32_t cF = merge ? p.mesh.FaceCount : 0;
    Mesh staging;
    ObjectTotals added;
    ImageSource source{image, FileKind::ThreeDS, ForeignFormat::None, path};
    source.kind = KindOfImage(image, path, source.foreign);
    switch (BuildFromImage(source, cV, cF, staging, platform, added)) {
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
    p.file.Kind = source.kind;
    p.file.foreign = source.foreign;
    RememberImagePath(p, path);
    Invalidate(platform);
    InstallNewObject(p, staging, merge ? added.vertices : 0);
    return true;
}
