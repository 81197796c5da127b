// "Save as": the format from the extension, the limits, the messages and the
// writes; the images come from export_binary, export_text and export_gltf.
#include "io/export_formats.h"

#include "io/export_images.h"
#include "io/export_look.h"
#include "platform/files.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr uint64_t kMax3dsBytes = std::numeric_limits<uint32_t>::max();

// Where the extension of the last path component starts (after its last full
// stop), or npos when it has none.
size_t ExtensionStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot + 1;
}

// A bound of the split "object.3ds" image's size, from the writer's rule: a
// face object ends at 65,535 faces or when the next face's new corners would
// pass 65,535 points, so each but the last holds at least 21,845 faces and
// at most three points per face; point-only objects follow for vertices no
// face uses. Per object: 29 bytes of headers, 12 per point, 8 per face; a
// point-only object 21 bytes and 12 per point; 12 bytes for the two outer
// headers.
uint64_t Split3dsBound(uint64_t vertices, uint64_t faces)
{
    constexpr uint64_t kList = uint64_t(kMax3dsListCount);
    constexpr uint64_t kMinFacesPerObject = (kList - 2 + 2) / 3;     // 65,533 points over 3 per face, rounded up
    const uint64_t faceObjects = faces / kMinFacesPerObject + 1;
    const uint64_t pointObjects = vertices / kList + 1;
    return 12 + faceObjects * 29 + faces * (3 * 12 + 8) + pointObjects * 21 + vertices * 12;
}

bool IsIdentity(const FitUndo& u)
{
    return u.scale == 1 && u.offset[0] == 0 && u.offset[1] == 0 && u.offset[2] == 0;
}

bool AllFinite(const SaveGeometry& g)
{
    for (int32_t i = 0; i < g.vertexCount; ++i) {
        const Float3& v = g.positions[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    }
    return true;
}

// Bytes a relative URI may hold as they are (RFC 3986's unreserved).
bool PlainUriByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Saver {
    Platform& platform;
    MessageOwner owner;

    bool Refuse(const std::string& text)
    {
        ShowError(platform, text.c_str(), owner);
        return false;
    }

    // Writes the block to its temporary and releases it; a failure is
    // reported by name.
    bool Stage(FileSave& save, const std::string& path, OutputBlock& block)
    {
        WriteFailure failure;
        const bool ok = save.Stage(path.c_str(), block.bytes, block.size, &failure);
        ReleaseOutputBlock(platform, block);
        return ok || Refuse(WriteFailureText(path.c_str(), failure));
    }

    // Puts every staged file in place.
    bool Commit(FileSave& save)
    {
        WriteFailure failure;
        const char* failed = "";
        return save.Commit(&failure, &failed) || Refuse(WriteFailureText(failed, failure));
    }

    // The one file of most formats.
    bool Write(const std::string& path, OutputBlock& block)
    {
        FileSave save(LinkAtTarget::WriteThrough);
        return Stage(save, path, block) && Commit(save);
    }
};

} // namespace

bool ReserveExportBlock(Platform& platform, size_t bytes, OutputBlock& out)
{
    out.size = 0;
    out.bytes = static_cast<uint8_t*>(ReservePages(platform, bytes));
    if (!out.bytes) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    return true;
}

SaveFormat SaveFormatFor(const char* path)
{
    char lower[16];
    const std::string_view extension = ExtensionOf(path ? path : "", lower);
    for (const SaveFormatName& f : kSaveFormats)
        if (!extension.empty() && extension == f.extension)
            return f.format;
    return SaveFormat::Unknown;
}

std::string GltfBufferPath(const std::string& gltfPath)
{
    const size_t slash = gltfPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t start = ExtensionStart(gltfPath);
    std::string name = start == std::string::npos ? gltfPath.substr(nameStart) + "."
                                                  : gltfPath.substr(nameStart, start - nameStart);
    for (char& c : name)
        if (!PlainUriByte(static_cast<unsigned char>(c)))
            c = '_';
    return gltfPath.substr(0, nameStart) + name + "bin";
}

std::string SaveLimitProblem(SaveFormat format, int64_t vertexCount, int64_t faceCount)
{
    const uint64_t v = uint64_t(vertexCount), f = uint64_t(faceCount);
    switch (format) {
    case SaveFormat::Glb:
        if (12 + 8 + kGltfJsonBound + 8 + v * 12 + f * 12 > kMaxGlbBytes)
            return "The object is too large for one GLB file (4 GiB); save it as .gltf.";
        return {};
    case SaveFormat::ThreeDS:
        if ((v > uint64_t(kMax3dsListCount) || f > uint64_t(kMax3dsListCount)) && Split3dsBound(v, f) > kMax3dsBytes)
            return "The object is too large for a 3DS file (4 GiB).";
        return {};
    default: return {};
    }
}

