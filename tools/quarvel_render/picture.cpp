// Capturing the view as the job's picture.
#include "picture.h"

#include "render_job.h"

#include "render/model_traits.h"
#include "render/screen_buffers.h"
#include "shell/panel.h"
#include "shell/program.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;
constexpr float kFitMargin = 0.96f;      // a little air between the object and the edges

// How a drawing model leaves its mark, as the frame's clears set it up.
enum class DrawnBy { IntDepth, FloatDepth, DepthLists, LayerCounts, Colour, Distance };

DrawnBy DrawnByModel(int model)
{
    const ModelTraits& t = TraitsOf(model);
    // Gouraud and wire lines and the nodes write colour only.
    if (t.primitive == Primitive::GouraudEdges || t.primitive == Primitive::WireEdges
        || t.primitive == Primitive::Vertices)
        return DrawnBy::Colour;
    if (t.split == WorkSplit::Peel)        // the layers are counted per pixel, the depth left cleared
        return DrawnBy::LayerCounts;
    switch (t.depth) {
    case DepthKind::Int: return DrawnBy::IntDepth;
    case DepthKind::Float: return DrawnBy::FloatDepth;
    case DepthKind::FloatList: return DrawnBy::DepthLists;
    case DepthKind::Distance: return DrawnBy::Distance;
    }
    return DrawnBy::IntDepth;
}

} // namespace

PictureCrop CropFor(const Program& p, const RenderJob& job)
{
    const int W = p.screen.W, H = p.screen.H;
    if (job.width == 0)
        return PictureCrop{0, 0, W, H};
    return PictureCrop{(W - job.width) / 2, (H - job.height) / 2, job.width, job.height};
}

std::vector<uint8_t> DrawnPixels(const Program& p)
{
    const ScreenBuffers& s = p.screen;
    const size_t n = size_t(s.W) * size_t(s.H);
    std::vector<uint8_t> drawn(n);
    uint32_t floatClear;
    std::memcpy(&floatClear, &kDepthClearFloat, sizeof floatClear);
    uint32_t distanceClear;
    std::memcpy(&distanceClear, &kDepthClearDistance, sizeof distanceClear);
    switch (DrawnByModel(FrameModel(p.view, DrawModel(p.panel.buttons)))) {
    case DrawnBy::IntDepth:
        for (size_t i = 0; i < n; ++i)
            drawn[i] = s.ZBuffer[i] != uint32_t(kDepthClearInt);
        break;
    case DrawnBy::FloatDepth:
        for (size_t i = 0; i < n; ++i)
            drawn[i] = s.ZBuffer[i] != floatClear;
        break;
    case DrawnBy::DepthLists:       // four per pixel, the nearest first
        for (size_t i = 0; i < n; ++i)
            drawn[i] = s.ZBuffer[4 * i] != floatClear;
        break;
    case DrawnBy::Distance:
        for (size_t i = 0; i < n; ++i)
            drawn[i] = s.ZBuffer[i] != distanceClear;
        break;
    case DrawnBy::LayerCounts:
        for (size_t i = 0; i < n; ++i)
            drawn[i] = s.PeelBuffer[i] != 0;
        break;
    case DrawnBy::Colour:
        for (size_t i = 0; i < n; ++i)
            drawn[i] = s.FrameBuffer[i] != 0;
        break;
    }
    return drawn;
}

void CapturePicture(const Program& p, const RenderJob& job, Picture& picture)
{
    const PictureCrop crop = CropFor(p, job);
    picture.width = crop.width;
    picture.height = crop.height;
    picture.alpha = job.transparent;
    picture.pixels.resize(size_t(crop.width) * size_t(crop.height));
    const bool marks = job.transparent || job.haveBackground;
    const std::vector<uint8_t> drawn = marks ? DrawnPixels(p) : std::vector<uint8_t>();
    const uint32_t empty = (job.haveBackground ? job.background : 0) | (job.transparent ? 0 : kOpaque);
    const int W = p.screen.W;
    for (int y = 0; y < crop.height; ++y) {
        const size_t from = size_t(y + crop.y0) * size_t(W) + size_t(crop.x0);
        uint32_t* row = picture.pixels.data() + size_t(y) * size_t(crop.width);
        for (int x = 0; x < crop.width; ++x) {
            const size_t i = from + size_t(x);
            row[x] = marks && !drawn[i] ? empty : (p.screen.FrameBuffer[i] & kColourBits) | kOpaque;
        }
    }
}

float FitZoom(const Program& p, int width, int height)
{
    // The vertices the faces use frame the picture: far points no face uses
    // draw nothing. An object without faces is framed by all its vertices.
    float radiusSquared = 0;
    auto include = [&](const Float3& v) { radiusSquared = std::max(radiusSquared, v.x * v.x + v.y * v.y + v.z * v.z); };
    if (p.mesh.FaceCount > 0) {
        for (int32_t f = 0; f < p.mesh.FaceCount; ++f) {
            const Face& face = p.mesh.Faces[f];
            include(p.mesh.Vertices[face.i0]);
            include(p.mesh.Vertices[face.i1]);
            include(p.mesh.Vertices[face.i2]);
        }
    } else {
        for (int32_t i = 0; i < p.mesh.VertexCount; ++i)
            include(p.mesh.Vertices[i]);
    }
    const float radius = std::sqrt(radiusSquared);
    const float half = 0.5f * float(std::min(width, height));
    return radius > 0 && std::isfinite(radius) ? half * kFitMargin / radius : half;
}
