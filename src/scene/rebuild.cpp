// Fitting, normals, texture coordinates and the edge list.
#include "scene/rebuild.h"

#include "platform/platform.h"
#include "platform/workers.h"
#include "base/simd.h"
#include "base/button_table.h"
#include "scene/mesh.h"
#include "base/vec.h"

#include <algorithm>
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
        if (counts[v] == 0) {
            mesh.VertexNormals[v] = {0.f, 0.f, 0.f};
            continue;
        }
        const float r = ApproxRcp(float(counts[v]));
        Float3 mean = Vec3Scale(sums[v], r);
        Vec3Normalize(mean);
        mesh.VertexNormals[v] = mean;
    }
}

uint64_t EdgeHash(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
}

int16_t ToTexel(float value) { return SaturateToInt16(RoundToInt(value)); }
int16_t ToTexel(long double value) { return SaturateToInt16(RoundToInt(double(value))); }

} // namespace

void ComputeFaceNormalsRange(Mesh& mesh, int32_t first, int32_t end)
{
    for (int32_t f = first; f < end; ++f) {
        const Face face = mesh.Faces[f];
        const Float3 p0 = mesh.Vertices[face.i0], p1 = mesh.Vertices[face.i1], p2 = mesh.Vertices[face.i2];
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
    uint64_t slots = kMinEdgeSlots;
    while (slots < f * 3 * 2)
        slots *= 2;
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

void ComputeTexCoords(Mesh& mesh, uint8_t mappingState)
{
    constexpr float kScale = 256.f, kOffset = 256.f;
    for (int32_t i = 0; i < mesh.VertexCount; ++i) {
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

int32_t BuildEdges(Mesh& mesh, RebuildScratch& scratch)
{
    // A set of the undirected pairs met so far, open addressing with linear
    // probing, at most half full. Appending a pair the first time it is met
    // gives the list a linear search would build, in the same orientation.
    constexpr uint64_t kEmpty = ~uint64_t(0);   // indices are below 2^31, so no key is all ones
    assert(mesh.FaceCount <= scratch.faceCapacity);
    uint64_t slots = kMinEdgeSlots;
    while (slots < uint64_t(mesh.FaceCount) * 3 * 2)
        slots *= 2;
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

void FitAndDerive(Mesh& mesh, const ButtonTable& buttons, Workers& workers, RebuildScratch& scratch,
                  std::string* note)
{
    FitUndo undo;
    const bool byUsed =
        FitObjectToUnitCube(mesh.Vertices, size_t(mesh.VertexCount), mesh.Faces, size_t(mesh.FaceCount), &undo);
    mesh.fileFromView = ComposeUndo(mesh.fileFromView, undo);
    if (byUsed && note)
        *note = kFitByUsedNote;
    else if (byUsed)
        std::fprintf(stderr, "%s\n", kFitByUsedNote);
    RecomputeDerived(mesh, buttons, workers, kRebuildSplitThreshold, kRebuildSplitThreshold, scratch);
}

} // namespace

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
    RebuildMeshAs(mesh, buttons, workers, how, scratch);
    ReleaseRebuildScratch(scratch, platform);
    return true;
}
