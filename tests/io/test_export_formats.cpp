// "Save as": each format read back by a small decoder of its own, the limits,
// the refusals and the messages.
#include "io/export_formats.h"
#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "io/writers.h"
#include "platform/files.h"
#include "platform/platform_scripted.h"
#include "test_io_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// What a decoder found: positions and faces as the file lists them (STL:
// three positions per face, faces 0 1 2, 3 4 5, ...).
struct Decoded {
    bool ok = false;
    std::vector<Float3> positions;
    std::vector<Face> faces;
};

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float F32At(const std::vector<uint8_t>& b, size_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> b;
    ReadWholeFile(path.c_str(), b);
    return b;
}

Decoded DecodeStl(const std::string& path)
{
    const std::vector<uint8_t> b = FileBytes(path);
    Decoded d;
    if (b.size() < 84 || std::memcmp(b.data(), "solid", 5) == 0)
        return d;
    const uint32_t n = U32At(b, 80);
    if (b.size() != 84 + size_t(n) * 50)
        return d;
    for (uint32_t f = 0; f < n; ++f) {
        const size_t at = 84 + size_t(f) * 50 + 12;
        for (int k = 0; k < 3; ++k)
            d.positions.push_back({F32At(b, at + 12 * k), F32At(b, at + 12 * k + 4), F32At(b, at + 12 * k + 8)});
        d.faces.push_back({int32_t(3 * f), int32_t(3 * f + 1), int32_t(3 * f + 2)});
    }
    d.ok = true;
    return d;
}

Decoded DecodePly(const std::string& path)
{
    const std::vector<uint8_t> b = FileBytes(path);
    const std::string text(b.begin(), b.end());
    Decoded d;
    const std::string end = "end_header\n";
    const size_t bodyAt = text.find(end);
    if (text.rfind("ply\nformat binary_little_endian 1.0\n", 0) != 0 || bodyAt == std::string::npos)
        return d;
    long v = -1, f = -1;
    std::istringstream header(text.substr(0, bodyAt));
    for (std::string line; std::getline(header, line);) {
        std::sscanf(line.c_str(), "element vertex %ld", &v);
        std::sscanf(line.c_str(), "element face %ld", &f);
    }
    size_t at = bodyAt + end.size();
    if (v < 0 || f < 0 || b.size() != at + size_t(v) * 12 + size_t(f) * 13)
        return d;
    for (long i = 0; i < v; ++i, at += 12)
        d.positions.push_back({F32At(b, at), F32At(b, at + 4), F32At(b, at + 8)});
    for (long i = 0; i < f; ++i, at += 13) {
        if (b[at] != 3)
            return d;
        d.faces.push_back({int32_t(U32At(b, at + 1)), int32_t(U32At(b, at + 5)), int32_t(U32At(b, at + 9))});
    }
    d.ok = true;
    return d;
}

// strtof rounds correctly, so the shortest decimal form reads back exactly.
Decoded DecodeObj(const std::string& path)
{
    const std::vector<uint8_t> b = FileBytes(path);
    std::istringstream in(std::string(b.begin(), b.end()));
    Decoded d;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, x, y, z;
        words >> kind >> x >> y >> z;
        if (kind == "v")
            d.positions.push_back({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                                   std::strtof(z.c_str(), nullptr)});
        else if (kind == "f")
            d.faces.push_back({std::atoi(x.c_str()) - 1, std::atoi(y.c_str()) - 1, std::atoi(z.c_str()) - 1});
        else if (kind != "#")
            return d;
    }
    d.ok = true;
    return d;
}

Decoded DecodeOff(const std::string& path)
{
    const std::vector<uint8_t> b = FileBytes(path);
    std::istringstream in(std::string(b.begin(), b.end()));
    Decoded d;
    std::string magic;
    long v = -1, f = -1, e = -1;
    in >> magic >> v >> f >> e;
    if (magic != "OFF" || v < 0 || f < 0 || e != 0)
        return d;
    for (long i = 0; i < v; ++i) {
        std::string x, y, z;
        in >> x >> y >> z;
        d.positions.push_back({std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                               std::strtof(z.c_str(), nullptr)});
    }
    for (long i = 0; i < f; ++i) {
        int n = 0;
        Face face{};
        in >> n >> face.i0 >> face.i1 >> face.i2;
        if (n != 3)
            return d;
        d.faces.push_back(face);
    }
    std::string rest;
    d.ok = !in.fail() && !(in >> rest);
    return d;
}

