// Screen layout and the screen-sized buffers.
#include "shell/layout.h"

#include "platform/platform.h"

#include <cstddef>

namespace {
constexpr int kMinScreenWidth = kPanelColumnWidth + 4;     // leaves a view of at least 4 columns
constexpr int kMinScreenHeight = kViewRowsBelowScreen + 2; // leaves at least 2 rows
constexpr size_t kPickSlack = 65536;
} // namespace

bool ComputeLayout(Layout& layout, int screenWidth, int screenHeight)
{
    const int sw = screenWidth & ~1;
    const int sh = screenHeight & ~1;
    if (sw < kMinScreenWidth || sh < kMinScreenHeight || sw > 0xFFFF || sh > 0xFFFF - kTitleStripHeight)
        return false;
    layout.ScreenWidth = uint16_t(sw);
    layout.ScreenHeight = uint16_t(sh);
    layout.ViewWidth = uint16_t((sw - kPanelColumnWidth) & ~3);
    layout.ViewHeight = uint16_t(sh - kViewRowsBelowScreen);
    layout.ViewCentre[0] = layout.ViewWidth / 2;
    layout.ViewCentre[1] = layout.ViewHeight / 2;
    layout.handleMin[0] = layout.handleMin[1] = kHandleMargin;
    layout.handleMax[0] = uint16_t(layout.ViewWidth - kHandleMargin);
    layout.handleMax[1] = uint16_t(layout.ViewHeight - kHandleMargin);
    return true;
}

bool ReserveScreenBuffers(ScreenBuffers& b, Platform& platform, int W, int H)
{
    const size_t n = size_t(W) * size_t(H);
    struct Request {
        void** slot;
        size_t bytes;
    };
    const Request requests[] = {
        {reinterpret_cast<void**>(&b.PeelBuffer), n},
        {reinterpret_cast<void**>(&b.PhongDepth), n * 4},
        {reinterpret_cast<void**>(&b.ZBuffer), n * 16},
        {reinterpret_cast<void**>(&b.PickBuffer), n * 16 + kPickSlack},
        {reinterpret_cast<void**>(&b.ShadowMask), n * 16},
        {reinterpret_cast<void**>(&b.PipePoints), size_t(kPipePointsBytes)},
        {reinterpret_cast<void**>(&b.FrameBuffer), n * 4},
        {reinterpret_cast<void**>(&b.TitleStrip), size_t(W) * kTitleStripHeight * 4},
    };
    b.W = W;
    b.H = H;
    for (const Request& r : requests) {
        *r.slot = ReservePages(platform, r.bytes);
        if (!*r.slot) {
            ShowError(platform, kMemoryFailText, MessageOwner::None);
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
