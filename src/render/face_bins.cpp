// Face binning: a counting pass, offsets, a filling pass.
#include "render/face_bins.h"

#include "platform/platform.h"
#include "render/corner_formulas.h"
#include "render/view_corners.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr int kBandShift = 8;
constexpr uint16_t kBandMask = 0xFF;

// The band holding row y: the number of band ends at or above y.
inline int BandOfRow(const FaceBins& bins, int32_t y)
{
    if (y < bins.rowTableRows)
        return bins.rowBand[y];
    const int32_t* ends = bins.bandStart + 1;
    return int(std::upper_bound(ends, ends + bins.bandCount, y) - ends);
}

// The row table for this frame's bands (bandStart and bandCount set): two
// searches per face were a good part of the counting pass.
void SetRowBands(FaceBins& bins, int viewHeight)
{
    static_assert(FaceBins::kMaxBands <= UINT8_MAX + 1);
    bins.rowTableRows = 0;
    const int rows = std::min(viewHeight, FaceBins::kRowTableRows);
    for (int band = 0; band < bins.bandCount; ++band)
        for (int32_t y = std::max(bins.bandStart[band], 0); y < std::min(bins.bandStart[band + 1], rows); ++y)
            bins.rowBand[y] = uint8_t(band);
    bins.rowTableRows = rows;
}

struct BinJob {
    FaceBins* bins;
    const Mesh* mesh;
    int chunks;
    int viewHeight;
    bool shadowPoints;      // the rows of the vertices' shadow points, not of their positions
    bool edges;             // the items are the mesh's edges, not its faces
    const uint32_t* faceColourMap;  // with it, Cf of each face with rows into bins->colours
    bool even = false;      // the bands so far are fine bands: counts get the firsts, lasts the lasts

    int32_t Items() const { return edges ? mesh->EdgeCount : mesh->FaceCount; }
    int32_t ChunkBegin(int c) const { return int32_t(int64_t(Items()) * c / chunks); }

    // Pass 1: each face's bands (a superset of those whose rows it can
    // touch: rows ymin .. ymax inclusive), and the chunk's count per band.
    void Count(int c) const
    {
        FaceBins& b = *bins;
        int32_t* count = b.counts[c];
        int32_t* lasts = b.lasts[c];
        std::fill(count, count + b.bandCount + 1, 0);
        if (even)
            std::fill(lasts, lasts + b.bandCount, 0);
        const VertexCorner* corners = mesh->ViewCorners;
        const int32_t last = viewHeight - 1;
        auto row = [this, corners](int32_t i) {
            return int32_t(shadowPoints ? corners[i].shadow.y : corners[i].at.p.y);
        };
        for (int32_t f = ChunkBegin(c), end = ChunkBegin(c + 1); f < end; ++f) {
            int32_t y0, y1, y2;
            if (edges) {
                const Edge edge = mesh->Edges[f];
                y0 = row(edge.a), y1 = y2 = row(edge.b);
            } else {
                const Face face = mesh->Faces[f];
                y0 = row(face.i0), y1 = row(face.i1), y2 = row(face.i2);
            }
            const int32_t ymin = std::min({y0, y1, y2}), ymax = std::max({y0, y1, y2});
            if (ymax < 0 || ymin > last) {
                b.bandRanges[f] = FaceBins::kNoBands;
                continue;
            }
            const int first = BandOfRow(b, std::max(ymin, 0)), final = BandOfRow(b, std::min(ymax, last));
            b.bandRanges[f] = uint16_t(first | final << kBandShift);
            ++count[first];         // differences: bands first .. final
            if (even)
                ++lasts[final];
            else
                --count[final + 1];
        }
        if (!even)
            for (int band = 1; band < b.bandCount; ++band)
                count[band] += count[band - 1];
        if (faceColourMap)
            FormColours(c);
    }

