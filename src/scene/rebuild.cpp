// Fitting, normals, texture coordinates and the edge list.
#include "scene/rebuild.h"

#include "platform/platform.h"
#include "platform/workers.h"
#include "base/simd.h"
#include "base/button_table.h"
#include "scene/mesh.h"
#include "base/vec.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <numbers>

namespace {

constexpr int kNormalTasks = 4;
constexpr uint64_t kMinEdgeSlots = 16;

// Task k of four covers k (n div 4) .. (k + 1)(n div 4) - 1; task 3 also
// the last n mod 4.
void QuarterRange(int32_t n, int k, int32_t& first, int32_t& end)
{
    const int32_t q = n / kNormalTasks;
    first = k * q;
    end = (k == kNormalTasks - 1) ? n : first + q;
}

void ComputeVertexNormalsRange(Mesh& mesh, const Float3* sums, const int32_t* counts, int32_t first, int32_t end)
{
    for (int32_t v = first; v < end; ++v) {
        // A vertex no face names has no mean; leaving here keeps a zero count out of the
        // reciprocal.
        if (counts[v] == 0) {
            mesh.VertexNormals[v] = {0.f, 0.f, 0.f};
            continue;
        }
        const float r = ApproxRcp(float(counts[v]));
        Float3 mean = Vec3Scale(sums[v], r);
        // Normals that cancel each other sum to zero, and Vec3Normalize then stores (0, 0, 0)
        // instead of dividing by zero.
        Vec3Normalize(mean);
        mesh.VertexNormals[v] = mean;
    }
}

uint64_t EdgeHash(uint64_t x)
{
    // The smaller vertex index sits in the upper half of the key, while the table mask keeps only
    // low bits. A product carries upwards only, so the upper half is folded down before the
    // multiplication, and the high bits of the product are folded down after it.
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
}

// The edge set's slots for an object of `faces` faces: at most three
// quarters full, when every face entry is an edge of its own; a closed mesh
// (half as many edges) fills three eighths. Every slot is written and read
// once at least, so a larger set costs its pages for no gain.
uint64_t EdgeSlotsFor(int64_t faces)
{
    uint64_t slots = kMinEdgeSlots;
    while (slots < uint64_t(faces) * 4)
        slots *= 2;
    return slots;
}

int16_t ToTexel(float value) { return SaturateToInt16(RoundToInt(value)); }
int16_t ToTexel(long double value) { return SaturateToInt16(RoundToInt(double(value))); }

} // namespace

void ComputeFaceNormalsRange(Mesh& mesh, int32_t first, int32_t end)
{
    for (int32_t f = first; f < end; ++f) {
        const Face face = mesh.Faces[f];
        const Float3 p0 = mesh.Vertices[face.i0], p1 = mesh.Vertices[face.i1], p2 = mesh.Vertices[face.i2];
        // For corners (0,0,0), (1,0,0), (0,1,0) the two sides are (1,0,0) and (-1,1,0), and their
        // cross product is (0,0,1). Swapping two corners flips the sign.
        Float3 n = Vec3Cross(Vec3Sub(p1, p0), Vec3Sub(p2, p1));
        Vec3Normalize(n);
        mesh.FaceNormals[f] = n;
    }
}

void ComputeFaceNormals(Mesh& mesh, Workers& workers, int32_t threshold)
{
    if (mesh.FaceCount < threshold) {
        ComputeFaceNormalsRange(mesh, 0, mesh.FaceCount);
        return;
    }
    auto body = [&mesh](int k) {
        int32_t first, end;
        QuarterRange(mesh.FaceCount, k, first, end);
        ComputeFaceNormalsRange(mesh, first, end);
    };
    RunWorkers(workers, kNormalTasks, body);
}

bool ReserveRebuildScratch(RebuildScratch& s, int32_t vertexCount, int32_t faceCount, Platform& platform)
{
    s = RebuildScratch{};
    const uint64_t v = uint64_t(vertexCount < 0 ? 0 : vertexCount), f = uint64_t(faceCount < 0 ? 0 : faceCount);
    const uint64_t slots = EdgeSlotsFor(int64_t(f));
    // At most 2^31 vertices and 2^34 slots: the sum stays far below 2^64.
    const uint64_t bytes = v * (sizeof(Float3) + sizeof(int32_t)) + slots * sizeof(uint64_t);
    if (bytes > SIZE_MAX) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    s.block = ReservePages(platform, size_t(bytes));
    if (!s.block) {
        ShowError(platform, kMemoryFailText, MessageOwner::None);
        return false;
    }
    auto* base = static_cast<uint8_t*>(s.block);
    s.sums = reinterpret_cast<Float3*>(base);
    s.counts = reinterpret_cast<int32_t*>(base + v * sizeof(Float3));
    s.seen = reinterpret_cast<uint64_t*>(base + v * (sizeof(Float3) + sizeof(int32_t)));
    s.slots = slots;
    s.vertexCapacity = int32_t(v);
    s.faceCapacity = int32_t(f);
    return true;
}

