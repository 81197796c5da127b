// Midpoint subdivision of every triangle into four.
#include "modelling/subdivide.h"

#include "platform/platform.h"
#include "platform/workers.h"
#include "scene/mesh.h"
#include "base/vec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kSubdivideTasks = 4;
constexpr int64_t kArrayRoom = 10;          // spare entries beyond the counts
constexpr int32_t kMissing = -1;

// The edge list grouped by each edge's smaller vertex, in list order within a
// group, so a face edge is found among the few edges of one vertex instead of
// by a scan of the whole list, with the same answer as that scan.
struct EdgeLookup {
    int32_t* groupStart;    // vertexCount + 1 entries
    int32_t* other;         // the larger vertex of each grouped edge
    int32_t* edge;          // its number in the list
};

size_t LookupBytes(int64_t vertexCount, int64_t edgeCount)
{
    return size_t(vertexCount + 1) * sizeof(int32_t) + size_t(edgeCount) * 2 * sizeof(int32_t);
}

// A counting sort by smaller vertex. With V = 3 and edges (0,1), (2,0), (1,2), the counts 0, 2, 1,
// 0 add up to the starts 0, 2, 3, 3; filling leaves 2, 3, 3, 3, and the shift restores 0, 2, 3, 3.
void BuildLookup(const Mesh& m, void* block, EdgeLookup& look)
{
    const int32_t V = m.VertexCount, E = m.EdgeCount;
    look.groupStart = static_cast<int32_t*>(block);
    look.other = look.groupStart + V + 1;
    look.edge = look.other + E;
    // The block is zero-filled: count each group into the slot after it.
    auto valid = [V](const Edge& e) { return e.a >= 0 && e.a < V && e.b >= 0 && e.b < V; };
    for (int32_t e = 0; e < E; ++e)
        if (valid(m.Edges[e]))
            ++look.groupStart[(m.Edges[e].a < m.Edges[e].b ? m.Edges[e].a : m.Edges[e].b) + 1];
    for (int32_t v = 0; v < V; ++v)
        look.groupStart[v + 1] += look.groupStart[v];
    // Fill in list order, using groupStart[v] as the fill cursor of group v,
    // then shift the starts back.
    for (int32_t e = 0; e < E; ++e) {
        const Edge ed = m.Edges[e];
        if (!valid(ed))
            continue;
        const int32_t lo = ed.a < ed.b ? ed.a : ed.b, hi = ed.a < ed.b ? ed.b : ed.a;
        const int32_t slot = look.groupStart[lo]++;
        look.other[slot] = hi;
        look.edge[slot] = e;
    }
    // Runs downwards because each start is copied from the slot below, which must not be
    // overwritten before it is read.
    for (int32_t v = V; v > 0; --v)
        look.groupStart[v] = look.groupStart[v - 1];
    look.groupStart[0] = 0;
}

// Slots are in list order, so among duplicate edges the lowest number wins, as in FindEdgeLinear.
// A face naming one vertex twice needs an edge from that vertex to itself in the list, or its
// lookup fails.
int32_t FindEdge(const EdgeLookup& look, int32_t vertexCount, int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || a >= vertexCount || b >= vertexCount)
        return kMissing;
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    for (int32_t s = look.groupStart[lo]; s < look.groupStart[lo + 1]; ++s)
        if (look.other[s] == hi)
            return look.edge[s];
    return kMissing;
}

struct FaceJob {
    const Mesh* mesh;
    const EdgeLookup* look;
    Face* out;
    bool missing[kSubdivideTasks];
};

void SubdivideFaces(FaceJob& job, int k)
{
    const Mesh& m = *job.mesh;
    const int32_t F = m.FaceCount, quarter = F / kSubdivideTasks;
    const int32_t first = k * quarter, end = k == kSubdivideTasks - 1 ? F : first + quarter;
    const int32_t V = m.VertexCount;
    bool missing = false;
    for (int32_t f = first; f < end; ++f) {
        const Face face = m.Faces[f];
        const int32_t e01 = FindEdge(*job.look, V, face.i0, face.i1);
        const int32_t e12 = FindEdge(*job.look, V, face.i1, face.i2);
        const int32_t e02 = FindEdge(*job.look, V, face.i0, face.i2);
        if (e01 == kMissing || e12 == kMissing || e02 == kMissing) {
            missing = true;
            continue;
        }
        const int32_t m01 = V + e01, m12 = V + e12, m02 = V + e02;
        Face* o = job.out + 4 * int64_t(f);
        o[0] = {face.i0, m01, m02};
        o[1] = {m01, m12, m02};
        o[2] = {m01, face.i1, m12};
        o[3] = {m02, m12, face.i2};
    }
    job.missing[k] = missing;
}

size_t MaxBytes(size_t a, size_t b) { return a > b ? a : b; }

CornerUv Midpoint(CornerUv a, CornerUv b) { return {b.u + (a.u - b.u) * 0.5f, b.v + (a.v - b.v) * 0.5f}; }

// Rounded to nearest, halves up: the mean of two 8-bit values.
Rgba8 Midpoint(Rgba8 a, Rgba8 b)
{
    auto mean = [](uint8_t x, uint8_t y) { return uint8_t((unsigned(x) + y + 1) / 2); };
    return {mean(a.r, b.r), mean(a.g, b.g), mean(a.b, b.b), mean(a.a, b.a)};
}