    // Cf of the chunk's faces that have rows, a block at a time: first every
    // LightMap index, each texel asked for, then the texels, so the reads of
    // one block overlap.
    void FormColours(int c) const
    {
        constexpr int32_t kBlock = 32;
        constexpr uint32_t kNoColour = UINT32_MAX;
        FaceBins& b = *bins;
        const Float3* n = mesh->ViewVertexNormals;
        const VertexCorner* corners = mesh->ViewCorners;
        for (int32_t from = ChunkBegin(c), end = ChunkBegin(c + 1); from < end; from += kBlock) {
            const int32_t to = std::min(from + kBlock, end);
            for (int32_t f = from; f < to; ++f) {
                const Face face = mesh->Faces[f];
                const int16_t y0 = corners[face.i0].at.p.y, y1 = corners[face.i1].at.p.y, y2 = corners[face.i2].at.p.y;
                // Faces on one row or outside the view draw nothing.
                if (b.bandRanges[f] == FaceBins::kNoBands || (y0 == y1 && y1 == y2)) {
                    b.colours[f] = kNoColour;
                    continue;
                }
                const int32_t index = FaceColourIndex(n[face.i0], n[face.i1], n[face.i2]);
                Prefetch(faceColourMap + index);
                b.colours[f] = uint32_t(index);
            }
            for (int32_t f = from; f < to; ++f)
                if (b.colours[f] != kNoColour)
                    b.colours[f] = faceColourMap[b.colours[f]] | kFaceColourByte3;
        }
    }

    // Pass 2: the chunk's faces in index order into their bins, each from
    // the chunk's own offset.
    void Fill(int c) const
    {
        FaceBins& b = *bins;
        int32_t* next = b.counts[c];
        for (int32_t f = ChunkBegin(c), end = ChunkBegin(c + 1); f < end; ++f) {
            const uint16_t range = b.bandRanges[f];
            if (range == FaceBins::kNoBands)
                continue;
            int band = range & kBandMask, final = range >> kBandShift;
            if (even) {
                band = b.bandOfFine[band];
                final = b.bandOfFine[final];
            }
            for (; band <= final; ++band)
                b.entries[next[band]++] = f;
        }
    }
};

// The fine bands' counts (firsts in counts, lasts in lasts) turned into
// `bandCount` runs of fine bands holding about as many items each: the
// bands' rows, each fine band's band, and per chunk the items reaching each
// band (those starting at or above its last fine band less those ending
// above its first) in counts.
void FormEvenBands(FaceBins& bins, int chunks, int bandCount, int viewHeight)
{
    const int fine = bins.bandCount;
    assert(bandCount <= fine);
    int64_t reach[FaceBins::kMaxBands] = {};      // items reaching each fine band
    int64_t open = 0, all = 0;
    for (int k = 0; k < fine; ++k) {
        int64_t firsts = 0, lasts = 0;
        for (int c = 0; c < chunks; ++c) {
            firsts += bins.counts[c][k];
            lasts += bins.lasts[c][k];
        }
        open += firsts;
        reach[k] = open;
        all += open;
        open -= lasts;
    }
    // Band j starts after the fine band where the running sum reaches
    // j / bandCount of the whole, and holds at least one fine band (the fill
    // puts an item into every band from its first's to its last's).
    int firstFine[FaceBins::kMaxBands + 1];
    firstFine[0] = 0;
    int64_t sum = 0;
    int k = 0;
    for (int j = 1; j < bandCount; ++j) {
        while (k < fine && sum * bandCount < all * j)
            sum += reach[k++];
        firstFine[j] = std::clamp(k, firstFine[j - 1] + 1, fine - (bandCount - j));
    }
    firstFine[bandCount] = fine;
    for (int j = 0; j < bandCount; ++j)
        for (int f = firstFine[j]; f < firstFine[j + 1]; ++f)
            bins.bandOfFine[f] = uint8_t(j);
    int32_t fineStart[FaceBins::kMaxBands + 1];
    std::copy(bins.bandStart, bins.bandStart + fine + 1, fineStart);
    for (int j = 0; j <= bandCount; ++j)
        bins.bandStart[j] = fineStart[firstFine[j]];
    bins.bandStart[bandCount] = viewHeight;
    for (int c = 0; c < chunks; ++c) {
        int32_t* count = bins.counts[c];
        const int32_t* lasts = bins.lasts[c];
        int32_t startedBy[FaceBins::kMaxBands + 1], endedBefore[FaceBins::kMaxBands + 1];
        startedBy[0] = endedBefore[0] = 0;
        for (int f = 0; f < fine; ++f) {
            startedBy[f + 1] = startedBy[f] + count[f];
            endedBefore[f + 1] = endedBefore[f] + lasts[f];
        }
        for (int j = 0; j < bandCount; ++j)
            count[j] = startedBy[firstFine[j + 1]] - endedBefore[firstFine[j]];
    }
    bins.bandCount = bandCount;
    bins.rowTableRows = 0;      // the row table holds the fine bands
}