// The accessors of a glTF document over its one buffer, with the checks a
// validator makes on what we write: min and max equal to the data's.
Decoded DecodeGltfDocument(const nlohmann::json& doc, const std::vector<uint8_t>& buffer)
{
    Decoded d;
    if (doc["asset"]["version"] != "2.0" || doc["buffers"][0]["byteLength"] != buffer.size())
        return d;
    const auto& primitive = doc["meshes"][0]["primitives"][0];
    const auto& positions = doc["accessors"][int(primitive["attributes"]["POSITION"])];
    const auto& positionView = doc["bufferViews"][int(positions["bufferView"])];
    if (positions["componentType"] != 5126 || positions["type"] != "VEC3")
        return d;
    const size_t count = positions["count"];
    size_t at = positionView["byteOffset"];
    Float3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < count; ++i, at += 12) {
        const Float3 p{F32At(buffer, at), F32At(buffer, at + 4), F32At(buffer, at + 8)};
        d.positions.push_back(p);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    if (float(positions["min"][0]) != lo.x || float(positions["min"][1]) != lo.y || float(positions["min"][2]) != lo.z
        || float(positions["max"][0]) != hi.x || float(positions["max"][1]) != hi.y
        || float(positions["max"][2]) != hi.z)
        return d;
    if (primitive.contains("indices")) {
        const auto& indices = doc["accessors"][int(primitive["indices"])];
        const auto& view = doc["bufferViews"][int(indices["bufferView"])];
        if (indices["componentType"] != 5125 || primitive["mode"] != 4 || int(view["byteOffset"]) % 4 != 0)
            return d;
        const size_t n = indices["count"];
        at = view["byteOffset"];
        for (size_t i = 0; i + 3 <= n; i += 3, at += 12)
            d.faces.push_back({int32_t(U32At(buffer, at)), int32_t(U32At(buffer, at + 4)), int32_t(U32At(buffer, at + 8))});
    }
    d.ok = true;
    return d;
}

Decoded DecodeGltf(const std::string& path)
{
    const std::vector<uint8_t> b = FileBytes(path);
    const nlohmann::json doc = nlohmann::json::parse(b.begin(), b.end());
    const std::string uri = doc["buffers"][0]["uri"];
    const std::filesystem::path bin = std::filesystem::path(path).parent_path() / uri;
    return DecodeGltfDocument(doc, FileBytes(bin.string()));
}

Decoded DecodeGlb(const std::string& path)
{
    const std::vector<uint8_t> b = FileBytes(path);
    if (b.size() < 28 || U32At(b, 0) != 0x46546C67 || U32At(b, 4) != 2 || U32At(b, 8) != b.size())
        return {};
    const uint32_t jsonBytes = U32At(b, 12);
    if (U32At(b, 16) != 0x4E4F534A || jsonBytes % 4 != 0 || 20 + size_t(jsonBytes) + 8 > b.size())
        return {};
    const nlohmann::json doc = nlohmann::json::parse(b.begin() + 20, b.begin() + 20 + jsonBytes);
    const size_t binAt = 20 + size_t(jsonBytes);
    if (U32At(b, binAt + 4) != 0x004E4942 || binAt + 8 + U32At(b, binAt) != b.size())
        return {};
    return DecodeGltfDocument(doc, std::vector<uint8_t>(b.begin() + long(binAt) + 8, b.end()));
}

// Our own 3DS and ASC readers.
Decoded DecodeWithReader(const std::string& path, bool threeDs)
{
    const std::vector<uint8_t> b = FileBytes(path);
    Decoded d;
    ObjectTotals totals, written;
    if (!(threeDs ? Count3dsObject(b, totals) : CountAscObject(b, totals)))
        return d;
    d.positions.resize(size_t(totals.vertices));
    d.faces.resize(size_t(totals.faces));
    d.ok = (threeDs ? Parse3dsObject(b, d.positions.data(), totals.vertices, d.faces.data(), totals.faces, written)
                    : ParseAscObject(b, d.positions.data(), totals.vertices, d.faces.data(), totals.faces, written))
               .ok();
    return d;
}

