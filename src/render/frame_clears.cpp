// The frame's clears: a job of their own (with the motion blur's smear and
// its scratch), or the rows and rectangles the face drawing's regions clear.
#include "render/frame_clears.h"

#include "base/button_table.h"
#include "base/vec.h"
#include "platform/workers.h"
#include "render/model_traits.h"
#include "render/motion_blur.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr uint32_t kBlack = 0;
constexpr int kPixelsPerGroup = 4;
constexpr int kDepthListLength = 4;

uint32_t DepthClearWord(const ModelTraits& traits)
{
    if (traits.depth == DepthKind::Int)
        return uint32_t(kDepthClearInt);
    const float clear = traits.depth == DepthKind::Distance ? kDepthClearDistance : kDepthClearFloat;
    uint32_t bits;
    std::memcpy(&bits, &clear, sizeof(bits));
    return bits;
}

// One run of the clears: `count` words of `value` from `dst` (16-byte aligned).
struct FillRun {
    uint32_t* dst;
    size_t count;
    uint32_t value;
};

// Fills `count` words from `dst`, which need not be 16-byte aligned (a
// quarter's columns start at half the view width).
void FillSpanWords(uint32_t* dst, size_t count, uint32_t value)
{
    constexpr uintptr_t kAlignBytes = 16;
    for (; count != 0 && reinterpret_cast<uintptr_t>(dst) % kAlignBytes != 0; --count)
        *dst++ = value;
    FillWords(dst, count, value);
}

// `area` of a buffer of `wordsPerPixel` words per pixel and rows of `W`
// pixels: rows of the whole width at once.
void FillArea(uint32_t* base, int W, size_t wordsPerPixel, ClipRect area, uint32_t value)
{
    if (area.ystart >= area.yend || area.xstart >= area.xend)
        return;
    const size_t rowWords = wordsPerPixel * size_t(W);
    if (area.xstart == 0 && area.xend == W) {
        FillWords(base + size_t(area.ystart) * rowWords, size_t(area.yend - area.ystart) * rowWords, value);
        return;
    }
    const size_t count = wordsPerPixel * size_t(area.xend - area.xstart);
    for (int y = area.ystart; y < area.yend; ++y)
        FillSpanWords(base + size_t(y) * rowWords + wordsPerPixel * size_t(area.xstart), count, value);
}

// One partial clear: `area` of a buffer.
struct RectRun {
    uint32_t* base;
    size_t wordsPerPixel;
    ClipRect area;
    uint32_t value;
};

ClipRect Intersect(ClipRect a, ClipRect b)
{
    return ClipRect{std::max(a.ystart, b.ystart), std::min(a.yend, b.yend), std::max(a.xstart, b.xstart),
                    std::min(a.xend, b.xend)};
}

size_t DepthWordsPerPixel(const ModelTraits& traits) { return traits.depth == DepthKind::FloatList ? kDepthListLength : 1; }

// Steps 1 and 2 split over `tasks` pool tasks. With motion blur on and a
// chain, every task smears its chunk of rows and then takes its share of the
// depth runs; with a blur but no chain, task 0 smears the picture alone (the
// fixed counts) and the others share the depth runs; otherwise all tasks
// share every run. Each run is cut at multiples of 16 words so every piece
// stays 16-byte aligned.
struct ClearJob {
    static constexpr int kMaxRuns = 4;
    FillRun runs[kMaxRuns];
    int runCount = 0;
    RectRun rects[kMaxRuns];            // the partial clears, split by rows
    int rectCount = 0;
    bool blur = false;
    BlurChain* chain = nullptr;
    uint32_t* frameBuffer = nullptr;
    int W = 0, H = 0;
    int tasks = 1;

    void Add(uint32_t* dst, size_t count, uint32_t value)
    {
        if (count != 0)
            runs[runCount++] = FillRun{dst, count, value};
    }

    // `area` of a buffer of `wordsPerPixel` words per pixel: one run when it
    // is the whole view, else its rows.
    void AddArea(uint32_t* base, size_t wordsPerPixel, ClipRect area, uint32_t value)
    {
        if (area.ystart >= area.yend || area.xstart >= area.xend)
            return;
        if (area.ystart == 0 && area.yend == H && area.xstart == 0 && area.xend == W)
            Add(base, wordsPerPixel * size_t(W) * size_t(H), value);
        else
            rects[rectCount++] = RectRun{base, wordsPerPixel, area, value};
    }

