// Which foreign mesh format an object file holds, and who reads it.
#pragma once

#include "io/file_formats.h"
#include "io/foreign_mesh.h"

#include <cstdint>
#include <span>
#include <string_view>

// Stl, Ply, Off and Obj have small readers of our own; everything else goes
// to the general scene importer.
enum class ForeignFormat : uint8_t { None = 0, Stl, Ply, Off, Obj, Scene };

// The format of an image that does not start with a 3DS main chunk, from its
// content (binary glTF's magic, "ply", "OFF", binary STL's size rule, ASCII
// STL's "solid" ... "facet"), else from the extension of `path` for formats
// without a signature (OBJ, glTF text and the scene importer's others).
// None means the image is read as ASC.
ForeignFormat DetectForeignFormat(std::span<const uint8_t> image, std::string_view path);

// The readers of our own, run in the import child. Each returns false on an
// image it cannot read in full (truncated, lying counts, an index out of
// range); polygons are fanned and points and lines dropped. STL welds as it
// reads (a binary file's vertices are never copied out whole).
bool ReadStl(std::span<const uint8_t> image, ImportedMesh& mesh);
bool ReadPly(std::span<const uint8_t> image, VertexSpace& space);
bool ReadOff(std::span<const uint8_t> image, VertexSpace& space);
bool ReadObj(std::span<const uint8_t> image, VertexSpace& space);

// The general importer over every mesh instance of the scene, each welded in
// its own coordinates and then placed by its node transform.
bool ReadScene(std::span<const uint8_t> image, std::string_view extension, ImportedMesh& mesh);

// Any foreign image to the finished mesh (runs in the import child).
bool ImportForeignImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                        ImportedMesh& mesh);
