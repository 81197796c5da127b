// Sending a foreign image to its reader, the general scene importer included.
#include "parsers/foreign_readers.h"

#include <cstring>
#include <string>

ReadResult ImportForeignImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                              ImportedMesh& mesh, const SideFileReader& sideFiles, std::string* refusedName)
{
    if (format != ForeignFormat::Scene)
        return ImportOwnImage(image, format, path, mesh, sideFiles, refusedName);
    char lower[16];
    std::string_view ext = ExtensionOf(path, lower);
    if (image.size() >= 4 && std::memcmp(image.data(), "glTF", 4) == 0)
        ext = "glb";
    const ModelFolder folder(std::string(path).c_str());
    const ReadResult r = ReadScene(image, ext, folder, mesh, sideFiles, refusedName);
    return !r ? r : mesh.vertices.empty() ? ReadResult(LoadFault::NoFaces) : CheckImportedLook(mesh);
}
