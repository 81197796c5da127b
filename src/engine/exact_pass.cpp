// The exact depth and face-id pass.
#include "engine/exact_pass.h"

#include "platform/workers.h"
#include "scene/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int32_t kNoFace = -1;

struct ExactJob {
    const Mesh* mesh;
    const ExactCamera* camera;
    ExactPass* pass;
    int width, height, tasks;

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

    // Rows [y0, y1) of the picture: every face's pixel centres inside it.
    void Rows(int y0, int y1) const
    {
        const ExactCamera& c = *camera;
        const double* P = pass->camera.data();
        const double* Q = pass->pixel.data();
        double* nearest = pass->nearest.data();
        int32_t* face = pass->face.data();
        for (int32_t f = 0; f < mesh->FaceCount; ++f) {
            const Face tri = mesh->Faces[f];
            const double* a = Q + 2 * size_t(tri.i0);
            const double* b = Q + 2 * size_t(tri.i1);
            const double* d = Q + 2 * size_t(tri.i2);
            const double top = std::min({a[1], b[1], d[1]}), bottom = std::max({a[1], b[1], d[1]});
            const double left = std::min({a[0], b[0], d[0]}), right = std::max({a[0], b[0], d[0]});
            if (!(bottom >= y0 && top < y1 && right >= 0 && left < width))
                continue;
            const double area = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
            if (!(std::fabs(area) > 0))
                continue;
            const double sign = area > 0 ? 1 : -1;
            // The face's plane n . X = n . P0 in camera coordinates.
            const double* p0 = P + 3 * size_t(tri.i0);
            const double* p1 = P + 3 * size_t(tri.i1);
            const double* p2 = P + 3 * size_t(tri.i2);
            const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            const double np = n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2];
            const int ya = std::max(y0, int(std::ceil(top))), yb = std::min(y1 - 1, int(std::floor(bottom)));
            const int xa = std::max(0, int(std::ceil(left))), xb = std::min(width - 1, int(std::floor(right)));
            // Perspective: Z = np / (n0 X + n1 Y + n2); without: Z = (np - n0 X - n1 Y) / n2,
            // with X = (x - cx) / fx and Y = (y - cy) / fy, stepped along the row.
            const double kx = n[0] / c.fx, ky = n[1] / c.fy;
            if (!c.perspective && n[2] == 0)
                continue;
            for (int y = ya; y <= yb; ++y) {
                // Each edge function as (q - p) x (pixel - p): its row part once
                // per row, the same products as a whole evaluation, so a pixel
                // centre on a shared edge is inside both faces.
                const double r0 = (d[0] - b[0]) * (y - b[1]), r1 = (a[0] - d[0]) * (y - d[1]),
                             r2 = (b[0] - a[0]) * (y - a[1]);
                double lin = kx * (xa - c.cx) + ky * (y - c.cy);
                const size_t row = size_t(y) * size_t(width);
                for (int x = xa; x <= xb; ++x, lin += kx) {
                    const double w0 = sign * (r0 - (d[1] - b[1]) * (x - b[0]));
                    const double w1 = sign * (r1 - (a[1] - d[1]) * (x - d[0]));
                    const double w2 = sign * (r2 - (b[1] - a[1]) * (x - a[0]));
                    if (w0 < 0 || w1 < 0 || w2 < 0)
                        continue;
                    double z;
                    if (c.perspective) {
                        const double nd = lin + n[2];
                        if (nd == 0)
                            continue;
                        z = np / nd;
                    } else {
                        z = (np - lin) / n[2];
                    }
                    const size_t i = row + size_t(x);
                    if (z < nearest[i]) {
                        nearest[i] = z;
                        face[i] = f;
                    }
                }
            }
        }
    }
};

} // namespace

void DrawExactPass(ExactPass& pass, const Mesh& mesh, const ExactCamera& camera, int width, int height,
                   Workers& workers, int tasks, std::vector<float>* depth, std::vector<int32_t>* ids)
{
    const size_t V = size_t(mesh.VertexCount), n = size_t(width) * size_t(height);
    pass.camera.resize(3 * V);
    pass.pixel.resize(2 * V);
    pass.nearest.assign(n, kInfinity);
    pass.face.assign(n, kNoFace);
    tasks = std::clamp(tasks, 1, height);
    const ExactJob job{&mesh, &camera, &pass, width, height, tasks};
    auto project = [&job, V, tasks](int k) {
        job.Project(int32_t(V * size_t(k) / size_t(tasks)), int32_t(V * size_t(k + 1) / size_t(tasks)));
    };
    RunWorkers(workers, tasks, project);
    auto rows = [&job, height, tasks](int k) { job.Rows(height * k / tasks, height * (k + 1) / tasks); };
    RunWorkers(workers, tasks, rows);
    if (depth) {
        depth->resize(n);
        for (size_t i = 0; i < n; ++i)
            (*depth)[i] = float(pass.nearest[i]);
    }
    if (ids)
        ids->assign(pass.face.begin(), pass.face.end());
}
