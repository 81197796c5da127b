// Writing and checked reading of the look section of the import answer.
#include "io/look_answer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kReadChunkElements = size_t(1) << 18;

// Reads `count` records a chunk at a time, so a count that lies costs only
// what actually arrives.
template <class T>
bool ReadArray(const std::function<bool(void*, size_t)>& read, int64_t count, std::vector<T>& out)
{
    out.clear();
    size_t got = 0;
    while (got < size_t(count)) {
        const size_t chunk = std::min(size_t(count) - got, kReadChunkElements);
        out.resize(got + chunk);
        if (!read(out.data() + got, chunk * sizeof(T)))
            return false;
        got += chunk;
    }
    return true;
}

// The note is shown on a terminal: printable ASCII only.
std::string CleanNote(const char (&text)[kLookNoteBytes])
{
    std::string s;
    for (size_t i = 0; i < kLookNoteBytes && text[i]; ++i)
        s.push_back(text[i] >= 0x20 && text[i] < 0x7f ? text[i] : '?');
    return s;
}

} // namespace

bool WriteLookAnswer(const std::function<bool(const void*, size_t)>& write, const MeshLook& look,
                     const LookNotes& notes)
{
    LookAnswerHeader h;
    h.up = uint8_t(look.up);
    h.source = uint8_t(look.source);
    h.cornerUvCount = int64_t(look.cornerUvs.size());
    h.cornerColourCount = int64_t(look.cornerColours.size());
    h.faceMaterialCount = int64_t(look.faceMaterials.size());
    h.pointColourCount = int64_t(look.pointColours.size());
    h.materialCount = uint32_t(look.materials.size());
    h.textureCount = uint32_t(look.textures.size());
    h.textureRefusals = notes.textureRefusals;
    std::memcpy(h.firstRefusal, notes.firstRefusal.data(), std::min(notes.firstRefusal.size(), kLookNoteBytes - 1));
    bool ok = write(&h, sizeof h) && write(look.cornerUvs.data(), look.cornerUvs.size() * sizeof(CornerUv))
              && write(look.cornerColours.data(), look.cornerColours.size() * sizeof(Rgba8))
              && write(look.faceMaterials.data(), look.faceMaterials.size() * sizeof(uint16_t))
              && write(look.pointColours.data(), look.pointColours.size() * sizeof(Rgba8));
    for (const LookMaterial& m : look.materials) {
        MaterialRecord r{};
        std::memcpy(r.baseColour, m.baseColour, sizeof r.baseColour);
        r.texture = m.texture;
        r.alphaCutoff = m.alphaCutoff;
        r.alphaMode = uint8_t(m.alphaMode);
        r.wrapU = uint8_t(m.wrapU);
        r.wrapV = uint8_t(m.wrapV);
        ok = ok && write(&r, sizeof r);
    }
    for (const std::shared_ptr<const LookTexture>& t : look.textures) {
        const int32_t size[2] = {t ? t->width : 0, t ? t->height : 0};
        ok = ok && write(size, sizeof size) && (!t || write(t->texels.data(), t->texels.size() * sizeof(Rgba8)));
    }
    return ok;
}

LookAnswer ReadLookAnswer(const std::function<bool(void*, size_t)>& read, int64_t vertexCount, int64_t faceCount,
                          MeshLook& look, LookNotes& notes)
{
    try {
        LookAnswerHeader h;
        if (!read(&h, sizeof h))
            return LookAnswer::Short;
        const int64_t corners = 3 * faceCount;
        auto fits = [](int64_t count, int64_t want) { return count == 0 || count == want; };
        if (h.magic != kLookAnswerMagic || !fits(h.cornerUvCount, corners) || !fits(h.cornerColourCount, corners)
            || !fits(h.faceMaterialCount, faceCount) || !fits(h.pointColourCount, vertexCount)
            || h.materialCount > kMaxLookMaterials || h.textureCount > kMaxLookTextures)
            return LookAnswer::Broken;
        MeshLook in;
        in.up = UpAxis(h.up);
        in.source = ObjectSource(h.source);
        if (!ReadArray(read, h.cornerUvCount, in.cornerUvs) || !ReadArray(read, h.cornerColourCount, in.cornerColours)
            || !ReadArray(read, h.faceMaterialCount, in.faceMaterials)
            || !ReadArray(read, h.pointColourCount, in.pointColours))
            return LookAnswer::Short;
        for (uint32_t i = 0; i < h.materialCount; ++i) {
            MaterialRecord r;
            if (!read(&r, sizeof r))
                return LookAnswer::Short;
            LookMaterial m;
            std::memcpy(m.baseColour, r.baseColour, sizeof m.baseColour);
            m.texture = r.texture;
            m.alphaCutoff = r.alphaCutoff;
            m.alphaMode = AlphaMode(r.alphaMode);
            m.wrapU = TextureWrap(r.wrapU);
            m.wrapV = TextureWrap(r.wrapV);
            in.materials.push_back(m);
        }
        int64_t texels = 0;
        for (uint32_t i = 0; i < h.textureCount; ++i) {
            int32_t size[2];
            if (!read(size, sizeof size))
                return LookAnswer::Short;
            if (size[0] < 1 || size[1] < 1 || size[0] > kMaxLookTextureSide || size[1] > kMaxLookTextureSide)
                return LookAnswer::Broken;
            texels += int64_t(size[0]) * size[1];
            if (texels > kMaxLookTexels)
                return LookAnswer::Broken;
            auto t = std::make_shared<LookTexture>();
            t->width = size[0];
            t->height = size[1];
            if (!ReadArray(read, int64_t(size[0]) * size[1], t->texels))
                return LookAnswer::Short;
            in.textures.push_back(std::move(t));
        }
        if (LookMismatch(in, vertexCount, faceCount))
            return LookAnswer::Broken;
        look = std::move(in);
        notes.textureRefusals = h.textureRefusals;
        notes.firstRefusal = CleanNote(h.firstRefusal);
        return LookAnswer::Sound;
    } catch (const std::bad_alloc&) {
        return LookAnswer::Broken;
    }
}
