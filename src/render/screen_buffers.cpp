// The screen-sized buffers, reserved once in whole pages.
#include "render/screen_buffers.h"

#include "render/model_traits.h"

#include <cstring>

#include "platform/platform.h"
#include "raster/fill_phong_deferred.h"

#include <cstddef>

namespace {
// Reserves the screen-sized buffers from one table that pairs each pointer slot with its byte
// count, so a single loop does the reserving and the failure check. A failed reservation goes
// through the same release as a normal shutdown. Either way the struct ends up back at its
// defaults.
constexpr size_t kPickSlack = 65536;
} // namespace

bool ReserveScreenBuffers(ScreenBuffers& b, Platform& platform, int W, int H, int titleStripHeight)
{
    const size_t n = size_t(W) * size_t(H);
    struct Request {
        void** slot;
        size_t bytes;
    };
    // At 640 x 480, n is 307,200, so ZBuffer takes 4,915,200 bytes and PickBuffer 65,536 more.
    const Request requests[] = {
        {reinterpret_cast<void**>(&b.PeelBuffer), n},
        {reinterpret_cast<void**>(&b.PhongDepth), n * 4},
        {reinterpret_cast<void**>(&b.ZBuffer), n * 16},
        {reinterpret_cast<void**>(&b.PickBuffer), n * 16 + kPickSlack},
        {reinterpret_cast<void**>(&b.ShadowMask), n * kShadowMaskBytesPerPixel},
        {reinterpret_cast<void**>(&b.PipePoints), size_t(kPipePointsBytes)},
        {reinterpret_cast<void**>(&b.FrameBuffer), n * 4},
        {reinterpret_cast<void**>(&b.TitleStrip), size_t(W) * size_t(titleStripHeight) * 4},
    };
    b.W = W;
    b.H = H;
    b.FloorKept = false;
    for (const Request& r : requests) {
        *r.slot = ReservePages(platform, r.bytes);
        if (!*r.slot) {
            ShowError(platform, kMemoryFailText, MessageOwner::None);
            // Releases all eight slots, including those the loop has not reached, so b must arrive
            // with null pointers.
            ReleaseScreenBuffers(b, platform);
            return false;
        }
    }
    return true;
}

void ReleaseScreenBuffers(ScreenBuffers& b, Platform& platform)
{
    void* blocks[] = {b.PeelBuffer, b.PhongDepth, b.ZBuffer, b.PickBuffer,
                      b.ShadowMask, b.PipePoints, b.FrameBuffer, b.TitleStrip};
    for (void* block : blocks)
        ReleasePages(platform, block);
    b = ScreenBuffers{};
}

PhongSamples KeptPhongSamples(const ScreenBuffers& s, bool textured)
{
    float* depth = FloatDepths(s);
    const size_t plane = size_t(s.W) * size_t(s.H);
    return PhongSamples{depth + plane, depth + 2 * plane, depth + 3 * plane,
                        textured ? reinterpret_cast<float*>(s.PhongDepth) : nullptr,
                        textured ? reinterpret_cast<float*>(s.FrameBuffer) : nullptr};
}

namespace {

enum class DrawnBy { IntDepth, FloatDepth, DepthLists, LayerCounts, Colour, Distance };

DrawnBy DrawnByModel(int model)
{
    const ModelTraits& t = TraitsOf(model);
    if (WritesNoDepth(t))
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

void MarkDrawnPixels(const ScreenBuffers& s, int drawModel, uint8_t* drawn)
{
    const size_t n = size_t(s.W) * size_t(s.H);
    uint32_t floatClear, distanceClear;
    std::memcpy(&floatClear, &kDepthClearFloat, sizeof floatClear);
    std::memcpy(&distanceClear, &kDepthClearDistance, sizeof distanceClear);
    switch (DrawnByModel(drawModel)) {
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
}
