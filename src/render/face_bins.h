// The shared front end of the face walks. Once per frame each face's rows
// are looked up once, the faces spread over the pool's tasks, and the face is
// put, in index order, into the bin of every row band it may touch. A region
// then walks only its own bin. Its own tests still decide which faces it
// draws, and its fillers start each side from the top corner with exact
// integer advances, so a band gets the edge state the full walk gives it at
// its first row and the picture is the full walk's.
#pragma once

#include "platform/workers.h"
#include "raster/regions.h"
#include "render/frame_records.h"

#include <cstddef>
#include <cstdint>

struct Mesh;
struct Platform;

struct FaceBins {
    static constexpr int kMaxBands = 64;
    static constexpr int kMaxChunks = 64;      // the face ranges the two passes split into
    // Per face: first band | last band << 8 (fine bands, with even bands),
    // or kNoBands.
    static constexpr uint16_t kNoBands = 0xFFFF;
    uint16_t* bandRanges = nullptr;
    uint32_t* colours = nullptr;               // per face, beside bandRanges: Cf when coloursFormed
    size_t rangeCapacity = 0;                  // faces
    bool coloursFormed = false;                // this frame's binning formed `colours`
    int32_t* entries = nullptr;                // bin b: entries[start[b] .. start[b + 1])
    size_t capacity = 0;                       // entries
    int bandCount = 0;                         // 0: no bins this frame, every region walks every face
    int32_t bandStart[kMaxBands + 1] = {};     // rows: band b is [bandStart[b], bandStart[b + 1])
    int32_t start[kMaxBands + 1] = {};
    int32_t counts[kMaxChunks][kMaxBands + 1] = {};
    // Even bands: counts[c][b] first holds chunk c's faces whose first fine
    // band is b, lasts[c][b] those whose last is b; bandOfFine the band each
    // fine band went to.
    int32_t lasts[kMaxChunks][kMaxBands] = {};
    uint8_t bandOfFine[kMaxBands] = {};
    // The band of each row for views up to kRowTableRows rows, set with bandStart.
    static constexpr int kRowTableRows = 8192;
    int rowTableRows = 0;
    uint8_t rowBand[kRowTableRows] = {};
};

// Bin entries reserved per face (faces crossing band boundaries take one
// entry per band) plus a fixed slack; a frame needing more walks every face.
constexpr size_t kBinEntriesPerFace = 2;
constexpr size_t kBinEntriesSlack = 65536;

// Makes room for `faceCount` faces or edges (kept while big enough, whole
// pages); false (no bins, nothing kept) when the pages cannot be had.
bool ReserveFaceBins(FaceBins& bins, Platform& platform, int32_t faceCount);
void ReleaseFaceBins(FaceBins& bins, Platform& platform);

// What the bins hold, placed by which rows.
enum class BinItems : uint8_t {
    Faces,          // the faces, by the rows of their corners' P
    FaceShadows,    // the faces, by the rows of their corners' shadow points (model 0's floor pass)
    Edges,          // the mesh's edges, by their two ends' rows (the line models; the lists hold edge indices)
};

// Bins the mesh's `items` (its ViewCorners filled for this frame) into the
// row bands of the `bandCount` bands (BandFor), or the faces into the quarter
// regions' row parts (2 x quarterSplits bands, both quarters of a row part
// sharing one bin). Leaves bandCount 0 when the
// entries do not fit. The passes run as `tasks` pool tasks. With
// `faceColourMap` (the LightMap, for the models with one colour per face)
// the counting pass also forms each face's Cf once, for every band it
// reaches (ViewVertexNormals filled for this frame).
void BinFacesByBands(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int bandCount, int viewHeight,
                     BinItems items = BinItems::Faces, const uint32_t* faceColourMap = nullptr);
// Bins into `bandCount` bands whose edges are placed so that each holds
// about as many items: the items are counted in kMaxBands fine bands over
// rows [rowsFrom, rowsTo) (the first and last also take the rows beyond), and
// each band is a run of fine bands. The bands' rows are in bandStart.
void BinFacesInEvenBands(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int bandCount, int rowsFrom,
                         int rowsTo, int viewHeight, BinItems items = BinItems::Faces,
                         const uint32_t* faceColourMap = nullptr);
// BinFacesByBands with the bands laid over `rows` alone, the rows where this
// frame has work: band 0 starts at row 0 and the last ends at viewHeight, the
// cuts between them spread evenly over `rows`; no more bands than those rows
// (bins.bandCount says how many). Any rows draw the picture of one pass (see
// above), so the threads share the object's rows instead of idling on empty
// ones.
void BinFacesOverRows(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int bandCount, Band rows,
                      int viewHeight, BinItems items = BinItems::Faces, const uint32_t* faceColourMap = nullptr);
// The rows of bin k.
Band BinnedBand(const FaceBins& bins, int k);
void BinFacesByQuarterRows(FaceBins& bins, const Mesh& mesh, Workers& workers, int tasks, int quarterSplits,
                           int viewWidth, int viewHeight);

// The faces of band k (or of quarter region k of 4 x quarterSplits); every
// face when there are no bins.
FaceList BandFaces(const FaceBins& bins, int k);
FaceList QuarterFaces(const FaceBins& bins, int k, int quarterSplits);

// The binned regions in the order they are handed out: the fullest bins
// first, so the long walks start at once and the short ones fill the gaps
// (an object's faces seldom spread evenly over the rows: with the regions
// taken top to bottom, two full ones often fell to one thread at the end).
// Equal counts keep their order. An insertion sort, since std::stable_sort
// takes a buffer from the heap and the frame allocates nothing.
template <typename CountFn> void FullestRegionsFirst(int n, int* order, CountFn&& count)
{
    for (int i = 0; i < n; ++i) {
        const int k = order[i] = i;
        const auto c = count(k);
        int j = i;
        for (; j > 0 && count(order[j - 1]) < c; --j)
            order[j] = order[j - 1];
        order[j] = k;
    }
}