void ReleaseRebuildScratch(RebuildScratch& s, Platform& platform)
{
    ReleasePages(platform, s.block);
    s = RebuildScratch{};
}

void ComputeVertexNormals(Mesh& mesh, Workers& workers, int32_t threshold, RebuildScratch& scratch)
{
    assert(mesh.VertexCount <= scratch.vertexCapacity);
    // One pass over the face entries in order adds each vertex's face normals
    // in the same order as a scan per vertex would.
    Float3* sums = scratch.sums;
    int32_t* counts = scratch.counts;
    std::fill(sums, sums + mesh.VertexCount, Float3{0.f, 0.f, 0.f});
    std::fill(counts, counts + mesh.VertexCount, 0);
    const int32_t* entries = &mesh.Faces[0].i0;
    for (int64_t e = 0; e < int64_t(mesh.FaceCount) * 3; ++e) {
        const int32_t v = entries[e];
        sums[size_t(v)] = Vec3Add(sums[size_t(v)], mesh.FaceNormals[e / 3]);
        ++counts[size_t(v)];
    }
    if (mesh.VertexCount < threshold) {
        ComputeVertexNormalsRange(mesh, sums, counts, 0, mesh.VertexCount);
        return;
    }
    auto body = [&](int k) {
        int32_t first, end;
        QuarterRange(mesh.VertexCount, k, first, end);
        ComputeVertexNormalsRange(mesh, sums, counts, first, end);
    };
    RunWorkers(workers, kNormalTasks, body);
}

namespace {

void ComputeTexCoordsRange(Mesh& mesh, uint8_t mappingState, int32_t first, int32_t end)
{
    constexpr float kScale = 256.f, kOffset = 256.f;
    for (int32_t i = first; i < end; ++i) {
        const Float3 p = mesh.Vertices[i];
        TexCoord t;
        switch (mappingState) {
        case State::MapXY: t = {ToTexel(p.x * kScale + kOffset), ToTexel(p.y * kScale + kOffset)}; break;
        case State::MapXZ: t = {ToTexel(p.y * kScale + kOffset), ToTexel(p.z * kScale + kOffset)}; break;
        case State::MapYZ: t = {ToTexel(p.z * kScale + kOffset), ToTexel(p.y * kScale + kOffset)}; break;
        default: {
            using LD = long double;
            const LD x = p.x, y = p.y, z = p.z;
            const LD r = std::sqrt(x * x + y * y + z * z);
            const LD pi = std::numbers::pi_v<long double>;
            t = {ToTexel(std::atan2(x, z) / (2 * pi) * 256 + 256), ToTexel(std::atan2(y, r) / pi * 256 + 256)};
            break;
        }
        }
        mesh.TexCoords[i] = t;
    }
}

} // namespace

void ComputeTexCoords(Mesh& mesh, uint8_t mappingState) { ComputeTexCoordsRange(mesh, mappingState, 0, mesh.VertexCount); }

int32_t BuildEdges(Mesh& mesh, RebuildScratch& scratch)
{
    // A set of the undirected pairs met so far, open addressing with linear
    // probing, at most three quarters full. Appending a pair the first time it is met
    // gives the list a linear search would build, in the same orientation.
    constexpr uint64_t kEmpty = ~uint64_t(0);   // indices are below 2^31, so no key is all ones
    assert(mesh.FaceCount <= scratch.faceCapacity);
    const uint64_t slots = EdgeSlotsFor(mesh.FaceCount);
    uint64_t* seen = scratch.seen;
    std::fill(seen, seen + slots, kEmpty);
    const uint64_t mask = slots - 1;
    int32_t count = 0;
    auto consider = [&](int32_t a, int32_t b) {
        const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
        const uint64_t key = (uint64_t(lo) << 32) | hi;
        for (uint64_t s = EdgeHash(key) & mask;; s = (s + 1) & mask) {
            if (seen[s] == key)
                return;
            if (seen[s] == kEmpty) {
                seen[s] = key;
                mesh.Edges[count++] = Edge{a, b};
                return;
            }
        }
    };
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face face = mesh.Faces[f];
        consider(face.i0, face.i1);
        consider(face.i1, face.i2);
        consider(face.i2, face.i0);
    }
    return count;
}

