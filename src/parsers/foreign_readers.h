// The readers of foreign mesh files. They run only in the import child (and
// the fuzzers and benchmarks): nothing of the programs that show or draw an
// object links them.
#pragma once

#include "io/foreign_formats.h"
#include "io/load_fault.h"
#include "parsers/foreign_weld.h"
#include "parsers/look_builder.h"
#include "parsers/model_references.h"

#include <string>

#include <cstdint>
#include <span>
#include <string_view>

// The readers of our own. Each gives the first fault of an image it cannot
// read in full (truncated, lying counts, an index out of range); polygons
// are fanned and points and lines dropped. STL welds as it reads (a binary
// file's vertices are never copied out whole).
ReadResult ReadStl(std::span<const uint8_t> image, ImportedMesh& mesh);
ReadResult ReadPly(std::span<const uint8_t> image, VertexSpace& space);
ReadResult ReadOff(std::span<const uint8_t> image, VertexSpace& space);
// Plain point text: "x y z" a line, or "x y z r g b" with colours as
// integers 0 .. 255; '#' comments. Any other values after x y z (normals)
// are ignored.
ReadResult ReadXyz(std::span<const uint8_t> image, VertexSpace& space);
// OBJ also reads its material libraries through `sideFiles`: their
// materials go to look.materials, their maps to `textures`.
ReadResult ReadObj(std::span<const uint8_t> image, VertexSpace& space, const SideFileReader& sideFiles,
                   MeshLook& look, TextureSet& textures);

// The general importer over every mesh instance of the scene, each welded in
// its own coordinates and then placed by its node transform.
// `sideFiles` reads the images its materials name beside the model. Every
// file the importer itself opens beside the model is opened beneath
// `folder` only (see model_references.h); when one refused makes the import
// fail, its fault is the result and its name goes to `refusedName`.
ReadResult ReadScene(std::span<const uint8_t> image, std::string_view extension, const ModelFolder& folder,
                     ImportedMesh& mesh, const SideFileReader& sideFiles, std::string* refusedName = nullptr);

// Any foreign image read from `path` to the finished mesh, with at least one
// face, or a point object (vertices and no faces) when the file has vertices
// but nothing that makes a face.
// `sideFiles` reads the files it names beside the model (material
// libraries, textures); null: none is read. The scene importer's own side
// files (a glTF's buffers) are looked for beneath the folder of `path`.
ReadResult ImportForeignImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                              ImportedMesh& mesh, const SideFileReader& sideFiles,
                              std::string* refusedName = nullptr);

// The same for every format but a scene (WrongStart for that), without the
// general importer: what the helper without its libraries reads.
ReadResult ImportOwnImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                          ImportedMesh& mesh, const SideFileReader& sideFiles, std::string* refusedName = nullptr);

// The finished mesh's texture coordinates checked (NotFinite), and a look
// that does not fit the mesh dropped.
ReadResult CheckImportedLook(ImportedMesh& mesh);
