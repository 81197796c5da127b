// Model 0's floor (the Texture stretched over the view, transposed) and the
// object's shadow on it.
#include "render/floor_shadow.h"

#include "base/simd.h"
#include "base/vec.h"
#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fill_shadow.h"
#include "raster/fill_textured.h"
#include "render/frame_records.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kFloorDepth = 5500;       // behind every face at the normal zoom
constexpr int16_t kFloorCornerLow = 1;      // corners start at 1: row 0 and column 0 stay uncovered
constexpr int16_t kFloorTexelLow = 1, kFloorTexelHigh = 511;
constexpr float kHomogeneousOne = 1.f;

} // namespace

// The light direction L from the spot light, the ShadowMatrix rows S_k L'
// with S . L' added on the diagonal, applied to p without a division by a
// fourth coordinate.
ScreenVertex ShadowPoint(const Lights& lights, Float3 p, int viewWidth, int viewHeight)
{
    const F32x4 d = Load3(&p.x) - Load3(&lights.SpotLight.x);
    const float dx = Lane<0>(d), dy = Lane<1>(d), dz = Lane<2>(d);
    const float lengthSquared = (dx * dx + dy * dy) + dz * dz;
    const F32x4 unit = d * Splat(ApproxRsqrt(lengthSquared));
    const F32x4 l = MakeF32x4(Lane<0>(unit), Lane<1>(unit), Lane<2>(unit), kHomogeneousOne);
    const float* s = lights.ShadowLight;
    const float dot = ((s[0] * Lane<0>(l) + s[1] * Lane<1>(l)) + s[2] * Lane<2>(l)) + s[3];
    // Row k is s[k] L with the dot added to its lane k, kept in registers.
    auto row = [&](int k, I32x4 laneK) {
        const F32x4 r = Splat(s[k]) * l;
        return Select(laneK, r + Splat(dot), r);
    };
    const F32x4 r0 = row(0, MakeI32x4(-1, 0, 0, 0)), r1 = row(1, MakeI32x4(0, -1, 0, 0));
    const F32x4 r2 = row(2, MakeI32x4(0, 0, -1, 0)), r3 = row(3, MakeI32x4(0, 0, 0, -1));
    const F32x4 q = Splat(p.x) * r0 + Splat(p.y) * r1 + Splat(p.z) * r2 + r3;
    const I32x4 r = RoundToInt(q);
    return ScreenVertex{SaturateToInt16(WrapAdd(Lane<0>(r), viewWidth / 2)),
                        SaturateToInt16(WrapAdd(Lane<1>(r), viewHeight / 2))};
}

