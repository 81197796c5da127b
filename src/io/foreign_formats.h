// Which foreign mesh format an object file holds, and who reads it.
#pragma once

#include "io/file_formats.h"

#include <cstdint>
#include <span>
#include <string_view>

// Stl, Ply, Off and Obj have small readers of our own; everything else goes
// to the general scene importer.
enum class ForeignFormat : uint8_t { None = 0, Stl, Ply, Off, Obj, Scene, Xyz };

// The format of an image that does not start with a 3DS main chunk, from its
// content (binary glTF's magic, "ply", "OFF", binary STL's size rule, ASCII
// STL's "solid" ... "facet"), else from the extension of `path` for formats
// without a signature (OBJ, glTF text and the scene importer's others).
// None means the image is read as ASC.
ForeignFormat DetectForeignFormat(std::span<const uint8_t> image, std::string_view path);
