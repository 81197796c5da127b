// Fans and the hash weld.
#include "parsers/foreign_weld.h"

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

// Open addressing over whole slots (key and index together: one cache line
// per probe), linear probing, doubled when half full.
class PositionTable {
public:
    explicit PositionTable(size_t expected)
    {
        size_t slots = 16;
        while (slots < expected / 2)
            slots *= 2;
        Resize(slots);
    }

    void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[size_t(hash) & mask_]); }

    // The index stored for `key`, or `next` after storing it.
    int32_t FindOrAdd(const PositionKey& key, uint64_t hash, int32_t next)
    {
        size_t at = size_t(hash) & mask_;
        while (true) {
            Slot& s = slots_[at];
            if (s.index == kEmptySlot) {
                s = {key, next};
                if (++count_ * 2 > slots_.size())
                    Resize(slots_.size() * 2);
                return next;
            }
            if (s.key == key)
                return s.index;
            at = (at + 1) & mask_;
        }
    }

private:
    struct Slot {
        PositionKey key;
        int32_t index;
    };

    void Resize(size_t slots)
    {
        BigVector<Slot> old = std::move(slots_);
        slots_.assign(slots, Slot{{0, 0, 0}, kEmptySlot});
        mask_ = slots - 1;
        for (const Slot& s : old)
            if (s.index != kEmptySlot) {
                size_t at = size_t(HashOf(s.key)) & mask_;
                while (slots_[at].index != kEmptySlot)
                    at = (at + 1) & mask_;
                slots_[at] = s;
            }
    }

    BigVector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

