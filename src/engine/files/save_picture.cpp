// Pictures of the engine written as quarvel-render writes its own: PNG,
// lossless WebP or PPM through the same encoders.
#include "engine/engine.h"

#include "picture_files.h"
#include "render_job.h"

namespace quarvel {

namespace {

::Picture ToolPicture(const Picture& picture)
{
    ::Picture out;
    out.width = picture.width;
    out.height = picture.height;
    out.alpha = picture.alpha;
    const size_t n = size_t(picture.width) * size_t(picture.height);
    out.pixels.resize(n);
    const uint8_t* c = picture.rgba.data();
    for (size_t i = 0; i < n; ++i, c += 4)
        out.pixels[i] = uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
    return out;
}

} // namespace

bool SavePicture(const Picture& picture, const std::string& path, std::string& error)
{
    if (picture.width <= 0 || picture.height <= 0
        || picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4) {
        error = "the picture is empty";
        return false;
    }
    RenderJob job;
    job.transparent = picture.alpha;
    const OutputKind kind = OutputKindFor(path, job);
    const ::Picture tool = ToolPicture(picture);
    if (kind == OutputKind::Ppm && picture.alpha) {
        error = "a picture with transparency needs PNG or WebP, not PPM";
        return false;
    }
    if (kind != OutputKind::Png && kind != OutputKind::Ppm && kind != OutputKind::WebP) {
        error = "pictures are saved as .png, .webp or .ppm, not '" + path + "'";
        return false;
    }
    return WritePicture(path, kind, tool, -1, error);
}

} // namespace quarvel