    void operator()(int k) const
    {
        constexpr size_t kAlignWords = 16;
        int fillers = tasks, slot = k;
        if (chain) {
            chain->Run(k);
        } else if (blur) {
            if (k == 0)
                MotionBlur(frameBuffer, W, H, 1);
            if (tasks > 1) {
                if (k == 0)
                    return;
                fillers = tasks - 1;     // a lone task smears, then fills everything
                slot = k - 1;
            }
        }
        for (int r = 0; r < runCount; ++r) {
            const FillRun& run = runs[r];
            const size_t blocks = run.count / kAlignWords;
            const size_t from = blocks * size_t(slot) / size_t(fillers) * kAlignWords;
            const size_t to = slot + 1 == fillers ? run.count : blocks * size_t(slot + 1) / size_t(fillers) * kAlignWords;
            FillWords(run.dst + from, to - from, run.value);
        }
        for (int r = 0; r < rectCount; ++r) {
            const RectRun& run = rects[r];
            const int rows = run.area.yend - run.area.ystart;
            ClipRect mine = run.area;
            mine.ystart = run.area.ystart + int(int64_t(rows) * slot / fillers);
            mine.yend = run.area.ystart + int(int64_t(rows) * (slot + 1) / fillers);
            FillArea(run.base, W, run.wordsPerPixel, mine, run.value);
        }
    }
};

// The smear over `tasks` tasks as a chain in `scratch`; the depth runs not
// used as scratch are added to the job (`depthWords` of `depthFill`).
void AddBlurChain(ClearJob& job, BlurChain& chain, uint32_t* scratch, size_t depthWords, uint32_t depthFill)
{
    chain.fb = job.frameBuffer;
    chain.scratch = scratch;
    chain.scratchFill = depthFill;
    chain.W = job.W;
    chain.H = job.H;
    chain.chunks = job.tasks;
    job.chain = &chain;
    // The chunks after the first use the scratch rows [RowOf(1), RowOf(tasks)).
    const size_t from = size_t(chain.RowOf(1)) * size_t(job.W);
    const size_t to = std::max(size_t(chain.RowOf(job.tasks)) * size_t(job.W), from);
    job.Add(scratch, std::min(from, depthWords), depthFill);
    if (depthWords > to)
        job.Add(scratch + to, depthWords - to, depthFill);
}

// Whether this frame's clears can ride on the face drawing's regions: a
// chosen thread count, no motion blur (it reads the whole old picture), and
// a model drawn by bands or quarters with nothing before its faces.
bool ClearsInRegions(const FrameRecords& f, const ModelTraits& traits, LineModelPass pass)
{
    const Mesh& m = *f.mesh;
    if (f.config->threads <= 0 || m.FaceCount <= 0 || m.VertexCount <= 0 || traits.floorAndShadow
        || traits.fill == FaceFill::FileColours)
        return false;
    if (ButtonState(*f.buttons, Row::MotionBlur) != State::Off)
        return false;
    switch (traits.split) {
    case WorkSplit::Bands:
    case WorkSplit::Quarters: return true;
    case WorkSplit::BandsOrWhole: return pass == LineModelPass::Bands;
    case WorkSplit::MainThread:
    case WorkSplit::Peel: return false;
    }
    return false;
}

} // namespace

ClearAreas ClearAreasOf(const FrameRecords& f, const ModelTraits& traits)
{
    const ScreenBuffers& s = *f.screen;
    const DrawnArea& d = s.drawn;
    const ClipRect whole{0, s.H, 0, s.W};
    const ClipRect none{0, 0, 0, 0};
    const ClipRect left = Intersect(d.area, whole);
    const uint32_t clear = DepthClearWord(traits);
    // The smear reads the whole old picture and borrows the whole ZBuffer.
    const bool blur = ButtonState(*f.buttons, Row::MotionBlur) != State::Off;
    ClearAreas a;
    a.frame = blur ? none : d.frameBlack ? left : whole;
    const bool depthLeft = d.depthKnown && d.depthWord == clear && size_t(d.depthWordsPerPixel) == DepthWordsPerPixel(traits);
    a.depth = !blur && depthLeft ? Intersect(d.depthArea, whole) : whole;
    a.phong = !traits.clearsPhongDepth ? none : d.phongKnown && d.phongWord == clear ? left : whole;
    return a;
}