bool SameBits(const Float3& a, const Float3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values that trip careless writers: signed zero, a subnormal, the largest
// float, one that needs nine digits, one with no short decimal.
const std::vector<Float3> kAwkwardPositions = {
    {-0.f, 0.f, 1.f},
    {0.1f, -1e-40f, 3.4028235e38f},
    {-0.70710677f, 123456.79f, 1e-7f},
    {0.33333334f, -2.5f, 16777217.f},
    {5.f, 5.f, 5.f},                    // used by no face
};
const std::vector<Face> kAwkwardFaces = {{0, 1, 2}, {2, 1, 3}, {3, 0, 2}};

SaveGeometry GeometryOf(const std::vector<Float3>& v, const std::vector<Face>& f)
{
    return SaveGeometry{v.data(), int32_t(v.size()), f.data(), int32_t(f.size())};
}

struct Saved {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    bool ok = false;
};

void Save(Saved& s, const std::string& path, const SaveGeometry& g)
{
    s.ok = SaveObjectAs(path.c_str(), g, s.platform, MessageOwner::MainWindow);
}

struct FormatCase {
    const char* name;
    std::function<Decoded(const std::string&)> decode;
    bool indexed;       // the file keeps the vertex list (STL keeps triangles only)
    bool exact;         // coordinates read back bit for bit
};

const FormatCase kFormatCases[] = {
    {"a.stl", DecodeStl, false, true},
    {"a.ply", DecodePly, true, true},
    {"a.obj", DecodeObj, true, true},
    {"a.off", DecodeOff, true, true},
    {"a.gltf", DecodeGltf, true, true},
    {"a.glb", DecodeGlb, true, true},
    {"a.3ds", [](const std::string& p) { return DecodeWithReader(p, true); }, true, true},
    // ASC prints six fraction digits, as "object.asc" does.
    {"a.asc", [](const std::string& p) { return DecodeWithReader(p, false); }, true, false},
};

TEST(SaveAs, EveryFormatReadsBackWithTheSameCountsAndCorners)
{
    TempFolder folder("save-as-round-trip");
    for (const FormatCase& c : kFormatCases) {
        const std::string path = (folder.path / c.name).string();
        Saved s;
        Save(s, path, GeometryOf(kAwkwardPositions, kAwkwardFaces));
        ASSERT_TRUE(s.ok) << c.name;
        EXPECT_TRUE(s.script.errors.empty()) << c.name;
        EXPECT_EQ(s.script.blocksOutstanding, 0) << c.name;
        const Decoded d = c.decode(path);
        ASSERT_TRUE(d.ok) << c.name;
        ASSERT_EQ(d.faces.size(), kAwkwardFaces.size()) << c.name;
        if (c.indexed) {
            EXPECT_EQ(d.positions.size(), kAwkwardPositions.size()) << c.name;
        }
        for (size_t f = 0; f < d.faces.size(); ++f) {
            const int32_t want[3] = {kAwkwardFaces[f].i0, kAwkwardFaces[f].i1, kAwkwardFaces[f].i2};
            const int32_t got[3] = {d.faces[f].i0, d.faces[f].i1, d.faces[f].i2};
            for (int k = 0; k < 3; ++k) {
                if (c.indexed) {
                    EXPECT_EQ(got[k], want[k]) << c.name << " face " << f;
                }
                ASSERT_LT(size_t(got[k]), d.positions.size()) << c.name;
                const Float3& a = d.positions[size_t(got[k])];
                const Float3& b = kAwkwardPositions[size_t(want[k])];
                if (c.exact) {
                    EXPECT_TRUE(SameBits(a, b)) << c.name << " face " << f << " corner " << k << ": " << a.x << " "
                                                << a.y << " " << a.z;
                } else {
                    for (const auto& [x, y] : {std::pair{a.x, b.x}, {a.y, b.y}, {a.z, b.z}})
                        EXPECT_LE(std::fabs(x - y), 1e-6f * std::max(1.f, std::fabs(y))) << c.name;
                }
            }
        }
    }
}

TEST(SaveAs, StlNormalsAreUnitAndFollowTheCornerOrder)
{
    TempFolder folder("save-as-stl-normals");
    const std::vector<Float3> v = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 1, 1}};
    const std::vector<Face> f = {{0, 1, 2}, {0, 2, 1}, {0, 0, 3}};
    const std::string path = (folder.path / "n.stl").string();
    Saved s;
    Save(s, path, GeometryOf(v, f));
    ASSERT_TRUE(s.ok);
    const std::vector<uint8_t> b = FileBytes(path);
    const float want[3][3] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}};    // the last face has no area
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(F32At(b, 84 + 50 * size_t(i) + 4 * size_t(k)), want[i][k]) << "face " << i;
}

