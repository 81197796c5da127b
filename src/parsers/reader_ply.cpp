// PLY, ASCII and binary of either byte order. The vertex positions, their
// colours (red, green, blue, alpha) and texture coordinates (s and t, u and
// v, texture_u and texture_v) and the face lists are read; other elements
// are stepped over before them and ignored after them. Header lines may end
// in LF, CR LF or CR alone.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Encoding { Ascii, Little, Big };

enum class Scalar : uint8_t { Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64 };

struct Property {
    std::string name;
    Scalar type = Scalar::Float32;
    bool list = false;
    Scalar countType = Scalar::Uint8;
};

struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
};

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
    Encoding encoding;
    const uint8_t* at;
    const uint8_t* end;
    TextCursor text;

    bool Value(Scalar s, double& v)
    {
        if (encoding == Encoding::Ascii)
            return WordToDouble(text.Word(), v);
        const size_t n = BytesOf(s);
        if (size_t(end - at) < n)
            return false;
        uint8_t b[8];
        std::memcpy(b, at, n);
        at += n;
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

    // Why Value failed: a binary value fails only at the end; a text one
    // also on a word that is no number.
    LoadFault Fault() const
    {
        return encoding != Encoding::Ascii || text.AtEnd() ? LoadFault::Truncated : LoadFault::BadNumber;
    }
};

// The fewest body bytes one row can take, to refuse counts the file cannot hold.
size_t MinRowBytes(const Element& e, Encoding encoding)
{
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
        if (i > from)
            words.push_back(line.substr(from, i - from));
    }
    return words;
}

struct PlyHeader {
    Encoding encoding = Encoding::Ascii;
    std::vector<Element> elements;
};

// One "property" line's words into `p`.
ReadResult ReadProperty(const std::vector<std::string_view>& w, Property& p)
{
    if (w.size() == 5 && w[1] == "list") {
        p.list = true;
        if (!ScalarOf(w[2], p.countType) || !ScalarOf(w[3], p.type))
            return LoadFault::BadHeader;
        p.name = std::string(w[4]);
    } else if (w.size() == 3) {
        if (!ScalarOf(w[1], p.type))
            return LoadFault::BadHeader;
        p.name = std::string(w[2]);
    } else {
        return LoadFault::BadHeader;
    }
    return {};
}

// The header up to "end_header"; `c` is left at the first byte of the body.
ReadResult ReadHeader(TextCursor& c, PlyHeader& header)
{
    std::string_view line;
    if (!HeaderLine(c, line) || line != "ply")
        return LoadFault::WrongStart;
    // The first line's end tells how "end_header" ends, where the body starts.
    const bool crOnly = c.at + 1 < c.end && c.at[0] == '\r' && c.at[1] != '\n';
    c.SkipLine();

    bool haveFormat = false;
    while (true) {
        if (!HeaderLine(c, line))
            return LoadFault::Truncated;
        const auto w = Split(line);
        if (w.empty()) {
            c.SkipLine();
            continue;
        }
        if (w[0] == "end_header") {
            if (c.at < c.end && *c.at == '\r')
                ++c.at;
            if (!crOnly && c.at < c.end && *c.at == '\n')
                ++c.at;
            break;
        }
        c.SkipLine();
        if (w[0] == "comment" || w[0] == "obj_info")
            continue;
        if (w[0] == "format" && w.size() >= 2) {
            if (w[1] == "ascii")
                header.encoding = Encoding::Ascii;
            else if (w[1] == "binary_little_endian")
                header.encoding = Encoding::Little;
            else if (w[1] == "binary_big_endian")
                header.encoding = Encoding::Big;
            else
                return LoadFault::BadHeader;
            haveFormat = true;
        } else if (w[0] == "element" && w.size() == 3) {
            Element e;
            e.name = std::string(w[1]);
            int64_t count;
            if (!WordToInteger(w[2], count) || count < 0)
                return LoadFault::BadHeader;
            e.count = uint64_t(count);
            header.elements.push_back(std::move(e));
        } else if (w[0] == "property" && !header.elements.empty()) {
            Property p;
            const ReadResult r = ReadProperty(w, p);
            if (!r)
                return r;
            header.elements.back().properties.push_back(std::move(p));
        } else {
            return LoadFault::BadHeader;
        }
    }
    return haveFormat ? ReadResult() : ReadResult(LoadFault::BadHeader);
}

// Where an element's positions and face lists are, among its properties.
struct Columns {
    int x = -1, y = -1, z = -1, indices = -1;
    int colour[4] = {-1, -1, -1, -1};     // red, green, blue, alpha
    int u = -1, v = -1;
};

Columns ColumnsOf(const Element& e, bool isFace)
{
    Columns k;
    for (size_t i = 0; i < e.properties.size(); ++i) {
        const Property& p = e.properties[i];
        if (!p.list && p.name == "x") k.x = int(i);
        if (!p.list && p.name == "y") k.y = int(i);
        if (!p.list && p.name == "z") k.z = int(i);
        if (!p.list && (p.name == "red" || p.name == "diffuse_red" || p.name == "r")) k.colour[0] = int(i);
        if (!p.list && (p.name == "green" || p.name == "diffuse_green" || p.name == "g")) k.colour[1] = int(i);
        if (!p.list && (p.name == "blue" || p.name == "diffuse_blue" || p.name == "b")) k.colour[2] = int(i);
        if (!p.list && (p.name == "alpha" || p.name == "diffuse_alpha" || p.name == "a")) k.colour[3] = int(i);
        if (!p.list && (p.name == "s" || p.name == "u" || p.name == "texture_u" || p.name == "texture_s")) k.u = int(i);
        if (!p.list && (p.name == "t" || p.name == "v" || p.name == "texture_v" || p.name == "texture_t")) k.v = int(i);
        if (p.list && (p.name == "vertex_indices" || p.name == "vertex_index"))
            k.indices = int(i);
    }
    if (isFace && k.indices < 0)
        for (size_t i = 0; i < e.properties.size() && k.indices < 0; ++i)
            if (e.properties[i].list)
                k.indices = int(i);
    return k;
}

