// The binned, threaded depth and face-id pass against a plain scalar walk of
// every face over the whole picture: the same depth bits and the same ids.
#include "engine/exact_pass.h"

#include "platform/workers.h"
#include "scene/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Soup {
    std::vector<Float3> vertices;
    std::vector<Face> faces;
    Mesh mesh;

    void Point()
    {
        mesh.Vertices = vertices.data();
        mesh.Faces = faces.data();
        mesh.VertexCount = int32_t(vertices.size());
        mesh.FaceCount = int32_t(faces.size());
    }
};

// Every face at every pixel centre of the picture, lowest index first.
void ReferencePass(const Mesh& mesh, const ExactCamera& c, int width, int height, std::vector<float>& depth,
                   std::vector<int32_t>& ids)
{
    std::vector<double> P(3 * size_t(mesh.VertexCount)), Q(2 * size_t(mesh.VertexCount));
    for (int32_t i = 0; i < mesh.VertexCount; ++i) {
        const Float3 v = mesh.Vertices[i];
        double* p = &P[3 * size_t(i)];
        for (int k = 0; k < 3; ++k)
            p[k] = c.r[3 * k] * v.x + c.r[3 * k + 1] * v.y + c.r[3 * k + 2] * v.z + c.t[k];
        const double w = c.perspective ? 1 / p[2] : 1;
        Q[2 * size_t(i)] = c.fx * p[0] * w + c.cx;
        Q[2 * size_t(i) + 1] = c.fy * p[1] * w + c.cy;
    }
    std::vector<double> nearest(size_t(width) * size_t(height), std::numeric_limits<double>::infinity());
    ids.assign(nearest.size(), -1);
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        const Face tri = mesh.Faces[f];
        const double *a = &Q[2 * size_t(tri.i0)], *b = &Q[2 * size_t(tri.i1)], *d = &Q[2 * size_t(tri.i2)];
        const double *p0 = &P[3 * size_t(tri.i0)], *p1 = &P[3 * size_t(tri.i1)], *p2 = &P[3 * size_t(tri.i2)];
        const double area = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
        if (!(std::fabs(area) > 0))
            continue;
        const double sign = area > 0 ? 1 : -1;
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double np = n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2];
        if (!c.perspective && n[2] == 0)
            continue;
        // The face's box (the fixtures keep every corner near the picture).
        const int ya = std::max(0, int(std::ceil(std::min({a[1], b[1], d[1]}))));
        const int yb = std::min(height - 1, int(std::floor(std::max({a[1], b[1], d[1]}))));
        const int xa = std::max(0, int(std::ceil(std::min({a[0], b[0], d[0]}))));
        const int xb = std::min(width - 1, int(std::floor(std::max({a[0], b[0], d[0]}))));
        for (int y = ya; y <= yb; ++y) {
            double lin = n[0] / c.fx * (xa - c.cx) + n[1] / c.fy * (y - c.cy);
            for (int x = xa; x <= xb; ++x, lin += n[0] / c.fx) {
                const double w0 = sign * ((d[0] - b[0]) * (y - b[1]) - (d[1] - b[1]) * (x - b[0]));
                const double w1 = sign * ((a[0] - d[0]) * (y - d[1]) - (a[1] - d[1]) * (x - d[0]));
                const double w2 = sign * ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]));
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                const double z = c.perspective ? np / (lin + n[2]) : (np - lin) / n[2];
                if (c.perspective && lin + n[2] == 0)
                    continue;
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (z < nearest[i]) {
                    nearest[i] = z;
                    ids[i] = f;
                }
            }
        }
    }
    depth.resize(nearest.size());
    for (size_t i = 0; i < nearest.size(); ++i)
        depth[i] = float(nearest[i]);
}

// Random triangles in the cube [-1, 1]^3 (some leaving the picture, some
// thin or degenerate), a grid of whole-unit squares whose shared edges run
// through pixel centres, and copies of earlier faces (exact ties).
Soup RandomSoup(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
    Soup s;
    for (int i = 0; i < count; ++i) {
        const Float3 c{unit(random), unit(random), unit(random)};
        const float size = i % 5 == 0 ? 0.8f : 0.08f;
        for (int k = 0; k < 3; ++k)
            s.vertices.push_back({c.x + size * unit(random), c.y + size * unit(random), c.z + size * unit(random)});
        const int32_t v = int32_t(s.vertices.size()) - 3;
        s.faces.push_back({v, v + 1, i % 17 == 0 ? v + 1 : v + 2});
    }
    const int32_t grid = int32_t(s.vertices.size());
    for (int y = 0; y <= 6; ++y)
        for (int x = 0; x <= 6; ++x)
            s.vertices.push_back({(x - 3) / 8.0f, (y - 3) / 8.0f, 0.3f + 0.01f * float(x)});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const int32_t q = grid + 7 * y + x;
            s.faces.push_back({q, q + 1, q + 8});
            s.faces.push_back({q, q + 8, q + 7});
        }
    for (int i = 0; i < count / 4; ++i)
        s.faces.push_back(s.faces[random() % s.faces.size()]);
    s.Point();
    return s;
}

