// Writes the bundled sample objects and texture into a folder (default "assets"):
//   teapot.3ds  the program's own Bezier teapot ("bezier sr." = "pot "), as it builds it
//   torus.3ds   one torus, 1,152 vertices and 2,304 faces
//   knot.3ds    a (2, 3) torus-knot tube, 3,072 vertices and 6,144 faces
//   pair.3ds    two objects in one file: a cube and an octahedron
//   sphere.asc  a 3D Studio ASCII sphere, 482 vertices and 960 faces
//   bricks.raw  a 512 x 512 RAW texture of byte triples
// The output is the same on every run.
#include "io/little_endian.h"
#include "platform/files.h"
#include "platform/platform_scripted.h"
#include "base/types.h"
#include "base/vec.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "shell/startup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Faces index into points from 0. Make3ds stores counts and indices in 16 bits, so a shape meant
// for it may have at most 65,535 of either.
struct Shape {
    std::string name;
    std::vector<Float3> points;
    std::vector<Face> faces;
};

// Adds the triangle so that its normal (p1 - p0) x (p2 - p1) points away from `inside`.
void AddOutward(Shape& s, int32_t a, int32_t b, int32_t c, Float3 inside)
{
    const Float3 p0 = s.points[a], p1 = s.points[b], p2 = s.points[c];
    const Float3 n = Vec3Cross(Vec3Sub(p1, p0), Vec3Sub(p2, p1));
    const Float3 centroid{(p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, (p0.z + p1.z + p2.z) / 3};
    // Swapping the last two corners reverses the normal. A dot product of exactly 0, as from a
    // triangle without area, keeps the order given.
    if (Vec3Dot(n, Vec3Sub(centroid, inside)) < 0)
        s.faces.push_back({a, c, b});
    else
        s.faces.push_back({a, b, c});
}

// A tube of `around` x `along` quads swept along a closed curve; `curve(t)`
// gives the centre line for t in [0, 1), `radius` the tube's.
template <typename Curve> Shape Tube(const std::string& name, int along, int around, float radius, Curve curve)
{
    Shape s{name, {}, {}};
    std::vector<Float3> centres;
    for (int i = 0; i < along; ++i) {
        // The tangent is a central difference over an eighth of a step to each side. At i = 0 this
        // calls the curve with a t slightly below 0, so a curve has to be periodic or at least
        // defined there.
        const double t = double(i) / along, dt = 1.0 / (along * 8.0);
        const Float3 c = curve(t);
        const Float3 ahead = curve(t + dt), behind = curve(t - dt);
        Float3 tangent = Vec3Sub(ahead, behind);
        // The curve must not stand still anywhere, since a zero tangent would be divided by its
        // own length.
        const float tl = std::sqrt(Vec3Dot(tangent, tangent));
        tangent = {tangent.x / tl, tangent.y / tl, tangent.z / tl};
        // A frame from a fixed up direction that the curves never follow.
        Float3 up{0.f, 0.f, 1.f};
        Float3 side = Vec3Cross(tangent, up);
        float sl = std::sqrt(Vec3Dot(side, side));
        // The cross product shrinks to nothing as the tangent nears the up direction, and dividing
        // by it would blow up. The y axis then takes over as up.
        if (sl < 1e-4f) {
            up = {0.f, 1.f, 0.f};
            side = Vec3Cross(tangent, up);
            sl = std::sqrt(Vec3Dot(side, side));
        }
        side = {side.x / sl, side.y / sl, side.z / sl};
        // side and tangent are perpendicular unit vectors, so their cross product already has
        // length 1.
        const Float3 normal = Vec3Cross(side, tangent);
        for (int j = 0; j < around; ++j) {
            const double a = 2 * kPi * j / around;
            const float cs = float(std::cos(a)) * radius, sn = float(std::sin(a)) * radius;
            // Points go in ring by ring, which makes point j of ring i number i * around + j; the
            // face loop below depends on this.
            s.points.push_back({c.x + side.x * cs + normal.x * sn, c.y + side.y * cs + normal.y * sn,
                                c.z + side.z * cs + normal.z * sn});
        }
        centres.push_back(c);
    }
    for (int i = 0; i < along; ++i) {
        // The last ring joins the first. They meet without a twist because each frame depends on
        // the tangent alone and not on the frame before it.
        const int n = (i + 1) % along;
        for (int j = 0; j < around; ++j) {
            const int k = (j + 1) % around;
            const int32_t a = i * around + j, b = i * around + k, c = n * around + k, d = n * around + j;
            // The middle of the two ring centres lies inside this stretch of tube, so it serves as
            // the inside point for both triangles. The centre of the whole shape would not do: on
            // the hole side of a torus, outward points towards it.
            const Float3 mid{(centres[i].x + centres[n].x) / 2, (centres[i].y + centres[n].y) / 2,
                             (centres[i].z + centres[n].z) / 2};
            // The quad is split along the diagonal a-c, and both triangles use it so that no gap
            // opens.
            AddOutward(s, a, b, c, mid);
            AddOutward(s, a, c, d, mid);
        }
    }
    return s;
}

Shape Torus()
{
    // The centre line is the unit circle in the xy plane. There side points away from the z axis,
    // so the first point is (1.4, 0, 0) and the hole has radius 0.6.
    return Tube("Torus", 48, 24, 0.4f, [](double t) {
        const double a = 2 * kPi * t;
        return Float3{float(std::cos(a)), float(std::sin(a)), 0.f};
    });
}

Shape Knot()
{
    // While a makes one turn, the curve goes round the z axis twice and swings in and out three
    // times, with r between 0.4 and 1.0 and z between -0.3 and 0.3.
    return Tube("Knot", 256, 12, 0.18f, [](double t) {
        const double a = 2 * kPi * t;
        const double r = 0.7 + 0.3 * std::cos(3 * a);
        return Float3{float(r * std::cos(2 * a)), float(r * std::sin(2 * a)), float(0.3 * std::sin(3 * a))};
    });
}

// Latitude-longitude sphere of radius 1: poles plus (rings - 1) x segments points.
Shape Sphere(int rings, int segments)
{
    // Point 0 is one pole, the rings follow from 1 on, and the other pole comes last. Sphere(21,
    // 24) has 2 + 20 x 24 = 482 points and 2 x 24 + 19 x 24 x 2 = 960 faces.
    Shape s{"Sphere01", {}, {}};
    s.points.push_back({0.f, 0.f, 1.f});
    for (int r = 1; r < rings; ++r) {
        const double theta = kPi * r / rings;
        for (int k = 0; k < segments; ++k) {
            const double phi = 2 * kPi * k / segments;
            s.points.push_back({float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                float(std::cos(theta))});
        }
    }
    s.points.push_back({0.f, 0.f, -1.f});
    const Float3 centre{0.f, 0.f, 0.f};
    const int32_t south = int32_t(s.points.size() - 1);
    // Rings count from 1 because the poles are not rings. The modulo closes each ring: with 24
    // segments at(1, 24) is at(1, 0), point 1.
    auto at = [&](int ring, int k) { return int32_t(1 + (ring - 1) * segments + (k % segments)); };
    for (int k = 0; k < segments; ++k)
        AddOutward(s, 0, at(1, k), at(1, k + 1), centre);
    // Only bands between two full rings are split into quads; the poles get single triangles in
    // the loops before and after.
    for (int r = 1; r + 1 < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            AddOutward(s, at(r, k), at(r + 1, k), at(r + 1, k + 1), centre);
            AddOutward(s, at(r, k), at(r + 1, k + 1), at(r, k + 1), centre);
        }
    for (int k = 0; k < segments; ++k)
        AddOutward(s, south, at(rings - 1, k + 1), at(rings - 1, k), centre);
    return s;
}

Shape Cube()
{
    Shape s{"Cube", {}, {}};
    // Bits 0, 1 and 2 of i choose x, y and z, so point 5 is (0.5, -0.5, 1.5). The cube spans z
    // from 0.5 to 1.5, clear of the octahedron, which ends at -0.1.
    for (int i = 0; i < 8; ++i)
        s.points.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 1.5f : 0.5f});
    // Corners are listed in order around each side, so that the two triangles cut from them share
    // a diagonal. The turning direction does not matter, as AddOutward settles it.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const Float3 centre{0.f, 0.f, 1.f};
    for (const auto& q : quads) {
        AddOutward(s, q[0], q[1], q[2], centre);
        AddOutward(s, q[0], q[2], q[3], centre);
    }
    return s;
}

