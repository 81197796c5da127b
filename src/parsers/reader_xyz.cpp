// Plain point text (.xyz): one point a line, "x y z" and optionally an
// integer colour "r g b" of 0 .. 255. Other values after the position
// (normals, intensities) are ignored: only three integers in range are taken
// for a colour, since "x y z nx ny nz" is as common.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"

#include <climits>

ReadResult ReadXyz(std::span<const uint8_t> image, VertexSpace& space)
{
    TextCursor c(image);
    while (!c.AtEnd()) {
        if (c.LineDone('#')) {
            c.SkipLine();
            continue;
        }
        Float3 p;
        if (!WordToFloat(c.LineWord(), p.x) || !WordToFloat(c.LineWord(), p.y) || !WordToFloat(c.LineWord(), p.z))
            return LoadFault::BadNumber;
        if (space.positions.size() >= size_t(INT32_MAX))
            return LoadFault::TooManyElements;
        space.positions.push_back(p);
        int64_t rgb[3];
        bool colour = true;
        for (int64_t& v : rgb) {
            const std::string_view w = c.LineWord();
            colour = colour && WordToInteger(w, v) && v >= 0 && v <= 255;
        }
        if (colour) {
            space.colours.resize(space.positions.size() - 1, Rgba8{255, 255, 255, 255});
            space.colours.push_back({uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]), 255});
        }
        c.SkipLine();
    }
    if (!space.colours.empty())
        space.colours.resize(space.positions.size(), Rgba8{255, 255, 255, 255});
    return {};
}