void RecomputeDerived(Mesh& mesh, const ButtonTable& buttons, Workers& workers, int32_t faceThreshold,
                      int32_t vertexThreshold, RebuildScratch& scratch)
{
    ComputeFaceNormals(mesh, workers, faceThreshold);
    ComputeVertexNormals(mesh, workers, vertexThreshold, scratch);
    ComputeTexCoords(mesh, ButtonState(buttons, Row::TexMapping));
    mesh.EdgeCount = BuildEdges(mesh, scratch);
}

namespace {

constexpr char kFitByUsedNote[] = "vertices no face uses lie so far out that fitting them would merge the object's "
                                  "corners: the object is fitted by the vertices its faces use";

void ReportFitByUsed(bool byUsed, std::string* note)
{
    if (byUsed && note)
        *note = kFitByUsedNote;
    else if (byUsed)
        std::fprintf(stderr, "%s\n", kFitByUsedNote);
}

void FitAndDerive(Mesh& mesh, const ButtonTable& buttons, Workers& workers, RebuildScratch& scratch,
                  std::string* note)
{
    FitUndo undo;
    const bool byUsed =
        FitObjectToUnitCube(mesh.Vertices, size_t(mesh.VertexCount), mesh.Faces, size_t(mesh.FaceCount), &undo);
    mesh.fileFromView = ComposeUndo(mesh.fileFromView, undo);
    ReportFitByUsed(byUsed, note);
    RecomputeDerived(mesh, buttons, workers, kRebuildSplitThreshold, kRebuildSplitThreshold, scratch);
}

} // namespace

// ---------------------------------------------------------------- split over the workers