Shape Octahedron()
{
    Shape s{"Octahedron", {}, {}};
    const Float3 centre{0.f, 0.f, -0.8f};
    const float r = 0.7f;
    // Points 0 and 1, 2 and 3, 4 and 5 are opposite tips; each face takes one from each pair.
    s.points = {{r, 0, -0.8f}, {-r, 0, -0.8f}, {0, r, -0.8f}, {0, -r, -0.8f}, {0, 0, -0.8f + r}, {0, 0, -0.8f - r}};
    const int tris[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (const auto& t : tris)
        AddOutward(s, t[0], t[1], t[2], centre);
    return s;
}

// The teapot the "bezier sr." command builds, on a program without a window.
bool Teapot(Shape& s)
{
    ScriptedPlatform script;
    script.echoErrorsToStderr = true;
    Platform platform = MakeScriptedPlatform(script);
    auto program = std::make_unique<Program>();
    Program& p = *program;
    bool ok = InitProgram(p, platform, 480, 180);
    if (ok) {
        PrepareMaterials(p);
        HandleMessage(p, Message{MessageKind::KeyDown, 'B', 0, 0});   // "bezier sr." -> "pot "
        // The button state shows that the key really led to the teapot. The upper limits are those
        // of the 16-bit counts in Make3ds, where a larger number would be cut off.
        ok = ButtonState(p.panel.buttons, Row::BezierSurface) == State::BezierTeapot && p.mesh.VertexCount > 0
             && p.mesh.VertexCount <= 0xFFFF && p.mesh.FaceCount <= 0xFFFF;
        if (ok) {
            s.name = "Teapot";
            // The mesh is copied out before ShutdownProgram, so the shape does not depend on the
            // program's memory.
            s.points.assign(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
            s.faces.assign(p.mesh.Faces, p.mesh.Faces + p.mesh.FaceCount);
        }
    }
    // This runs on every path, also after InitProgram has failed.
    ShutdownProgram(p);
    if (!ok)
        std::fprintf(stderr, "make_samples: the teapot could not be built\n");
    return ok;
}

// Little-endian chunk writing with lengths filled in when a chunk closes.
struct ChunkWriter : LittleEndianStores<ChunkWriter> {
    std::vector<uint8_t> bytes;
    // Start offsets of the chunks not yet closed, innermost last. They are offsets and not
    // pointers because bytes may move as it grows.
    std::vector<size_t> open;

    void U8(uint8_t v) { bytes.push_back(v); }
    void Begin(uint16_t id)
    {
        open.push_back(bytes.size());
        U16(id);
        // A placeholder that End overwrites once the size is known.
        U32(0);
    }
    // Closes the innermost chunk, so each call needs an earlier Begin. The length covers the six
    // header bytes and all nested chunks: a chunk holding one U32 gets 6 + 4 = 10, stored as 0A 00
    // 00 00 after the two id bytes.
    void End()
    {
        const size_t start = open.back();
        open.pop_back();
        const uint32_t length = uint32_t(bytes.size() - start);
        for (int i = 0; i < 4; ++i)
            bytes[start + 2 + i] = uint8_t(length >> (8 * i));
    }
};

std::vector<uint8_t> Make3ds(const std::vector<Shape>& shapes)
{
    ChunkWriter w;
    w.Begin(0x4D4D);                // main
    w.Begin(0x0002);                // file version 3
    w.U32(3);
    w.End();
    w.Begin(0x3D3D);                // editor
    w.Begin(0x3D3E);                // mesh version 3
    w.U32(3);
    w.End();
    for (const Shape& s : shapes) {
        w.Begin(0x4000);            // named object
        for (const char c : s.name)
            w.U8(uint8_t(c));
        w.U8(0);
        w.Begin(0x4100);            // triangle mesh
        w.Begin(0x4110);            // point list
        w.U16(uint16_t(s.points.size()));
        for (const Float3& p : s.points) {
            w.F32(p.x);
            w.F32(p.y);
            w.F32(p.z);
        }
        w.End();
        w.Begin(0x4120);            // face list
        w.U16(uint16_t(s.faces.size()));
        for (const Face& f : s.faces) {
            w.U16(uint16_t(f.i0));
            w.U16(uint16_t(f.i1));
            w.U16(uint16_t(f.i2));
            w.U16(7);               // edge visibility flags
        }
        // This chunk is opened before the face list is closed, so it is nested in it. It has no
        // count of its own: there is one value per face, in face order.
        w.Begin(0x4150);            // smoothing groups: all faces in group 1
        for (size_t i = 0; i < s.faces.size(); ++i)
            w.U32(1);
        // The four calls close the smoothing groups, the face list, the mesh and the named object,
        // in that order.
        w.End();
        w.End();
        w.End();
        w.End();
    }
    w.End();
    w.End();
    return w.bytes;
}

std::string MakeAsc(const Shape& s)
{
    std::string t;
    char line[256];
    t += "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n";
    // The name is appended directly, so its length is not bound by the line buffer.
    t += "Named object: \"" + s.name + "\"\r\n";
    std::snprintf(line, sizeof line, "Tri-mesh, Vertices: %zu     Faces: %zu\r\n", s.points.size(), s.faces.size());
    t += line;
    t += "Vertex list:\r\n";
    for (size_t i = 0; i < s.points.size(); ++i) {
        const Float3& p = s.points[i];
        std::snprintf(line, sizeof line, "Vertex %zu:  X:%.6f     Y:%.6f     Z:%.6f\r\n", i, double(p.x), double(p.y),
                      double(p.z));
        t += line;
    }
    t += "Face list:\r\n";
    for (size_t i = 0; i < s.faces.size(); ++i) {
        const Face& f = s.faces[i];
        std::snprintf(line, sizeof line, "Face %zu:    A:%d B:%d C:%d AB:1 BC:1 CA:1\r\nSmoothing:  1\r\n", i, f.i0,
                      f.i1, f.i2);
        t += line;
    }
    return t;
}

// Warm bricks with pale mortar and a little deterministic grain.
std::vector<uint8_t> MakeBricks()
{
    constexpr int kSize = 512, kBrickW = 64, kBrickH = 32, kMortar = 4;
    std::vector<uint8_t> raw(size_t(kSize) * kSize * 3);
    uint32_t grain = 12345;
    for (int v = 0; v < kSize; ++v)
        for (int u = 0; u < kSize; ++u) {
            // Unsigned arithmetic wraps in a defined way, so a fixed start gives the same grain
            // everywhere.
            grain = grain * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods. The result runs from -16 to 15.
            const int noise = int((grain >> 16) & 31) - 16;
            const int row = v / kBrickH;
            // Odd rows are shifted by half a brick, 32 texels.
            const int shifted = u + (row & 1) * (kBrickW / 2);
            const bool mortar = v % kBrickH < kMortar || shifted % kBrickW < kMortar;
            // One number per brick gives it a single tint. At u = 110, v = 40 the row is 1 and
            // shifted is 142, so brick = 2 x 7 + 13 = 27 and the base colour is r 189, g 81, b 57.
            const int brick = (shifted / kBrickW) * 7 + row * 13;
            int r, g, b;
            if (mortar) {
                r = 200, g = 196, b = 184;
            } else {
                r = 150 + (brick * 37) % 60;
                g = 60 + (brick * 23) % 30;
                b = 40 + (brick * 11) % 20;
            }
            // With the present colours the values stay between 32 and 224; the clamp matters once
            // colours or grain are changed.
            auto clamp = [](int x) { return uint8_t(x < 0 ? 0 : (x > 255 ? 255 : x)); };
            uint8_t* px = &raw[(size_t(v) * kSize + u) * 3];
            // A RAW triple lands in the texel as blue, green, red.
            px[0] = clamp(b + noise / 2);
            px[1] = clamp(g + noise / 2);
            px[2] = clamp(r + noise);
        }
    return raw;
}

bool Write(const std::string& path, const void* data, size_t size)
{
    if (!WriteFileReplacing(path.c_str(), data, size)) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), size);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "assets";
    Shape teapotShape;
    // The teapot is built before anything is written, so a failure here leaves the folder
    // untouched.
    if (!Teapot(teapotShape))
        return 1;
    const auto teapot = Make3ds({teapotShape});
    const auto torus = Make3ds({Torus()});
    const auto knot = Make3ds({Knot()});
    const auto pair = Make3ds({Cube(), Octahedron()});
    const auto sphere = MakeAsc(Sphere(21, 24));
    const auto bricks = MakeBricks();
    // The first failed write skips the rest; files written before it stay.
    const bool ok = Write(folder + "/teapot.3ds", teapot.data(), teapot.size())
                    && Write(folder + "/torus.3ds", torus.data(), torus.size())
                    && Write(folder + "/knot.3ds", knot.data(), knot.size())
                    && Write(folder + "/pair.3ds", pair.data(), pair.size())
                    && Write(folder + "/sphere.asc", sphere.data(), sphere.size())
                    && Write(folder + "/bricks.raw", bricks.data(), bricks.size());
    return ok ? 0 : 1;
}
