// The exact depth and face-id pass.
//
// Each face is set up once, binned to the bands of rows its box touches
// (keeping face order inside a band, so ties still go to the lower index),
// and every band then walks only its own faces. A pixel's value comes from
// the same products in the same order whatever the band or thread.
#include "engine/exact_pass.h"

#include "base/simd.h"
#include "platform/workers.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int32_t kNoFace = -1;
constexpr int kBandRows = 16;

struct ExactJob {
    const Mesh* mesh;
    const ExactCamera* camera;
    ExactPass* pass;
    int width, height, chunks, bands;
    float* depth;
    int32_t* ids;

    int32_t ChunkBegin(int k) const { return int32_t(int64_t(mesh->FaceCount) * k / chunks); }

    // Vertices [from, to): camera and pixel positions.
    void Project(int32_t from, int32_t to) const
    {
        const ExactCamera& c = *camera;
        for (int32_t i = from; i < to; ++i) {
            const Float3 v = mesh->Vertices[i];
            double* p = pass->camera.data() + 3 * size_t(i);
            for (int k = 0; k < 3; ++k)
                p[k] = c.r[3 * k] * v.x + c.r[3 * k + 1] * v.y + c.r[3 * k + 2] * v.z + c.t[k];
            double* q = pass->pixel.data() + 2 * size_t(i);
            const double w = c.perspective ? 1 / p[2] : 1;
            q[0] = c.fx * p[0] * w + c.cx;
            q[1] = c.fy * p[1] * w + c.cy;
        }
    }