namespace {

constexpr int kMostWideTasks = 16;

// Part k of n items split into `parts` nearly equal consecutive ranges.
void PartRange(int64_t n, int k, int parts, int32_t& first, int32_t& end)
{
    first = int32_t(n * k / parts);
    end = int32_t(n * (k + 1) / parts);
}

int WideTasks(const Workers& workers) { return std::min(kMostWideTasks, 2 * (workers.threadCount + 1)); }

// The fit as FitObjectToUnitCube makes it: the boxes of ranges joined in order.
bool FitWide(Mesh& mesh, Workers& workers, FitUndo& undo)
{
    undo = FitUndo{};
    const int64_t V = mesh.VertexCount, F = mesh.FaceCount;
    if (V == 0)
        return false;
    const int tasks = WideTasks(workers);
    PointBox points[kMostWideTasks], corners[kMostWideTasks];
    bool havePoints[kMostWideTasks] = {}, haveCorners[kMostWideTasks] = {};
    auto boxes = [&](int k) {
        int32_t first, end;
        PartRange(V, k, tasks, first, end);
        if ((havePoints[k] = first < end))
            points[k] = BoxOfPoints(mesh.Vertices, size_t(first), size_t(end));
        PartRange(F, k, tasks, first, end);
        if ((haveCorners[k] = first < end))
            corners[k] = BoxOfCorners(mesh.Vertices, mesh.Faces, size_t(first), size_t(end));
    };
    RunWorkers(workers, tasks, boxes);
    size_t pointParts = 0, faceParts = 0;
    for (int k = 0; k < tasks; ++k) {
        if (havePoints[k])
            points[pointParts++] = points[k];
        if (haveCorners[k])
            corners[faceParts++] = corners[k];
    }
    PointBox all{}, used{};
    if (!JoinBoxes(points, pointParts, all))
        all = BoxOfPoints(mesh.Vertices, 0, size_t(V));
    if (F > 0 && !JoinBoxes(corners, faceParts, used))
        used = BoxOfCorners(mesh.Vertices, mesh.Faces, 0, size_t(F));
    const ObjectFit fit = PlanObjectFit(mesh.Vertices, mesh.Faces, size_t(F), all, used);
    auto apply = [&](int k) {
        int32_t first, end;
        PartRange(V, k, tasks, first, end);
        ApplyObjectFit(fit, mesh.Vertices, size_t(first), size_t(end));
    };
    RunWorkers(workers, tasks, apply);
    undo = UndoOfObjectFit(fit);
    return fit.byUsed;
}

void FaceNormalsWide(Mesh& mesh, Workers& workers)
{
    const int tasks = WideTasks(workers);
    auto body = [&](int k) {
        int32_t first, end;
        PartRange(mesh.FaceCount, k, tasks, first, end);
        ComputeFaceNormalsRange(mesh, first, end);
    };
    RunWorkers(workers, tasks, body);
}

// Each task owns a range of vertices and adds their face normals in
// face-entry order, as the one pass does.
void VertexNormalsWide(Mesh& mesh, Workers& workers, RebuildScratch& scratch)
{
    assert(mesh.VertexCount <= scratch.vertexCapacity);
    const int tasks = workers.threadCount + 1;
    Float3* sums = scratch.sums;
    int32_t* counts = scratch.counts;
    const int32_t* entries = &mesh.Faces[0].i0;
    const int64_t n = int64_t(mesh.FaceCount) * 3;
    auto body = [&](int k) {
        int32_t first, end;
        PartRange(mesh.VertexCount, k, tasks, first, end);
        std::fill(sums + first, sums + end, Float3{0.f, 0.f, 0.f});
        std::fill(counts + first, counts + end, 0);
        const uint32_t width = uint32_t(end - first);
        for (int64_t e = 0; e < n; ++e) {
            const int32_t v = entries[e];
            if (uint32_t(v - first) >= width)
                continue;
            sums[size_t(v)] = Vec3Add(sums[size_t(v)], mesh.FaceNormals[e / 3]);
            ++counts[size_t(v)];
        }
        ComputeVertexNormalsRange(mesh, sums, counts, first, end);
    };
    RunWorkers(workers, tasks, body);
}

void TexCoordsWide(Mesh& mesh, uint8_t mappingState, Workers& workers)
{
    const int tasks = WideTasks(workers);
    auto body = [&](int k) {
        int32_t first, end;
        PartRange(mesh.VertexCount, k, tasks, first, end);
        ComputeTexCoordsRange(mesh, mappingState, first, end);
    };
    RunWorkers(workers, tasks, body);
}

// BuildEdges with the set split into parts by the hash's top bits, a part a
// task: each task meets its part's pairs in face order, so it finds their
// first appearances; `firsts` marks those (a byte per face entry, after
// another byte per entry naming its part) and the marked pairs, taken in
// entry order, are BuildEdges' list. The set is fresh from
// ReserveRebuildScratch (zero: a slot holds its key plus one). -1 when a
// part fills up (a hash this skewed:
// BuildEdges then does it alone).
int32_t EdgesWide(Mesh& mesh, RebuildScratch& scratch, Workers& workers, uint8_t* marks)
{
    assert(mesh.FaceCount <= scratch.faceCapacity);
    const int32_t F = mesh.FaceCount;
    const int64_t entries = 3 * int64_t(F);
    uint8_t* part = marks;
    uint8_t* firsts = marks + entries;
    const uint64_t slots = EdgeSlotsFor(F);
    int bits = 0;
    while ((1 << bits) < workers.threadCount + 1 && (slots >> (bits + 1)) >= kMinEdgeSlots)
        ++bits;
    const int parts = 1 << bits;
    const uint64_t partSlots = slots >> bits, mask = partSlots - 1;
    const uint64_t most = partSlots - partSlots / 8;
    const auto keyOf = [&](int64_t e) {
        const Face face = mesh.Faces[e / 3];
        const int j = int(e % 3);
        const int32_t a = j == 0 ? face.i0 : j == 1 ? face.i1 : face.i2;
        const int32_t b = j == 0 ? face.i1 : j == 1 ? face.i2 : face.i0;
        const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
        return (uint64_t(lo) << 32) | hi;
    };
    const int tasks = WideTasks(workers);
    auto sort = [&](int k) {
        int32_t first, end;
        PartRange(F, k, tasks, first, end);
        for (int64_t e = 3 * int64_t(first); e < 3 * int64_t(end); ++e)
            part[e] = bits > 0 ? uint8_t(EdgeHash(keyOf(e)) >> (64 - bits)) : 0;
    };
    RunWorkers(workers, tasks, sort);
    std::atomic<bool> full{false};
    auto sets = [&](int p) {
        uint64_t* seen = scratch.seen + uint64_t(p) * partSlots;
        uint64_t count = 0;
        for (int64_t e = 0; e < entries; ++e) {
            if (part[e] != p)
                continue;
            const uint64_t key = keyOf(e), stored = key + 1;
            for (uint64_t s = EdgeHash(key) & mask;; s = (s + 1) & mask) {
                if (seen[s] == stored) {
                    firsts[e] = 0;
                    break;
                }
                if (seen[s] == 0) {
                    seen[s] = stored;
                    firsts[e] = 1;
                    if (++count > most) {
                        full = true;
                        return;
                    }
                    break;
                }
            }
        }
    };
    RunWorkers(workers, parts, sets);
    if (full)
        return -1;
    int32_t before[kMostWideTasks + 1] = {};
    auto count = [&](int k) {
        int32_t first, end;
        PartRange(F, k, tasks, first, end);
        int32_t n = 0;
        for (int64_t e = 3 * int64_t(first); e < 3 * int64_t(end); ++e)
            n += firsts[e];
        before[k + 1] = n;
    };
    RunWorkers(workers, tasks, count);
    for (int k = 0; k < tasks; ++k)
        before[k + 1] += before[k];
    auto write = [&](int k) {
        int32_t first, end;
        PartRange(F, k, tasks, first, end);
        int32_t at = before[k];
        for (int32_t f = first; f < end; ++f) {
            const Face face = mesh.Faces[f];
            const uint8_t* mark = &firsts[3 * int64_t(f)];
            if (mark[0])
                mesh.Edges[at++] = Edge{face.i0, face.i1};
            if (mark[1])
                mesh.Edges[at++] = Edge{face.i1, face.i2};
            if (mark[2])
                mesh.Edges[at++] = Edge{face.i2, face.i0};
        }
    };
    RunWorkers(workers, tasks, write);
    return before[tasks];
}

} // namespace

