// Picture kinds, output names and turntable steps of a job.
#include "render_job.h"

#include "io/file_formats.h"
#include "shell/layout.h"

OutputKind OutputKindFor(const std::string& out, const RenderJob& job)
{
    const bool animated = job.animated;
    if (job.format != OutputKind::None)
        return job.format == OutputKind::Png && animated ? OutputKind::Apng : job.format;
    if (IsStandardOutput(out))
        return animated ? OutputKind::Apng : OutputKind::Png;
    char lower[16];
    const std::string_view ext = ExtensionOf(out, lower);
    for (const OutputKindName& k : kOutputKinds)
        if (!ext.empty() && ext == k.name)
            return k.kind == OutputKind::Png && animated ? OutputKind::Apng : k.kind;
    return OutputKind::None;
}

std::string OutputKindNames()
{
    std::vector<std::string> names;
    for (const OutputKindName& k : kOutputKinds)
        names.emplace_back(k.name);
    return JoinedWithOr(names);
}

std::string OutputExtensions(PictureUse use)
{
    std::vector<std::string> names;
    for (const OutputKindName& k : kOutputKinds)
        if (use == PictureUse::Still ? k.still : k.animated)
            names.push_back("." + std::string(k.name));
    return JoinedWithOr(names);
}

// Rounds the view up to a multiple of 4 columns and 2 rows, then adds the panel and the rows
// below. A 101 x 75 picture gets a 104 x 76 view, out of which CropFor cuts the centre.
void ScreenForPicture(int width, int height, int& screenWidth, int& screenHeight)
{
    screenWidth = ((width + 3) & ~3) + kPanelWidth;
    screenHeight = ((height + 1) & ~1) + kViewRowsBelowScreen;
}

uint32_t TurntableStep(int k, int frames)
{
    constexpr uint64_t kFullTurn = 256;
    // 256 * k / frames rounded to the nearest whole step, with numerator and denominator doubled
    // to stay in integers. Three frames give 0, 515 / 6 = 85 and 1027 / 6 = 171. Each step is
    // computed from k, so rounding doesn't build up over the turn. frames must not be 0.
    return uint32_t((kFullTurn * uint64_t(k) * 2 + uint64_t(frames)) / (2 * uint64_t(frames)));
}

std::string ExpandOutputName(const std::string& pattern, const std::string& stem, int frame, int frames)
{
    std::string number = std::to_string(frame);
    // Numbers are padded to the width of the last one, so the files sort in order: of 12 frames
    // the last is 11, and frame 3 becomes 03. Ten frames end at 9 and need no padding.
    const size_t width = std::to_string(frames > 0 ? frames - 1 : 0).size();
    if (number.size() < width)
        number.insert(0, width - number.size(), '0');
    std::string result;
    // Only the pattern is scanned, not the text put in, so a stem that itself contains {frame}
    // stays as it is. Other braces are copied unchanged.
    for (size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 6, "{name}") == 0) {
            result += stem;
            i += 6;
        } else if (pattern.compare(i, 7, "{frame}") == 0) {
            result += number;
            i += 7;
        } else {
            result += pattern[i++];
        }
    }
    return result;
}

std::string StemOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: a/cube.v2.obj gives cube.v2. A name that starts with its only
    // dot, such as .obj, is kept whole, as the stem would otherwise be empty.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string OutputNameOf(const std::string& path)
{
    std::string name = StemOf(path);
    if (name.empty())
        return "_";
    if (name == "." || name == "..")
        return std::string(name.size(), '_');
    return name;
}

bool NamedOutputs(const RenderJob& job)
{
    return job.out.find("{name}") != std::string::npos || job.save.find("{name}") != std::string::npos;
}