    // One face's set-up; returns false when it draws no pixel centre.
    bool SetUp(int32_t f, ExactFace& e) const
    {
        const ExactCamera& c = *camera;
        const double* P = pass->camera.data();
        const double* Q = pass->pixel.data();
        const Face tri = mesh->Faces[f];
        const double* a = Q + 2 * size_t(tri.i0);
        const double* b = Q + 2 * size_t(tri.i1);
        const double* d = Q + 2 * size_t(tri.i2);
        const double top = std::min({a[1], b[1], d[1]}), bottom = std::max({a[1], b[1], d[1]});
        const double left = std::min({a[0], b[0], d[0]}), right = std::max({a[0], b[0], d[0]});
        if (!(bottom >= 0 && top < height && right >= 0 && left < width))
            return false;
        const double area = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
        if (!(std::fabs(area) > 0))
            return false;
        // The face's plane n . X = n . P0 in camera coordinates.
        const double* p0 = P + 3 * size_t(tri.i0);
        const double* p1 = P + 3 * size_t(tri.i1);
        const double* p2 = P + 3 * size_t(tri.i2);
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        if (!c.perspective && n[2] == 0)
            return false;
        // Clamped before the conversion, so far-off corners stay in range.
        e.ya = int32_t(std::ceil(std::max(top, 0.0)));
        e.yb = int32_t(std::floor(std::min(bottom, double(height - 1))));
        e.xa = int32_t(std::ceil(std::max(left, 0.0)));
        e.xb = int32_t(std::floor(std::min(right, double(width - 1))));
        if (e.ya > e.yb || e.xa > e.xb)
            return false;
        e.a[0] = a[0], e.a[1] = a[1], e.b[0] = b[0], e.b[1] = b[1], e.d[0] = d[0], e.d[1] = d[1];
        e.sign = area > 0 ? 1 : -1;
        e.np = n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2];
        e.kx = n[0] / c.fx;
        e.ky = n[1] / c.fy;
        e.n2 = n[2];
        return true;
    }

    // Face chunk k: set up its faces and count them per band.
    void SetUpChunk(int k) const
    {
        int64_t* counts = pass->chunkCounts.data() + size_t(k) * size_t(bands);
        std::fill(counts, counts + bands, 0);
        for (int32_t f = ChunkBegin(k), end = ChunkBegin(k + 1); f < end; ++f) {
            ExactFace& e = pass->faces[size_t(f)];
            if (!SetUp(f, e)) {
                e.ya = 1, e.yb = 0;
                continue;
            }
            for (int band = e.ya / kBandRows, last = e.yb / kBandRows; band <= last; ++band)
                ++counts[band];
        }
    }

    // Face chunk k: its faces into the bands' lists, after the chunks before it.
    void BinChunk(int k) const
    {
        int64_t* next = pass->chunkCounts.data() + size_t(k) * size_t(bands);
        int32_t* list = pass->bandFaces.data();
        for (int32_t f = ChunkBegin(k), end = ChunkBegin(k + 1); f < end; ++f) {
            const ExactFace& e = pass->faces[size_t(f)];
            if (e.ya > e.yb)
                continue;
            for (int band = e.ya / kBandRows, last = e.yb / kBandRows; band <= last; ++band)
                list[next[band]++] = f;
        }
    }

    // One band of rows: its faces' pixel centres, then its part of the results.
    void Band(int band) const
    {
        const ExactCamera& c = *camera;
        const int y0 = band * kBandRows, y1 = std::min(height, y0 + kBandRows);
        const size_t first = size_t(y0) * size_t(width), end = size_t(y1) * size_t(width);
        double* nearest = pass->nearest.data();
        int32_t* face = pass->face.data();
        std::fill(nearest + first, nearest + end, kInfinity);
        std::fill(face + first, face + end, kNoFace);
        const int32_t* list = pass->bandFaces.data();
        for (int64_t j = pass->bandStart[size_t(band)], to = pass->bandStart[size_t(band) + 1]; j < to; ++j) {
            const int32_t f = list[j];
            const ExactFace& e = pass->faces[size_t(f)];
            const double *a = e.a, *b = e.b, *d = e.d;
            const double sign = e.sign, kx = e.kx, ky = e.ky, n2 = e.n2, np = e.np;
            const int ya = std::max(y0, e.ya), yb = std::min(y1 - 1, e.yb), xa = e.xa, xb = e.xb;
            // Perspective: Z = np / (n0 X + n1 Y + n2); without: Z = (np - n0 X - n1 Y) / n2,
            // with X = (x - cx) / fx and Y = (y - cy) / fy, stepped along the row.
            for (int y = ya; y <= yb; ++y) {
                // Each edge function as (q - p) x (pixel - p): its row part once
                // per row, the same products as a whole evaluation, so a pixel
                // centre on a shared edge is inside both faces.
                const double r0 = (d[0] - b[0]) * (y - b[1]), r1 = (a[0] - d[0]) * (y - d[1]),
                             r2 = (b[0] - a[0]) * (y - a[1]);
                double lin = kx * (xa - c.cx) + ky * (y - c.cy);
                const size_t row = size_t(y) * size_t(width);
                int x = xa;
                // Two pixels at a time: each lane rounds as the scalar form below.
                const F64x2 zero = SplatDouble(0), S = SplatDouble(sign);
                const F64x2 R0 = SplatDouble(r0), R1 = SplatDouble(r1), R2 = SplatDouble(r2);
                const F64x2 E0 = SplatDouble(d[1] - b[1]), E1 = SplatDouble(a[1] - d[1]), E2 = SplatDouble(b[1] - a[1]);
                const F64x2 B0 = SplatDouble(b[0]), D0 = SplatDouble(d[0]), A0 = SplatDouble(a[0]);
                const F64x2 NP = SplatDouble(np), N2 = SplatDouble(n2);
                for (; x < xb; x += 2) {
                    const F64x2 X = MakeF64x2(double(x), double(x + 1));
                    const F64x2 w0 = S * (R0 - E0 * (X - B0));
                    const F64x2 w1 = S * (R1 - E1 * (X - D0));
                    const F64x2 w2 = S * (R2 - E2 * (X - A0));
                    F64x2 inside = CmpNotLess(w0, zero) & CmpNotLess(w1, zero) & CmpNotLess(w2, zero);
                    const double lin1 = lin + kx;
                    const F64x2 L = MakeF64x2(lin, lin1);
                    lin = lin1 + kx;
                    F64x2 Z;
                    if (c.perspective) {
                        const F64x2 nd = L + N2;
                        inside = inside & CmpNotEqual(nd, zero);
                        Z = NP / nd;
                    } else {
                        Z = (NP - L) / N2;
                    }
                    const int bits = MoveMask(inside);
                    if (bits == 0)
                        continue;
                    double z[2];
                    Store(z, Z);
                    for (int k = 0; k < 2; ++k) {
                        const size_t i = row + size_t(x + k);
                        if ((bits >> k & 1) && z[k] < nearest[i]) {
                            nearest[i] = z[k];
                            face[i] = f;
                        }
                    }
                }
                for (; x <= xb; ++x, lin += kx) {
                    const double w0 = sign * (r0 - (d[1] - b[1]) * (x - b[0]));
                    const double w1 = sign * (r1 - (a[1] - d[1]) * (x - d[0]));
                    const double w2 = sign * (r2 - (b[1] - a[1]) * (x - a[0]));
                    if (w0 < 0 || w1 < 0 || w2 < 0)
                        continue;
                    double z;
                    if (c.perspective) {
                        const double nd = lin + n2;
                        if (nd == 0)
                            continue;
                        z = np / nd;
                    } else {
                        z = (np - lin) / n2;
                    }
                    const size_t i = row + size_t(x);
                    if (z < nearest[i]) {
                        nearest[i] = z;
                        face[i] = f;
                    }
                }
            }
        }
        if (depth)
            for (size_t i = first; i < end; ++i)
                depth[i] = float(nearest[i]);
        if (ids)
            std::copy(face + first, face + end, ids + first);
    }
};

} // namespace