namespace {

// ShadowPoint of four points at once, the same bits lane by lane: its
// operations in its order, with only the two lanes of q it keeps.
void ShadowPoints4(const Lights& lights, const Float3* points, int viewWidth, int viewHeight, ScreenVertex* out)
{
    const FourPoints p = LoadFourPoints(points);
    const Float3 spot = lights.SpotLight;
    const F32x4 dx = p.x - Splat(spot.x), dy = p.y - Splat(spot.y), dz = p.z - Splat(spot.z);
    const F32x4 r = ApproxRsqrt((dx * dx + dy * dy) + dz * dz);
    const F32x4 ux = dx * r, uy = dy * r, uz = dz * r;
    const float* s = lights.ShadowLight;
    const F32x4 s0 = Splat(s[0]), s1 = Splat(s[1]), s2 = Splat(s[2]), s3 = Splat(s[3]);
    const F32x4 dot = ((s0 * ux + s1 * uy) + s2 * uz) + s3;
    const F32x4 qx = ((p.x * (s0 * ux + dot) + p.y * (s1 * ux)) + p.z * (s2 * ux)) + s3 * ux;
    const F32x4 qy = ((p.x * (s0 * uy) + p.y * (s1 * uy + dot)) + p.z * (s2 * uy)) + s3 * uy;
    const I32x4 x = RoundToInt(qx) + Splat(viewWidth / 2), y = RoundToInt(qy) + Splat(viewHeight / 2);
    // x and y saturated to 16 bits, then each point's pair as one word.
    const I32x4 interleave = MakeBytes(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const I32x4 pairs = ShuffleBytes(PackI16Saturate(x, y), interleave);
    static_assert(sizeof(ScreenVertex) == sizeof(int32_t));
    StoreI(out, pairs);
}

} // namespace

void DrawFloorAndShadows(const FrameInputs& in)
{
    ComputeShadowPoints(in, 0, in.mesh->VertexCount);
    DrawFloorAndShadowsBand(in, Band{0, in.screen->H});
}

namespace {

constexpr size_t kStoreAlign = 64;

constexpr size_t AlignUp(size_t bytes) { return (bytes + kStoreAlign - 1) / kStoreAlign * kStoreAlign; }

// The shadow mask's reserve: the marks, then the kept floor (the frame
// buffer's layout), the Texture it was drawn from and the marks of the
// last frame, where they fit.
struct FloorStore {
    ShadowBits marks;
    uint32_t* floor;
    uint32_t* texture;
    ShadowBits before;
};

size_t MarksBytes(int W, int H) { return AlignUp(size_t(H) * size_t(ShadowBitsStride(W)) * sizeof(uint64_t)); }
size_t FloorBytes(int W, int H) { return AlignUp(size_t(W) * size_t(H) * sizeof(uint32_t)); }
size_t TextureBytes() { return AlignUp(size_t(kMapTexels) * sizeof(uint32_t)); }
size_t ReserveBytes(int W, int H) { return size_t(W) * size_t(H) * kShadowMaskBytesPerPixel; }

// What the marks, the floor, the Texture and the last frame's marks take.
size_t StoreBytes(int W, int H) { return 2 * MarksBytes(W, H) + FloorBytes(W, H) + TextureBytes(); }

ShadowBits MarksAt(const ScreenBuffers& screen, size_t offset)
{
    return ShadowBits{reinterpret_cast<uint64_t*>(screen.ShadowMask + offset), ShadowBitsStride(screen.W), screen.W,
                      screen.H};
}

// Mark set k (0 .. ): set 0 before the floor, the others after the store.
ShadowBits MarkSet(const ScreenBuffers& screen, int k)
{
    const int W = screen.W, H = screen.H;
    return MarksAt(screen, k == 0 ? 0 : StoreBytes(W, H) + size_t(k - 1) * MarksBytes(W, H));
}

FloorStore FloorStoreOf(const ScreenBuffers& screen)
{
    const int W = screen.W, H = screen.H;
    uint8_t* base = screen.ShadowMask;
    const size_t marks = MarksBytes(W, H);
    return FloorStore{MarksAt(screen, 0), reinterpret_cast<uint32_t*>(base + marks),
                      reinterpret_cast<uint32_t*>(base + marks + FloorBytes(W, H)),
                      MarksAt(screen, marks + FloorBytes(W, H) + TextureBytes())};
}

// The texels [from, to) of slice k of n.
void TextureSlice(int k, int n, size_t& from, size_t& to)
{
    from = size_t(kMapTexels) * size_t(k) / size_t(n);
    to = size_t(kMapTexels) * size_t(k + 1) / size_t(n);
}

// The rows of a freshly drawn floor over cleared depths: the floor's depth
// from the corner on, the clear value elsewhere. Only such rows are kept,
// so a Kept frame writes exactly the pixels the drawing wrote.
bool RowsAreTheFloor(const ScreenBuffers& screen, Band band)
{
    const int W = screen.W;
    const int32_t floorDepth = ToFix24_8(kFloorDepth);
    for (int y = band.ystart; y < band.yend; ++y) {
        const int32_t* depth = IntDepths(screen) + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            const bool covered = y >= kFloorCornerLow && x >= kFloorCornerLow;
            if (depth[x] != (covered ? floorDepth : kDepthClearInt))
                return false;
        }
    }
    return true;
}

void DrawFloorRows(const FrameInputs& in, Band band)
{
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    const RasterTarget target{screen.FrameBuffer, screen.ZBuffer, W, H};
    const int16_t right = int16_t(W), bottom = int16_t(H);
    // Texel column u runs down the view, row v across it.
    const TexturedCorner topLeft{{kFloorCornerLow, kFloorCornerLow}, kFloorDepth, kFloorTexelLow, kFloorTexelLow};
    const TexturedCorner topRight{{right, kFloorCornerLow}, kFloorDepth, kFloorTexelLow, kFloorTexelHigh};
    const TexturedCorner bottomLeft{{kFloorCornerLow, bottom}, kFloorDepth, kFloorTexelHigh, kFloorTexelLow};
    const TexturedCorner bottomRight{{right, bottom}, kFloorDepth, kFloorTexelHigh, kFloorTexelHigh};
    const uint32_t* texture = in.materials->Texture;
    FillTextured(topLeft, topRight, bottomLeft, band.ystart, band.yend, texture, target);
    FillTextured(topRight, bottomRight, bottomLeft, band.ystart, band.yend, texture, target);
}

} // namespace

