// The engine in a few lines: a cube from arrays, seen by a pinhole camera,
// saved as a PNG, and the face and the depth under the picture's centre.
//
//     quarvel-engine-example [OUT.png] [OBJECT-FILE]
#include "engine/engine.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string out = argc > 1 ? argv[1] : "engine-example.png";
    std::string error;
    quarvel::Object object;
    if (argc > 2) {
        if (!quarvel::Object::Load(argv[2], object, error)) {
            std::fprintf(stderr, "quarvel-engine-example: %s\n", error.c_str());
            return 1;
        }
    } else {
        const double corners[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                  -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
        const int64_t faces[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
        if (!quarvel::Object::FromArrays(corners, faces, object, error)) {
            std::fprintf(stderr, "quarvel-engine-example: %s\n", error.c_str());
            return 1;
        }
    }
    quarvel::Renderer renderer(2);
    quarvel::Request request;
    request.width = request.height = 256;
    request.model = 15;
    request.camera = quarvel::Camera::OrbitAround(30, 25);
    request.transparent = true;
    request.depth = request.ids = true;
    quarvel::Picture picture;
    if (!renderer.Render(object, request, picture, error) || !quarvel::SavePicture(picture, out, error)) {
        std::fprintf(stderr, "quarvel-engine-example: %s\n", error.c_str());
        return 1;
    }
    const size_t centre = size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2);
    std::printf("%s: %dx%d, face %d at depth %.4f under the centre\n", out.c_str(), picture.width, picture.height,
                picture.ids[centre], double(picture.depth[centre]));
    return 0;
}
