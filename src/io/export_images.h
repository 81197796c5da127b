// The file images "Save as" writes, one builder per format. Each reserves its
// block in platform pages and returns false only when memory cannot be had
// ("Memory fail." shown). The caller has checked the format's limits and that
// every position is finite.
#pragma once

#include "io/export_formats.h"
#include "io/writers.h"

#include <string>

// Reserves `bytes` for an image (size left 0); shows "Memory fail." when it cannot.
bool ReserveExportBlock(Platform& platform, size_t bytes, OutputBlock& out);

// Binary STL: an 80-byte header that does not begin with "solid", the
// triangle count, then per face its unit normal (zero when degenerate) and
// its three corners, bit for bit, and a zero attribute word.
bool BuildStlImage(const SaveGeometry& g, Platform& platform, OutputBlock& out);

// Binary little-endian PLY: float x, y, z per vertex, then per face a uchar
// count of 3 and three int indices.
bool BuildPlyImage(const SaveGeometry& g, Platform& platform, OutputBlock& out);

// Wavefront OBJ ("v" and 1-based "f" lines) and OFF. Coordinates are printed
// in the shortest decimal form that reads back as the same float.
bool BuildObjText(const SaveGeometry& g, Platform& platform, OutputBlock& out);
bool BuildOffText(const SaveGeometry& g, Platform& platform, OutputBlock& out);

// glTF 2.0: one buffer holding the positions (float VEC3, with min and max)
// and then the indices (unsigned int), one mesh, one node, one scene.
// BuildGltfFiles gives the JSON, whose buffer refers to `binUri`, and the
// buffer itself; BuildGlbImage both in one binary container.
bool BuildGltfFiles(const SaveGeometry& g, const std::string& binUri, Platform& platform, OutputBlock& json,
                    OutputBlock& bin);
bool BuildGlbImage(const SaveGeometry& g, Platform& platform, OutputBlock& out);

// Largest GLB file (its length field is 32 bits).
inline constexpr uint64_t kMaxGlbBytes = 0xFFFFFFFFull;
// A bound of the glTF document: its fixed text (about 600 bytes), at most
// eleven integers of 20 digits and six numbers of 24 characters, and the
// buffer's URI.
inline constexpr size_t kGltfJsonFixedBound = 1024;
constexpr size_t GltfJsonBound(size_t uriBytes) { return kGltfJsonFixedBound + uriBytes; }
inline constexpr size_t kGltfJsonBound = GltfJsonBound(0);
inline constexpr const char kGlbTooLargeText[] = "The object is too large for one GLB file (4 GiB); save it as .gltf.";
