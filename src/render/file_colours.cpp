#include "render/file_colours.h"

#include "base/vec.h"
#include "platform/workers.h"
#include "raster/regions.h"
#include "render/frame_records.h"
#include "render/screen_buffers.h"
#include "scene/view.h"
#include "scene/camera.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kByte = 0xFF;
// Vertices per task of the projection pass (a fork costs about as much as
// the work on a few hundred vertices).
constexpr int32_t kVerticesPerTask = 512;

uint32_t PackTexel(const float linear[4], const ColourTables& t)
{
    constexpr float kSteps = float(ColourTables::kEncodeSteps - 1);
    uint32_t out = 0;
    for (int c = 3; c >= 0; --c) {
        const float v = std::clamp(linear[c], 0.f, 1.f);
        const uint32_t byte = c == 3 ? uint32_t(std::lround(v * 255.f)) : t.toSrgb[std::lround(v * kSteps)];
        out = out << 8 | byte;
    }
    return out;
}

// Level 0 as the file gave it, then each level the 2 x 2 box average in
// linear light of the one before (an odd last row or column is dropped).
void BuildMips(FileColourCache::Texture& e, const ColourTables& tables)
{
    const LookTexture& src = *e.source;
    int32_t w = src.width, h = src.height;
    size_t total = 0;
    int levels = 0;
    for (int32_t lw = w, lh = h; levels < MipTexture::kMaxLevels; ++levels) {
        total += size_t(lw) * size_t(lh);
        if (lw == 1 && lh == 1) {
            ++levels;
            break;
        }
        lw = std::max(1, lw / 2);
        lh = std::max(1, lh / 2);
    }
    e.texels.assign(total, 0);
    std::memcpy(e.texels.data(), src.texels.data(), size_t(w) * size_t(h) * sizeof(uint32_t));
    e.mip = MipTexture{};
    size_t offset = 0;
    for (int k = 0; k < levels; ++k) {
        e.mip.levels[k] = e.texels.data() + offset;
        e.mip.widths[k] = w;
        e.mip.heights[k] = h;
        if (k + 1 == levels)
            break;
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        const uint32_t* from = e.texels.data() + offset;
        uint32_t* to = e.texels.data() + offset + size_t(w) * size_t(h);
        for (int32_t y = 0; y < nh; ++y)
            for (int32_t x = 0; x < nw; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int32_t sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
                        const uint32_t t = from[size_t(sy) * size_t(w) + size_t(sx)];
                        for (int c = 0; c < 3; ++c)
                            sum[c] += tables.toLinear[t >> (8 * c) & kByte];
                        sum[3] += float(t >> 24) / 255.f;
                    }
                for (float& s : sum)
                    s *= 0.25f;
                to[size_t(y) * size_t(nw) + size_t(x)] = PackTexel(sum, tables);
            }
        offset += size_t(w) * size_t(h);
        w = nw;
        h = nh;
    }
    e.mip.levelCount = levels;
}

ColourWrap WrapOf(TextureWrap w)
{
    switch (w) {
    case TextureWrap::ClampToEdge: return ColourWrap::Clamp;
    case TextureWrap::MirroredRepeat: return ColourWrap::Mirror;
    case TextureWrap::Repeat: break;
    }
    return ColourWrap::Repeat;
}

