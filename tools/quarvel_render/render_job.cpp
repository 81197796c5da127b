// Parsing and checking of the job options, output names and turntable steps.
#include "render_job.h"

#include "shell/layout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The limits and defaults are written out in this text, while the messages in ParseJobOption build
// some from constants; a changed limit has to be changed here too.
const char kJobUsage[] =
    "  FILE...            objects to draw one after the other in this process (like --object)\n"
    "  --size WxH         a picture of exactly W x H pixels, 4x2 .. 8192x8192 (N: N x N); the view\n"
    "                     is laid out for it (drawn up to 3 columns wider and 1 row higher, cropped)\n"
    "  --fit              scale the object so its bounding sphere fits the picture, centred\n"
    "  --background RRGGBB  colour of the pixels no face, line or point wrote\n"
    "  --transparent      make those pixels fully transparent (PNG, WebP with alpha)\n"
    "  --turntable N      N pictures over one full turn about the vertical axis (turn steps of\n"
    "                     256 / N, rounded): --out 'spin_{frame}.png', a .webp or an .apng\n"
    "  --fps F            turntable speed of animated files (default 25)\n"
    "  --animated         write a turntable .png as an animated PNG\n"
    "  --webp-quality Q   lossy WebP of quality 0..100 (default lossless)\n"
    "  --format F         png, ppm, webp or apng, whatever the --out name ends with\n"
    "  --out PATTERN      {name} is the object file's stem, {frame} the frame number; - writes\n"
    "                     one PNG to standard output\n"
    "  --quiet            no progress line on a terminal\n"
    "  --reference IMG    compare the picture with the PNG IMG; exit 3 when more than N pixels\n"
    "  --tolerance N      differ (default 0)\n"
    "  --diff PATH        with --reference: write a PNG with the differing pixels marked\n"
    "  --json             with --info: one JSON object per object instead of the counts line\n"
    "Exit status: 0 done, 1 an object or a picture failed, 2 a usage error, 3 the reference differs.\n";

