// The files of "save obj.": "object.asc", then "object.3ds".
//
// Both files hold the object as last drawn: the ViewPositions of the last
// frame and the Faces. Each file is built whole in memory and written to a
// temporary file that is renamed over the old one, so a failure never leaves
// a partial file. Objects of more than 65,535 vertices or faces are written to
// "object.3ds" as several mesh objects of at most 65,535 points and faces
// each (shared vertices repeated), followed by point-only objects for the
// vertices no face uses; our reader loads them back as the same triangles.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <cstdint>

struct Mesh;
struct Platform;

// Writes both files of `mesh` into `folder` (the working folder when null or
// empty). A failure to write a file is shown in an error box naming the file
// and the system's reason; the other file is still attempted. False when a
// file was not written, other than for a position that is not finite (which
// writes neither and says nothing).
bool WriteObjectFiles(const Mesh& mesh, Platform& platform, const char* folder);

// A file image in platform pages.
struct OutputBlock {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};
void ReleaseOutputBlock(Platform& platform, OutputBlock& block);

// The text of "object.asc". False when a position is not finite (nothing is
// shown) or the buffer cannot be had ("Memory fail." is shown).
bool BuildAscText(const Float3* positions, int32_t vertexCount, const Face* faces, int32_t faceCount,
                  Platform& platform, OutputBlock& out);

// The image of "object.3ds". False when a position is not finite or the image
// would not fit 32-bit chunk lengths (nothing shown), or memory cannot be had
// ("Memory fail.").
bool Build3dsImage(const Float3* positions, int32_t vertexCount, const Face* faces, int32_t faceCount,
                   Platform& platform, OutputBlock& out);

// Largest count a 3DS point or face list can hold.
inline constexpr int32_t kMax3dsListCount = 65535;

// One coordinate field as the ASC writer prints it: the integer part of the
// absolute value, a full stop, one to six fraction digits; a negative value
// (sign bit set) puts '-' in out[-1], which must be the blank before the
// field. Returns the end of the digits. At most kMaxCoordinateChars.
inline constexpr size_t kMaxCoordinateChars = 39 + 1 + 6;
char* FormatAscCoordinate(float value, char* out);
