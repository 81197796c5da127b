// DrawFrame, the per-frame order of everything drawn: the clears, the
// vertex pass, model 0's floor, the face drawing and the overlays.
#include "render/frame.h"

#include "base/button_table.h"
#include "base/vec.h"
#include "platform/workers.h"
#include "render/depth_peeling.h"
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/face_bins.h"
#include "render/file_colours.h"
#include "render/floor_shadow.h"
#include "render/frame_clears.h"
#include "render/line_models.h"
#include "render/model_traits.h"
#include "render/overlays.h"
#include "render/screen_buffers.h"
#include "render/vertex_pass.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/view.h"

#include <algorithm>
#include <cmath>
#include <cassert>
#include <iterator>
#include <numeric>

namespace {

// Model 14's slices of nodes per thread at most.
constexpr int kSlicesPerThread = 4;

// With a chosen thread count and enough faces, each region walks only the
// faces (or edges) binned to its rows (model 14's nodes are not binned: the
// pool's tasks take slices of them). The bins are kept between frames
// while big enough; without them every region walks every face, which draws
// the same picture.
bool WantsFaceBins(const FrameRecords& f, const ModelTraits& traits)
{
    return BinsFaces(*f.config, traits, f.mesh->FaceCount)
           && ReserveFaceBins(*f.faceBins, *f.platform, std::max(f.mesh->FaceCount, f.mesh->EdgeCount));
}

// The regions of this frame: more than the threads when binned (the pool
// hands them out as threads come free, so rows of unequal work even out);
// without bins every region walks every face, so no more than the threads.
int RegionsOf(const FrameRecords& f, const ModelTraits& traits, bool binned)
{
    if (!binned)
        return DrawingRegions(traits, *f.config);
    return FaceDrawingRegions(*f.config, traits, f.mesh->FaceCount);
}

// Step 8, model 0: the floor and the shadows, while the positions are still
// around the origin. Each vertex's shadow point is computed once (split over
// the pool's tasks, which also compare the Texture with the one the kept floor
// was drawn from), the shadows are marked, then the bands draw their rows'
// floor and darken their marked pixels. The floor depends only on the view's
// size and the Texture, so while the Texture is unchanged the bands copy it
// from the kept one instead of drawing it.
void DrawFloor(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    constexpr int kMaxTasks = FaceBins::kMaxBands;
    const int W = f.screen->W, H = f.screen->H;
    // On one thread a single region walks every face. On more, each thread
    // marks the shadows of its own range of faces into its own set of marks
    // where they fit; else the faces are binned by their shadows' rows.
    const bool alone = f.workers->threadCount == 0;
    const int sets = alone ? 1 : ShadowMarkSetsFor(W, H, f.workers->threadCount + 1);
    const bool binned = !alone && sets == 1 && WantsFaceBins(f, traits);
    const int n = alone ? 1 : sets > 1 ? FaceDrawingRegions(*f.config, traits, f.mesh->FaceCount) : RegionsOf(f, traits, binned);
    assert(n >= 1 && n <= kMaxTasks);
    const int32_t V = f.mesh->VertexCount, F = f.mesh->FaceCount;
    const bool keeps = FloorFitsInShadowMask(W, H);
    const bool compare = keeps && f.screen->FloorKept;
    bool same[kMaxTasks] = {};
    auto points = [&in, &same, compare, sets, n, V, H](int k) {
        ComputeShadowPoints(in, int32_t(int64_t(V) * k / n), int32_t(int64_t(V) * (k + 1) / n));
        if (sets > 1)
            ClearShadowMarkSets(in, BandFor(k, n, H), sets);
        if (compare)
            same[k] = KeptTextureSliceMatches(in, k, n);
    };
    RunWorkers(*f.workers, n, points);
    const bool kept = compare && std::all_of(same, same + n, [](bool b) { return b; });
    const FloorSource source = kept ? FloorSource::Kept : keeps ? FloorSource::DrawAndKeep : FloorSource::Draw;
    if (sets > 1) {
        auto marks = [&in, sets, F](int k) {
            MarkShadowFacesInSet(in, k, int32_t(int64_t(F) * k / sets), int32_t(int64_t(F) * (k + 1) / sets));
        };
        RunWorkers(*f.workers, sets, marks);
    } else if (binned) {
        BinFacesByBands(*f.faceBins, *f.mesh, *f.workers, f.config->threads, n, H, BinItems::FaceShadows);
    }
    const FaceBins& bins = *f.faceBins;
    bool rowsKept[kMaxTasks] = {};
    auto floor = [&in, &bins, &rowsKept, binned, source, sets, n, H](int k) {
        const Band band = BandFor(k, n, H);
        if (sets > 1) {
            rowsKept[k] = DrawFloorBandFromSets(in, band, sets, source);
        } else {
            FrameInputs mine = in;
            if (binned)
                mine.faces = BandFaces(bins, k);
            rowsKept[k] = DrawFloorAndShadowsBand(mine, band, source);
        }
        if (source == FloorSource::DrawAndKeep)
            KeepTextureSlice(in, k, n);
    };
    RunWorkers(*f.workers, n, floor);
    if (source != FloorSource::Kept)
        f.screen->FloorKept =
            source == FloorSource::DrawAndKeep && std::all_of(rowsKept, rowsKept + n, [](bool b) { return b; });
}

// Model 0's floor drawn by the face drawing's bands, each band its floor
// rows just before its faces, in its processor's cache: the shadow points
// come with the transforms, each task then marks the shadows of a range of
// faces into a set of its own and compares a slice of the Texture with the
// kept one, and the vertices are placed. Where the last frame left its
// floor in the picture (the same Texture, nothing drawn over it since), the
// bands draw only what its faces covered and the pixels whose shadow mark
// changed.
struct FloorInBands {
    static constexpr int kMaxBands = FaceBins::kMaxBands;
    const FrameInputs* in = nullptr;
    int bands = 0, sets = 1;
    FloorSource source = FloorSource::Draw;
    bool clearRows = false;         // the frame's clears are the bands' own
    bool partial = false;           // the picture holds the last frame's floor outside `redo`
    ClipRect redo{0, 0, 0, 0};
    bool rowsKept[kMaxBands] = {};