void RebuildMeshWide(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how,
                     RebuildScratch& scratch, uint8_t* marks)
{
    if (how.fit) {
        FitUndo undo;
        const bool byUsed = FitWide(mesh, workers, undo);
        mesh.fileFromView = ComposeUndo(mesh.fileFromView, undo);
        ReportFitByUsed(byUsed, how.fitNote);
    }
    FaceNormalsWide(mesh, workers);
    VertexNormalsWide(mesh, workers, scratch);
    TexCoordsWide(mesh, ButtonState(buttons, Row::TexMapping), workers);
    const int32_t edges = marks && mesh.FaceCount > 0 ? EdgesWide(mesh, scratch, workers, marks) : -1;
    mesh.EdgeCount = edges >= 0 ? edges : BuildEdges(mesh, scratch);
}

void RebuildMesh(Mesh& mesh, const ButtonTable& buttons, Workers& workers, RebuildScratch& scratch)
{
    FitAndDerive(mesh, buttons, workers, scratch, nullptr);
}

bool RebuildMesh(Mesh& mesh, const ButtonTable& buttons, Workers& workers, Platform& platform)
{
    RebuildScratch scratch;
    if (!ReserveRebuildScratch(scratch, mesh.VertexCount, mesh.FaceCount, platform))
        return false;
    RebuildMesh(mesh, buttons, workers, scratch);
    ReleaseRebuildScratch(scratch, platform);
    return true;
}

void RebuildMeshAs(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how,
                   RebuildScratch& scratch)
{
    if (how.fit)
        FitAndDerive(mesh, buttons, workers, scratch, how.fitNote);
    else
        RecomputeDerived(mesh, buttons, workers, how.faceThreshold, how.vertexThreshold, scratch);
}

bool RebuildMeshAs(Mesh& mesh, const ButtonTable& buttons, Workers& workers, const Rederive& how,
                   Platform& platform)
{
    RebuildScratch scratch;
    if (!ReserveRebuildScratch(scratch, mesh.VertexCount, mesh.FaceCount, platform))
        return false;
    if (how.wide && workers.threadCount > 0) {
        // Without the marks the edges are found by one thread.
        void* marks = ReservePages(platform, size_t(mesh.FaceCount) * 6);
        RebuildMeshWide(mesh, buttons, workers, how, scratch, static_cast<uint8_t*>(marks));
        if (marks)
            ReleasePages(platform, marks);
    } else {
        RebuildMeshAs(mesh, buttons, workers, how, scratch);
    }
    ReleaseRebuildScratch(scratch, platform);
    return true;
}