// Welds positions 0 .. n-1 in order: `position(i, p)` gives the i-th
// position or false when it is unused; `store(i, index)` takes its welded
// index. The slot of the position kAhead further on is fetched meanwhile:
// the table is far larger than the caches.
template <class Position, class Store>
void WeldInOrder(size_t n, size_t used, Position position, Store store, BigVector<Float3>& vertices)
{
    PositionTable table(used);
    const size_t base = vertices.size();
    vertices.reserve(base + used);
    constexpr size_t kAhead = 8;
    struct Pending {
        Float3 p;
        PositionKey key;
        uint64_t hash;
        bool used;
    } pending[kAhead] = {};
    auto look = [&](size_t i) {
        Pending& q = pending[i % kAhead];
        q.used = i < n && position(i, q.p);
        if (q.used) {
            q.key = KeyOf(q.p);
            q.hash = HashOf(q.key);
            table.Prefetch(q.hash);
        }
    };
    for (size_t i = 0; i < kAhead; ++i)
        look(i);
    for (size_t i = 0; i < n; ++i) {
        const Pending& q = pending[i % kAhead];
        if (q.used) {
            const int32_t next = int32_t(vertices.size() - base);
            const int32_t local = table.FindOrAdd(q.key, q.hash, next);
            if (local == next)
                vertices.push_back(q.p);
            store(i, int32_t(base) + local);
        }
        look(i + kAhead);
    }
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

void AddPolygonFan(const int64_t* corners, const CornerUv* uvs, size_t count, VertexSpace& space)
{
    for (size_t i = 1; i + 1 < count; ++i) {
        const int64_t a = corners[0], b = corners[i], c = corners[i + 1];
        if (a == b || b == c || a == c)
            continue;
        space.triangles.push_back({int32_t(a), int32_t(b), int32_t(c)});
        space.cornerUvs.insert(space.cornerUvs.end(), {uvs[0], uvs[i], uvs[i + 1]});
    }
}

namespace {

constexpr Rgba8 kWhite{255, 255, 255, 255};

// The space's look after the faces before it (`firstFace` of them).
void AppendLook(const VertexSpace& space, size_t firstFace, ImportedMesh& out)
{
    MeshLook& look = out.look;
    const size_t faces = space.triangles.size();
    const bool uvs = !space.cornerUvs.empty() || !space.uvs.empty();
    if (uvs || !look.cornerUvs.empty()) {
        look.cornerUvs.resize(3 * firstFace, CornerUv{});
        for (size_t t = 0; t < faces; ++t) {
            const Face f = space.triangles[t];
            const int32_t corner[3] = {f.i0, f.i1, f.i2};
            for (int k = 0; k < 3; ++k)
                look.cornerUvs.push_back(!space.cornerUvs.empty() ? space.cornerUvs[3 * t + size_t(k)]
                                         : !space.uvs.empty()     ? space.uvs[size_t(corner[k])]
                                                                  : CornerUv{});
        }
    }
    if (!space.colours.empty() || !space.triangleColours.empty() || !look.cornerColours.empty()) {
        look.cornerColours.resize(3 * firstFace, kWhite);
        for (size_t t = 0; t < faces; ++t) {
            const Face f = space.triangles[t];
            for (int32_t i : {f.i0, f.i1, f.i2})
                look.cornerColours.push_back(!space.triangleColours.empty() ? space.triangleColours[t]
                                             : !space.colours.empty()       ? space.colours[size_t(i)]
                                                                            : kWhite);
        }
    }
    if (!space.triangleMaterials.empty() || !look.faceMaterials.empty()) {
        look.faceMaterials.resize(firstFace, 0);
        if (space.triangleMaterials.empty())
            look.faceMaterials.resize(firstFace + faces, 0);
        else
            look.faceMaterials.insert(look.faceMaterials.end(), space.triangleMaterials.begin(),
                                      space.triangleMaterials.end());
    }
}

} // namespace

void AppendWelded(const VertexSpace& space, const float* transform, ImportedMesh& out)
{
    const size_t n = space.positions.size();
    // New index of each file vertex; unused ones stay kEmptySlot.
    BigVector<int32_t> remap(n, kEmptySlot);
    size_t used = 0;
    for (const Face& f : space.triangles)
        for (int32_t i : {f.i0, f.i1, f.i2})
            if (remap[size_t(i)] == kEmptySlot) {
                remap[size_t(i)] = 0;
                ++used;
            }

    const size_t base = out.vertices.size();
    WeldInOrder(
        n, used,
        [&](size_t i, Float3& p) {
            p = space.positions[i];
            return remap[i] != kEmptySlot;
        },
        [&](size_t i, int32_t index) { remap[i] = index; }, out.vertices);

    if (transform) {
        const float* m = transform;
        for (size_t v = base; v < out.vertices.size(); ++v) {
            const Float3 p = out.vertices[v];
            out.vertices[v] = {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                               m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                               m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
        }
    }

    const size_t firstFace = out.faces.size();
    out.faces.resize(firstFace + space.triangles.size());
    Face* to = out.faces.data() + firstFace;
    for (const Face& f : space.triangles)
        *to++ = {remap[size_t(f.i0)], remap[size_t(f.i1)], remap[size_t(f.i2)]};
    AppendLook(space, firstFace, out);
}

void AppendPoints(const VertexSpace& space, ImportedMesh& out)
{
    const size_t n = space.positions.size();
    const size_t base = out.vertices.size();
    const bool colours = !space.colours.empty();
    if (colours)
        out.look.pointColours.resize(base, kWhite);
    WeldInOrder(
        n, n,
        [&](size_t i, Float3& p) {
            p = space.positions[i];
            return true;
        },
        [&](size_t i, int32_t index) {
            if (colours && size_t(index) == out.look.pointColours.size())
                out.look.pointColours.push_back(space.colours[i]);
        },
        out.vertices);
}

void AppendWeldedStlFacets(const uint8_t* facets, size_t count, ImportedMesh& out)
{
    constexpr size_t kFacetBytes = 50, kNormalBytes = 12;
    const size_t firstFace = out.faces.size();
    out.faces.resize(firstFace + count);
    WeldInOrder(
        count * 3, count * 3,
        [&](size_t i, Float3& p) {
            std::memcpy(&p, facets + i / 3 * kFacetBytes + kNormalBytes + i % 3 * sizeof(Float3), sizeof p);
            return true;
        },
        [&](size_t i, int32_t index) {
            Face& f = out.faces[firstFace + i / 3];
            (i % 3 == 0 ? f.i0 : i % 3 == 1 ? f.i1 : f.i2) = index;
        },
        out.vertices);
}
