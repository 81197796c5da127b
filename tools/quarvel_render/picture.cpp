// Capturing the view as the job's picture.
#include "picture.h"

#include "render_job.h"

#include "render/model_traits.h"
#include "render/sample_average.h"
#include "render/screen_buffers.h"
#include "shell/panel.h"
#include "shell/program.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColourBits = 0x00FFFFFFu;

} // namespace

PictureCrop CropFor(const Program& p, const RenderJob& job)
{
    const int W = p.screen.W, H = p.screen.H;
    if (job.width == 0)
        return PictureCrop{0, 0, W, H};
    const int w = job.width * job.antialias, h = job.height * job.antialias;
    return PictureCrop{(W - w) / 2, (H - h) / 2, w, h};
}

void DownsamplePicture(Picture& picture, int n)
{
    if (n <= 1)
        return;
    // 0xAARRGGBB words are their bytes blue, green, red, alpha here.
    static_assert(std::endian::native == std::endian::little);
    const int w = picture.width / n, h = picture.height / n;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    AverageSampleBlocks(reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.width, n,
                        reinterpret_cast<uint8_t*>(out.data()), w, h);
    picture.width = w;
    picture.height = h;
    picture.pixels.swap(out);
}

std::vector<uint8_t> DrawnPixels(const Program& p)
{
    std::vector<uint8_t> drawn(size_t(p.screen.W) * size_t(p.screen.H));
    MarkDrawnPixels(p.screen, FrameModel(p.view, DrawModel(p.panel.buttons)), drawn.data());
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
    DownsamplePicture(picture, job.antialias);
}

float FitZoom(const Program& p, int width, int height) { return FitZoom(p.mesh, width, height); }
