// The ring (torus) the frame tests, the benchmarks and scripts/bench-render
// draw: nu x nv quads around the y axis, tube radius 0.4 around radius 1,
// two triangles per quad. `tilt` leans each point's y by tilt times its
// distance along x, so a frame sees front and back faces and overlaps.
#pragma once

#include "base/types.h"

#include <cmath>
#include <vector>

// Point (i, j) of the ring in double precision, as the ASC writer prints it.
struct RingPoint {
    double x, y, z;
};

inline RingPoint RingPointAt(int i, int j, int nu, int nv, double tilt)
{
    constexpr double kPi = 3.14159265358979323846;
    const double a = 2 * kPi * i / nu, b = 2 * kPi * j / nv;
    const double r = 1.0 + 0.4 * std::cos(b);
    double y = 0.4 * std::sin(b);
    if (tilt != 0)
        y += tilt * r * std::cos(a);
    return {r * std::cos(a), y, r * std::sin(a)};
}

// Vertex i nv + j is point (i, j); quad (i, j) gives faces (p, q, p1) and
// (q, q1, p1), p = (i, j), q = (i + 1, j), p1 = (i, j + 1), q1 = (i + 1, j + 1).
inline void RingFaces(int nu, int nv, std::vector<Face>& faces)
{
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int p = i * nv + j, q = ((i + 1) % nu) * nv + j;
            const int p1 = i * nv + (j + 1) % nv, q1 = ((i + 1) % nu) * nv + (j + 1) % nv;
            faces.push_back({p, q, p1});
            faces.push_back({q, q1, p1});
        }
}

struct Ring {
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

inline Ring MakeRing(int nu, int nv, double tilt = 0)
{
    Ring ring;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const RingPoint p = RingPointAt(i, j, nu, nv, tilt);
            ring.vertices.push_back({float(p.x), float(p.y), float(p.z)});
        }
    RingFaces(nu, nv, ring.faces);
    return ring;
}

// The benchmarks' sizes: about `faces` faces with nv = round(sqrt(faces / 4)), nu = 2 nv.
inline int RingSegments(int faces) { return int(std::lround(std::sqrt(faces / 4.0))); }
inline Ring MakeRingOfFaces(int faces) { return MakeRing(2 * RingSegments(faces), RingSegments(faces)); }
