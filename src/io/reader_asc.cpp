// The ASC keyword scanner shared by the count pass and the parse pass.
#include "io/reader_asc.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr int kMaxCountDigits = 9;          // an unsigned field keeps its last nine digits
constexpr int kMaxFractionDigits = 7;
constexpr int kFaceCorners = 3;

struct Scanner {
    const uint8_t* bytes;
    size_t size;
    size_t pos = 0;

    bool IsDigitAt(size_t i) const { return i < size && bytes[i] >= '0' && bytes[i] <= '9'; }

    // Moves past the next occurrence of `word` (so the same word is not found
    // again). False when it does not occur before the end.
    bool PassWord(std::string_view word)
    {
        if (pos > size || size - pos < word.size())
            return false;
        const uint8_t* found = nullptr;
        const uint8_t* from = bytes + pos;
        const uint8_t* last = bytes + size - word.size();
        while (from <= last) {
            const void* hit = std::memchr(from, word[0], size_t(last - from) + 1);
            if (!hit)
                break;
            const uint8_t* h = static_cast<const uint8_t*>(hit);
            if (std::memcmp(h, word.data(), word.size()) == 0) {
                found = h;
                break;
            }
            from = h + 1;
        }
        if (!found)
            return false;
        pos = size_t(found - bytes) + word.size();
        return true;
    }

    bool ToDigit()
    {
        while (pos < size && !IsDigitAt(pos))
            ++pos;
        return pos < size;
    }

    // From a digit: over all its digits; the value is that of the last nine.
    uint32_t ReadUnsigned()
    {
        const size_t first = pos;
        while (IsDigitAt(pos))
            ++pos;
        uint32_t value = 0, scale = 1;
        for (size_t i = pos; i > first && int(pos - i) < kMaxCountDigits; --i, scale *= 10)
            value += uint32_t(bytes[i - 1] - '0') * scale;
        return value;
    }

    // The next unsigned integer at or after pos.
    bool NextUnsigned(uint32_t& value)
    {
        if (!ToDigit())
            return false;
        value = ReadUnsigned();
        return true;
    }
};

ReadResult NumberAfter(Scanner& s, std::string_view letter, float& value)
{
    if (!s.PassWord(letter))
        return LoadFault::Truncated;
    size_t pos = s.pos;
    const bool ok = ReadAscNumber(std::span<const uint8_t>(s.bytes, s.size), pos, value);
    s.pos = pos;
    if (!ok)
        return LoadFault::Truncated;
    if (!std::isfinite(value))
        return LoadFault::NotFinite;
    return {};
}

// One object from the scanner's position: its counts, vertex list and face
// list. Its vertices go after the `base` vertices read so far, its faces after
// `faceBase`, its indices offset by `base`. `first`: the file's first object,
// whose missing counts mean the text holds no object at all.
ReadResult ScanObject(Scanner& s, const ReadTarget& out, int64_t base, int64_t faceBase, bool first, uint32_t& V,
                      uint32_t& F)
{
    if (!s.PassWord("Vertices") || !s.NextUnsigned(V))
        return first ? LoadFault::NoAscObject : LoadFault::Truncated;
    if (!s.PassWord("Face") || !s.NextUnsigned(F))
        return first ? LoadFault::NoAscObject : LoadFault::Truncated;
    if (base + V > std::numeric_limits<int32_t>::max() || faceBase + F > std::numeric_limits<int32_t>::max())
        return LoadFault::TooManyElements;
    if (out.write && (base + V > out.vertexCapacity || faceBase + F > out.faceCapacity))
        return LoadFault::TooManyElements;

    if (!s.PassWord("Vert"))
        return LoadFault::Truncated;
    ReadResult why;
    for (uint32_t i = 0; i < V; ++i) {
        Float3 v;
        if (!s.PassWord("Vert"))
            return LoadFault::Truncated;
        if (!(why = NumberAfter(s, "X", v.x)) || !(why = NumberAfter(s, "Y", v.y))
            || !(why = NumberAfter(s, "Z", v.z)))
            return why;
        if (out.write)
            out.vertices[base + i] = v;
    }

    if (!s.PassWord("Face"))
        return LoadFault::Truncated;
    for (uint32_t f = 0; f < F; ++f) {
        // The face's own number, then three indices, each searched from three
        // bytes past the previous number (two past its last digit, then at
        // least one more), so "A:0 B:2 C:3" gives 0, 2, 3.
        if (!s.PassWord("Face") || !s.ToDigit())
            return LoadFault::Truncated;
        s.ReadUnsigned();
        int32_t index[kFaceCorners];
        for (int k = 0; k < kFaceCorners; ++k) {
            ++s.pos;
            uint32_t value;
            if (!s.NextUnsigned(value))
                return LoadFault::Truncated;
            if (value >= V)
                return LoadFault::IndexOutOfRange;
            index[k] = int32_t(base + value);
            ++s.pos;
        }
        if (out.write)
            out.faces[faceBase + f] = Face{index[0], index[1], index[2]};
    }
    return {};
}

ReadResult ScanAsc(std::span<const uint8_t> image, const ReadTarget& out, ObjectTotals& totals)
{
    Scanner s{image.data(), image.size()};
    int64_t vertices = 0, faces = 0;
    // The first object wherever its counts are; every later one starts at its
    // "Tri-mesh" line and must be whole, or the file is refused.
    bool first = true;
    do {
        uint32_t V, F;
        if (const ReadResult why = ScanObject(s, out, vertices, faces, first, V, F); !why)
            return why;
        first = false;
        vertices += V;
        faces += F;
    } while (s.PassWord("Tri-mesh"));
    totals.vertices = int32_t(vertices);
    totals.faces = int32_t(faces);
    return {};
}

} // namespace

bool ReadAscNumber(std::span<const uint8_t> image, size_t& pos, float& value)
{
    const uint8_t* b = image.data();
    const size_t size = image.size();
    auto isDigit = [&](size_t i) { return i < size && b[i] >= '0' && b[i] <= '9'; };
    while (pos < size && b[pos] != '.' && b[pos] != '-' && !isDigit(pos))
        ++pos;
    if (pos >= size)
        return false;
    const bool negative = b[pos] == '-';
    if (negative)
        ++pos;
    long double v = 0;
    while (isDigit(pos))
        v = v * 10 + (b[pos++] - '0');
    if (pos < size && b[pos] == '.') {
        ++pos;
        // 10^k is exact in extended precision for k up to 7.
        long double power = 1;
        for (int k = 1; k <= kMaxFractionDigits && isDigit(pos); ++k) {
            power *= 10;
            v += (long double)(b[pos++] - '0') / power;
        }
    }
    if (negative)
        v = -v;
    value = float(v);
    return true;
}

ReadResult CountAscObject(std::span<const uint8_t> image, ObjectTotals& totals)
{
    return ScanAsc(image, ReadTarget{}, totals);
}

ReadResult ParseAscObject(std::span<const uint8_t> image, Float3* vertices, int32_t vertexCapacity, Face* faces,
                    int32_t faceCapacity, ObjectTotals& written)
{
    return ScanAsc(image, ReadTarget{true, vertices, vertexCapacity, faces, faceCapacity}, written);
}