    void Draw(int k, Band band)
    {
        ScreenBuffers& s = *in->screen;
        if (clearRows && !partial) {
            const size_t from = size_t(band.ystart) * size_t(s.W);
            const size_t count = size_t(band.yend - band.ystart) * size_t(s.W);
            FillWords(s.FrameBuffer + from, count, 0);
            FillWords(s.ZBuffer + from, count, uint32_t(kDepthClearInt));
        }
        rowsKept[k] = DrawFloorBandOver(*in, band, sets, source, partial ? &redo : nullptr);
        if (source == FloorSource::DrawAndKeep)
            KeepTextureSlice(*in, k, bands);
    }
};

// Whether model 0's floor is drawn by the face drawing's `bands`: where the
// floor and a set of marks per thread fit beside each other (or on one
// thread), and the bands fit the record.
bool FloorDrawnInBands(const FrameRecords& f, int bands)
{
    const int W = f.screen->W, H = f.screen->H;
    const bool alone = f.workers->threadCount == 0;
    return FloorFitsInShadowMask(W, H) && (alone || ShadowMarkSetsFor(W, H, f.workers->threadCount + 1) > 1)
           && bands >= 1 && bands <= FloorInBands::kMaxBands;
}

// The steps of FloorInBands before the faces; gives the placed vertices' range.
ViewBox PrepareFloorInBands(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits,
                            FloorInBands& floor, bool blur)
{
    const int W = f.screen->W, H = f.screen->H;
    floor.in = &in;
    floor.sets = f.workers->threadCount == 0 ? 1 : ShadowMarkSetsFor(W, H, f.workers->threadCount + 1);
    floor.clearRows = !blur;
    const int32_t F = f.mesh->FaceCount;
    const bool compare = f.screen->FloorKept;
    bool same[FloorInBands::kMaxBands] = {};
    const int sets = floor.sets;
    static_assert(FloorInBands::kMaxBands >= Workers::kMaxThreads + 1);
    auto marks = [&in, &same, compare, sets, F](int k) {
        MarkShadowSet(in, k, int32_t(int64_t(F) * k / sets), int32_t(int64_t(F) * (k + 1) / sets));
        if (compare)
            same[k] = KeptTextureSliceMatches(in, k, sets);
    };
    RunWorkers(*f.workers, sets, marks);
    const bool kept = compare && std::all_of(same, same + sets, [](bool b) { return b; });
    floor.source = kept ? FloorSource::Kept : FloorSource::DrawAndKeep;
    const DrawnArea& left = f.screen->drawn;
    floor.partial = kept && !blur && left.floorLeft;
    floor.redo = left.floorRedo;
    return PlaceVertices(f, in, traits);
}

// The row parts of each quarter when the quarter models draw in tiles: rows
// of about quarterTileRows, at most as many as the bins hold (both quarters
// of a row part share a bin); 0 without tiles.
int QuarterTileSplits(const RenderConfig& config, int viewHeight)
{
    if (config.quarterTileRows <= 0)
        return 0;
    const int rows = viewHeight - viewHeight / 2;       // the taller, bottom half
    return std::clamp((rows + config.quarterTileRows - 1) / config.quarterTileRows, 1, FaceBins::kMaxBands / 2);
}

// The quarter models in tiles: every quarter cut into row parts, binned,
// handed out fullest first. The rows a region starts at do not change what
// a pixel gets (the sides are stepped from the top corner), so any row parts
// draw the quarters' picture. Without room for the tiles' entries, the
// thread count's row parts.
void DrawQuarterTiles(const FrameRecords& f, const FrameInputs& in, const RegionClear& clear, int threadSplits)
{
    const int W = f.screen->W, H = f.screen->H;
    FaceBins& bins = *f.faceBins;
    int splits = QuarterTileSplits(*f.config, H);
    if (splits > 0)
        BinFacesByQuarterRows(bins, *f.mesh, *f.workers, f.config->threads, splits, W, H);
    if (splits == 0 || (bins.bandCount == 0 && splits != threadSplits)) {
        splits = threadSplits;
        BinFacesByQuarterRows(bins, *f.mesh, *f.workers, f.config->threads, splits, W, H);
    }
    const int n = 4 * splits;
    int order[2 * FaceBins::kMaxBands];
    assert(n <= int(std::size(order)));
    FullestRegionsFirst(n, order, [&bins, splits](int k) { return QuarterFaces(bins, k, splits).count; });
    auto body = [&in, &bins, &clear, &order, splits, n, W, H](int k) {
        k = order[k];
        const ClipRect rect = ClipRectFor(k, n, W, H);
        FrameInputs mine = in;
        mine.faces = QuarterFaces(bins, k, splits);
        clear.Rect(rect);
        RunDepthPrePassIn(mine, rect);     // each region's own depths first, then its faces
        DrawFacesPerPixel(mine, rect);
    };
    RunWorkers(*f.workers, n, body);
}

// The rows where the binned bands have work: those the faces may write and
// those the regions clear this frame. Model 0's floor covers the view (and
// its bands are the floor's): the whole view.
Band BusyRows(const ModelTraits& traits, const RegionClear& clear, ClipRect written, int H)
{
    if (traits.floorAndShadow)
        return Band{0, H};
    int y0 = written.ystart, y1 = written.yend;
    auto add = [&y0, &y1](const ClipRect& r) {
        if (r.ystart >= r.yend || r.xstart >= r.xend)
            return;
        const bool none = y0 >= y1;
        y0 = none ? r.ystart : std::min(y0, r.ystart);
        y1 = none ? r.yend : std::max(y1, r.yend);
    };
    if (clear.frameBuffer) {
        add(clear.areas.frame);
        add(clear.areas.depth);
        add(clear.areas.phong);
    }
    return y0 < y1 ? Band{y0, y1} : Band{0, H};
}

// Step 12: the face drawing of the triangle and line models. The models
// that may take one pass over the whole view are drawn in bands
// unless told otherwise: every band walks every face or edge whole and
// writes its own rows, which gives the picture of one pass. Binned, the
// bands are laid over the rows with work (BusyRows), model 0's evenly, the
// others' so that each holds about as many faces (or edges): one band a
// thread then does, where equal rows needed several a thread to even out
// and walked the faces crossing them again.
void DispatchFaces(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits, const RegionClear& clear,
                   LineModelPass pass, ClipRect written, FloorInBands* floor = nullptr)
{
    const int W = f.screen->W, H = f.screen->H;
    const bool binned = WantsFaceBins(f, traits);
    const int n = RegionsOf(f, traits, binned);
    const int splits = n / 4;       // the quarter models' row parts
    const FaceBins& bins = *f.faceBins;
    switch (traits.split) {
    case WorkSplit::Bands:
    case WorkSplit::BandsOrWhole:
        if (traits.split == WorkSplit::Bands || pass == LineModelPass::Bands) {
            int bands = n;
            if (binned) {
                const Band rows = BusyRows(traits, clear, written, H);
                const BinItems items = DrawsEdges(traits) ? BinItems::Edges : BinItems::Faces;
                if (traits.floorAndShadow || f.config->evenBands <= 0)
                    BinFacesOverRows(*f.faceBins, *f.mesh, *f.workers, f.config->threads, n, rows, H, items,
                                     FaceColourMap(in));
                else
                    BinFacesInEvenBands(*f.faceBins, *f.mesh, *f.workers, f.config->threads, n, rows.ystart,
                                        rows.yend, H, items, FaceColourMap(in));
                if (bins.bandCount > 0)
                    bands = bins.bandCount;
            }
            const bool laid = binned && bins.bandCount > 0;
            // Even bands are about equal work: each thread takes the same
            // band every frame, whose rows stay in its cache.
            const bool even = laid && !traits.floorAndShadow && f.config->evenBands > 0;
            int order[FaceBins::kMaxBands];
            const bool ordered = binned && !even && bands <= FaceBins::kMaxBands;
            if (ordered)
                FullestRegionsFirst(bands, order, [&bins](int k) { return BandFaces(bins, k).count; });
            if (floor) {
                assert(bands <= FloorInBands::kMaxBands);
                floor->bands = bands;       // the bins may lay fewer over a view of few rows
            }
            auto body = [&in, &bins, &clear, &order, floor, binned, ordered, laid, bands, H](int k) {
                FrameInputs mine = in;
                if (ordered)
                    k = order[k];
                if (binned)
                    mine.faces = BandFaces(bins, k);
                const Band band = laid ? BinnedBand(bins, k) : BandFor(k, bands, H);
                clear.Rows(band.ystart, band.yend);
                if (floor)
                    floor->Draw(k, band);
                DrawFacesBand(mine, band);
            };
            if (even)
                RunWorkersOwnFirst(*f.workers, bands, body);
            else
                RunWorkers(*f.workers, bands, body);
        } else {
            DrawFacesMainThread(in);
        }
        break;
    case WorkSplit::MainThread: {
        // The nodes in slices of the vertices with a chosen count.
        const int32_t V = f.mesh->VertexCount;
        const RenderConfig& c = *f.config;
        const int slices = traits.primitive == Primitive::Vertices && c.threads > 0 && c.nodesPerSlice > 0
                               ? std::clamp(V / c.nodesPerSlice, 1, kSlicesPerThread * c.threads)
                               : 1;
        if (slices == 1) {
            DrawFacesMainThread(in);
            break;
        }
        auto body = [&in, slices, V](int k) {
            DrawNodes(in, int32_t(int64_t(V) * k / slices), int32_t(int64_t(V) * (k + 1) / slices));
        };
        RunWorkers(*f.workers, slices, body);
        break;
    }
    case WorkSplit::Quarters: {
        if (binned) {
            DrawQuarterTiles(f, in, clear, splits);
            break;
        }
        auto body = [&in, &clear, n, W, H](int k) {
            const ClipRect rect = ClipRectFor(k, n, W, H);
            clear.Rect(rect);
            RunDepthPrePassIn(in, rect);     // each region's own depths first, then its faces
            DrawFacesPerPixel(in, rect);
        };
        RunWorkers(*f.workers, n, body);
        break;
    }
    case WorkSplit::Peel: {
        // The layer passes in the tiles' row parts too (taken in index order).
        FrameInputs peel = in;
        int peelSplits = splits;
        if (binned) {
            const int tiles = QuarterTileSplits(*f.config, H);
            if (tiles > 0) {
                BinFacesByQuarterRows(*f.faceBins, *f.mesh, *f.workers, f.config->threads, tiles, W, H);
                if (bins.bandCount > 0)
                    peelSplits = tiles;
            }
            if (peelSplits != tiles)
                BinFacesByQuarterRows(*f.faceBins, *f.mesh, *f.workers, f.config->threads, splits, W, H);
            peel.bins = &bins;
        }
        RenderConfig split = *f.config;
        split.quarterRowSplits = peelSplits;
        DrawDepthPeeling(peel, *f.workers, *f.layerPool, *f.platform, split);
        break;
    }
    }
}

// The pixels the faces, edges or points over vertices in `box` may write:
// the box widened past the rounding of the corners, in the view.
ClipRect WrittenArea(const ViewBox& box, ClipRect whole)
{
    constexpr int kMargin = 2;
    if (!box.bounded)
        return whole;
    const int x0 = int(std::floor(box.x0)) - kMargin, x1 = int(std::ceil(box.x1)) + kMargin + 1;
    const int y0 = int(std::floor(box.y0)) - kMargin, y1 = int(std::ceil(box.y1)) + kMargin + 1;
    return ClipRect{std::max(y0, whole.ystart), std::min(y1, whole.yend), std::max(x0, whole.xstart),
                    std::min(x1, whole.xend)};
}

} // namespace