bool FloorFitsInShadowMask(int W, int H) { return StoreBytes(W, H) <= ReserveBytes(W, H); }

int ShadowMarkSetsFor(int W, int H, int wanted)
{
    if (wanted <= 1 || !FloorFitsInShadowMask(W, H))
        return 1;
    const size_t spare = ReserveBytes(W, H) - StoreBytes(W, H);
    return int(std::min<size_t>(size_t(wanted), 1 + spare / MarksBytes(W, H)));
}

void ClearShadowMarkSets(const FrameInputs& in, Band band, int sets)
{
    for (int k = 0; k < sets; ++k)
        ClearShadowRows(band.ystart, band.yend, MarkSet(*in.screen, k));
}

void MarkShadowFacesInSet(const FrameInputs& in, int set, int32_t first, int32_t end)
{
    const Mesh& mesh = *in.mesh;
    const VertexCorner* corners = mesh.ViewCorners;
    const ShadowBits marks = MarkSet(*in.screen, set);
    const int H = in.screen->H;
    for (int32_t i = first; i < end; ++i) {
        const Face face = mesh.Faces[i];
        MarkShadowRows(corners[face.i0].shadow, corners[face.i1].shadow, corners[face.i2].shadow, 0, H, marks);
    }
}

namespace {

void JoinMarkSets(const FrameInputs& in, Band band, int sets)
{
    const ShadowBits joined = MarkSet(*in.screen, 0);
    const size_t from = size_t(band.ystart) * size_t(joined.stride), to = size_t(band.yend) * size_t(joined.stride);
    for (int k = 1; k < sets; ++k) {
        const uint64_t* other = MarkSet(*in.screen, k).words;
        for (size_t i = from; i < to; ++i)
            joined.words[i] |= other[i];
    }
}

} // namespace

bool DrawFloorBandFromSets(const FrameInputs& in, Band band, int sets, FloorSource source)
{
    JoinMarkSets(in, band, sets);
    return DrawFloorBand(in, band, source);
}

void MarkShadowSet(const FrameInputs& in, int set, int32_t first, int32_t end)
{
    ClearShadowRows(0, in.screen->H, MarkSet(*in.screen, set));
    MarkShadowFacesInSet(in, set, first, end);
}

bool DrawFloorBandOver(const FrameInputs& in, Band band, int sets, FloorSource source, const ClipRect* redo)
{
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W;
    const FloorStore store = FloorStoreOf(screen);
    JoinMarkSets(in, band, sets);
    bool kept = true;
    if (redo) {
        const RasterTarget target{screen.FrameBuffer, screen.ZBuffer, W, screen.H};
        RestoreKeptFloorRows(store.floor, ToFix24_8(kFloorDepth), kDepthClearInt, kFloorCornerLow, kShadowDarkening,
                             band.ystart, band.yend, *redo, target, store.marks, store.before);
    } else {
        kept = DrawFloorBand(in, band, source);
    }
    const size_t from = size_t(band.ystart) * size_t(store.marks.stride);
    const size_t to = size_t(band.yend) * size_t(store.marks.stride);
    std::copy(store.marks.words + from, store.marks.words + to, store.before.words + from);
    return kept;
}