// The empty object and one without faces still give files the decoders take
// (glTF has no empty accessors: the points are a POINTS primitive).
TEST(SaveAs, ObjectsWithoutFacesOrVertices)
{
    TempFolder folder("save-as-empty");
    const std::vector<Float3> points = {{1, 2, 3}, {-1, 0, 0}};
    for (const FormatCase& c : kFormatCases) {
        for (const bool withPoints : {false, true}) {
            const std::string path = (folder.path / c.name).string();
            Saved s;
            Save(s, path, GeometryOf(withPoints ? points : std::vector<Float3>{}, {}));
            ASSERT_TRUE(s.ok) << c.name;
            const std::vector<uint8_t> bytes = FileBytes(path);
            if (std::string(c.name) == "a.gltf" || std::string(c.name) == "a.glb") {
                nlohmann::json doc = std::string(c.name) == "a.gltf"
                                         ? nlohmann::json::parse(bytes.begin(), bytes.end())
                                         : nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + U32At(bytes, 12));
                EXPECT_EQ(doc.contains("meshes"), withPoints) << c.name;
                EXPECT_EQ(std::filesystem::exists(folder.path / "a.bin"), withPoints && std::string(c.name) == "a.gltf");
                if (withPoints) {
                    EXPECT_EQ(doc["meshes"][0]["primitives"][0]["mode"], 0) << c.name;
                    EXPECT_FALSE(doc["meshes"][0]["primitives"][0].contains("indices")) << c.name;
                    const Decoded d = c.decode(path);
                    EXPECT_TRUE(d.ok && d.positions.size() == 2) << c.name;
                }
                std::filesystem::remove(folder.path / "a.bin");
                continue;
            }
            const Decoded d = c.decode(path);
            ASSERT_TRUE(d.ok) << c.name << " points " << withPoints;
            EXPECT_TRUE(d.faces.empty()) << c.name;
            if (c.indexed) {
                EXPECT_EQ(d.positions.size(), withPoints ? 2u : 0u) << c.name;
            }
        }
    }
}

// A regular grid of n x n vertices, two faces per cell, then `orphans`
// vertices no face uses.
void Grid(int n, int orphans, std::vector<Float3>& v, std::vector<Face>& f)
{
    v.clear();
    f.clear();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            v.push_back({float(x) / float(n), float(y) / float(n), float((x * 7 + y * 3) % 11) / 11.f});
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x;
            f.push_back({a, a + 1, a + n + 1});
            f.push_back({a, a + n + 1, a + n});
        }
    for (int i = 0; i < orphans; ++i)
        v.push_back({-1.f - float(i), 0, 0});
}

// Past 65,535 faces, and past 65,535 vertices with some no face uses, the
// 3DS file is split into objects our reader loads back as the same triangles,
// corner for corner, with every vertex kept (shared ones repeated at the cuts).
TEST(SaveAs, ThreeDsBeyondSixteenBitCountsIsSplitNotCut)
{
    TempFolder folder("save-as-3ds-split");
    for (const auto& [n, orphans] : {std::pair{190, 0}, std::pair{260, 7}}) {
        std::vector<Float3> v;
        std::vector<Face> f;
        Grid(n, orphans, v, f);
        ASSERT_GT(f.size(), size_t(kMax3dsListCount));
        const std::string path = (folder.path / "big.3ds").string();
        Saved s;
        Save(s, path, GeometryOf(v, f));
        ASSERT_TRUE(s.ok) << n;
        const Decoded d = DecodeWithReader(path, true);
        ASSERT_TRUE(d.ok) << n;
        ASSERT_EQ(d.faces.size(), f.size()) << n;
        EXPECT_GE(d.positions.size(), v.size()) << n;
        size_t differing = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            differing += !SameBits(d.positions[size_t(d.faces[i].i0)], v[size_t(f[i].i0)]);
            differing += !SameBits(d.positions[size_t(d.faces[i].i1)], v[size_t(f[i].i1)]);
            differing += !SameBits(d.positions[size_t(d.faces[i].i2)], v[size_t(f[i].i2)]);
        }
        EXPECT_EQ(differing, 0u) << n;
        for (int i = 0; i < orphans; ++i)
            EXPECT_TRUE(SameBits(d.positions[d.positions.size() - size_t(orphans) + size_t(i)],
                                 v[v.size() - size_t(orphans) + size_t(i)]))
                << "orphan " << i;
    }
}

