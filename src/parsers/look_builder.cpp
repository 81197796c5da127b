// Colour encodings and the texture set of the readers.
#include "parsers/look_builder.h"

#include "parsers/texture_decode.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

float Clamp01(float v, float nanAs) { return std::isnan(v) ? nanAs : std::clamp(v, 0.0f, 1.0f); }

} // namespace

uint8_t UnitTo8(float value) { return uint8_t(std::lround(Clamp01(value, 0) * 255)); }

float UnitFactor(float value) { return Clamp01(value, 1); }

void NoteRefusedTexture(TextureSet& set, std::string_view name, std::string_view why)
{
    if (set.notes.textureRefusals++ == 0)
        set.notes.firstRefusal = "\"" + std::string(name.substr(0, 80)) + "\": " + std::string(why);
}

int32_t TextureFromBytes(TextureSet& set, const std::string& key, std::string_view name,
                         std::span<const uint8_t> bytes)
{
    if (const auto known = set.byKey.find(key); known != set.byKey.end())
        return known->second;
    int32_t index = kNoLookTexture;
    if (set.textures.size() >= kMaxLookTextures)
        NoteRefusedTexture(set, name, "more textures than an object holds");
    else {
        auto texture = std::make_shared<LookTexture>();
        const TextureFault fault = DecodeTexture(bytes, kMaxLookTextureSide, *texture);
        if (fault != TextureFault::None)
            NoteRefusedTexture(set, name, TextureFaultText(fault));
        else {
            index = int32_t(set.textures.size());
            set.textures.push_back(std::move(texture));
            // Halved as they come, so many large images never pile up.
            FitTexturesTogether(set.textures, kMaxLookTexels);
        }
    }
    set.byKey.emplace(key, index);
    return index;
}

int32_t TextureFromSideFile(TextureSet& set, std::string_view name, const SideFileReader& read)
{
    const std::string key = "file:" + std::string(name);
    if (const auto known = set.byKey.find(key); known != set.byKey.end())
        return known->second;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!read || !read(name, bytes, why)) {
        NoteRefusedTexture(set, name, read ? why : "side files cannot be read here");
        set.byKey.emplace(key, kNoLookTexture);
        return kNoLookTexture;
    }
    return TextureFromBytes(set, key, name, bytes);
}

void FinishTextures(TextureSet& set, MeshLook& look, LookNotes& notes)
{
    FitTexturesTogether(set.textures, kMaxLookTexels);
    look.textures = std::move(set.textures);
    notes = std::move(set.notes);
}
