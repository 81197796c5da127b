// Writes the benchmark ring of about FACES faces as a 3D Studio ASCII
// object (scripts/bench-render draws it):   make_ring FACES OUT.asc
#include "ring_geometry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so that ends here too.
    if (argc != 3 || std::atoi(argv[1]) < 4) {
        std::fprintf(stderr, "usage: make_ring FACES OUT.asc\n");
        return 2;
    }
    // FACES is only approximated: 1000 gives round(sqrt(250)) = 16 and nu = 32, hence 2 x 32 x 16
    // = 1024 faces.
    const int nv = RingSegments(std::atoi(argv[1])), nu = 2 * nv;
    // Binary mode keeps the explicit \r\n endings unchanged on every platform.
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "Named Object: \"ring\"\r\nTri-mesh, Vertices: %d     Faces: %d\r\nVertex list:\r\n", nu * nv,
                 2 * nu * nv);
    // j must run innermost, because RingFaces refers to point (i, j) as i * nv + j.
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const RingPoint p = RingPointAt(i, j, nu, nv, 0);
            std::fprintf(out, "Vertex %d:  X:%.6f     Y:%.6f     Z:%.6f\r\n", i * nv + j, p.x, p.y, p.z);
        }
    std::fprintf(out, "Face list:\r\n");
    std::vector<Face> faces;
    RingFaces(nu, nv, faces);
    for (size_t k = 0; k < faces.size(); ++k)
        std::fprintf(out, "Face %zu:    A:%d B:%d C:%d AB:1 BC:1 CA:1\r\n", k, faces[k].i0, faces[k].i1, faces[k].i2);
    return std::fclose(out) == 0 ? 0 : 1;
}