TEST(SaveAs, LimitsRefuseOnlyWhatTheFormatCannotHold)
{
    struct Case {
        SaveFormat format;
        int64_t vertices, faces;
        bool refused;
    };
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {SaveFormat::Glb, 100'000'000, 200'000'000, false},     // 3.6 GB
        {SaveFormat::Glb, 150'000'000, 210'000'000, true},      // 4.32 GB
        {SaveFormat::Gltf, kMax, kMax, false},                  // the .bin has no length field
        {SaveFormat::ThreeDS, 65'535, 65'535, false},           // one object
        {SaveFormat::ThreeDS, 10'000'000, 50'000'000, false},   // split, about 2.3 GB
        {SaveFormat::ThreeDS, 10'000'000, 100'000'000, true},
        {SaveFormat::Stl, kMax, kMax, false},
        {SaveFormat::Ply, kMax, kMax, false},
        {SaveFormat::Obj, kMax, kMax, false},
        {SaveFormat::Off, kMax, kMax, false},
        {SaveFormat::Asc, kMax, kMax, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!SaveLimitProblem(c.format, c.vertices, c.faces).empty(), c.refused)
            << int(c.format) << " " << c.vertices << " " << c.faces;
}

// Refusals: one message naming the file, nothing written, an earlier file of
// that name untouched. The counts alone refuse a huge GLB, before any array
// is read (these arrays are far shorter than the counts claim).
TEST(SaveAs, RefusalsShowOneMessageAndLeaveTheOldFile)
{
    TempFolder folder("save-as-refusals");
    const std::vector<Float3> nan = {{0, 0, 0}, {1, std::nanf(""), 0}, {0, 1, 0}};
    const std::vector<Float3> inf = {{0, 0, 0}, {1, 0, INFINITY}, {0, 1, 0}};
    const std::vector<Face> one = {{0, 1, 2}};
    struct Case {
        const char* name;
        SaveGeometry geometry;
        const char* says;
    };
    const Case cases[] = {
        {"a.xyz", GeometryOf(kAwkwardPositions, kAwkwardFaces), "the name must end in .stl, .ply, .obj, .off, .gltf, .glb, .3ds or .asc."},
        {"no_extension", GeometryOf(kAwkwardPositions, kAwkwardFaces), "the name must end in"},
        {"folder.obj/name", GeometryOf(kAwkwardPositions, kAwkwardFaces), "the name must end in"},
        {"a.stl.txt", GeometryOf(kAwkwardPositions, kAwkwardFaces), "the name must end in"},
        {"a.obj", GeometryOf(nan, one), "not a finite number"},
        {"a.glb", GeometryOf(inf, one), "not a finite number"},
        {"a.3ds", GeometryOf(nan, one), "not a finite number"},
        {"a.glb", SaveGeometry{nan.data(), 200'000'000, one.data(), 200'000'000}, "too large for one GLB file"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(folder.path / "folder.obj");
        const std::string path = folder.Write(c.name, Bytes("old"));
        Saved s;
        Save(s, path, c.geometry);
        EXPECT_FALSE(s.ok) << c.name;
        ASSERT_EQ(s.script.errors.size(), 1u) << c.name;
        EXPECT_NE(s.script.errors[0].find(c.says), std::string::npos) << c.name << ": " << s.script.errors[0];
        EXPECT_EQ(s.script.errors[0].rfind("Cannot save " + path + ": ", 0), 0u) << s.script.errors[0];
        EXPECT_EQ(s.script.errorOwners[0], MessageOwner::MainWindow);
        EXPECT_EQ(FileBytes(path), Bytes("old")) << c.name;
        EXPECT_EQ(s.script.blocksOutstanding, 0) << c.name;
        std::filesystem::remove(path);
    }
    // A .gltf that is refused writes no .bin either.
    Saved s;
    Save(s, (folder.path / "n.gltf").string(), GeometryOf(nan, one));
    EXPECT_FALSE(s.ok);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "n.bin"));
}

