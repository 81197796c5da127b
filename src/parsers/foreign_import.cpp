// Sending a foreign image to its reader.
#include "parsers/foreign_readers.h"

#include <cstring>
#include <string>

ReadResult ImportForeignImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                              ImportedMesh& mesh, std::string* refusedName)
{
    if (format == ForeignFormat::Scene) {
        char lower[16];
        std::string_view ext = ExtensionOf(path, lower);
        if (image.size() >= 4 && std::memcmp(image.data(), "glTF", 4) == 0)
            ext = "glb";
        const ModelFolder folder(std::string(path).c_str());
        const ReadResult r = ReadScene(image, ext, folder, mesh, refusedName);
        return !r ? r : mesh.faces.empty() ? ReadResult(LoadFault::NoFaces) : r;
    }
    if (format == ForeignFormat::Stl) {
        const ReadResult r = ReadStl(image, mesh);
        return !r ? r : mesh.faces.empty() ? ReadResult(LoadFault::NoFaces) : r;
    }
    VertexSpace space;
    ReadResult read = LoadFault::WrongStart;
    switch (format) {
    case ForeignFormat::Ply: read = ReadPly(image, space); break;
    case ForeignFormat::Off: read = ReadOff(image, space); break;
    case ForeignFormat::Obj: read = ReadObj(image, space); break;
    default: break;
    }
    if (!read)
        return read;
    if (space.triangles.empty())
        return LoadFault::NoFaces;
    AppendWelded(space, nullptr, mesh);
    return {};
}