void DrawExactPass(ExactPass& pass, const Mesh& mesh, const ExactCamera& camera, int width, int height,
                   Workers& workers, int tasks, std::vector<float>* depth, std::vector<int32_t>* ids)
{
    const size_t V = size_t(mesh.VertexCount), F = size_t(mesh.FaceCount), n = size_t(width) * size_t(height);
    const int bands = (height + kBandRows - 1) / kBandRows;
    tasks = std::max(tasks, 1);
    const int chunks = int(std::clamp<size_t>(size_t(tasks), 1, std::max<size_t>(F, 1)));
    pass.camera.resize(3 * V);
    pass.pixel.resize(2 * V);
    pass.faces.resize(F);
    pass.chunkCounts.resize(size_t(chunks) * size_t(bands));
    pass.bandStart.resize(size_t(bands) + 1);
    pass.nearest.resize(n);
    pass.face.resize(n);
    if (depth)
        depth->resize(n);
    if (ids)
        ids->resize(n);
    const ExactJob job{&mesh, &camera, &pass, width, height, chunks, bands,
                       depth ? depth->data() : nullptr, ids ? ids->data() : nullptr};

    auto project = [&job, V, tasks](int k) {
        job.Project(int32_t(V * size_t(k) / size_t(tasks)), int32_t(V * size_t(k + 1) / size_t(tasks)));
    };
    RunWorkers(workers, tasks, project);
    auto setUp = [&job](int k) { job.SetUpChunk(k); };
    RunWorkers(workers, chunks, setUp);
    // Each band's list starts after the bands above it; inside it, chunk by
    // chunk, so the faces stay in index order.
    int64_t total = 0;
    for (int band = 0; band < bands; ++band) {
        pass.bandStart[size_t(band)] = total;
        for (int k = 0; k < chunks; ++k) {
            int64_t& count = pass.chunkCounts[size_t(k) * size_t(bands) + size_t(band)];
            const int64_t here = count;
            count = total;
            total += here;
        }
    }
    pass.bandStart[size_t(bands)] = total;
    pass.bandFaces.resize(size_t(total));
    auto bin = [&job](int k) { job.BinChunk(k); };
    RunWorkers(workers, chunks, bin);
    auto band = [&job](int k) { job.Band(k); };
    RunWorkers(workers, bands, band);
}