void ClearBuffers(const FrameRecords& f, const ModelTraits& traits, const ClearAreas& areas)
{
    ScreenBuffers& s = *f.screen;
    ClearJob job;
    job.blur = ButtonState(*f.buttons, Row::MotionBlur) != State::Off;
    job.frameBuffer = s.FrameBuffer;
    job.W = s.W;
    job.H = s.H;
    job.tasks = SplitFreeTasks(*f.config, traits);
    if (!job.blur)
        job.AddArea(s.FrameBuffer, 1, areas.frame, kBlack);
    const uint32_t clear = DepthClearWord(traits);
    const size_t depthWords = DepthWordsPerPixel(traits) * size_t(s.W) * size_t(s.H);
    BlurChain chain;
    if (job.blur && f.config->threads > 0 && job.tasks > 1)
        AddBlurChain(job, chain, s.ZBuffer, depthWords, clear);
    else
        job.AddArea(s.ZBuffer, DepthWordsPerPixel(traits), areas.depth, clear);
    if (traits.clearsPhongDepth)
        job.AddArea(s.PhongDepth, 1, areas.phong, clear);
    RunWorkers(*f.workers, job.tasks, job);
}

void KeepDrawnArea(const FrameRecords& f, const ModelTraits& traits, ClipRect written, bool frameBlack)
{
    ScreenBuffers& s = *f.screen;
    DrawnArea d;
    d.area = Intersect(written, ClipRect{0, s.H, 0, s.W});
    d.frameBlack = frameBlack;
    d.depthKnown = true;
    d.depthWord = DepthClearWord(traits);
    d.depthWordsPerPixel = int(DepthWordsPerPixel(traits));
    d.depthArea = WritesNoDepth(traits) ? ClipRect{0, 0, 0, 0} : d.area;
    // The models that leave PhongDepth may use it for their own values.
    d.phongKnown = traits.clearsPhongDepth;
    d.phongWord = d.depthWord;
    s.drawn = d;
}

void RegionClear::Rows(int y0, int y1) const
{
    if (!frameBuffer || y1 <= y0)
        return;
    const ClipRect rows{y0, y1, 0, W};
    FillArea(frameBuffer, W, 1, Intersect(rows, areas.frame), kBlack);
    FillArea(depth, W, depthWordsPerPixel, Intersect(rows, areas.depth), depthFill);
    if (phongDepth)
        FillArea(phongDepth, W, 1, Intersect(rows, areas.phong), depthFill);
}

void RegionClear::Rect(const ClipRect& r) const
{
    if (!frameBuffer)
        return;
    FillArea(frameBuffer, W, 1, Intersect(r, areas.frame), kBlack);
    FillArea(depth, W, depthWordsPerPixel, Intersect(r, areas.depth), depthFill);
    if (phongDepth)
        FillArea(phongDepth, W, 1, Intersect(r, areas.phong), depthFill);
}

RegionClear RegionClearOf(const FrameRecords& f, const ModelTraits& traits, LineModelPass pass,
                          const ClearAreas& areas)
{
    RegionClear c;
    if (!ClearsInRegions(f, traits, pass))
        return c;
    ScreenBuffers& s = *f.screen;
    c.frameBuffer = s.FrameBuffer;
    c.depth = s.ZBuffer;
    c.phongDepth = traits.clearsPhongDepth ? s.PhongDepth : nullptr;
    c.W = s.W;
    c.depthWordsPerPixel = DepthWordsPerPixel(traits);
    c.depthFill = DepthClearWord(traits);
    c.areas = areas;
    return c;
}

void MotionBlurOnWorkers(uint32_t* fb, uint32_t* scratch, uint32_t scratchFill, int W, int H, Workers& workers,
                         int tasks)
{
    assert(W % kPixelsPerGroup == 0 && tasks >= 1 && tasks <= BlurChain::kMaxChunks);
    ClearJob job;
    job.blur = true;
    job.frameBuffer = fb;
    job.W = W;
    job.H = H;
    job.tasks = tasks;
    BlurChain chain;
    AddBlurChain(job, chain, scratch, size_t(W) * size_t(H), scratchFill);
    RunWorkers(workers, tasks, job);
}
