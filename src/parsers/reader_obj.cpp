// Wavefront OBJ: "v" positions (with the common "v x y z r g b" colours),
// "vt" texture coordinates, "f" polygons (v, v/t, v//n or v/t/n corners,
// negative ones counted back from the last vertex so far), and the
// materials of its "mtllib" files ("newmtl", "Kd", "d", "Tr", "map_Kd")
// chosen by "usemtl". Normals, groups, points and lines are ignored.
#include "parsers/foreign_readers.h"
#include "parsers/foreign_text.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// A corner's texture coordinate number ("7/2/5" gives 2), or none.
constexpr int64_t kNoVt = INT64_MIN;

// The second field of a corner: 0 when there is none or it is empty.
bool VtOf(std::string_view corner, int64_t& vt)
{
    vt = 0;
    const size_t slash = corner.find('/');
    if (slash == std::string_view::npos)
        return true;
    std::string_view rest = corner.substr(slash + 1);
    const size_t next = rest.find('/');
    rest = rest.substr(0, next);
    return rest.empty() || (WordToInteger(rest, vt) && vt != 0);
}

// Material 0 is a white one, for faces before any "usemtl" and names no
// library gave.
struct ObjMaterials {
    std::vector<LookMaterial> list;
    std::map<std::string, uint16_t, std::less<>> byName;
    bool used = false;          // a "usemtl" or "mtllib" was met
};

void BeginMaterials(ObjMaterials& m, VertexSpace& space)
{
    if (m.used)
        return;
    m.used = true;
    m.list.push_back(LookMaterial{});
    space.triangleMaterials.resize(space.triangles.size(), 0);
}

uint16_t MaterialNamed(const ObjMaterials& m, std::string_view name)
{
    const auto known = m.byName.find(name);
    return known == m.byName.end() ? 0 : known->second;
}