// The corners of the four faces made of face f, in the order SubdivideFaces
// writes them: corner values at the face's own corners, the mean of two at
// an edge's midpoint (per face, so a seam stays a seam).
template <class T>
void SubdivideCorners(const std::vector<T>& in, int32_t faceCount, std::vector<T>& out)
{
    if (in.empty())
        return;
    out.resize(12 * size_t(faceCount));
    for (size_t f = 0; f < size_t(faceCount); ++f) {
        const T c0 = in[3 * f], c1 = in[3 * f + 1], c2 = in[3 * f + 2];
        const T m01 = Midpoint(c0, c1), m12 = Midpoint(c1, c2), m02 = Midpoint(c0, c2);
        const T corners[12] = {c0, m01, m02, m01, m12, m02, m01, c1, m12, m02, m12, c2};
        std::copy(corners, corners + 12, out.begin() + std::ptrdiff_t(12 * f));
    }
}

// The look of the refined object; false when its memory cannot be had.
bool SubdivideLook(const MeshLook& in, int32_t faceCount, MeshLook& out)
{
    try {
        out = MeshLook{};
        SubdivideCorners(in.cornerUvs, faceCount, out.cornerUvs);
        SubdivideCorners(in.cornerColours, faceCount, out.cornerColours);
        out.faceMaterials.reserve(in.faceMaterials.size() * 4);
        for (uint16_t m : in.faceMaterials)
            out.faceMaterials.insert(out.faceMaterials.end(), 4, m);
        out.materials = in.materials;
        out.textures = in.textures;
        out.up = in.up;
        out.source = in.source;
        return true;
    } catch (const std::bad_alloc&) {
        out = MeshLook{};
        return false;
    }
}

} // namespace

int32_t FindEdgeLinear(const Edge* edges, int32_t edgeCount, int32_t a, int32_t b)
{
    for (int32_t e = 0; e < edgeCount; ++e)
        if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a))
            return e;
    return kMissing;
}

bool Subdivide(const Mesh& m, Mesh& refined, Workers& workers, Platform& platform)
{
    const int64_t newVertices = int64_t(m.VertexCount) + m.EdgeCount;
    const int64_t newFaces = 4 * int64_t(m.FaceCount);
    if (newVertices > INT32_MAX || newFaces > INT32_MAX) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    void* lookupBlock = ReserveMeshArray(platform, LookupBytes(m.VertexCount, m.EdgeCount));
    if (!lookupBlock)
        return false;
    const size_t vertexBytes = MaxBytes(size_t(newVertices + kArrayRoom) * sizeof(Float3),
                                        MeshArrayBytes(MeshArray::Vertices, newVertices, newFaces));
    const size_t faceBytes = MaxBytes(size_t(4 * (int64_t(m.FaceCount) + kArrayRoom)) * sizeof(Face),
                                      MeshArrayBytes(MeshArray::Faces, newVertices, newFaces));
    Float3* vertices = static_cast<Float3*>(ReserveMeshArray(platform, vertexBytes));
    Face* faces = vertices ? static_cast<Face*>(ReserveMeshArray(platform, faceBytes)) : nullptr;
    if (!faces) {
        ReleasePages(platform, vertices);
        ReleasePages(platform, lookupBlock);
        return false;
    }

    if (m.VertexCount > 0)
        std::memcpy(vertices, m.Vertices, size_t(m.VertexCount) * sizeof(Float3));
    bool edgesValid = true;
    for (int32_t e = 0; e < m.EdgeCount; ++e) {
        const Edge ed = m.Edges[e];
        if (ed.a < 0 || ed.b < 0 || ed.a >= m.VertexCount || ed.b >= m.VertexCount) {
            edgesValid = false;
            break;
        }
        const Float3 a = m.Vertices[ed.a], b = m.Vertices[ed.b];
        vertices[m.VertexCount + e] = Vec3Add(b, Vec3Scale(Vec3Sub(a, b), 0.5f));
    }

    EdgeLookup look{};
    BuildLookup(m, lookupBlock, look);
    FaceJob job{&m, &look, faces, {}};
    if (edgesValid) {
        auto body = [&job](int k) { SubdivideFaces(job, k); };
        RunWorkers(workers, kSubdivideTasks, body);
    }
    ReleasePages(platform, lookupBlock);
    bool complete = edgesValid;
    for (bool missing : job.missing)
        complete = complete && !missing;
    MeshLook refinedLook;
    const bool lookMade = complete && SubdivideLook(m.look, m.FaceCount, refinedLook);
    if (complete && !lookMade)
        ShowError(platform, kMemoryFailText, MessageOwner::None);
    if (!lookMade) {
        ReleasePages(platform, faces);
        ReleasePages(platform, vertices);
        return false;
    }

    refined = Mesh{};
    refined.look = std::move(refinedLook);
    refined.Vertices = vertices;
    refined.Faces = faces;
    refined.capacity[int(MeshArray::Vertices)] = vertexBytes;
    refined.capacity[int(MeshArray::Faces)] = faceBytes;
    refined.VertexCount = int32_t(newVertices);
    refined.FaceCount = int32_t(newFaces);
    return true;
}

bool BuildSubdivided(const Mesh& mesh, Mesh& refined, Workers& workers, Platform& platform)
{
    if (!Subdivide(mesh, refined, workers, platform))
        return false;
    if (!ReserveMesh(refined, platform, MeshArrays::DerivedOnly)) {
        ReleaseMesh(refined, platform, MeshArrays::All);
        return false;
    }
    // The midpoints follow the merged vertices, which are then no longer the
    // last ones: the refined object is one object.
    refined.MergedVertexCount = 0;
    return true;
}
