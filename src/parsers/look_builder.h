// Helpers of the readers that build a file's look in the import child: the
// colour encodings and the file's set of textures.
#pragma once

#include "io/look_answer.h"
#include "scene/mesh_look.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A display value in [0, 1] (clamped, NaN as 0) as 8 bits.
uint8_t UnitTo8(float value);
// A value of [0, 1] as a factor (clamped, NaN as 1).
float UnitFactor(float value);

// Reads a side file the model names, whole, by the reference rule; false
// with the reason in `why` when it is refused or cannot be read.
using SideFileReader = std::function<bool(std::string_view name, std::vector<uint8_t>& bytes, std::string& why)>;

// The textures of one file, each image decoded once (by its key: a side
// file's name, an embedded image's number) and bounded; every image that
// does not come in is counted with the first reason.
struct TextureSet {
    std::vector<std::shared_ptr<const LookTexture>> textures;
    std::map<std::string, int32_t> byKey;
    LookNotes notes;
};

// The texture of an image given by its bytes, or kNoLookTexture (noted as
// `name`'s).
int32_t TextureFromBytes(TextureSet& set, const std::string& key, std::string_view name,
                         std::span<const uint8_t> bytes);
// The texture of side file `name` read by `read`, or kNoLookTexture (noted).
int32_t TextureFromSideFile(TextureSet& set, std::string_view name, const SideFileReader& read);
// An image that cannot be had for another reason.
void NoteRefusedTexture(TextureSet& set, std::string_view name, std::string_view why);

// Moves the textures into `look` (halved together to their bound) and the
// notes into `notes`.
void FinishTextures(TextureSet& set, MeshLook& look, LookNotes& notes);
