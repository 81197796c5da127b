// "Save as": the object in its own coordinates (the fitted, edited Vertices
// and the Faces, not the turned view) as binary STL, binary PLY, OBJ, OFF,
// glTF 2.0 (.gltf with its .bin, or .glb), 3DS or ASC, the format chosen by
// the file name's extension without regard to case.
//
// Every file is built whole in memory and written through a temporary that is
// renamed over the target, so a failure never leaves a partial file. An
// object beyond a format's limits is split (3DS: objects of at most 65,535
// points and faces, as "object.3ds" is) or refused with a message; nothing is
// ever cut short.
#pragma once

#include "io/file_formats.h"
#include "platform/platform.h"
#include "scene/mesh.h"
#include "base/types.h"

#include <cstdint>
#include <string>

// The format named by the extension of the last path component, case-blind.
SaveFormat SaveFormatFor(const char* path);

// The geometry a save writes: positions and faces, each index below vertexCount.
// With a look, the formats that hold one write it too (io/export_look.h).
struct SaveGeometry {
    const Float3* positions = nullptr;
    int32_t vertexCount = 0;
    const Face* faces = nullptr;
    int32_t faceCount = 0;
    FitUndo toFile;             // applied to every position as it is written
    const MeshLook* look = nullptr;
};

// Which coordinates Save as writes.
enum class SaveUnits : uint8_t {
    File,       // those of the file the object came from: the fits undone, the edits kept
    View,       // the fitted, edited Vertices the program works in
};

// The object's edited Vertices and its Faces in `units`, and its look.
inline SaveGeometry SaveGeometryOf(const Mesh& mesh, SaveUnits units = SaveUnits::View)
{
    return SaveGeometry{mesh.Vertices, mesh.VertexCount, mesh.Faces, mesh.FaceCount,
                        units == SaveUnits::File ? mesh.fileFromView : FitUndo{}, &mesh.look};
}

// Why an object of these counts cannot be written in `format`, or empty when
// it can (the counts alone decide; the 3DS answer is an upper bound of the
// split file's size, so a refused object may be a little smaller than 4 GiB).
std::string SaveLimitProblem(SaveFormat format, int64_t vertexCount, int64_t faceCount);

// Writes `geometry` to `path` in the format of its extension. On any failure
// one message is shown (an unknown extension, a format limit, a coordinate
// that is not finite, "Memory fail.", a file that cannot be written), no
// target file is changed, and false is returned. A .gltf save writes its
// buffer file beside it (GltfBufferPath), both written before either is put
// in place. A save to a symbolic link writes the link's target.
bool SaveObjectAs(const char* path, const SaveGeometry& geometry, Platform& platform, MessageOwner owner);

// The .bin name of a .gltf path: beside it, its stem with every byte but
// letters, digits, '-', '.', '_' and '~' replaced by '_' (so the document's URI
// needs no percent-encoding), and the extension "bin".
std::string GltfBufferPath(const std::string& gltfPath);
