// OFF (and COFF, NOFF, STOFF): counts, then one vertex per line and one
// polygon per line. Values after the first three of a vertex line or after a
// polygon's indices (colours, normals) and '#' comments are ignored.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"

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
    for (Float3& p : space.positions) {
        if (!NextDataLine(c))
            return LoadFault::Truncated;
        if (!WordToFloat(c.LineWord(), p.x) || !WordToFloat(c.LineWord(), p.y) || !WordToFloat(c.LineWord(), p.z))
            return LoadFault::BadNumber;
        c.SkipLine();
    }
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
        AddPolygonFan(corners.data(), corners.size(), space);
        c.SkipLine();
    }
    return {};
}
