// Checks and sizes of the object's look.
#include "scene/mesh_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool InUnit(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

} // namespace

bool HasLook(const MeshLook& look)
{
    return !look.cornerUvs.empty() || !look.cornerColours.empty() || !look.pointColours.empty()
           || !look.materials.empty() || !look.textures.empty();
}

void ClearLook(MeshLook& look) { look = MeshLook{}; }

int64_t LookTexels(const MeshLook& look)
{
    int64_t total = 0;
    for (const std::shared_ptr<const LookTexture>& t : look.textures)
        if (t)
            total += int64_t(t->width) * t->height;
    return total;
}

size_t LookBytes(const MeshLook& look)
{
    return look.cornerUvs.size() * sizeof(CornerUv) + look.cornerColours.size() * sizeof(Rgba8)
           + look.faceMaterials.size() * sizeof(uint16_t) + look.pointColours.size() * sizeof(Rgba8)
           + look.materials.size() * sizeof(LookMaterial) + size_t(LookTexels(look)) * sizeof(Rgba8);
}

const char* LookMismatch(const MeshLook& look, int64_t vertexCount, int64_t faceCount)
{
    const size_t corners = size_t(faceCount) * 3;
    if (!look.cornerUvs.empty() && look.cornerUvs.size() != corners)
        return "texture coordinates do not match the faces";
    if (!look.cornerColours.empty() && look.cornerColours.size() != corners)
        return "corner colours do not match the faces";
    if (!look.pointColours.empty() && (faceCount != 0 || look.pointColours.size() != size_t(vertexCount)))
        return "point colours do not match the points";
    for (const CornerUv& c : look.cornerUvs)
        if (!std::isfinite(c.u) || !std::isfinite(c.v))
            return "a texture coordinate is not a finite number";
    if (look.materials.size() > kMaxLookMaterials)
        return "too many materials";
    if (look.materials.empty() ? !look.faceMaterials.empty() : look.faceMaterials.size() != size_t(faceCount))
        return "face materials do not match the faces";
    for (uint16_t m : look.faceMaterials)
        if (m >= look.materials.size())
            return "a face names a material the file does not have";
    if (look.textures.size() > kMaxLookTextures)
        return "too many textures";
    for (const LookMaterial& m : look.materials) {
        for (float f : m.baseColour)
            if (!InUnit(f))
                return "a base colour factor is not in [0, 1]";
        if (!InUnit(m.alphaCutoff))
            return "an alpha cutoff is not in [0, 1]";
        if (m.texture != kNoLookTexture && (m.texture < 0 || size_t(m.texture) >= look.textures.size()))
            return "a material names a texture the file does not have";
        if (uint8_t(m.alphaMode) > uint8_t(AlphaMode::Blend) || uint8_t(m.wrapU) > uint8_t(TextureWrap::MirroredRepeat)
            || uint8_t(m.wrapV) > uint8_t(TextureWrap::MirroredRepeat))
            return "a material has an unknown mode";
    }
    int64_t texels = 0;
    for (const std::shared_ptr<const LookTexture>& t : look.textures) {
        if (!t || t->width < 1 || t->height < 1 || t->width > kMaxLookTextureSide || t->height > kMaxLookTextureSide)
            return "a texture's size is out of range";
        if (t->texels.size() != size_t(t->width) * size_t(t->height))
            return "a texture's texels do not match its size";
        texels += int64_t(t->width) * t->height;
    }
    if (texels > kMaxLookTexels)
        return "the textures are larger than the bound";
    if (uint8_t(look.up) > uint8_t(UpAxis::NegZ) || uint8_t(look.source) > uint8_t(ObjectSource::OtherForeign))
        return "an unknown up axis or source";
    return nullptr;
}

bool SameLook(const MeshLook& a, const MeshLook& b)
{
    if (a.up != b.up || a.source != b.source || a.textures.size() != b.textures.size())
        return false;
    for (size_t i = 0; i < a.textures.size(); ++i) {
        const LookTexture* x = a.textures[i].get();
        const LookTexture* y = b.textures[i].get();
        if (x != y
            && (!x || !y || x->width != y->width || x->height != y->height || x->texels != y->texels))
            return false;
    }
    auto sameUvs = [](const std::vector<CornerUv>& p, const std::vector<CornerUv>& q) {
        // memcmp may not be handed the null data() of an empty vector.
        return p.size() == q.size()
               && (p.empty() || std::memcmp(p.data(), q.data(), p.size() * sizeof(CornerUv)) == 0);
    };
    return sameUvs(a.cornerUvs, b.cornerUvs) && a.cornerColours == b.cornerColours
           && a.faceMaterials == b.faceMaterials && a.pointColours == b.pointColours && a.materials == b.materials;
}

void MoveLookFace(MeshLook& look, int32_t from, int32_t to)
{
    if (from == to)
        return;
    if (!look.cornerUvs.empty())
        std::copy_n(look.cornerUvs.begin() + 3 * int64_t(from), 3, look.cornerUvs.begin() + 3 * int64_t(to));
    if (!look.cornerColours.empty())
        std::copy_n(look.cornerColours.begin() + 3 * int64_t(from), 3, look.cornerColours.begin() + 3 * int64_t(to));
    if (!look.faceMaterials.empty())
        look.faceMaterials[size_t(to)] = look.faceMaterials[size_t(from)];
}

void TrimLookFaces(MeshLook& look, int32_t faceCount)
{
    const size_t corners = 3 * size_t(faceCount);
    if (look.cornerUvs.size() > corners)
        look.cornerUvs.resize(corners);
    if (look.cornerColours.size() > corners)
        look.cornerColours.resize(corners);
    if (look.faceMaterials.size() > size_t(faceCount))
        look.faceMaterials.resize(size_t(faceCount));
}

void MoveLookPoint(MeshLook& look, int32_t from, int32_t to)
{
    if (!look.pointColours.empty())
        look.pointColours[size_t(to)] = look.pointColours[size_t(from)];
}

void TrimLookPoints(MeshLook& look, int32_t vertexCount)
{
    if (look.pointColours.size() > size_t(vertexCount))
        look.pointColours.resize(size_t(vertexCount));
}