TEST(SaveAs, TheExtensionIsReadWithoutRegardToCase)
{
    const std::pair<const char*, SaveFormat> cases[] = {
        {"x.STL", SaveFormat::Stl},        {"dir.d/x.Ply", SaveFormat::Ply}, {"/a/b.OBJ", SaveFormat::Obj},
        {"x.oFF", SaveFormat::Off},        {"x.GLTF", SaveFormat::Gltf},     {"x.glB", SaveFormat::Glb},
        {"x.3DS", SaveFormat::ThreeDS},    {"x.Asc", SaveFormat::Asc},       {"x.tar.stl", SaveFormat::Stl},
        {"x.stl ", SaveFormat::Unknown},   {"x.", SaveFormat::Unknown},      {"stl", SaveFormat::Unknown},
        {"x.obj/", SaveFormat::Unknown},   {"", SaveFormat::Unknown},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(SaveFormatFor(name), format) << name;
    EXPECT_EQ(GltfBufferPath("/d/Model.GLTF"), "/d/Model.bin");
    EXPECT_EQ(GltfBufferPath("/d.x/m.gltf"), "/d.x/m.bin");
}

// The .bin of any .gltf name is named by a URI that needs no escaping, so a
// reader that opens the URI as it stands finds it.
TEST(SaveAs, GltfBufferNameNeedsNoEscaping)
{
    const struct {
        const char* gltf;
        const char* bin;
    } names[] = {
        {"a b%#\xC3\xBC.gltf", "a_b____.bin"},
        {"my model.gltf", "my_model.bin"},
        {"x+y=~1.v2.GLTF", "x_y_~1.v2.bin"},
        {"plain-name_1.gltf", "plain-name_1.bin"},
    };
    TempFolder folder("save-as-uri");
    for (const auto& n : names) {
        const std::string path = (folder.path / n.gltf).string();
        EXPECT_EQ(GltfBufferPath(path), (folder.path / n.bin).string());
        Saved s;
        Save(s, path, GeometryOf(kAwkwardPositions, kAwkwardFaces));
        ASSERT_TRUE(s.ok) << n.gltf;
        const std::vector<uint8_t> b = FileBytes(path);
        const nlohmann::json doc = nlohmann::json::parse(b.begin(), b.end());
        EXPECT_EQ(doc["buffers"][0]["uri"], n.bin);
        EXPECT_EQ(DecodeGltf(path).positions.size(), kAwkwardPositions.size()) << n.gltf;
    }
}

// A directory chain that makes `name` in it exactly `length` bytes long.
std::string PathOfLength(const std::filesystem::path& base, const std::string& name, size_t length)
{
    std::string folder = base.string();
    while (folder.size() + 1 + name.size() < length) {
        const size_t room = length - (folder.size() + 1 + name.size());
        // Each step adds "/" and a name of 1..200 bytes, never leaving 1 byte.
        const size_t part = room > 201 ? 150 : room - 1;
        folder += "/" + std::string(part, 'd');
        std::filesystem::create_directory(folder);
    }
    return folder + "/" + name;
}

// Every file of a .gltf save is written before any is renamed: when the
// document cannot be written, the old buffer is left as it was (and with it
// the old pair). The document fails here after its buffer was written: its
// name is one byte too long for a temporary beside it while the buffer's is
// not, or a FIFO stands in its place.
TEST(SaveAs, AFailedGltfSaveLeavesTheOldPairWhole)
{
    namespace fs = std::filesystem;
    TempFolder folder("save-as-pair");
    const std::string longName = PathOfLength(folder.path, "m.gltf", PATH_MAX - 16);
    const std::string fifo = (folder.path / "f.gltf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> oldDocument = Bytes("the old document"), oldBuffer = Bytes("the old buffer");
    const struct {
        std::string gltf;
        bool oldDocumentToo;
        std::string reason;
    } cases[] = {
        {longName, true, "File name too long"},
        {fifo, false, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string bin = GltfBufferPath(c.gltf);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> old = {{bin, oldBuffer}};
        if (c.oldDocumentToo)
            old.emplace_back(c.gltf, oldDocument);
        for (const auto& [path, bytes] : old) {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(f) << path.size();
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        Saved s;
        Save(s, c.gltf, GeometryOf(kAwkwardPositions, kAwkwardFaces));
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.script.errors, std::vector<std::string>{"Cannot save " + c.gltf + ": " + c.reason + "."});
        for (const auto& [path, bytes] : old)
            EXPECT_EQ(FileBytes(path), bytes) << path.size();
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(c.gltf).parent_path()))
            entries += !entry.is_directory();
        EXPECT_EQ(entries, 2u);       // the old pair (or the FIFO and the buffer), no temporary
        EXPECT_EQ(s.script.blocksOutstanding, 0);
    }
}

// A save keeps the replaced file's mode, and a save to a symbolic link
// writes the link's target (a .gltf's buffer beside the target, where its
// URI is read from) and leaves the link.
TEST(SaveAs, ASaveKeepsTheModeAndWritesThroughALink)
{
    namespace fs = std::filesystem;
    TempFolder here("save-as-mode"), there("save-as-mode-target");
    for (const char* name : {"a.stl", "a.gltf", "a.obj"}) {
        SCOPED_TRACE(name);
        const fs::path target = there.path / name, link = here.path / name;
        {
            Saved s;
            Save(s, target.string(), GeometryOf(kAwkwardPositions, kAwkwardFaces));
            ASSERT_TRUE(s.ok);
        }
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(target, link);
        const std::vector<Float3> moved = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5f}, {0, 0, 1}, {2, 2, 2}};
        Saved s;
        Save(s, link.string(), GeometryOf(moved, kAwkwardFaces));
        ASSERT_TRUE(s.ok);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        const Decoded back = std::string(name) == "a.stl"   ? DecodeStl(target.string())
                             : std::string(name) == "a.obj" ? DecodeObj(target.string())
                                                            : DecodeGltf(target.string());
        ASSERT_FALSE(back.positions.empty());
        EXPECT_EQ(back.positions[0].x, moved[0].x);
        EXPECT_EQ(back.positions[0].z, moved[0].z);
        EXPECT_FALSE(fs::exists(here.path / "a.bin"));
    }
    EXPECT_TRUE(fs::exists(there.path / "a.bin"));
}

