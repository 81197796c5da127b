// Removal of redundant (coincident) and orphan (unused) vertices.
//
// The results are those of the plain scans: for each vertex i in order, every
// earlier live vertex j inside the half-open box around i is merged into i
// (so of a group the highest index survives, at its own position); survivors
// keep their order; faces with two equal indices are dropped. Instead of
// comparing every pair, each vertex looks for its first later partner among
// the vertices of the neighbouring cells of a spatial hash grid.
#include "scene/cleanup.h"

#include "platform/platform.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kNone = -1;
constexpr float kNormalTolerance = 0.001f;
constexpr double kCellReaches = 4.0;
// A partner is at most a quarter cell away; 0.3 leaves room for rounding.
constexpr double kNearSide = 0.3;

// The box test of the scan: pos(i) - t < pos(j) <= pos(i) + t on every axis,
// in 32-bit floats. False whenever a value is not finite.
bool InBox(const Float3& i, const Float3& j, float t)
{
    return i.x - t < j.x && j.x <= i.x + t && i.y - t < j.y && j.y <= i.y + t && i.z - t < j.z && j.z <= i.z + t;
}

bool Finite(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct CellSlot {
    int32_t key[3];
    int32_t cell;       // kNone: empty slot
};

struct Grid {
    double origin[3];
    double inverseSize;
    CellSlot* slots;
    uint64_t mask;
    int32_t* start;     // vertices of cell c: order[start[c] .. start[c + 1])
    int32_t* order;     // by cell, ascending index within a cell
    int32_t cells;
};

int32_t CellCoordinate(double p, double origin, double inverseSize)
{
    // Coordinates stay below 2^23 (see FindPartners); the clamp only guards
    // that bound, and a clamp keeps neighbouring coordinates at most one
    // apart, so it could only make cells share, never lose a neighbour.
    const double k = std::floor((p - origin) * inverseSize);
    constexpr double kLimit = 1 << 30;
    return k < -kLimit ? int32_t(-kLimit) : (k > kLimit ? int32_t(kLimit) : int32_t(k));
}

// A full 64-bit mix per coordinate, so neighbouring cells spread over the table.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
}

uint64_t HashCell(const int32_t k[3])
{
    return Mix(uint64_t(uint32_t(k[0])) | uint64_t(uint32_t(k[1])) << 32) ^ Mix(uint64_t(uint32_t(k[2])) + 0x9E3779B97F4A7C15ull);
}

// What FindCell does with a cell not in the table.
enum class IfAbsent : uint8_t { Insert, ReturnNone };

// The cell id of `k`; an absent one is added or gives kNone.
int32_t FindCell(Grid& g, const int32_t k[3], IfAbsent absent)
{
    const bool insert = absent == IfAbsent::Insert;
    for (uint64_t s = HashCell(k) & g.mask;; s = (s + 1) & g.mask) {
        CellSlot& slot = g.slots[s];
        if (slot.cell == kNone) {
            if (!insert)
                return kNone;
            std::memcpy(slot.key, k, sizeof slot.key);
            slot.cell = g.cells++;
            return slot.cell;
        }
        if (slot.key[0] == k[0] && slot.key[1] == k[1] && slot.key[2] == k[2])
            return slot.cell;
    }
}

void CellOf(const Grid& g, const Float3& p, int32_t k[3])
{
    k[0] = CellCoordinate(p.x, g.origin[0], g.inverseSize);
    k[1] = CellCoordinate(p.y, g.origin[1], g.inverseSize);
    k[2] = CellCoordinate(p.z, g.origin[2], g.inverseSize);
}

uint64_t TableSlots(int32_t vertexCount)
{
    uint64_t n = 16;
    while (n < uint64_t(vertexCount) * 2)
        n *= 2;
    return n;
}

// Scratch of RemoveRedundantVertices, one block: target, cell of each
// vertex, order, cell starts, hash slots.
size_t RedundantScratchBytes(int32_t v)
{
    return size_t(v) * 4 * sizeof(int32_t) + sizeof(int32_t) * 2 + TableSlots(v) * sizeof(CellSlot);
}