// The mipmaps and materials of the object's look, made again only when it
// changed (a new object, an undo): comparing them allocates nothing.
void Refresh(FileColourCache& cache, const MeshLook& look)
{
    if (!cache.ready) {
        BuildColourTables(cache.tables);
        BuildColourLights(cache.lights);
        cache.ready = true;
    }
    bool sameTextures = cache.textures.size() == look.textures.size();
    for (size_t i = 0; sameTextures && i < look.textures.size(); ++i)
        sameTextures = cache.textures[i].source == look.textures[i];
    if (!sameTextures) {
        cache.textures.clear();
        cache.textures.resize(look.textures.size());
        for (size_t i = 0; i < look.textures.size(); ++i) {
            cache.textures[i].source = look.textures[i];
            if (look.textures[i] && look.textures[i]->width > 0 && look.textures[i]->height > 0)
                BuildMips(cache.textures[i], cache.tables);
        }
    }
    if (sameTextures && cache.materialsFrom == look.materials && cache.materials.size() == look.materials.size())
        return;
    cache.materialsFrom = look.materials;
    cache.materials.resize(look.materials.size());
    cache.colourless.resize(look.materials.size());
    for (size_t i = 0; i < look.materials.size(); ++i) {
        const LookMaterial& m = look.materials[i];
        ColourMaterial& c = cache.materials[i];
        c = ColourMaterial{};
        std::copy(m.baseColour, m.baseColour + 4, c.factor);
        if (m.texture >= 0 && size_t(m.texture) < cache.textures.size()
            && cache.textures[size_t(m.texture)].mip.levelCount > 0)
            c.texture = &cache.textures[size_t(m.texture)].mip;
        c.wrapU = WrapOf(m.wrapU);
        c.wrapV = WrapOf(m.wrapV);
        // Blending is drawn opaque: the object keeps its depth order.
        c.alpha = m.alphaMode == AlphaMode::Mask ? ColourAlpha::Mask : ColourAlpha::Opaque;
        c.cutoff = m.alphaCutoff;
        cache.colourless[i] =
            !c.texture && c.factor[0] == 1.f && c.factor[1] == 1.f && c.factor[2] == 1.f && c.alpha == ColourAlpha::Opaque;
    }
}

// The camera's projection of every vertex into the view positions (screen
// x, y and camera depth) and normals, and 1 / depth where perspective.
void ProjectVertices(const FrameRecords& f, FileColourCache& cache)
{
    Mesh& m = *f.mesh;
    const CameraPose& pose = *f.camera;
    const float dx = float(f.cameraOrigin[0]), dy = float(f.cameraOrigin[1]);
    const int32_t V = m.VertexCount;
    const int tasks = std::clamp(V / kVerticesPerTask, 1, std::max(1, f.workers->threadCount + 1));
    auto body = [&m, &pose, &cache, V, tasks, dx, dy](int k) {
        const int32_t from = int32_t(int64_t(V) * k / tasks), to = int32_t(int64_t(V) * (k + 1) / tasks);
        for (int32_t i = from; i < to; ++i) {
            Float3 s;
            const bool inFront = ProjectPoint(pose, m.Vertices[i], s);
            m.ViewPositions[i] = {s.x + dx, s.y + dy, s.z};
            cache.invZ[size_t(i)] = !inFront ? 0.f : pose.perspective ? 1.f / s.z : 1.f;
            m.ViewVertexNormals[i] = TurnNormal(pose, m.VertexNormals[i]);
        }
    };
    RunWorkers(*f.workers, tasks, body);
}

struct FaceJob {
    const FrameRecords* f;
    const FileColourCache* cache;
    ColourTarget target;
    int bands;
    ColourMaterial clay;

    void operator()(int k) const
    {
        const Mesh& m = *f->mesh;
        const MeshLook& look = m.look;
        const Band band = BandFor(k, bands, target.height);
        const bool uvs = !look.cornerUvs.empty(), colours = !look.cornerColours.empty();
        const bool materials = !look.faceMaterials.empty() && !cache->materials.empty();
        // A face without a colour of its own (no corner colours, a white
        // material without a texture) is drawn in clay.
        const ColourMaterial& plain = clay;
        const float top = float(band.ystart) - 1.f, bottom = float(band.yend);
        for (int32_t face = 0; face < m.FaceCount; ++face) {
            const Face& fc = m.Faces[face];
            const int32_t idx[3] = {fc.i0, fc.i1, fc.i2};
            const Float3 p0 = m.ViewPositions[idx[0]], p1 = m.ViewPositions[idx[1]], p2 = m.ViewPositions[idx[2]];
            // Faces wholly above or below the band are passed over before any set-up.
            if (std::max({p0.y, p1.y, p2.y}) < top || std::min({p0.y, p1.y, p2.y}) > bottom)
                continue;
            ColourCorner corners[3];
            bool drawn = true;
            for (int c = 0; c < 3 && drawn; ++c) {
                const int32_t v = idx[c];
                const Float3 p = m.ViewPositions[v];
                const float iz = cache->invZ[size_t(v)];
                drawn = iz > 0;     // a corner behind the eye (or too near it): the face is not drawn
                ColourCorner& out = corners[c];
                out.x = p.x;
                out.y = p.y;
                out.depth = p.z;
                out.invZ = iz;
                const Float3 n = m.ViewVertexNormals[v];
                out.n[0] = n.x;
                out.n[1] = n.y;
                out.n[2] = n.z;
                const size_t corner = size_t(face) * 3 + size_t(c);
                out.u = uvs ? look.cornerUvs[corner].u : 0.f;
                out.v = uvs ? look.cornerUvs[corner].v : 0.f;
                if (colours) {
                    const Rgba8 rgba = look.cornerColours[corner];
                    out.rgba[0] = target.tables->toLinear[rgba.r];
                    out.rgba[1] = target.tables->toLinear[rgba.g];
                    out.rgba[2] = target.tables->toLinear[rgba.b];
                    out.rgba[3] = float(rgba.a) / 255.f;
                } else {
                    out.rgba[0] = out.rgba[1] = out.rgba[2] = out.rgba[3] = 1.f;
                }
            }
            if (!drawn)
                continue;
            const uint16_t mi = materials ? look.faceMaterials[size_t(face)] : uint16_t(0);
            const bool own = materials && mi < cache->materials.size() && (colours || !cache->colourless[mi]);
            const ColourMaterial& material = own ? cache->materials[mi] : colours ? white : plain;
            ColourTriangle t;
            if (SetUpColourTriangle(corners, material, target.width, target.height, t))
                FillColours(t, target, band);
        }
    }
    ColourMaterial white;
};

