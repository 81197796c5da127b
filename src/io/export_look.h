// "Save as" of an object with a look (texture coordinates, colours,
// materials, textures) in the formats that hold one: glTF and GLB (all of
// it, the textures as PNG inside the GLB or beside the .gltf), OBJ (vt, the
// colours as "v x y z r g b", an .mtl with Kd, d and map_Kd, the textures
// beside it as PNG) and PLY (colours and s, t per vertex). The other formats,
// and every object without a look, are written as before.
//
// Attributes are per corner and these formats keep them per vertex, so a
// vertex with other values in other corners is written once per set of
// values; a reader that welds by position, as ours does, gets the object's
// vertices back, each corner with its own values. Vertices no face uses are
// left out (they carry no look).
#pragma once

#include "io/file_formats.h"
#include "scene/mesh_look.h"

#include <cstdint>
#include <string>
#include <vector>

struct SaveGeometry;

struct LookFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// Whether `format` is written by BuildLookFiles for this look.
bool SavesLook(SaveFormat format, const MeshLook& look);

// The files of `geometry` with `look` saved as `target` in `format`: side
// files first (buffer, material library, textures), the document last.
// False with `problem` set when the object cannot be written so (a GLB past
// 4 GiB). Throws std::bad_alloc.
bool BuildLookFiles(SaveFormat format, const std::string& target, const SaveGeometry& geometry,
                    const MeshLook& look, std::vector<LookFile>& files, std::string& problem);

// A name beside `path`: its stem with every byte but letters, digits, '-',
// '.', '_' and '~' replaced by '_' (so a URI needs no escape), then `suffix`.
std::string SideFilePath(const std::string& path, const std::string& suffix);
