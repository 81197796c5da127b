// OFF (and COFF, NOFF, STOFF): counts, then one vertex per line and one
// polygon per line. COFF's vertex colours and a polygon's colour (three or
// four values after its indices: integers 0 .. 255, or reals 0 .. 1) are
// read; other values (normals, texture coordinates, a colour-map index) and
// '#' comments are ignored.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"
#include "parsers/look_builder.h"

#include <climits>
#include <vector>

namespace {

constexpr size_t kMinVertexBytes = 6;   // "0 0 0\n"
constexpr size_t kMinFaceBytes = 2;     // "0\n"

// Moves to the next line holding data, past blank and comment lines.
bool NextDataLine(TextCursor& c)
{
    while (!c.AtEnd()) {
        if (!c.LineDone('#'))
            return true;
        c.SkipLine();
    }
    return false;
}

// The next word of the data, across lines and comments.
std::string_view DataWord(TextCursor& c)
{
    if (!NextDataLine(c))
        return {};
    return c.LineWord();
}

// Three or four colour values from the rest of the line, or false (none,
// a colour-map index, anything else).
bool ColourOnLine(TextCursor& c, Rgba8& colour)
{
    std::string_view words[5];
    int n = 0;
    while (n < 5 && !c.LineDone('#'))
        words[n++] = c.LineWord();
    if (n != 3 && n != 4)
        return false;
    int64_t integers[4] = {0, 0, 0, 255};
    bool allIntegers = true;
    for (int k = 0; k < n; ++k)
        allIntegers = allIntegers && WordToInteger(words[k], integers[k]) && integers[k] >= 0 && integers[k] <= 255;
    uint8_t out[4] = {255, 255, 255, 255};
    for (int k = 0; k < n; ++k) {
        if (allIntegers) {
            out[k] = uint8_t(integers[k]);
            continue;
        }
        float v;
        if (!WordToFloat(words[k], v))
            return false;
        out[k] = UnitTo8(v);
    }
    colour = {out[0], out[1], out[2], out[3]};
    return true;
}

} // namespace

ReadResult ReadOff(std::span<const uint8_t> image, VertexSpace& space)
{
    TextCursor c(image);
    const std::string_view magic = c.LineWord();
    if (magic.size() < 3 || magic.substr(magic.size() - 3) != "OFF")
        return LoadFault::WrongStart;
    int64_t vertices, faces, edges;
    if (!WordToInteger(DataWord(c), vertices) || !WordToInteger(DataWord(c), faces)
        || !WordToInteger(DataWord(c), edges))
        return LoadFault::BadHeader;
    const size_t left = size_t(c.end - c.at);
    if (vertices < 0 || faces < 0)
        return LoadFault::BadHeader;
    if (size_t(vertices) > left / kMinVertexBytes || size_t(faces) > left / kMinFaceBytes)
        return LoadFault::CountBeyondFile;
    c.SkipLine();
    space.positions.resize(size_t(vertices));
    const bool vertexColours = magic == "COFF";
    for (Float3& p : space.positions) {
        if (!NextDataLine(c))
            return LoadFault::Truncated;
        if (!WordToFloat(c.LineWord(), p.x) || !WordToFloat(c.LineWord(), p.y) || !WordToFloat(c.LineWord(), p.z))
            return LoadFault::BadNumber;
        Rgba8 colour;
        if (vertexColours && ColourOnLine(c, colour)) {
            space.colours.resize(size_t(&p - space.positions.data()), Rgba8{255, 255, 255, 255});
            space.colours.push_back(colour);
        }
        c.SkipLine();
    }
    if (!space.colours.empty())
        space.colours.resize(space.positions.size(), Rgba8{255, 255, 255, 255});
    std::vector<int64_t> corners;
    for (int64_t f = 0; f < faces; ++f) {
        int64_t n;
        if (!NextDataLine(c))
            return LoadFault::Truncated;
        if (!WordToInteger(c.LineWord(), n) || n < 0)
            return LoadFault::BadNumber;
        if (size_t(n) > size_t(c.end - c.at))
            return LoadFault::CountBeyondFile;
        corners.resize(size_t(n));
        for (int64_t& i : corners) {
            if (!WordToInteger(c.LineWord(), i))
                return LoadFault::BadNumber;
            if (i < 0 || i >= vertices)
                return LoadFault::IndexOutOfRange;
        }
        const size_t before = space.triangles.size();
        AddPolygonFan(corners.data(), corners.size(), space);
        // The fan's triangles take the polygon's colour; polygons without
        // one are white once any has one.
        Rgba8 colour;
        if (ColourOnLine(c, colour)) {
            space.triangleColours.resize(before, Rgba8{255, 255, 255, 255});
            space.triangleColours.resize(space.triangles.size(), colour);
        }
        c.SkipLine();
    }
    if (!space.triangleColours.empty())
        space.triangleColours.resize(space.triangles.size(), Rgba8{255, 255, 255, 255});
    return {};
}
