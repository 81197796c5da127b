// The built-in heart and tetrahedron, and the "cur object" choice.
#include "modelling/shapes.h"

#include "platform/pages.h"
#include "scene/mesh.h"
#include "base/button_table.h"

#include <cassert>
#include <cstdint>

namespace {

// Copies one of two constant shapes into a mesh. BuildShape picks the shape, sets the counts that
// ReserveMesh needs to size the staging mesh, and only then calls MakeHeart or MakeTetrahedron,
// which fill arrays they expect to exist already. Those two also work on a mesh whose arrays are
// in place, and each sets both counts itself. The shapes differ greatly in scale: the heart's
// coordinates run into the hundreds, the tetrahedron's from -1 to 1.
constexpr int32_t kHeartVertexCount = 76;
constexpr int32_t kHeartFaceCount = 108;
constexpr int32_t kTetrahedronVertexCount = 4;
constexpr int32_t kTetrahedronFaceCount = 4;

// Signed 16-bit coordinates, converted exactly to float.
constexpr int16_t kHeartVertices[kHeartVertexCount][3] = {
    {125, 175, 0}, {175, 175, 0}, {212, 212, 0}, {250, 175, 0}, {300, 175, 0}, {325, 200, 0}, {325, 250, 0}, {300, 300, 0},
    {212, 350, 0}, {125, 300, 0}, {100, 250, 0}, {100, 200, 0}, {175, 250, -20}, {250, 250, -20}, {175, 125, 0}, {200, 125, 0},
    {200, 100, 0}, {225, 100, 0}, {225, 125, 0}, {250, 125, 0}, {250, 150, 0}, {225, 150, 0}, {225, 200, 0}, {200, 200, 0},
    {200, 150, 0}, {175, 150, 0}, {125, 175, 20}, {175, 175, 20}, {212, 212, 20}, {250, 175, 20}, {300, 175, 20}, {325, 200, 20},
    {325, 250, 20}, {300, 300, 20}, {212, 350, 20}, {125, 300, 20}, {100, 250, 20}, {100, 200, 20}, {175, 250, 40}, {250, 250, 40},
    {175, 125, 20}, {200, 125, 20}, {200, 100, 20}, {225, 100, 20}, {225, 125, 20}, {250, 125, 20}, {250, 150, 20}, {225, 150, 20},
    {225, 200, 20}, {200, 200, 20}, {200, 150, 20}, {175, 150, 20}, {50, 250, -25}, {50, 250, 25}, {100, 250, 75}, {175, 250, 100},
    {275, 250, 100}, {350, 250, 75}, {380, 250, 25}, {380, 250, -25}, {350, 250, -75}, {275, 250, -100}, {175, 250, -100}, {100, 250, -75},
    {50, 265, -25}, {100, 265, 75}, {275, 265, 100}, {380, 265, 25}, {350, 265, -75}, {175, 265, -100}, {50, 250, -50}, {75, 260, 103},
    {275, 240, 150}, {365, 250, 25}, {350, 260, -41}, {150, 240, -125},
};

// Indices into kHeartVertices, 0 to 75. Vertices 26 to 51 repeat the x and y of 0 to 25 at another
// z, so side walls join i to i + 26: the outline edge from 0 to 1 gives {0, 1, 26} and {1, 27,
// 26}. Inserting a vertex would shift the indices of those after it.
constexpr uint16_t kHeartFaces[kHeartFaceCount][3] = {
    {1, 0, 12}, {2, 1, 12}, {9, 8, 12}, {10, 9, 12}, {11, 10, 12}, {0, 11, 12}, {12, 13, 2}, {13, 12, 8}, {3, 2, 13}, {4, 3, 13}, {5, 4, 13}, {6, 5, 13},
    {7, 6, 13}, {8, 7, 13}, {22, 21, 23}, {24, 23, 21}, {25, 24, 14}, {14, 24, 18}, {18, 24, 20}, {19, 18, 20}, {16, 15, 18}, {17, 16, 18}, {26, 27, 38}, {27, 28, 38},
    {34, 35, 38}, {35, 36, 38}, {36, 37, 38}, {37, 26, 38}, {38, 39, 34}, {28, 29, 39}, {29, 30, 39}, {30, 31, 39}, {31, 32, 39}, {32, 33, 39}, {33, 34, 39}, {39, 38, 28},
    {47, 48, 49}, {49, 50, 47}, {50, 51, 40}, {50, 40, 44}, {50, 42, 44}, {42, 43, 44}, {46, 50, 44}, {44, 45, 46}, {0, 1, 26}, {1, 27, 26}, {1, 2, 27}, {28, 27, 2},
    {2, 3, 28}, {29, 28, 3}, {3, 4, 29}, {30, 29, 4}, {4, 5, 30}, {31, 30, 5}, {5, 6, 31}, {32, 31, 6}, {6, 7, 32}, {33, 32, 7}, {7, 8, 33}, {34, 33, 8},
    {8, 9, 34}, {35, 34, 9}, {9, 10, 35}, {36, 35, 10}, {10, 11, 36}, {37, 36, 11}, {11, 0, 37}, {26, 37, 0}, {14, 15, 40}, {41, 40, 15}, {15, 16, 41}, {42, 41, 16},
    {16, 17, 42}, {43, 42, 17}, {17, 18, 43}, {44, 43, 18}, {18, 19, 44}, {45, 44, 19}, {19, 20, 45}, {46, 45, 20}, {20, 21, 46}, {47, 46, 21}, {21, 22, 47}, {48, 47, 22},
    {23, 24, 49}, {50, 49, 24}, {24, 25, 50}, {51, 50, 25}, {25, 14, 51}, {14, 40, 51}, {52, 53, 64}, {53, 54, 65}, {54, 55, 65}, {55, 56, 66}, {56, 57, 66}, {57, 58, 67},
    {58, 59, 67}, {59, 60, 68}, {60, 61, 68}, {61, 62, 69}, {62, 63, 69}, {63, 64, 52}, {52, 64, 70}, {54, 65, 71}, {56, 66, 72}, {58, 67, 73}, {68, 60, 74}, {69, 62, 75},
};

constexpr Float3 kTetrahedronVertices[kTetrahedronVertexCount] = {
    {-1.f, -1.f, 1.f}, {1.f, -1.f, 1.f}, {0.f, 1.f, 0.f}, {0.f, -1.f, -1.f},
};
// Each of the six edges belongs to two faces that run along it in opposite directions, such as 0
// to 1 in the first face and 1 to 0 in the last, so all four wind the same way round.
constexpr Face kTetrahedronFaces[kTetrahedronFaceCount] = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};

