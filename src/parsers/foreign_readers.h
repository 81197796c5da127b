// The readers of foreign mesh files. They run only in the import child (and
// the fuzzers and benchmarks): nothing of the programs that show or draw an
// object links them.
#pragma once

#include "io/foreign_formats.h"
#include "io/load_fault.h"
#include "parsers/foreign_weld.h"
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
ReadResult ReadObj(std::span<const uint8_t> image, VertexSpace& space);

// The general importer over every mesh instance of the scene, each welded in
// its own coordinates and then placed by its node transform. The files it
// opens beside the model are opened beneath `folder` only (see
// model_references.h); when one refused makes the import fail, its fault is
// the result and its name goes to `refusedName`.
ReadResult ReadScene(std::span<const uint8_t> image, std::string_view extension, const ModelFolder& folder,
                     ImportedMesh& mesh, std::string* refusedName = nullptr);

// Any foreign image read from `path` to the finished mesh, with at least one
// face; the files it refers to are looked for in the folder of `path`.
ReadResult ImportForeignImage(std::span<const uint8_t> image, ForeignFormat format, std::string_view path,
                              ImportedMesh& mesh, std::string* refusedName = nullptr);
