// Wavefront OBJ: "v" positions and "f" polygons (v, v/t, v//n or v/t/n
// corners, negative ones counted back from the last vertex so far). Texture
// coordinates, normals, groups, materials, points and lines are ignored.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"

#include <climits>
#include <vector>

ReadResult ReadObj(std::span<const uint8_t> image, VertexSpace& space)
{
    TextCursor c(image);
    std::vector<int64_t> corners;
    std::vector<Face> unchecked;
    while (!c.AtEnd()) {
        const std::string_view key = c.LineWord();
        if (key == "v") {
            Float3 p;
            if (!WordToFloat(c.LineWord(), p.x) || !WordToFloat(c.LineWord(), p.y) || !WordToFloat(c.LineWord(), p.z))
                return LoadFault::BadNumber;
            if (space.positions.size() >= size_t(INT32_MAX))
                return LoadFault::TooManyElements;
            space.positions.push_back(p);
        } else if (key == "f") {
            corners.clear();
            const int64_t known = int64_t(space.positions.size());
            while (true) {
                std::string_view w = c.LineWord();
                if (w == "\\") {            // the polygon goes on on the next line
                    c.SkipLine();
                    continue;
                }
                if (w.empty() || w[0] == '#')
                    break;
                int64_t i;
                if (!WordToInteger(w, i, '/') || i == 0)
                    return LoadFault::BadNumber;
                // Positive indices may name vertices given later; checked at the end.
                i = i < 0 ? known + i : i - 1;
                if (i < 0 || i >= int64_t(INT32_MAX))
                    return LoadFault::IndexOutOfRange;
                corners.push_back(i);
            }
            AddPolygonFan(corners.data(), corners.size(), space);
        }
        c.SkipLine();
    }
    const size_t n = space.positions.size();
    for (const Face& f : space.triangles)
        if (size_t(f.i0) >= n || size_t(f.i1) >= n || size_t(f.i2) >= n)
            return LoadFault::IndexOutOfRange;
    return {};
}