bool BinsFaces(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount)
{
    const bool walk = (traits.primitive == Primitive::Faces || DrawsEdges(traits)) && traits.split != WorkSplit::MainThread;
    // One even band holds every face: binning would only copy the face list.
    const bool oneBand = config.evenBands == 1 && !traits.floorAndShadow && !UsesQuarters(traits);
    return config.threads != 0 && config.binnedRegions > 0 && walk && faceCount >= config.binFacesFrom && !oneBand;
}

int FaceDrawingRegions(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount)
{
    if (!BinsFaces(config, traits, faceCount))
        return DrawingRegions(traits, config);
    constexpr int kQuarters = 4;
    if (traits.floorAndShadow && config.floorRegions > 0)
        return config.floorRegions;
    const int r = config.binnedRegions;
    if (UsesQuarters(traits))
        return kQuarters * ((r + kQuarters - 1) / kQuarters);
    // The band models but model 0 take the even bands.
    return config.evenBands > 0 && !traits.floorAndShadow ? config.evenBands : r;
}

void DrawFrame(const FrameRecords& f, LineModelPass pass)
{
    Mesh& m = *f.mesh;
    ViewState& v = *f.view;
    const int model = FrameModel(v, DrawModel(*f.buttons));
    const ModelTraits& traits = TraitsOf(model);
    const bool fileColours = traits.fill == FaceFill::FileColours;
    const ClearAreas clearAreas = ClearAreasOf(f, traits);
    const RegionClear regionClear = RegionClearOf(f, traits, pass, clearAreas);
    const bool blur = ButtonState(*f.buttons, Row::MotionBlur) != State::Off;
    // An object with nothing to draw gets the cleared picture and the
    // overlays; one of points alone is drawn by the models that draw points.
    const bool drawable =
        m.VertexCount > 0 && (m.FaceCount > 0 || traits.primitive == Primitive::Vertices || fileColours);
    FloorInBands floor;
    bool floorInBands = false;
    if (drawable && traits.floorAndShadow && traits.split == WorkSplit::Bands) {
        floor.bands = RegionsOf(f, traits, WantsFaceBins(f, traits));
        floorInBands = FloorDrawnInBands(f, floor.bands);
    }
    if (!regionClear.frameBuffer && (blur || !floorInBands))
        ClearBuffers(f, traits, clearAreas);
    if (f.camera) {
        // The camera's own turn for the normals; the vertex pass places the positions by it.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                v.ViewMatrix.m[3 * j + i] = f.camera->normals[i][j];
                v.ScaledViewMatrix.m[3 * j + i] = f.camera->linear[i][j];
            }
    } else {
        v.ViewMatrix = ViewTurningMatrix(v, m.look);
        v.ScaledViewMatrix = v.ViewMatrix;
        ScaleMatrix(v.ScaledViewMatrix, v.ZoomScale);
    }
    TransformControlPoints(f);

    const ClipRect whole{0, f.screen->H, 0, f.screen->W};
    ClipRect written{0, 0, 0, 0}, faces{0, 0, 0, 0};
    if (drawable && fileColours) {
        const FrameInputs in{&m, f.lights, f.materials, f.screen, model, {}, nullptr, f.config->spanLanes};
        if (!f.camera)
            PrepareVertices(f, in, traits);
        written = whole;
        if (f.fileColours)
            DrawFileColours(f, *f.fileColours);
    } else if (drawable) {
        assert(m.MergedVertexCount >= 0 && m.MergedVertexCount <= m.VertexCount);
        const FrameInputs in{&m, f.lights, f.materials, f.screen, model, {}, nullptr, f.config->spanLanes};
        if (floorInBands) {
            TransformVertices(f, traits, &in);
            faces = WrittenArea(PrepareFloorInBands(f, in, traits, floor, blur), whole);
            written = whole;        // the floor covers the view
            DispatchFaces(f, in, traits, regionClear, pass, whole, &floor);
            if (floor.source != FloorSource::Kept)
                f.screen->FloorKept =
                    std::all_of(floor.rowsKept, floor.rowsKept + floor.bands, [](bool b) { return b; });
        } else {
            if (traits.floorAndShadow) {
                TransformVertices(f, traits);
                DrawFloor(f, in, traits);
                PlaceVertices(f, in, traits);
                written = whole;        // the floor covers the view
            } else {
                written = WrittenArea(PrepareVertices(f, in, traits), whole);
            }
            DispatchFaces(f, in, traits, regionClear, pass, written);
        }
    }
    const bool overlays = DrawOverlays(f);
    KeepDrawnArea(f, traits, written, !blur && !overlays);
    if (floorInBands && !blur && !overlays && f.screen->FloorKept) {
        f.screen->drawn.floorLeft = true;
        f.screen->drawn.floorRedo = faces;
    }
}