void BinFaces(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int viewHeight, BinItems items,
              const uint32_t* faceColourMap = nullptr, int evenBands = 0)
{
    const bool shadowPoints = items == BinItems::FaceShadows, edges = items == BinItems::Edges;
    // Two chunks per task: a thread held up elsewhere leaves one to the
    // others, and the offsets read few rows of counts (four a task took twice
    // as long for them, 5.8 against 2.3 us at 8 threads).
    constexpr int kChunksPerTask = 2;
    BinJob job{&bins, &mesh, std::clamp(kChunksPerTask * tasks, 1, FaceBins::kMaxChunks), viewHeight, shadowPoints, edges,
               edges || !bins.colours ? nullptr : faceColourMap};
    job.even = evenBands > 0;
    bins.coloursFormed = false;
    if (bins.rangeCapacity < size_t(std::max(job.Items(), 0)) || job.Items() <= 0) {
        bins.bandCount = 0;
        return;
    }
    // A chunk falls to the same thread in both passes (and every frame), so
    // its face ranges and counts stay in that thread's cache.
    auto count = [&job](int c) { job.Count(c); };
    RunWorkersOwnFirst(workers, job.chunks, count);
    if (job.even)
        FormEvenBands(bins, job.chunks, evenBands, viewHeight);
    // Offsets: bins one after another, within a bin the chunks in order.
    // The chunks' rows of counts are read in turn, each once for the bins'
    // sizes and once for the offsets (walking a bin down the chunks missed
    // the cache on every row, and the rows were written by other threads).
    const int bands = bins.bandCount;
    int64_t next[FaceBins::kMaxBands] = {};
    for (int c = 0; c < job.chunks; ++c)
        for (int band = 0; band < bands; ++band)
            next[band] += bins.counts[c][band];
    int64_t total = 0;
    for (int band = 0; band < bands; ++band) {
        const int64_t size = next[band];
        bins.start[band] = int32_t(std::min<int64_t>(total, INT32_MAX));
        next[band] = total;
        total += size;
    }
    if (total > int64_t(bins.capacity) || total > INT32_MAX) {
        bins.bandCount = 0;
        return;
    }
    for (int c = 0; c < job.chunks; ++c)
        for (int band = 0; band < bands; ++band) {
            const int32_t n = bins.counts[c][band];
            bins.counts[c][band] = int32_t(next[band]);
            next[band] += n;
        }
    bins.start[bands] = int32_t(total);
    auto fill = [&job](int c) { job.Fill(c); };
    RunWorkersOwnFirst(workers, job.chunks, fill);
    bins.coloursFormed = job.faceColourMap != nullptr;
}

} // namespace

bool ReserveFaceBins(FaceBins& bins, Platform& platform, int32_t faceCount)
{
    const size_t faces = faceCount > 0 ? size_t(faceCount) : 0;
    if (bins.rangeCapacity >= faces && bins.bandRanges)
        return true;
    ReleaseFaceBins(bins, platform);
    const size_t entries = faces * kBinEntriesPerFace + kBinEntriesSlack;
    void* ranges = ReservePages(platform, faces * sizeof(uint16_t));
    void* block = ranges ? ReservePages(platform, entries * sizeof(int32_t)) : nullptr;
    if (!block) {
        ReleasePages(platform, ranges);
        return false;
    }
    // Without room for the colours the walks form Cf themselves.
    bins.colours = static_cast<uint32_t*>(ReservePages(platform, faces * sizeof(uint32_t)));
    bins.bandRanges = static_cast<uint16_t*>(ranges);
    bins.rangeCapacity = faces;
    bins.entries = static_cast<int32_t*>(block);
    bins.capacity = entries;
    return true;
}

void ReleaseFaceBins(FaceBins& bins, Platform& platform)
{
    ReleasePages(platform, bins.bandRanges);
    ReleasePages(platform, bins.entries);
    ReleasePages(platform, bins.colours);
    bins.bandRanges = nullptr;
    bins.entries = nullptr;
    bins.colours = nullptr;
    bins.rangeCapacity = bins.capacity = 0;
    bins.bandCount = 0;
    bins.coloursFormed = false;
}