uint32_t SrgbOf(const float linear[3], const ColourTables& t)
{
    constexpr float kSteps = float(ColourTables::kEncodeSteps - 1);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out = out << 8 | t.toSrgb[std::lround(std::clamp(linear[c], 0.f, 1.f) * kSteps)];
    return out;
}

struct PointJob {
    const FrameRecords* f;
    const FileColourCache* cache;
    ColourTarget target;
    int bands;
    float size;
    uint32_t clay;

    void operator()(int k) const
    {
        const Mesh& m = *f->mesh;
        const Band band = BandFor(k, bands, target.height);
        const bool colours = m.look.pointColours.size() == size_t(m.VertexCount);
        for (int32_t i = 0; i < m.VertexCount; ++i) {
            if (!(cache->invZ[size_t(i)] > 0))
                continue;
            const Float3 p = m.ViewPositions[i];
            uint32_t colour = clay;
            if (colours) {
                const Rgba8 c = m.look.pointColours[size_t(i)];
                colour = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            }
            DrawColourPoint(p.x, p.y, p.z, size, colour, target, band);
        }
    }
};

} // namespace

float AutoPointSize(int width, int height, int32_t points)
{
    // About as wide as the gaps between points spread evenly over a disc
    // that fills the picture, between 1.5 and 8 pixels.
    const float side = float(std::min(width, height));
    const float spacing = side / std::sqrt(float(std::max<int32_t>(points, 1)));
    return std::clamp(spacing * 0.9f, 1.5f, 8.f);
}

void DrawFileColours(const FrameRecords& f, FileColourCache& cache)
{
    Mesh& m = *f.mesh;
    Refresh(cache, m.look);
    if (m.VertexCount <= 0)
        return;
    if (cache.invZ.size() < size_t(m.VertexCount))
        cache.invZ.resize(size_t(m.VertexCount));
    if (f.camera)
        ProjectVertices(f, cache);
    else
        std::fill(cache.invZ.begin(), cache.invZ.begin() + m.VertexCount, 1.f);
    ScreenBuffers& s = *f.screen;
    const ColourTarget target{s.FrameBuffer, reinterpret_cast<float*>(s.ZBuffer), s.W, s.H, &cache.tables,
                              &cache.lights};
    const RenderConfig& config = *f.config;
    const int bands = std::clamp(config.bandCount, 1, Workers::kMaxThreads + 1);
    if (m.FaceCount > 0) {
        FaceJob job{&f, &cache, target, bands, ColourMaterial{}, ColourMaterial{}};
        std::copy(kClayColour, kClayColour + 3, job.clay.factor);
        RunWorkers(*f.workers, bands, job);
    } else {
        const float size = cache.pointSize > 0 ? cache.pointSize : AutoPointSize(s.W, s.H, m.VertexCount);
        PointJob job{&f, &cache, target, bands, size, SrgbOf(kClayColour, cache.tables)};
        RunWorkers(*f.workers, bands, job);
    }
}