// Arrays come in whole pages, so even one reserved for the smallest counts
// holds either shape.
size_t UsableBytes(size_t reserved) { return (reserved + kPageSize - 1) / kPageSize * kPageSize; }

// Both arrays must exist, and their recorded capacity, rounded up to whole pages, must cover the
// shape: the heart's 76 vertices of three floats take 912 bytes. A recorded capacity of 0 stays 0
// and fails the test.
bool HoldsShape(const Mesh& mesh, int32_t vertexCount, int32_t faceCount)
{
    return mesh.Vertices && mesh.Faces
           && UsableBytes(mesh.capacity[int(MeshArray::Vertices)]) >= size_t(vertexCount) * sizeof(Float3)
           && UsableBytes(mesh.capacity[int(MeshArray::Faces)]) >= size_t(faceCount) * sizeof(Face);
}

} // namespace

// Writes only the two arrays and their counts; MergedVertexCount is left to the caller. The assert
// disappears in builds with NDEBUG, where enough room in the arrays rests on the caller alone.
void MakeHeart(Mesh& mesh)
{
    assert(HoldsShape(mesh, kHeartVertexCount, kHeartFaceCount));
    for (int32_t i = 0; i < kHeartVertexCount; ++i)
        mesh.Vertices[i] = {float(kHeartVertices[i][0]), float(kHeartVertices[i][1]), float(kHeartVertices[i][2])};
    for (int32_t f = 0; f < kHeartFaceCount; ++f)
        mesh.Faces[f] = {kHeartFaces[f][0], kHeartFaces[f][1], kHeartFaces[f][2]};
    mesh.VertexCount = kHeartVertexCount;
    mesh.FaceCount = kHeartFaceCount;
}

void MakeTetrahedron(Mesh& mesh)
{
    assert(HoldsShape(mesh, kTetrahedronVertexCount, kTetrahedronFaceCount));
    for (int32_t i = 0; i < kTetrahedronVertexCount; ++i)
        mesh.Vertices[i] = kTetrahedronVertices[i];
    for (int32_t f = 0; f < kTetrahedronFaceCount; ++f)
        mesh.Faces[f] = kTetrahedronFaces[f];
    mesh.VertexCount = kTetrahedronVertexCount;
    mesh.FaceCount = kTetrahedronFaceCount;
}

bool BuildShape(Mesh& staging, Platform& platform, uint8_t objectState)
{
    const bool heart = objectState == State::ObjectHeart;
    staging.VertexCount = heart ? kHeartVertexCount : kTetrahedronVertexCount;
    staging.FaceCount = heart ? kHeartFaceCount : kTetrahedronFaceCount;
    if (!ReserveMesh(staging, platform, MeshArrays::All))
        return false;
    (heart ? MakeHeart : MakeTetrahedron)(staging);
    staging.MergedVertexCount = 0;
    return true;
}
