// PLY, ASCII and binary of either byte order. Only the vertex positions and
// the face lists are read; other elements are stepped over before them and
// ignored after them. Header lines may end in LF, CR LF or CR alone.
#include "io/foreign_formats.h"
#include "io/foreign_text.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Little and Big share one path through Body::Value and differ only in a byte swap there; Ascii
// reads words from the text cursor instead.
enum class Encoding { Ascii, Little, Big };

enum class Scalar : uint8_t { Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64 };

// For a list, type is the type of its items and countType that of the length stored before them;
// countType has no meaning for a plain property.
struct Property {
    std::string name;
    Scalar type = Scalar::Float32;
    bool list = false;
    Scalar countType = Scalar::Uint8;
};

// The order of properties is the order of the values in a body row, and the order of elements is
// the order of their blocks, so neither may be rearranged after the header is read.
struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
};

// Both spellings of a type give the same Scalar, so "uchar" and "uint8" are both Uint8. On false,
// s keeps its old value.
bool ScalarOf(std::string_view w, Scalar& s)
{
    struct Name { std::string_view a, b; Scalar s; };
    static constexpr Name kNames[] = {
        {"char", "int8", Scalar::Int8},       {"uchar", "uint8", Scalar::Uint8},
        {"short", "int16", Scalar::Int16},    {"ushort", "uint16", Scalar::Uint16},
        {"int", "int32", Scalar::Int32},      {"uint", "uint32", Scalar::Uint32},
        {"float", "float32", Scalar::Float32}, {"double", "float64", Scalar::Float64},
    };
    for (const Name& n : kNames)
        if (w == n.a || w == n.b) {
            s = n.s;
            return true;
        }
    return false;
}

size_t BytesOf(Scalar s)
{
    switch (s) {
    case Scalar::Int8: case Scalar::Uint8: return 1;
    case Scalar::Int16: case Scalar::Uint16: return 2;
    case Scalar::Int32: case Scalar::Uint32: case Scalar::Float32: return 4;
    case Scalar::Float64: return 8;
    }
    return 1;
}

// Reads one value of the body in the file's encoding.
struct Body {
    // at and text start at the same byte, but only one of them moves: text for Ascii, at for the
    // binary encodings. Left() has to measure the one in use.
    Encoding encoding;
    const uint8_t* at;
    const uint8_t* end;
    TextCursor text;

    bool Value(Scalar s, double& v)
    {
        // The declared type plays no part here: the word is read as a double whatever s says.
        if (encoding == Encoding::Ascii)
            return WordToDouble(text.Word(), v);
        const size_t n = BytesOf(s);
        // Comparing the bytes left, rather than at + n with end, never forms a pointer past the
        // image; on failure at has not moved.
        if (size_t(end - at) < n)
            return false;
        uint8_t b[8];
        std::memcpy(b, at, n);
        at += n;
        // Big-endian bytes are reversed in place, so a Uint16 stored as 01 02 becomes 02 01 and
        // reads as 258. Little-endian bytes are copied as they stand, which relies on a
        // little-endian machine. One-byte values swap nothing.
        if (encoding == Encoding::Big)
            for (size_t i = 0; i < n / 2; ++i)
                std::swap(b[i], b[n - 1 - i]);
        switch (s) {
        case Scalar::Int8: v = double(int8_t(b[0])); break;
        case Scalar::Uint8: v = double(b[0]); break;
        case Scalar::Int16: { int16_t x; std::memcpy(&x, b, 2); v = x; break; }
        case Scalar::Uint16: { uint16_t x; std::memcpy(&x, b, 2); v = x; break; }
        case Scalar::Int32: { int32_t x; std::memcpy(&x, b, 4); v = x; break; }
        case Scalar::Uint32: { uint32_t x; std::memcpy(&x, b, 4); v = x; break; }
        case Scalar::Float32: { float x; std::memcpy(&x, b, 4); v = x; break; }
        case Scalar::Float64: { std::memcpy(&v, b, 8); break; }
        }
        return true;
    }

