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

LookTexture HalveTexture(const LookTexture& t)
{
    LookTexture half;
    half.width = (t.width + 1) / 2;
    half.height = (t.height + 1) / 2;
    half.texels.resize(size_t(half.width) * size_t(half.height));
    for (int32_t y = 0; y < half.height; ++y)
        for (int32_t x = 0; x < half.width; ++x) {
            // Colours weighted by alpha, so the clear texels of a cut-out
            // do not darken the edge of its opaque ones.
            uint32_t sum[3] = {}, alpha = 0, plain[3] = {}, n = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int32_t sx = std::min(2 * x + dx, t.width - 1), sy = std::min(2 * y + dy, t.height - 1);
                    if ((dx == 1 && sx == 2 * x) || (dy == 1 && sy == 2 * y))
                        continue;   // an odd last column or row counts once
                    const Rgba8 c = t.texels[size_t(sy) * size_t(t.width) + size_t(sx)];
                    sum[0] += uint32_t(c.r) * c.a;
                    sum[1] += uint32_t(c.g) * c.a;
                    sum[2] += uint32_t(c.b) * c.a;
                    plain[0] += c.r;
                    plain[1] += c.g;
                    plain[2] += c.b;
                    alpha += c.a;
                    ++n;
                }
            Rgba8 o;
            uint8_t* channel[3] = {&o.r, &o.g, &o.b};
            for (int k = 0; k < 3; ++k)
                *channel[k] = uint8_t(alpha > 0 ? (sum[k] + alpha / 2) / alpha : (plain[k] + n / 2) / n);
            o.a = uint8_t((alpha + n / 2) / n);
            half.texels[size_t(y) * size_t(half.width) + size_t(x)] = o;
        }
    return half;
}

void FitTexturesTogether(std::vector<std::shared_ptr<const LookTexture>>& textures, int64_t maxTexels)
{
    auto texels = [](const std::shared_ptr<const LookTexture>& t) { return t ? int64_t(t->width) * t->height : 0; };
    while (true) {
        int64_t total = 0;
        size_t largest = 0;
        for (size_t i = 0; i < textures.size(); ++i) {
            total += texels(textures[i]);
            if (texels(textures[i]) > texels(textures[largest]))
                largest = i;
        }
        if (total <= maxTexels || texels(textures[largest]) <= 1)
            return;
        textures[largest] = std::make_shared<const LookTexture>(HalveTexture(*textures[largest]));
    }
}

namespace {

constexpr Rgba8 kWhite{255, 255, 255, 255};

template <class T>
void AppendPadded(std::vector<T>& out, bool wanted, const std::vector<T>& part, size_t entries, T pad)
{
    if (!wanted)
        return;
    if (part.empty())
        out.insert(out.end(), entries, pad);
    else
        out.insert(out.end(), part.begin(), part.end());
}

} // namespace

MeshLook MergeLooks(const MeshLook& first, int32_t firstVertices, int32_t firstFaces, const MeshLook& second,
                    int32_t secondVertices, int32_t secondFaces)
{
    MeshLook out;
    out.up = first.up;
    out.source = first.source;
    const size_t c1 = 3 * size_t(firstFaces), c2 = 3 * size_t(secondFaces);
    const bool uvs = !first.cornerUvs.empty() || !second.cornerUvs.empty();
    AppendPadded(out.cornerUvs, uvs, first.cornerUvs, c1, CornerUv{});
    AppendPadded(out.cornerUvs, uvs, second.cornerUvs, c2, CornerUv{});
    const bool colours = !first.cornerColours.empty() || !second.cornerColours.empty();
    AppendPadded(out.cornerColours, colours, first.cornerColours, c1, kWhite);
    AppendPadded(out.cornerColours, colours, second.cornerColours, c2, kWhite);
    if (firstFaces + secondFaces == 0) {
        const bool points = !first.pointColours.empty() || !second.pointColours.empty();
        AppendPadded(out.pointColours, points, first.pointColours, size_t(firstVertices), kWhite);
        AppendPadded(out.pointColours, points, second.pointColours, size_t(secondVertices), kWhite);
    }
    if (first.materials.empty() && second.materials.empty())
        return out;

    // Each part's materials, a white one standing in for a part without.
    auto materialsOf = [](const MeshLook& part, int32_t faces) {
        return part.materials.empty() && faces > 0 ? std::vector<LookMaterial>{LookMaterial{}} : part.materials;
    };
    const std::vector<LookMaterial> m1 = materialsOf(first, firstFaces), m2 = materialsOf(second, secondFaces);
    out.textures = first.textures;
    out.materials = m1;
    const size_t textureBase = out.textures.size();
    for (size_t t = 0; t < second.textures.size() && out.textures.size() < kMaxLookTextures; ++t)
        out.textures.push_back(second.textures[t]);
    // Past the bounds the second part's surplus materials fall back to its
    // first, and its surplus textures are left out.
    const size_t keep2 = std::min(m2.size(), kMaxLookMaterials - std::min(kMaxLookMaterials, m1.size()));
    for (size_t i = 0; i < keep2; ++i) {
        LookMaterial m = m2[i];
        if (m.texture != kNoLookTexture)
            m.texture = textureBase + size_t(m.texture) < out.textures.size() ? int32_t(textureBase) + m.texture
                                                                             : kNoLookTexture;
        out.materials.push_back(m);
    }
    const uint16_t base2 = uint16_t(m1.size());
    auto faceMaterial = [](const MeshLook& part, size_t f) { return part.faceMaterials.empty() ? uint16_t(0) : part.faceMaterials[f]; };
    out.faceMaterials.reserve(size_t(firstFaces) + size_t(secondFaces));
    for (size_t f = 0; f < size_t(firstFaces); ++f)
        out.faceMaterials.push_back(faceMaterial(first, f));
    for (size_t f = 0; f < size_t(secondFaces); ++f) {
        const uint16_t m = faceMaterial(second, f);
        out.faceMaterials.push_back(keep2 == 0 ? uint16_t(0) : uint16_t(base2 + (m < keep2 ? m : 0)));
    }
    FitTexturesTogether(out.textures, kMaxLookTexels);
    return out;
}

uint8_t LinearToSrgb8(float linear)
{
    const double l = std::isnan(linear) ? 0.0 : std::clamp(double(linear), 0.0, 1.0);
    const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(std::clamp(s, 0.0, 1.0) * 255));
}

float Srgb8ToLinear(uint8_t srgb)
{
    const double s = srgb / 255.0;
    return float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}