bool KeptTextureSliceMatches(const FrameInputs& in, int k, int n)
{
    size_t from, to;
    TextureSlice(k, n, from, to);
    return std::memcmp(in.materials->Texture + from, FloorStoreOf(*in.screen).texture + from,
                       (to - from) * sizeof(uint32_t)) == 0;
}

void KeepTextureSlice(const FrameInputs& in, int k, int n)
{
    size_t from, to;
    TextureSlice(k, n, from, to);
    std::memcpy(FloorStoreOf(*in.screen).texture + from, in.materials->Texture + from, (to - from) * sizeof(uint32_t));
}

bool DrawFloorBand(const FrameInputs& in, Band band, FloorSource source)
{
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    const FloorStore store = FloorStoreOf(screen);
    if (source == FloorSource::Kept) {
        const RasterTarget target{screen.FrameBuffer, screen.ZBuffer, W, H};
        DrawKeptFloorRows(store.floor, ToFix24_8(kFloorDepth), kFloorCornerLow, kShadowDarkening, band.ystart,
                          band.yend, target, store.marks);
        return true;
    }
    DrawFloorRows(in, band);
    bool kept = true;
    if (source == FloorSource::DrawAndKeep) {
        kept = RowsAreTheFloor(screen, band);
        std::memcpy(store.floor + size_t(band.ystart) * size_t(W), screen.FrameBuffer + size_t(band.ystart) * size_t(W),
                    size_t(band.yend - band.ystart) * size_t(W) * sizeof(uint32_t));
    }
    DarkenMarkedRows(kShadowDarkening, band.ystart, band.yend, screen.FrameBuffer, store.marks);
    return kept;
}

bool DrawFloorAndShadowsBand(const FrameInputs& in, Band band, FloorSource source)
{
    const ShadowBits marks = FloorStoreOf(*in.screen).marks;
    ClearShadowRows(band.ystart, band.yend, marks);
    const Mesh& mesh = *in.mesh;
    const VertexCorner* corners = mesh.ViewCorners;
    // A bin's faces lie apart in memory: their faces and then their corners
    // are asked for ahead of their turn.
    constexpr int32_t kFacesAhead = 16, kCornersAhead = 8;
    for (int32_t k = 0, count = in.faces.CountIn(mesh.FaceCount); k < count; ++k) {
        if (k + kFacesAhead < count)
            Prefetch(&mesh.Faces[in.faces.FaceAt(k + kFacesAhead)]);
        if (k + kCornersAhead < count) {
            const Face next = mesh.Faces[in.faces.FaceAt(k + kCornersAhead)];
            Prefetch(&corners[next.i0]);
            Prefetch(&corners[next.i1]);
            Prefetch(&corners[next.i2]);
        }
        const Face face = mesh.Faces[in.faces.FaceAt(k)];
        MarkShadowRows(corners[face.i0].shadow, corners[face.i1].shadow, corners[face.i2].shadow, band.ystart,
                       band.yend, marks);
    }
    return DrawFloorBand(in, band, source);
}

void ComputeShadowPoints(const FrameInputs& in, int32_t first, int32_t end)
{
    const Mesh& mesh = *in.mesh;
    const int W = in.screen->W, H = in.screen->H;
    constexpr int32_t kFour = 4;
    int32_t i = first;
    for (; i + kFour <= end; i += kFour) {
        ScreenVertex four[kFour];
        ShadowPoints4(*in.lights, mesh.ViewPositions + i, W, H, four);
        for (int32_t k = 0; k < kFour; ++k)
            mesh.ViewCorners[i + k].shadow = four[k];
    }
    for (; i < end; ++i)
        mesh.ViewCorners[i].shadow = ShadowPoint(*in.lights, mesh.ViewPositions[i], W, H);
}
