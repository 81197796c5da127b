// Pictures of the engine written as quarvel-render writes its own: PNG,
// lossless WebP or PPM through the same encoders.
#include "engine/engine.h"

#include "engine_picture.h"
#include "picture_files.h"
#include "render_job.h"

namespace quarvel {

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
    ::Picture tool;
    ToolPicture(picture, tool);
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