void BinFacesByBands(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int bandCount, int viewHeight,
                     BinItems items, const uint32_t* faceColourMap)
{
    assert(bandCount >= 1);
    if (bandCount > FaceBins::kMaxBands) {
        bins.bandCount = 0;
        return;
    }
    bins.bandCount = bandCount;
    for (int k = 0; k < bandCount; ++k)
        bins.bandStart[k] = BandFor(k, bandCount, viewHeight).ystart;
    bins.bandStart[bandCount] = viewHeight;
    SetRowBands(bins, viewHeight);
    BinFaces(bins, mesh, workers, tasks, viewHeight, items, faceColourMap);
}

void BinFacesOverRows(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int bandCount, Band rows,
                      int viewHeight, BinItems items, const uint32_t* faceColourMap)
{
    assert(bandCount >= 1);
    rows.ystart = std::clamp(rows.ystart, 0, viewHeight);
    rows.yend = std::clamp(rows.yend, rows.ystart, viewHeight);
    const int busy = rows.yend - rows.ystart;
    bandCount = std::min(bandCount, std::max(busy, 1));
    if (bandCount > FaceBins::kMaxBands) {
        bins.bandCount = 0;
        return;
    }
    bins.bandCount = bandCount;
    bins.bandStart[0] = 0;
    for (int k = 1; k < bandCount; ++k)
        bins.bandStart[k] = rows.ystart + int(int64_t(k) * busy / bandCount);
    bins.bandStart[bandCount] = viewHeight;
    SetRowBands(bins, viewHeight);
    BinFaces(bins, mesh, workers, tasks, viewHeight, items, faceColourMap);
}

Band BinnedBand(const FaceBins& bins, int k) { return Band{bins.bandStart[k], bins.bandStart[k + 1]}; }

void BinFacesByQuarterRows(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int quarterSplits,
                           int viewWidth, int viewHeight)
{
    assert(quarterSplits >= 1);
    const int bands = 2 * quarterSplits, regionCount = 4 * quarterSplits;
    if (bands > FaceBins::kMaxBands) {
        bins.bandCount = 0;
        return;
    }
    bins.bandCount = bands;
    // Row part j of the top quarters, then of the bottom ones (quarter 2).
    for (int j = 0; j < quarterSplits; ++j) {
        bins.bandStart[j] = ClipRectFor(j, regionCount, viewWidth, viewHeight).ystart;
        bins.bandStart[quarterSplits + j] = ClipRectFor(2 * quarterSplits + j, regionCount, viewWidth, viewHeight).ystart;
    }
    bins.bandStart[bands] = viewHeight;
    SetRowBands(bins, viewHeight);
    BinFaces(bins, mesh, workers, tasks, viewHeight, BinItems::Faces);
}

void BinFacesInEvenBands(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int bandCount, int rowsFrom,
                         int rowsTo, int viewHeight, BinItems items, const uint32_t* faceColourMap)
{
    assert(bandCount >= 1);
    rowsFrom = std::clamp(rowsFrom, 0, viewHeight);
    rowsTo = std::clamp(rowsTo, rowsFrom, viewHeight);
    constexpr int kFine = FaceBins::kMaxBands;
    if (bandCount > kFine) {
        bins.bandCount = 0;
        return;
    }
    const int span = rowsTo - rowsFrom;
    bins.bandCount = kFine;
    for (int k = 0; k < kFine; ++k)
        bins.bandStart[k] = k == 0 ? 0 : rowsFrom + int(int64_t(span) * k / kFine);
    bins.bandStart[kFine] = viewHeight;
    SetRowBands(bins, viewHeight);
    BinFaces(bins, mesh, workers, tasks, viewHeight, items, faceColourMap, bandCount);
}

FaceList BandFaces(const FaceBins& bins, int k)
{
    if (bins.bandCount == 0)
        return FaceList{};
    return FaceList{bins.entries + bins.start[k], bins.start[k + 1] - bins.start[k],
                    bins.coloursFormed ? bins.colours : nullptr};
}

FaceList QuarterFaces(const FaceBins& bins, int k, int quarterSplits)
{
    const int quarter = k / quarterSplits, part = k % quarterSplits;
    return BandFaces(bins, (quarter >= 2 ? quarterSplits : 0) + part);
}