// One list property's values; the face's corners when `keep`.
ReadResult ReadList(Body& body, const Property& p, bool keep, std::vector<int64_t>& corners)
{
    double n;
    if (!body.Value(p.countType, n))
        return body.Fault();
    if (!(n >= 0) || n != std::floor(n))
        return LoadFault::BadNumber;
    if (n > double(body.Left()))
        return LoadFault::CountBeyondFile;
    if (keep)
        corners.clear();
    for (size_t k = 0; k < size_t(n); ++k) {
        double v;
        if (!body.Value(p.type, v))
            return body.Fault();
        if (keep) {
            if (!(v >= 0 && v < double(INT32_MAX)) || v != std::floor(v))
                return LoadFault::IndexOutOfRange;
            corners.push_back(int64_t(v));
        }
    }
    return {};
}

// A colour channel: integers over their type's range, reals over [0, 1].
uint8_t ChannelOf(double v, Scalar type)
{
    double unit = v;
    switch (type) {
    case Scalar::Uint8: case Scalar::Int8: unit = v / 255; break;
    case Scalar::Uint16: case Scalar::Int16: unit = v / 65535; break;
    case Scalar::Uint32: case Scalar::Int32: unit = v / 4294967295.0; break;
    default: break;
    }
    if (!(unit > 0))
        return 0;
    return unit >= 1 ? 255 : uint8_t(std::lround(unit * 255));
}

// The rows of every element up to the first vertex and face elements.
ReadResult ReadBody(Body& body, const PlyHeader& header, VertexSpace& space)
{
    bool haveVertices = false, haveFaces = false;
    size_t vertexCount = 0;
    std::vector<double> row;
    std::vector<int64_t> corners;
    for (const Element& e : header.elements) {
        if (haveVertices && haveFaces)
            break;
        const size_t minRow = MinRowBytes(e, header.encoding);
        if (e.count > 0 && (minRow == 0 || e.count > body.Left() / minRow))
            return LoadFault::CountBeyondFile;
        const bool isVertex = e.name == "vertex" && !haveVertices;
        const bool isFace = e.name == "face" && !haveFaces;
        const Columns k = ColumnsOf(e, isFace);
        if (isVertex && (k.x < 0 || k.y < 0 || k.z < 0))
            return LoadFault::BadHeader;
        const bool colours = isVertex && k.colour[0] >= 0 && k.colour[1] >= 0 && k.colour[2] >= 0;
        const bool uvs = isVertex && k.u >= 0 && k.v >= 0;
        if (isVertex) {
            if (e.count > uint64_t(INT32_MAX))
                return LoadFault::TooManyElements;
            space.positions.reserve(size_t(e.count));
            vertexCount = size_t(e.count);
        }
        row.resize(e.properties.size());
        for (uint64_t r = 0; r < e.count; ++r) {
            for (size_t i = 0; i < e.properties.size(); ++i) {
                const Property& p = e.properties[i];
                if (!p.list) {
                    if (!body.Value(p.type, row[i]))
                        return body.Fault();
                    continue;
                }
                const bool keep = isFace && int(i) == k.indices;
                const ReadResult listed = ReadList(body, p, keep, corners);
                if (!listed)
                    return listed;
                if (keep)
                    AddPolygonFan(corners.data(), corners.size(), space);
            }
            if (isVertex) {
                space.positions.push_back({float(row[size_t(k.x)]), float(row[size_t(k.y)]), float(row[size_t(k.z)])});
                if (colours) {
                    uint8_t c[4] = {255, 255, 255, 255};
                    for (int ch = 0; ch < 4; ++ch)
                        if (k.colour[ch] >= 0)
                            c[ch] = ChannelOf(row[size_t(k.colour[ch])], e.properties[size_t(k.colour[ch])].type);
                    space.colours.push_back({c[0], c[1], c[2], c[3]});
                }
                // The file's t runs upward.
                if (uvs)
                    space.uvs.push_back({float(row[size_t(k.u)]), 1.0f - float(row[size_t(k.v)])});
            }
        }
        haveVertices = haveVertices || isVertex;
        haveFaces = haveFaces || isFace;
    }
    for (const Face& f : space.triangles)
        if (size_t(f.i0) >= vertexCount || size_t(f.i1) >= vertexCount || size_t(f.i2) >= vertexCount)
            return LoadFault::IndexOutOfRange;
    return {};
}

} // namespace

ReadResult ReadPly(std::span<const uint8_t> image, VertexSpace& space)
{
    TextCursor c(image);
    PlyHeader header;
    const ReadResult r = ReadHeader(c, header);
    if (!r)
        return r;
    Body body{header.encoding, reinterpret_cast<const uint8_t*>(c.at), image.data() + image.size(), c};
    return ReadBody(body, header, space);
}