TEST(SaveAs, MemoryAndWriteFailuresAreReportedAndWriteNothing)
{
    TempFolder folder("save-as-failures");
    for (const FormatCase& c : kFormatCases) {
        // The first reservation fails, then (gltf) the second.
        for (long failing : {0L, 1L}) {
            const std::string path = (folder.path / c.name).string();
            Saved s;
            s.script.failReservationNumber = failing;
            Save(s, path, GeometryOf(kAwkwardPositions, kAwkwardFaces));
            if (s.script.reservationsMade <= failing) {
                EXPECT_TRUE(s.ok) << c.name;
                std::filesystem::remove(path);
                continue;
            }
            EXPECT_FALSE(s.ok) << c.name << " reservation " << failing;
            ASSERT_EQ(s.script.errors.size(), 1u) << c.name;
            EXPECT_EQ(s.script.errors[0], "Memory fail.") << c.name;
            EXPECT_EQ(s.script.blocksOutstanding, 0) << c.name;
            EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << c.name;
        }
        // A folder that does not exist.
        const std::string path = (folder.path / "missing" / c.name).string();
        Saved s;
        Save(s, path, GeometryOf(kAwkwardPositions, kAwkwardFaces));
        EXPECT_FALSE(s.ok) << c.name;
        ASSERT_EQ(s.script.errors.size(), 1u) << c.name;
        const std::string first = std::string(c.name) == "a.gltf" ? GltfBufferPath(path) : path;
        EXPECT_EQ(s.script.errors[0], "Cannot save " + first + ": No such file or directory.");
        EXPECT_EQ(s.script.blocksOutstanding, 0) << c.name;
    }
}

} // namespace
