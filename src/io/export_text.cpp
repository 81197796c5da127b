// The OBJ and OFF texts of "Save as".
#include "io/export_images.h"

#include "io/char_out.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// A bound of a float's shortest fixed form: a sign, then 39 integer digits
// (FLT_MAX), or "0.", at most 45 zeros and 9 significant digits.
constexpr size_t kMaxFloatChars = 1 + 2 + 45 + 9;
constexpr size_t kMaxIndexChars = 10;          // 2^31, the largest 1-based index
constexpr size_t kHeaderBound = 64;
constexpr size_t kVertexLineBound = 2 + 3 * (kMaxFloatChars + 1);
constexpr size_t kFaceLineBound = 2 + 3 * (kMaxIndexChars + 1);

struct TextOut : CharOut {
    // Fixed notation, which every reader of these formats takes, in the
    // fewest digits that read back as the same float.
    void Coordinate(float v) { p = std::to_chars(p, end, v, std::chars_format::fixed).ptr; }
    void Point(const Float3& v)
    {
        Coordinate(v.x);
        Put(" ");
        Coordinate(v.y);
        Put(" ");
        Coordinate(v.z);
        Put("\n");
    }
    void Corners(const Face& f, uint32_t base)
    {
        Unsigned(uint64_t(uint32_t(f.i0)) + base);
        Put(" ");
        Unsigned(uint64_t(uint32_t(f.i1)) + base);
        Put(" ");
        Unsigned(uint64_t(uint32_t(f.i2)) + base);
        Put("\n");
    }
};

bool Reserve(const SaveGeometry& g, Platform& platform, OutputBlock& out, TextOut& t)
{
    const size_t bound = kHeaderBound + size_t(g.vertexCount) * kVertexLineBound + size_t(g.faceCount) * kFaceLineBound;
    if (!ReserveExportBlock(platform, bound, out))
        return false;
    t.p = reinterpret_cast<char*>(out.bytes);
    t.end = t.p + bound;
    return true;
}

void Finish(OutputBlock& out, const TextOut& t)
{
    out.size = size_t(t.p - reinterpret_cast<char*>(out.bytes));
    assert(t.p <= t.end);
}

} // namespace

bool BuildObjText(const SaveGeometry& g, Platform& platform, OutputBlock& out)
{
    TextOut t;
    if (!Reserve(g, platform, out, t))
        return false;
    t.Put("# written by Quarvel\n");
    for (int32_t i = 0; i < g.vertexCount; ++i) {
        t.Put("v ");
        t.Point(g.positions[i]);
    }
    for (int32_t f = 0; f < g.faceCount; ++f) {
        t.Put("f ");
        t.Corners(g.faces[f], 1);
    }
    Finish(out, t);
    return true;
}

bool BuildOffText(const SaveGeometry& g, Platform& platform, OutputBlock& out)
{
    TextOut t;
    if (!Reserve(g, platform, out, t))
        return false;
    t.Put("OFF\n");
    t.Unsigned(uint32_t(g.vertexCount));
    t.Put(" ");
    t.Unsigned(uint32_t(g.faceCount));
    t.Put(" 0\n");
    for (int32_t i = 0; i < g.vertexCount; ++i)
        t.Point(g.positions[i]);
    for (int32_t f = 0; f < g.faceCount; ++f) {
        t.Put("3 ");
        t.Corners(g.faces[f], 0);
    }
    Finish(out, t);
    return true;
}