// The rest of the line as one name (file names may hold spaces).
std::string_view RestOfLine(TextCursor& c)
{
    c.SkipSpaces();
    const char* from = c.at;
    while (c.at < c.end && !TextCursor::IsLineEnd(*c.at))
        ++c.at;
    std::string_view s(from, size_t(c.at - from));
    while (!s.empty() && TextCursor::IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// One material library; what cannot be read of it is only noted (the
// geometry stands without it).
void ReadMaterialLibrary(std::span<const uint8_t> text, ObjMaterials& m, TextureSet& textures,
                         const SideFileReader& sideFiles)
{
    // Material 0 (white) is made before any library is read.
    TextCursor c(text);
    int current = -1;
    while (!c.AtEnd()) {
        const std::string_view key = c.LineWord();
        if (key == "newmtl") {
            const std::string_view name = RestOfLine(c);
            if (m.byName.find(name) == m.byName.end() && m.list.size() < kMaxLookMaterials) {
                m.list.push_back(LookMaterial{});
                m.byName.emplace(std::string(name), uint16_t(m.list.size() - 1));
            }
            const auto at = m.byName.find(name);
            current = at == m.byName.end() ? -1 : at->second;
        } else if (current >= 0 && key == "Kd") {
            float rgb[3];
            if (WordToFloat(c.LineWord(), rgb[0]) && WordToFloat(c.LineWord(), rgb[1])
                && WordToFloat(c.LineWord(), rgb[2]))
                for (int k = 0; k < 3; ++k)
                    m.list[size_t(current)].baseColour[k] = UnitFactor(rgb[k]);
        } else if (current >= 0 && (key == "d" || key == "Tr")) {
            float d;
            if (WordToFloat(c.LineWord(), d))
                m.list[size_t(current)].baseColour[3] = UnitFactor(key == "d" ? d : 1 - d);
        } else if (current >= 0 && key == "map_Kd") {
            // Options come first ("-clamp on", "-s 1 1 1", ...), the name last.
            LookMaterial& mat = m.list[size_t(current)];
            while (true) {
                c.SkipSpaces();
                if (c.AtEnd() || *c.at != '-')
                    break;
                const std::string_view option = c.LineWord();
                const int arguments = option == "-clamp" || option == "-blendu" || option == "-blendv"
                                              || option == "-cc" || option == "-imfchan" || option == "-texres"
                                              || option == "-bm"
                                          ? 1
                                      : option == "-mm"                                      ? 2
                                      : option == "-o" || option == "-s" || option == "-t" ? 3
                                                                                             : 0;
                for (int a = 0; a < arguments; ++a) {
                    const std::string_view value = c.LineWord();
                    if (option == "-clamp" && value == "on")
                        mat.wrapU = mat.wrapV = TextureWrap::ClampToEdge;
                }
            }
            const std::string_view name = RestOfLine(c);
            if (!name.empty())
                mat.texture = TextureFromSideFile(textures, name, sideFiles);
        }
        c.SkipLine();
    }
}

} // namespace

ReadResult ReadObj(std::span<const uint8_t> image, VertexSpace& space, const SideFileReader& sideFiles,
                   MeshLook& look, TextureSet& textures)
{
    TextCursor c(image);
    std::vector<int64_t> corners, cornerVts;
    std::vector<CornerUv> vts;
    BigVector<int64_t> triangleVts;     // per corner of each kept triangle, checked at the end
    ObjMaterials materials;
    uint16_t material = 0;
    bool anyVt = false;
    while (!c.AtEnd()) {
        const std::string_view key = c.LineWord();
        if (key == "v") {
            Float3 p;
            if (!WordToFloat(c.LineWord(), p.x) || !WordToFloat(c.LineWord(), p.y) || !WordToFloat(c.LineWord(), p.z))
                return LoadFault::BadNumber;
            if (space.positions.size() >= size_t(INT32_MAX))
                return LoadFault::TooManyElements;
            space.positions.push_back(p);
            // Three more numbers are a colour (a fourth alone is the weight w).
            float rgb[3];
            const std::string_view r = c.LineWord();
            if (!r.empty() && WordToFloat(r, rgb[0]) && WordToFloat(c.LineWord(), rgb[1])
                && WordToFloat(c.LineWord(), rgb[2])) {
                space.colours.resize(space.positions.size() - 1, Rgba8{255, 255, 255, 255});
                space.colours.push_back({UnitTo8(rgb[0]), UnitTo8(rgb[1]), UnitTo8(rgb[2]), 255});
            }
        } else if (key == "vt") {
            CornerUv t{0, 0};
            if (!WordToFloat(c.LineWord(), t.u))
                return LoadFault::BadNumber;
            const std::string_view v = c.LineWord();
            if (!v.empty() && !WordToFloat(v, t.v))
                return LoadFault::BadNumber;
            // The file's v runs upward.
            vts.push_back({t.u, 1.0f - t.v});
        } else if (key == "f") {
            corners.clear();
            cornerVts.clear();
            const int64_t known = int64_t(space.positions.size());
            const int64_t knownVt = int64_t(vts.size());
            while (true) {
                std::string_view w = c.LineWord();
                if (w == "\\") {            // the polygon goes on on the next line
                    c.SkipLine();
                    continue;
                }
                if (w.empty() || w[0] == '#')
                    break;
                int64_t i, t;
                if (!WordToInteger(w, i, '/') || i == 0 || !VtOf(w, t))
                    return LoadFault::BadNumber;
                // Positive indices may name vertices given later; checked at the end.
                i = i < 0 ? known + i : i - 1;
                if (i < 0 || i >= int64_t(INT32_MAX))
                    return LoadFault::IndexOutOfRange;
                corners.push_back(i);
                anyVt = anyVt || t != 0;
                if (anyVt)
                    cornerVts.resize(corners.size() - 1, kNoVt);
                if (anyVt)
                    cornerVts.push_back(t == 0 ? kNoVt : t < 0 ? knownVt + t : t - 1);
            }
            // The corners' vt are kept once any face has one (the faces
            // before it then have none): a file without vt pays nothing.
            if (anyVt)
                triangleVts.resize(3 * space.triangles.size(), kNoVt);
            AddPolygonFan(corners.data(), corners.size(), space);
            // The fan's kept triangles, by the same rule, for their corners' vt.
            for (size_t k = 1; anyVt && k + 1 < corners.size(); ++k)
                if (corners[0] != corners[k] && corners[k] != corners[k + 1] && corners[0] != corners[k + 1])
                    triangleVts.insert(triangleVts.end(), {cornerVts[0], cornerVts[k], cornerVts[k + 1]});
            if (materials.used)
                space.triangleMaterials.resize(space.triangles.size(), material);
        } else if (key == "mtllib") {
            BeginMaterials(materials, space);
            const std::string_view name = RestOfLine(c);
            std::vector<uint8_t> text;
            std::string why;
            if (!sideFiles || !sideFiles(name, text, why))
                NoteRefusedTexture(textures, name, sideFiles ? why : "side files cannot be read here");
            else
                ReadMaterialLibrary(text, materials, textures, sideFiles);
        } else if (key == "usemtl") {
            BeginMaterials(materials, space);
            material = MaterialNamed(materials, RestOfLine(c));
        }
        c.SkipLine();
    }
    const size_t n = space.positions.size();
    for (const Face& f : space.triangles)
        if (size_t(f.i0) >= n || size_t(f.i1) >= n || size_t(f.i2) >= n)
            return LoadFault::IndexOutOfRange;
    if (!space.colours.empty())
        space.colours.resize(n, Rgba8{255, 255, 255, 255});
    if (anyVt) {
        triangleVts.resize(3 * space.triangles.size(), kNoVt);
        space.cornerUvs.reserve(triangleVts.size());
        for (int64_t t : triangleVts) {
            if (t != kNoVt && (t < 0 || t >= int64_t(vts.size())))
                return LoadFault::IndexOutOfRange;
            space.cornerUvs.push_back(t == kNoVt ? CornerUv{0, 0} : vts[size_t(t)]);
        }
    }
    // Materials that are all plain white say nothing: the object is clay.
    bool saysSomething = false;
    for (const LookMaterial& m : materials.list)
        saysSomething = saysSomething || !(m == LookMaterial{});
    if (saysSomething) {
        space.triangleMaterials.resize(space.triangles.size(), 0);
        look.materials = std::move(materials.list);
    } else {
        space.triangleMaterials.clear();
    }
    return {};
}