    size_t Left() const { return encoding == Encoding::Ascii ? size_t(text.end - text.at) : size_t(end - at); }
};

// The fewest body bytes one row can take, to refuse counts the file cannot hold.
size_t MinRowBytes(const Element& e, Encoding encoding)
{
    // A list counts only its length field, since it may be empty, and an ASCII value counts one
    // character. Three binary floats make 12, so 1200 bytes left allow at most 100 such rows.
    size_t bytes = 0;
    for (const Property& p : e.properties)
        bytes += encoding == Encoding::Ascii ? 1 : BytesOf(p.list ? p.countType : p.type);
    return bytes;
}

// One header line (without its line end); false at the end of the image.
bool HeaderLine(TextCursor& c, std::string_view& line)
{
    if (c.AtEnd())
        return false;
    const char* from = c.at;
    // Stops on the line end without passing it, because ReadPly looks at those bytes after the
    // first line and after "end_header".
    while (c.at < c.end && !TextCursor::IsLineEnd(*c.at))
        ++c.at;
    line = {from, size_t(c.at - from)};
    return true;
}

std::vector<std::string_view> Split(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && TextCursor::IsSpace(line[i]))
            ++i;
        const size_t from = i;
        while (i < line.size() && !TextCursor::IsSpace(line[i]))
            ++i;
        // Trailing spaces leave i equal to from; without this test they would add an empty word
        // and upset the word counts ReadPly checks.
        if (i > from)
            words.push_back(line.substr(from, i - from));
    }
    return words;
}

} // namespace

