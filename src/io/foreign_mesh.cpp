// Fans and the hash weld.
#include "io/foreign_mesh.h"

#include <bit>
#include <cstring>

namespace {

constexpr int32_t kEmptySlot = -1;

// -0 and +0 are the same position; every other float keeps its bits.
uint32_t PositionBits(float v) { return v == 0.f ? 0u : std::bit_cast<uint32_t>(v); }

struct PositionKey {
    uint32_t x, y, z;
    bool operator==(const PositionKey&) const = default;
};

PositionKey KeyOf(const Float3& p) { return {PositionBits(p.x), PositionBits(p.y), PositionBits(p.z)}; }

uint64_t HashOf(const PositionKey& k)
{
    uint64_t h = (uint64_t(k.x) << 32 | k.y) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + uint64_t(k.z) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 32;
    return h * 0x165667B19E3779F9ull;
}

} // namespace

void AddPolygonFan(const int64_t* corners, size_t count, VertexSpace& space)
{
    for (size_t i = 1; i + 1 < count; ++i) {
        const int64_t a = corners[0], b = corners[i], c = corners[i + 1];
        if (a == b || b == c || a == c)
            continue;
        space.triangles.push_back({int32_t(a), int32_t(b), int32_t(c)});
    }
}

void AppendWelded(const VertexSpace& space, const float* transform, ImportedMesh& out)
{
    const size_t n = space.positions.size();
    // New index of each file vertex; unused ones stay kEmptySlot.
    std::vector<int32_t> remap(n, kEmptySlot);
    size_t used = 0;
    for (const Face& f : space.triangles)
        for (int32_t i : {f.i0, f.i1, f.i2})
            if (remap[size_t(i)] == kEmptySlot) {
                remap[size_t(i)] = 0;
                ++used;
            }

    size_t slots = 16;
    while (slots < used * 2)
        slots *= 2;
    const size_t mask = slots - 1;
    std::vector<int32_t> table(slots, kEmptySlot);    // local index of a welded position
    std::vector<PositionKey> keys;
    keys.reserve(used);
    const size_t base = out.vertices.size();
    out.vertices.reserve(base + used);

    // File order, so the welded vertices keep the order of their first copy.
    for (size_t i = 0; i < n; ++i) {
        if (remap[i] == kEmptySlot)
            continue;
        const PositionKey key = KeyOf(space.positions[i]);
        size_t slot = size_t(HashOf(key)) & mask;
        while (table[slot] != kEmptySlot && !(keys[size_t(table[slot])] == key))
            slot = (slot + 1) & mask;
        if (table[slot] == kEmptySlot) {
            table[slot] = int32_t(keys.size());
            keys.push_back(key);
            out.vertices.push_back(space.positions[i]);
        }
        remap[i] = int32_t(base) + table[slot];
    }

    if (transform) {
        const float* m = transform;
        for (size_t v = base; v < out.vertices.size(); ++v) {
            const Float3 p = out.vertices[v];
            out.vertices[v] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                               m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                               m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
        }
    }

    out.faces.reserve(out.faces.size() + space.triangles.size());
    for (const Face& f : space.triangles)
        out.faces.push_back({remap[size_t(f.i0)], remap[size_t(f.i1)], remap[size_t(f.i2)]});
}