// target[x] = the first later vertex whose box holds x (the one x is merged
// into), or kNone.
void FindPartners(const Mesh& mesh, float t, bool normalCare, Grid& g, int32_t* cellOf, int32_t* target)
{
    const int32_t n = mesh.VertexCount;
    const Float3* p = mesh.Vertices;
    std::fill(target, target + n, kNone);
    if (!(t > 0.f))
        return;     // no box holds anything (and NaN matches nothing)

    double lo[3] = {0, 0, 0}, largest = 0;
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
        if (!Finite(p[i]))
            continue;
        const float c[3] = {p[i].x, p[i].y, p[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = any ? std::min(lo[a], double(c[a])) : double(c[a]);
            largest = std::max(largest, std::fabs(double(c[a])));
        }
        any = true;
    }
    if (!any)
        return;
    // A matching pair differs by at most `reach` per axis: t plus the
    // rounding of pos(i) +- t. Cells are four reaches wide. (The rounding
    // term also keeps cell coordinates below 2^23, where their fractions are
    // exact enough for the side test.)
    const double reach = double(t) + (largest + double(t)) * 0x1p-22;
    std::copy(lo, lo + 3, g.origin);
    g.inverseSize = 1.0 / (kCellReaches * reach);

    std::fill(g.slots, g.slots + g.mask + 1, CellSlot{{0, 0, 0}, kNone});
    g.cells = 0;
    for (int32_t i = 0; i < n; ++i) {
        cellOf[i] = kNone;
        if (!Finite(p[i]))
            continue;
        int32_t k[3];
        CellOf(g, p[i], k);
        cellOf[i] = FindCell(g, k, IfAbsent::Insert);
    }
    // Counting sort by cell; ascending index inside each cell.
    std::fill(g.start, g.start + g.cells + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        if (cellOf[i] != kNone)
            ++g.start[cellOf[i] + 1];
    for (int32_t c = 0; c < g.cells; ++c)
        g.start[c + 1] += g.start[c];
    for (int32_t i = 0; i < n; ++i)
        if (cellOf[i] != kNone)
            g.order[g.start[cellOf[i]]++] = i;
    for (int32_t c = g.cells; c > 0; --c)
        g.start[c] = g.start[c - 1];
    g.start[0] = 0;

    const Float3* normals = mesh.VertexNormals;
    for (int32_t x = 0; x < n; ++x) {
        if (cellOf[x] == kNone)
            continue;
        // A partner lies within a quarter cell on each axis, so only the side
        // of the cell the vertex is near can hold one.
        int32_t k[3];
        int from[3], to[3];
        const float c[3] = {p[x].x, p[x].y, p[x].z};
        for (int a = 0; a < 3; ++a) {
            const double q = (double(c[a]) - g.origin[a]) * g.inverseSize;
            const double f = q - std::floor(q);
            k[a] = CellCoordinate(c[a], g.origin[a], g.inverseSize);
            from[a] = f < kNearSide ? -1 : 0;
            to[a] = f > 1 - kNearSide ? 1 : 0;
        }
        int32_t best = std::numeric_limits<int32_t>::max();
        for (int dx = from[0]; dx <= to[0]; ++dx)
            for (int dy = from[1]; dy <= to[1]; ++dy)
                for (int dz = from[2]; dz <= to[2]; ++dz) {
                    const int32_t nk[3] = {k[0] + dx, k[1] + dy, k[2] + dz};
                    const int32_t cell = (dx | dy | dz) == 0 ? cellOf[x] : FindCell(g, nk, IfAbsent::ReturnNone);
                    if (cell == kNone)
                        continue;
                    const int32_t* first = g.order + g.start[cell];
                    const int32_t* last = g.order + g.start[cell + 1];
                    for (const int32_t* q = std::upper_bound(first, last, x); q != last && *q < best; ++q) {
                        if (InBox(p[*q], p[x], t) && (!normalCare || InBox(normals[*q], normals[x], kNormalTolerance))) {
                            best = *q;
                            break;
                        }
                    }
                }
        if (best != std::numeric_limits<int32_t>::max())
            target[x] = best;
    }
}

int32_t SurvivingMerged(int32_t oldCount, int32_t merged, const int32_t* newIndex)
{
    merged = std::clamp(merged, 0, oldCount);
    int32_t kept = 0;
    for (int32_t v = oldCount - merged; v < oldCount; ++v)
        kept += newIndex[v] != kNone ? 1 : 0;
    return kept;
}

} // namespace

