// The look's part of the import child's answer, after the faces: a header,
// the per-corner, per-face and per-point arrays as in memory, the materials
// as fixed records, then each texture's size and texels. Both sides build it
// from this one header; the parent checks every count before it reads what
// the count announces, and then the whole look against the object.
#pragma once

#include "scene/mesh_look.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr uint32_t kLookAnswerMagic = 0x514c4f4b;   // "QLOK"
inline constexpr size_t kLookNoteBytes = 160;

struct LookAnswerHeader {
    uint32_t magic = kLookAnswerMagic;
    uint8_t up = 0;                 // an UpAxis
    uint8_t source = 0;             // an ObjectSource
    uint16_t reserved = 0;
    int64_t cornerUvCount = 0;
    int64_t cornerColourCount = 0;
    int64_t faceMaterialCount = 0;
    int64_t pointColourCount = 0;
    uint32_t materialCount = 0;
    uint32_t textureCount = 0;
    // Textures the file names that did not come in (outside the model's
    // folder, missing, undecodable), and why the first did not, as text.
    uint32_t textureRefusals = 0;
    uint32_t reserved2 = 0;
    char firstRefusal[kLookNoteBytes] = {};
};

struct MaterialRecord {
    float baseColour[4];
    int32_t texture;
    float alphaCutoff;
    uint8_t alphaMode, wrapU, wrapV, reserved;
};
static_assert(sizeof(MaterialRecord) == 28);

// What the child could not take of the file's look, for the message.
struct LookNotes {
    uint32_t textureRefusals = 0;
    std::string firstRefusal;
};

// Writes the look section through `write` (false when the pipe fails).
bool WriteLookAnswer(const std::function<bool(const void*, size_t)>& write, const MeshLook& look,
                     const LookNotes& notes);

enum class LookAnswer { Sound, Broken, Short };

// Reads the look section through `read` (false when the bytes do not all
// arrive) for an object of the given counts. Short: the bytes stopped coming;
// Broken: a count, size or value that cannot belong to the object. `look`
// and `notes` are filled only when Sound.
LookAnswer ReadLookAnswer(const std::function<bool(void*, size_t)>& read, int64_t vertexCount, int64_t faceCount,
                          MeshLook& look, LookNotes& notes);