// Reads the header into elements, then walks the body in that order until one vertex and one face
// element are done, and checks the face indices last. False can come after points or triangles
// were added, so space is meaningful only on true.
bool ReadPly(std::span<const uint8_t> image, VertexSpace& space)
{
    TextCursor c(image);
    std::string_view line;
    if (!HeaderLine(c, line) || line != "ply")
        return false;
    // The first line's end tells how "end_header" ends, where the body starts.
    const bool crOnly = c.at + 1 < c.end && c.at[0] == '\r' && c.at[1] != '\n';
    c.SkipLine();

    Encoding encoding = Encoding::Ascii;
    bool haveFormat = false;
    std::vector<Element> elements;
    while (true) {
        if (!HeaderLine(c, line))
            return false;
        const auto w = Split(line);
        if (w.empty()) {
            c.SkipLine();
            continue;
        }
        if (w[0] == "end_header") {
            // The line end is passed by hand because the next byte is already data. In a CR-only
            // file a byte 10 after the CR belongs to the body and must stay; otherwise it is the
            // LF of the line end.
            if (c.at < c.end && *c.at == '\r')
                ++c.at;
            if (!crOnly && c.at < c.end && *c.at == '\n')
                ++c.at;
            break;
        }
        // The words in w are views into the image, so they stay valid when the cursor moves on.
        c.SkipLine();
        if (w[0] == "comment" || w[0] == "obj_info")
            continue;
        if (w[0] == "format" && w.size() >= 2) {
            if (w[1] == "ascii")
                encoding = Encoding::Ascii;
            else if (w[1] == "binary_little_endian")
                encoding = Encoding::Little;
            else if (w[1] == "binary_big_endian")
                encoding = Encoding::Big;
            else
                return false;
            haveFormat = true;
        } else if (w[0] == "element" && w.size() == 3) {
            Element e;
            e.name = std::string(w[1]);
            int64_t count;
            if (!WordToInteger(w[2], count) || count < 0)
                return false;
            e.count = uint64_t(count);
            elements.push_back(std::move(e));
        } else if (w[0] == "property" && !elements.empty()) {
            Property p;
            // "property list uchar int vertex_indices" has five words: the length type, the item
            // type, then the name. A plain property has three.
            if (w.size() == 5 && w[1] == "list") {
                p.list = true;
                if (!ScalarOf(w[2], p.countType) || !ScalarOf(w[3], p.type))
                    return false;
                p.name = std::string(w[4]);
            } else if (w.size() == 3) {
                if (!ScalarOf(w[1], p.type))
                    return false;
                p.name = std::string(w[2]);
            } else {
                return false;
            }
            elements.back().properties.push_back(std::move(p));
        } else {
            return false;
        }
    }
    if (!haveFormat)
        return false;

    Body body{encoding, reinterpret_cast<const uint8_t*>(c.at), image.data() + image.size(), c};
    bool haveVertices = false, haveFaces = false;
    size_t vertexCount = 0;
    std::vector<double> row;
    std::vector<int64_t> corners;
    for (const Element& e : elements) {
        if (haveVertices && haveFaces)
            break;
        const size_t minRow = MinRowBytes(e, encoding);
        // Bounds the row loop and the reserve below by the size of the file. An element with rows
        // but no properties is refused, which also avoids dividing by zero.
        if (e.count > 0 && (minRow == 0 || e.count > body.Left() / minRow))
            return false;
        const bool isVertex = e.name == "vertex" && !haveVertices;
        const bool isFace = e.name == "face" && !haveFaces;
        // Column numbers within a row; -1 means not declared.
        int x = -1, y = -1, z = -1, indices = -1;
        for (size_t i = 0; i < e.properties.size(); ++i) {
            const Property& p = e.properties[i];
            if (!p.list && p.name == "x") x = int(i);
            if (!p.list && p.name == "y") y = int(i);
            if (!p.list && p.name == "z") z = int(i);
            if (p.list && (p.name == "vertex_indices" || p.name == "vertex_index"))
                indices = int(i);
        }
        // Without either usual name, the first list of the face element is taken as the indices.
        // With no list at all, the faces add no triangles.
        if (isFace && indices < 0)
            for (size_t i = 0; i < e.properties.size() && indices < 0; ++i)
                if (e.properties[i].list)
                    indices = int(i);
        if (isVertex && (x < 0 || y < 0 || z < 0))
            return false;
        if (isVertex) {
            if (e.count > uint64_t(INT32_MAX))
                return false;
            space.positions.reserve(size_t(e.count));
            vertexCount = size_t(e.count);
        }
        row.resize(e.properties.size());
        for (uint64_t r = 0; r < e.count; ++r) {
            // Unwanted values must be read too, as list lengths and ASCII words vary and the next
            // value starts where the last one ended.
            for (size_t i = 0; i < e.properties.size(); ++i) {
                const Property& p = e.properties[i];
                if (!p.list) {
                    if (!body.Value(p.type, row[i]))
                        return false;
                    continue;
                }
                double n;
                // Written as !(n >= 0) so that NaN fails as well. An item takes at least one byte,
                // so a length above the bytes left cannot be met; these tests also come before n
                // is converted to size_t.
                if (!body.Value(p.countType, n) || !(n >= 0) || n != std::floor(n) || n > double(body.Left()))
                    return false;
                const bool keep = isFace && int(i) == indices;
                if (keep)
                    corners.clear();
                for (size_t k = 0; k < size_t(n); ++k) {
                    double v;
                    if (!body.Value(p.type, v))
                        return false;
                    if (keep) {
                        // The range test comes before the conversion to an integer and also
                        // refuses NaN; -1 and 2.5 both fail.
                        if (!(v >= 0 && v < double(INT32_MAX)) || v != std::floor(v))
                            return false;
                        corners.push_back(int64_t(v));
                    }
                }
                if (keep)
                    AddPolygonFan(corners.data(), corners.size(), space);
            }
            // Added only once the whole row is read, so x, y and z may stand in any order among
            // other properties.
            if (isVertex)
                space.positions.push_back({float(row[size_t(x)]), float(row[size_t(y)]), float(row[size_t(z)])});
        }
        haveVertices = haveVertices || isVertex;
        haveFaces = haveFaces || isFace;
    }
    // Checked at the end because the face element may come before the vertex element. With no
    // vertex element vertexCount stays 0, so a single triangle is enough to refuse the file.
    for (const Face& f : space.triangles)
        if (size_t(f.i0) >= vertexCount || size_t(f.i1) >= vertexCount || size_t(f.i2) >= vertexCount)
            return false;
    return true;
}
