// The depth and face-id pass: every face of the object against the centre
// of every pixel, in double precision, so a depth pixel back-projects onto
// the face named under it.
#pragma once

#include <cstdint>
#include <vector>

struct Mesh;
struct Workers;

// Fitted coordinates p to camera coordinates r p + t (r rows first), and the
// picture's projection: pixel u = fx X / Z + cx with perspective, fx X + cx without.
struct ExactCamera {
    bool perspective = false;
    double fx = 1, fy = 1, cx = 0, cy = 0;
    double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double t[3] = {};
};

// One face's set-up, made once per picture: its corners in pixels, the
// winding sign, its plane, and the pixel rows and columns its box covers
// (ya > yb when it covers no pixel centre or cannot be drawn).
struct ExactFace {
    double a[2], b[2], d[2];
    double sign, kx, ky, n2, np;
    int32_t xa, xb, ya, yb;
};

// Scratch kept between pictures; it only grows.
struct ExactPass {
    std::vector<double> camera;         // x, y, z per vertex
    std::vector<double> pixel;          // u, v per vertex
    std::vector<ExactFace> faces;       // per face
    // Faces by band of rows: counts per (face chunk, band), then each band's
    // faces in increasing index order from bandStart[band].
    std::vector<int64_t> chunkCounts;
    std::vector<int64_t> bandStart;
    std::vector<int32_t> bandFaces;
    std::vector<double> nearest;        // per pixel
    std::vector<int32_t> face;          // per pixel
};

// Fills `depth` (camera Z, +inf where no face) and `ids` (face index, -1
// where none), each width x height when not null. Ties go to the lower face
// index; the result does not depend on `tasks`.
void DrawExactPass(ExactPass& pass, const Mesh& mesh, const ExactCamera& camera, int width, int height,
                   Workers& workers, int tasks, std::vector<float>* depth, std::vector<int32_t>* ids);