ExactCamera Camera(bool perspective, double turn, int width, int height)
{
    ExactCamera c;
    c.perspective = perspective;
    const double cs = std::cos(turn), sn = std::sin(turn);
    const double r[9] = {cs, 0, sn, 0.3 * sn, 1, -0.3 * cs, -sn, 0, cs};
    std::copy(r, r + 9, c.r);
    c.t[2] = perspective ? 4 : 0;
    // Whole-pixel scales, so grid corners land on pixel centres without perspective.
    c.fx = perspective ? 1.7 * width : 8 * std::floor(width / 24.0);
    c.fy = perspective ? 1.7 * width : 8 * std::floor(width / 24.0);
    c.cx = std::floor(width / 2.0);
    c.cy = std::floor(height / 2.0);
    return c;
}

TEST(ExactPass, EqualsTheScalarWalkForAnyThreadCount)
{
    struct Case {
        unsigned seed;
        int faces, width, height;
        bool perspective;
        double turn;
    };
    const Case cases[] = {
        {1, 400, 96, 64, false, 0},      {2, 400, 96, 64, false, 0.7},   {3, 900, 130, 97, true, 0.2},
        {4, 900, 37, 23, true, 2.5},     {5, 50, 200, 17, false, 0.0},   {6, 1500, 64, 150, true, -1.1},
        {7, 1, 8, 8, false, 0},
    };
    for (int threads : {1, 3, 8}) {
        Workers workers;
        StartWorkers(workers, threads - 1);
        ExactPass pass;       // one scratch for every case: nothing is left over from the last picture
        for (const Case& k : cases) {
            const Soup soup = RandomSoup(k.seed, k.faces);
            const ExactCamera camera = Camera(k.perspective, k.turn, k.width, k.height);
            std::vector<float> wantDepth, depth;
            std::vector<int32_t> wantIds, ids;
            ReferencePass(soup.mesh, camera, k.width, k.height, wantDepth, wantIds);
            DrawExactPass(pass, soup.mesh, camera, k.width, k.height, workers, threads, &depth, &ids);
            const std::string what = "seed " + std::to_string(k.seed) + ", threads " + std::to_string(threads);
            ASSERT_EQ(ids.size(), wantIds.size()) << what;
            EXPECT_EQ(ids, wantIds) << what;
            EXPECT_EQ(std::memcmp(depth.data(), wantDepth.data(), depth.size() * sizeof(float)), 0) << what;
            // Only the ids asked for.
            std::vector<int32_t> idsOnly;
            DrawExactPass(pass, soup.mesh, camera, k.width, k.height, workers, threads, nullptr, &idsOnly);
            EXPECT_EQ(idsOnly, wantIds) << what;
            if (k.faces > 1)
                EXPECT_GT(std::count_if(ids.begin(), ids.end(), [](int32_t i) { return i >= 0; }), 0) << what;
        }
        StopWorkers(workers);
    }
}

// A face and its later copy: every pixel names the first.
TEST(ExactPass, TiesGoToTheLowerFaceIndex)
{
    Soup s;
    s.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    s.faces = {{3, 4, 5}, {0, 1, 2}, {0, 1, 2}, {5, 4, 3}};
    s.Point();
    ExactCamera c;
    c.fx = c.fy = 20;
    c.cx = c.cy = 24;
    Workers workers;
    StartWorkers(workers, 3);
    ExactPass pass;
    std::vector<int32_t> ids;
    DrawExactPass(pass, s.mesh, c, 48, 48, workers, 4, nullptr, &ids);
    StopWorkers(workers);
    EXPECT_EQ(ids[24 * 48 + 24], 0);
    for (int32_t id : ids)
        EXPECT_TRUE(id == 0 || id == -1) << id;
}

} // namespace