bool RemoveRedundantVertices(Mesh& mesh, float tolerance, bool normalCare, Platform& platform)
{
    const int32_t n = mesh.VertexCount;
    const uint64_t slots = TableSlots(n);
    void* block = ReservePages(platform, RedundantScratchBytes(n));
    if (!block) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    auto* target = static_cast<int32_t*>(block);
    int32_t* cellOf = target + n;
    int32_t* order = cellOf + n;
    int32_t* start = order + n;
    auto* table = reinterpret_cast<CellSlot*>(start + n + 2);
    Grid g{{0, 0, 0}, 0, table, slots - 1, start, order, 0};
    FindPartners(mesh, tolerance, normalCare, g, cellOf, target);

    // Follow each chain of merges to its last vertex (targets are later, so
    // they are final already), then number the survivors in order.
    for (int32_t x = n - 1; x >= 0; --x)
        if (target[x] != kNone && target[target[x]] != kNone)
            target[x] = target[target[x]];
    int32_t* newIndex = order;
    int32_t survivors = 0;
    for (int32_t x = 0; x < n; ++x)
        newIndex[x] = target[x] == kNone ? survivors++ : kNone;
    auto final = [&](int32_t v) { return newIndex[target[v] == kNone ? v : target[v]]; };

    int32_t faces = 0;
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face face{final(mesh.Faces[f].i0), final(mesh.Faces[f].i1), final(mesh.Faces[f].i2)};
        if (face.i0 != face.i1 && face.i1 != face.i2 && face.i2 != face.i0) {
            // A kept face keeps its own corners' look: corners are per face.
            MoveLookFace(mesh.look, f, faces);
            mesh.Faces[faces++] = face;
        }
    }
    mesh.MergedVertexCount = SurvivingMerged(n, mesh.MergedVertexCount, newIndex);
    for (int32_t x = 0; x < n; ++x)
        if (newIndex[x] != kNone) {
            mesh.Vertices[newIndex[x]] = mesh.Vertices[x];
            MoveLookPoint(mesh.look, x, newIndex[x]);
        }
    mesh.FaceCount = faces;
    mesh.VertexCount = survivors;
    TrimLookFaces(mesh.look, faces);
    TrimLookPoints(mesh.look, survivors);
    ReleasePages(platform, block);
    return true;
}

int32_t RemoveOrphanVertices(Mesh& mesh, Platform& platform, bool* memoryFailed)
{
    const int32_t n = mesh.VertexCount;
    auto* newIndex = static_cast<int32_t*>(ReservePages(platform, size_t(n) * sizeof(int32_t)));
    if (memoryFailed)
        *memoryFailed = !newIndex;
    if (!newIndex) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return n;
    }
    constexpr int32_t kUsed = 0;
    std::fill(newIndex, newIndex + n, kNone);
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        newIndex[mesh.Faces[f].i0] = kUsed;
        newIndex[mesh.Faces[f].i1] = kUsed;
        newIndex[mesh.Faces[f].i2] = kUsed;
    }
    int32_t kept = 0;
    for (int32_t v = 0; v < n; ++v)
        if (newIndex[v] == kUsed)
            newIndex[v] = kept++;
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        Face& face = mesh.Faces[f];
        face = {newIndex[face.i0], newIndex[face.i1], newIndex[face.i2]};
    }
    mesh.MergedVertexCount = SurvivingMerged(n, mesh.MergedVertexCount, newIndex);
    for (int32_t v = 0; v < n; ++v)
        if (newIndex[v] != kNone) {
            mesh.Vertices[newIndex[v]] = mesh.Vertices[v];
            MoveLookPoint(mesh.look, v, newIndex[v]);
        }
    mesh.VertexCount = kept;
    TrimLookPoints(mesh.look, kept);
    ReleasePages(platform, newIndex);
    return kept;
}