namespace {

// A block that goes back to the platform however the save ends.
struct HeldBlock {
    Platform& platform;
    OutputBlock block;
    ~HeldBlock() { ReleaseOutputBlock(platform, block); }
};

bool Save(const char* path, const SaveGeometry& given, Platform& platform, MessageOwner owner)
{
    Saver s{platform, owner};
    const std::string target = path ? path : "";
    const SaveFormat format = SaveFormatFor(target.c_str());
    if (format == SaveFormat::Unknown)
        return s.Refuse("Cannot save " + target + ": the name must end in " + SaveExtensionList() + ".");
    if (given.vertexCount < 0 || given.faceCount < 0)
        return false;
    const std::string limit = SaveLimitProblem(format, given.vertexCount, given.faceCount);
    if (!limit.empty())
        return s.Refuse("Cannot save " + target + ": " + limit);
    // The positions moved back into the file's coordinates, when they are not those.
    SaveGeometry g = given;
    g.toFile = FitUndo{};
    HeldBlock moved{platform, {}};
    if (!IsIdentity(given.toFile) && given.vertexCount > 0) {
        if (!ReserveExportBlock(platform, size_t(given.vertexCount) * sizeof(Float3), moved.block))
            return false;
        Float3* positions = reinterpret_cast<Float3*>(moved.block.bytes);
        for (int32_t i = 0; i < given.vertexCount; ++i)
            positions[i] = Undo(given.toFile, given.positions[i]);
        g.positions = positions;
    }
    if (!AllFinite(g))
        return s.Refuse("Cannot save " + target + ": the object has a coordinate that is not a finite number.");

    if (g.look && SavesLook(format, *g.look)) {
        // Side files are named beside the document's real place, where its
        // references are read from, when the path is a link.
        char real[PATH_MAX];
        WriteFailure failure;
        if (!ResolveSaveTarget(target.c_str(), LinkAtTarget::WriteThrough, real, &failure))
            return s.Refuse(WriteFailureText(target.c_str(), failure));
        std::vector<LookFile> files;
        std::string problem;
        if (!BuildLookFiles(format, real, g, *g.look, files, problem))
            return s.Refuse("Cannot save " + target + ": " + problem);
        // Every file is written before any is renamed, the document last.
        FileSave save(LinkAtTarget::WriteThrough);
        for (size_t i = 0; i + 1 < files.size(); ++i)
            if (!save.Stage(files[i].path.c_str(), files[i].bytes.data(), files[i].bytes.size(), &failure))
                return s.Refuse(WriteFailureText(files[i].path.c_str(), failure));
        if (!save.Stage(target.c_str(), files.back().bytes.data(), files.back().bytes.size(), &failure))
            return s.Refuse(WriteFailureText(target.c_str(), failure));
        return s.Commit(save);
    }

    HeldBlock held{platform, {}};
    OutputBlock& block = held.block;
    switch (format) {
    case SaveFormat::Stl: return BuildStlImage(g, platform, block) && s.Write(target, block);
    case SaveFormat::Ply: return BuildPlyImage(g, platform, block) && s.Write(target, block);
    case SaveFormat::Obj: return BuildObjText(g, platform, block) && s.Write(target, block);
    case SaveFormat::Off: return BuildOffText(g, platform, block) && s.Write(target, block);
    case SaveFormat::Glb: return BuildGlbImage(g, platform, block) && s.Write(target, block);
    case SaveFormat::Gltf: {
        // The buffer goes beside the document's real place, where its URI
        // is read from, when the path is a link.
        char real[PATH_MAX];
        WriteFailure failure;
        if (!ResolveSaveTarget(target.c_str(), LinkAtTarget::WriteThrough, real, &failure))
            return s.Refuse(WriteFailureText(target.c_str(), failure));
        const std::string binPath = GltfBufferPath(real);
        HeldBlock bin{platform, {}};
        if (!BuildGltfFiles(g, BaseName(binPath), platform, block, bin.block))
            return false;
        // Both written before either is renamed, the document last, so a
        // failure leaves the old pair whole and the document never names a
        // buffer that is not there; an object without vertices has no buffer.
        FileSave save(LinkAtTarget::WriteThrough);
        if (g.vertexCount > 0 && !s.Stage(save, binPath, bin.block))
            return false;
        return s.Stage(save, target, block) && s.Commit(save);
    }
    case SaveFormat::ThreeDS:
        return Build3dsImage(g.positions, g.vertexCount, g.faces, g.faceCount, platform, block)
               && s.Write(target, block);
    case SaveFormat::Asc:
        return BuildAscText(g.positions, g.vertexCount, g.faces, g.faceCount, platform, block)
               && s.Write(target, block);
    case SaveFormat::Unknown: break;
    }
    return false;
}

} // namespace

bool SaveObjectAs(const char* path, const SaveGeometry& g, Platform& platform, MessageOwner owner)
{
    // Names and messages are strings; running out of memory for one is a
    // memory failure like any other, never the end of the program.
    try {
        return Save(path, g, platform, owner);
    } catch (const std::bad_alloc&) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
}