namespace {

// Accepts decimal digits only, so a sign, a blank or an empty text fails. The value is stored only
// on success.
bool ParseCount(const char* text, uint64_t max, uint64_t& value)
{
    // The largest 64-bit number has 20 digits.
    if (!*text || std::strlen(text) > 20)
        return false;
    uint64_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        const uint64_t digit = uint64_t(*c - '0');
        // Tests before multiplying, so v can't overflow or pass max. With max 100 and v = 10, a
        // further 0 gives 100 / 10 = 10 and passes, while a 1 gives 99 / 10 = 9 and fails. max
        // must be at least 9, or max - digit would wrap.
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// WxH, or N for a square (the thumbnailers' one size).
bool ParseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    uint64_t w, h;
    // The text is split at the first x. A second x stays in the height and fails the digit test,
    // as does a missing number on either side.
    if (x == std::string::npos) {
        if (!ParseCount(text.c_str(), kMaxPictureSide, w))
            return false;
        h = w;
    } else if (!ParseCount(text.substr(0, x).c_str(), kMaxPictureSide, w)
               || !ParseCount(text.substr(x + 1).c_str(), kMaxPictureSide, h))
        return false;
    // The upper limit was kept by ParseCount. The lower one also shuts out a width of 0, which
    // CropFor reads as no size asked.
    if (w < kMinPictureWidth
        || h < kMinPictureHeight)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

// The copy lets a leading # be cut off. #336699 gives 0x00336699; the top byte stays 0, and
// CapturePicture adds the alpha.
bool ParseColour(std::string text, uint32_t& colour)
{
    if (!text.empty() && text[0] == '#')
        text.erase(0, 1);
    if (text.size() != 6)
        return false;
    uint32_t c = 0;
    for (char h : text) {
        int digit;
        if (h >= '0' && h <= '9')
            digit = h - '0';
        else if (h >= 'a' && h <= 'f')
            digit = h - 'a' + 10;
        else if (h >= 'A' && h <= 'F')
            digit = h - 'A' + 10;
        else
            return false;
        c = c * 16 + uint32_t(digit);
    }
    colour = c;
    return true;
}

std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: out.d/spin has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

} // namespace

// Returns 1 when the option was taken, 0 when it isn't one of these and -1 with error set when its
// value is missing or wrong. For an option with a value, i is moved on to that value, so the
// caller's next step lands behind it; on 0 it is unchanged.
int ParseJobOption(int argc, char** argv, int& i, RenderJob& job, std::string& error)
{
    const std::string option = argv[i];
    const auto flag = [&](bool& field) {
        field = true;
        return 1;
    };
    if (option == "--fit")
        return flag(job.fit);
    if (option == "--transparent")
        return flag(job.transparent);
    if (option == "--animated")
        return flag(job.animated);
    if (option == "--quiet")
        return flag(job.quiet);
    if (option == "--json")
        return flag(job.json);
    // An option with a value needs its name here as well as a branch below; without the name it is
    // turned away with 0 before the branch is reached.
    static const char* const kWithValue[] = {"--size", "--background", "--turntable", "--fps",  "--webp-quality", "--format",
                                             "--reference", "--tolerance", "--diff"};
    bool known = false;
    for (const char* name : kWithValue)
        known = known || option == name;
    if (!known)
        return 0;
    if (i + 1 >= argc) {
        error = option + " needs a value";
        return -1;
    }
    // The next argument is taken as the value even if it looks like an option.
    const std::string value = argv[++i];
    uint64_t n;
    if (option == "--size") {
        if (!ParseSize(value, job.width, job.height)) {
            error = "--size wants WxH from 4x2 to " + std::to_string(kMaxPictureSide) + "x"
                    + std::to_string(kMaxPictureSide) + ", not '" + value + "'";
            return -1;
        }
    } else if (option == "--background") {
        if (!ParseColour(value, job.background)) {
            error = "--background wants a colour RRGGBB in hexadecimal, not '" + value + "'";
            return -1;
        }
        job.haveBackground = true;
    } else if (option == "--turntable") {
        if (!ParseCount(value.c_str(), kMaxTurntableFrames, n) || n == 0) {
            error = "--turntable wants a frame count 1.." + std::to_string(kMaxTurntableFrames) + ", not '" + value
                    + "'";
            return -1;
        }
        job.turntable = int(n);
    } else if (option == "--fps") {
        char* end = nullptr;
        const double fps = std::strtod(value.c_str(), &end);
        // *end refuses trailing text such as 25fps. The range is written as a negated test so that
        // NaN, which strtod accepts, fails it too.
        if (value.empty() || *end || !(fps >= 0.01 && fps <= 1000)) {
            error = "--fps wants frames per second from 0.01 to 1000, not '" + value + "'";
            return -1;
        }
        job.fps = fps;
        // The rate has a default, so its value can't tell whether the option was given;
        // ValidateJob needs to know that to refuse it without a turntable.
        job.sawFps = true;
    } else if (option == "--webp-quality") {
        if (!ParseCount(value.c_str(), 100, n)) {
            error = "--webp-quality wants 0..100, not '" + value + "'";
            return -1;
        }
        job.webpQuality = int(n);
    } else if (option == "--format") {
        // None serves as the mark for an unknown name, so it can't itself be asked for.
        job.format = value == "png" ? OutputKind::Png
                     : value == "ppm" ? OutputKind::Ppm
                     : value == "webp" ? OutputKind::WebP
                     : value == "apng" ? OutputKind::Apng
                                       : OutputKind::None;
        if (job.format == OutputKind::None) {
            error = "--format wants png, ppm, webp or apng, not '" + value + "'";
            return -1;
        }
    } else if (option == "--reference") {
        job.reference = value;
    } else if (option == "--tolerance") {
        if (!ParseCount(value.c_str(), UINT32_MAX, n)) {
            error = "--tolerance wants a pixel count, not '" + value + "'";
            return -1;
        }
        job.tolerance = n;
        // 0 is a valid count, so a separate flag records that the option was given.
        job.sawTolerance = true;
    } else if (option == "--diff") {
        job.diff = value;
    }
    return 1;
}

// A lone dash comes first, then --format, then the extension: --format ppm with x.png gives a PPM.
// --animated changes PNG alone; other kinds pass through, and ValidateJob refuses the ones it
// doesn't fit.
OutputKind OutputKindFor(const std::string& out, const RenderJob& job)
{
    const bool animated = job.animated;
    if (out == "-")
        return OutputKind::Stdout;
    if (job.format != OutputKind::None)
        return job.format == OutputKind::Png && animated ? OutputKind::Apng : job.format;
    const std::string ext = LowerExtension(out);
    if (ext == "png")
        return animated ? OutputKind::Apng : OutputKind::Png;
    if (ext == "apng")
        return OutputKind::Apng;
    if (ext == "ppm")
        return OutputKind::Ppm;
    if (ext == "webp")
        return OutputKind::WebP;
    return OutputKind::None;
}

// These checks concern options in combination, so they need the finished job: the options may come
// in any order. The first rule broken sets the message, and the job isn't changed.
bool ValidateJob(const RenderJob& job, const std::string& out, bool info, bool bench, std::string& error)
{
    // An empty name also gives None, so the test for an unknown extension below has to ask for a
    // non-empty name as well.
    const OutputKind kind = out.empty() ? OutputKind::None : OutputKindFor(out, job);
    const bool batch = job.inputs.size() > 1;
    const bool turntable = job.turntable > 0;
    const auto fail = [&](const std::string& message) {
        error = message;
        return false;
    };
    if (!out.empty() && kind == OutputKind::None)
        return fail("--out wants a .png or .ppm file (a .webp or .apng for turntables, - for standard output), not '"
                    + out + "'");
    if (kind == OutputKind::Stdout && (batch || turntable || info || bench || !job.reference.empty()))
        return fail("--out - writes one picture of one object, with nothing else on standard output");
    // Without {name} each object would expand to the same file name and replace the one before.
    if (batch && !out.empty() && !Has(out, "{name}"))
        return fail("several objects need an --out pattern with {name}, not '" + out + "'");
    if (job.animated && kind != OutputKind::Apng)
        return fail("--animated writes an animated PNG: --out wants a .png");
    if (turntable) {
        if (kind == OutputKind::None)
            return fail("--turntable needs --out: 'name_{frame}.png', a .webp or an .apng");
        // The same holds for the frames of a turntable; WebP and APNG collect them in one file and
        // need no number.
        if ((kind == OutputKind::Png || kind == OutputKind::Ppm) && !Has(out, "{frame}"))
            return fail("a turntable of single pictures needs {frame} in --out, not '" + out + "'");
        if (!job.reference.empty())
            return fail("--reference compares a single picture, not a turntable");
    } else {
        if (kind == OutputKind::WebP || kind == OutputKind::Apng)
            return fail("animated pictures need --turntable N");
        if (Has(out, "{frame}"))
            return fail("{frame} in --out needs --turntable N");
        if (job.animated || job.sawFps)
            return fail(std::string(job.animated ? "--animated" : "--fps") + " needs --turntable N");
    }
    // This also refuses a quality when there is no output name, as kind is None then.
    if (job.webpQuality >= 0 && kind != OutputKind::WebP)
        return fail("--webp-quality needs a .webp --out");
    if (job.transparent && kind == OutputKind::Ppm)
        return fail("--transparent needs a picture with alpha: PNG or WebP, not PPM");
    if ((job.sawTolerance || !job.diff.empty()) && job.reference.empty())
        return fail(std::string(job.sawTolerance ? "--tolerance" : "--diff") + " needs --reference IMG");
    if (!job.reference.empty() && batch)
        return fail("--reference compares the picture of one object");
    if (job.json && !info)
        return fail("--json goes with --info");
    return true;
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
