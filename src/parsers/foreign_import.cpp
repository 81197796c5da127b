// Sending a foreign image to one of our own readers.
#include "parsers/foreign_readers.h"

#include "io/import_answer.h"

#include <cmath>
#include <cstring>
#include <string>

// Texture coordinates are coordinates: one that is not a finite number
// refuses the file as a position would. Anything else amiss in the look
// would be a fault of the readers; the object then comes without it.
ReadResult CheckImportedLook(ImportedMesh& mesh)
{
    for (const CornerUv& t : mesh.look.cornerUvs)
        if (!std::isfinite(t.u) || !std::isfinite(t.v))
            return LoadFault::NotFinite;
    if (LookMismatch(mesh.look, int64_t(mesh.vertices.size()), int64_t(mesh.faces.size()))) {
        const MeshLook facts{.up = mesh.look.up, .source = mesh.look.source};
        mesh.look = facts;
    }
    return {};
}

ReadResult ImportOwnImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view, ImportedMesh& mesh,
                          const SideFileReader& sideFiles, std::string*)
{
    if (format == ForeignFormat::Stl) {
        const ReadResult r = ReadStl(image, mesh);
        mesh.look.source = ObjectSource::Stl;
        return !r ? r : mesh.faces.empty() ? ReadResult(LoadFault::NoFaces) : r;
    }
    VertexSpace space;
    TextureSet textures;
    ReadResult read = LoadFault::WrongStart;
    switch (format) {
    case ForeignFormat::Ply: read = ReadPly(image, space); break;
    case ForeignFormat::Off: read = ReadOff(image, space); break;
    case ForeignFormat::Obj: read = ReadObj(image, space, sideFiles, mesh.look, textures); break;
    case ForeignFormat::Xyz: read = ReadXyz(image, space); break;
    default: break;
    }
    if (!read)
        return read;
    if (space.triangles.empty() && space.positions.empty())
        return LoadFault::NoFaces;
    if (space.triangles.empty()) {
        if (space.positions.size() > size_t(kMaxForeignVertices))
            return LoadFault::TooManyElements;
        AppendPoints(space, mesh);
        mesh.look.materials.clear();
        mesh.look.faceMaterials.clear();
    } else {
        AppendWelded(space, nullptr, mesh);
    }
    FinishTextures(textures, mesh.look, mesh.lookNotes);
    mesh.look.source = format == ForeignFormat::Ply   ? ObjectSource::Ply
                       : format == ForeignFormat::Off ? ObjectSource::Off
                       : format == ForeignFormat::Xyz ? ObjectSource::Xyz
                                                      : ObjectSource::Obj;
    return CheckImportedLook(mesh);
}
