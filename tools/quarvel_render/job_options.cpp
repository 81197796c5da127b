// The option table of quarvel-render, its parser and its help text.
#include "job_options.h"

#include "base/button_table.h"
#include "io/export_formats.h"
#include "io/file_formats.h"
#include "render/file_colours.h"
#include "render/model_traits.h"
#include "shell/help_text.h"
#include "shell/layout.h"
#include "base/number_text.h"
#include "render/span_lanes.h"
#include "render/thread_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Sets the option's field from its value; false with `error` set when the
// value is bad. Flags get an empty value.
using ApplyOption = bool (*)(RenderJob& job, const std::string& value, std::string& error);

struct JobOption {
    const char* name;           // "--size"; "FILE..." for the help of the file arguments
    const char* value;          // "WxH" in the help text; nullptr for a flag
    // The help lines, '\n' between them. "%SAVE%" stands for the save
    // formats, "%KINDS%" for the picture kinds, "%STILLS%" and "%ANIMATED%"
    // for the extensions of single pictures and of animated turntables,
    // "%ROWS%" for the numbered button rows.
    const char* help;
    ApplyOption apply;          // nullptr: a row of the help text only
    const char* shortName = nullptr;
};

bool Fail(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

// Comma-separated unsigned numbers, each at most `max`.
bool ParseList(const std::string& text, uint64_t max, std::vector<uint64_t>& values)
{
    values.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view item = std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start);
        uint64_t v;
        if (!ParseUnsigned(item, max, v))
            return false;
        values.push_back(v);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// WxH, each side at most `max`; with `square`, N alone for N x N.
bool ParseSides(const std::string& text, uint64_t max, bool square, uint64_t& w, uint64_t& h)
{
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        if (!square || !ParseUnsigned(text, max, w))
            return false;
        h = w;
        return true;
    }
    return ParseUnsigned(std::string_view(text).substr(0, x), max, w)
           && ParseUnsigned(std::string_view(text).substr(x + 1), max, h);
}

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

std::string Quoted(const std::string& value) { return "'" + value + "'"; }

bool ApplyObject(RenderJob& job, const std::string& value, std::string&)
{
    job.inputs.push_back(value);
    return true;
}

bool ApplyScreen(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t w, h;
    if (!ParseSides(value, 1000000, false, w, h))
        return Fail(error, "--screen wants WxH, e.g. 1920x1080, not " + Quoted(value));
    job.screenWidth = int(w);
    job.screenHeight = int(h);
    return true;
}

// The readable names of model 21.
constexpr const char* kFileColoursNames[] = {"colours", "colors", "file-colours"};

bool ApplyModel(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (std::find(std::begin(kFileColoursNames), std::end(kFileColoursNames), value) != std::end(kFileColoursNames))
        n = kFileColoursModel;
    else if (!ParseUnsigned(value, kFileColoursModel, n))
        return Fail(error, "--model wants a drawing model 0..21 or 'colours', not " + Quoted(value));
    job.model = int(n);
    return true;
}

// Comma-separated finite numbers, exactly `count` of them.
bool ParseNumbers(const std::string& text, size_t count, double* values)
{
    size_t start = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t comma = text.find(',', start);
        if ((comma == std::string::npos) != (k + 1 == count))
            return false;
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        if (item.empty() || *end || !std::isfinite(v))
            return false;
        values[k] = v;
        start = comma + 1;
    }
    return true;
}

bool ApplyUp(RenderJob& job, const std::string& value, std::string& error)
{
    if (!ParseUpAxis(value, job.camera.up))
        return Fail(error, "--up wants +X, -X, +Y, -Y, +Z or -Z, not " + Quoted(value));
    job.camera.haveUp = true;
    return true;
}

bool ApplyAngle(const char* name, const std::string& value, double lo, double hi, float& out, std::string& error)
{
    double v;
    if (!ParseNumbers(value, 1, &v) || v < lo || v > hi)
        return Fail(error, std::string(name) + " wants degrees from " + std::to_string(int(lo)) + " to "
                               + std::to_string(int(hi)) + ", not " + Quoted(value));
    out = float(v);
    return true;
}

bool ApplyAzimuth(RenderJob& job, const std::string& value, std::string& error)
{
    job.camera.orbit = true;
    return ApplyAngle("--azimuth", value, -3600, 3600, job.camera.azimuthDeg, error);
}

bool ApplyElevation(RenderJob& job, const std::string& value, std::string& error)
{
    job.camera.orbit = true;
    return ApplyAngle("--elevation", value, -90, 90, job.camera.elevationDeg, error);
}

bool ApplyFov(RenderJob& job, const std::string& value, std::string& error)
{
    double v;
    if (!ParseNumbers(value, 1, &v) || !(v > 0 && v <= 170))
        return Fail(error, "--fov wants degrees above 0 and up to 170, not " + Quoted(value));
    job.camera.haveFov = true;
    job.camera.fovDeg = float(v);
    return true;
}

bool ApplyPoint(const char* name, const std::string& value, Float3& out, std::string& error)
{
    double v[3];
    if (!ParseNumbers(value, 3, v))
        return Fail(error, std::string(name) + " wants X,Y,Z (three numbers), not " + Quoted(value));
    out = {float(v[0]), float(v[1]), float(v[2])};
    return true;
}

bool ApplyCameraPosition(RenderJob& job, const std::string& value, std::string& error)
{
    job.sawCameraPosition = job.camera.lookAt = true;
    return ApplyPoint("--camera-position", value, job.camera.eye, error);
}

bool ApplyLookAt(RenderJob& job, const std::string& value, std::string& error)
{
    job.sawLookAt = job.camera.lookAt = true;
    return ApplyPoint("--look-at", value, job.camera.target, error);
}

bool ApplyIntrinsics(RenderJob& job, const std::string& value, std::string& error)
{
    double v[4];
    if (!ParseNumbers(value, 4, v) || !(v[0] > 0) || !(v[1] > 0))
        return Fail(error, "--intrinsics wants FX,FY,CX,CY in pixels (FX, FY above 0), not " + Quoted(value));
    PinholeCamera& k = job.camera.intrinsics;
    k.fx = v[0];
    k.fy = v[1];
    k.cx = v[2];
    k.cy = v[3];
    job.sawIntrinsics = job.camera.pinhole = true;
    return true;
}

bool ApplyWorldToCamera(RenderJob& job, const std::string& value, std::string& error)
{
    double v[16];
    if (!ParseNumbers(value, 16, v))
        return Fail(error, "--world-to-camera wants the 4x4 matrix's 16 numbers row by row, not " + Quoted(value));
    PinholeCamera& k = job.camera.intrinsics;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            k.worldToCamera[i][j] = v[4 * i + j];
    job.sawWorldToCamera = job.camera.pinhole = true;
    return true;
}

bool ApplyClassicTurn(RenderJob& job, const std::string& value, std::string& error)
{
    std::vector<uint64_t> list;
    if (!ParseList(value, UINT32_MAX, list) || list.size() != 3)
        return Fail(error, "--classic-turn wants Y,X,Z, not " + Quoted(value));
    for (int k = 0; k < 3; ++k)
        job.classicTurn[k] = uint32_t(list[size_t(k)]);
    job.haveClassicTurn = true;
    return true;
}

bool ApplyPointSize(RenderJob& job, const std::string& value, std::string& error)
{
    double v;
    if (!ParseNumbers(value, 1, &v) || !(v >= 0.5 && v <= kMaxPointSize))
        return Fail(error, "--point-size wants a diameter in pixels from 0.5 to " + std::to_string(int(kMaxPointSize))
                               + ", not " + Quoted(value));
    job.pointSize = float(v);
    return true;
}

bool ApplyAntialias(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, kMaxAntialias, n) || n == 0)
        return Fail(error, "--antialias wants 1.." + std::to_string(kMaxAntialias) + " (N x N samples a pixel), not "
                               + Quoted(value));
    job.antialias = int(n);
    return true;
}


bool ApplyTurn(RenderJob& job, const std::string& value, std::string& error)
{
    std::vector<uint64_t> list;
    if (!ParseList(value, UINT32_MAX, list) || list.size() != 3)
        return Fail(error, "--turn wants Y,X,Z, not " + Quoted(value));
    for (int k = 0; k < 3; ++k)
        job.turn[k] = uint32_t(list[size_t(k)]);
    job.sawTurn = true;
    return true;
}

bool ApplyFrames(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, kMaxFrames, n))
        return Fail(error, "--frames wants a count 0.." + std::to_string(kMaxFrames) + ", not " + Quoted(value));
    job.frames = long(n);
    return true;
}

bool ApplySeed(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, UINT64_MAX, n))
        return Fail(error, "--seed wants an unsigned 64-bit number, not " + Quoted(value));
    job.seed = n;
    return true;
}

bool ApplyPress(RenderJob& job, const std::string& value, std::string& error)
{
    std::vector<uint64_t> list;
    if (!ParseList(value, kButtonRowCount, list) || std::any_of(list.begin(), list.end(), [](uint64_t r) { return r == 0; }))
        return Fail(error, "--press wants button rows 1.." + std::to_string(kButtonRowCount) + ", not " + Quoted(value));
    job.presses.assign(list.begin(), list.end());
    return true;
}

bool ApplySave(RenderJob& job, const std::string& value, std::string& error)
{
    if (SaveFormatFor(value.c_str()) == SaveFormat::Unknown)
        return Fail(error, "--save wants a name ending in " + SaveExtensionList() + ", not " + Quoted(value));
    job.save = value;
    return true;
}

bool ApplySaveUnits(RenderJob& job, const std::string& value, std::string& error)
{
    if (value == "file")
        job.saveUnits = SaveUnits::File;
    else if (value == "view")
        job.saveUnits = SaveUnits::View;
    else
        return Fail(error, "--save-units wants file or view, not " + Quoted(value));
    return true;
}

bool ApplyOut(RenderJob& job, const std::string& value, std::string&)
{
    job.out = value;
    return true;
}

bool ApplyInfo(RenderJob& job, const std::string&, std::string&) { return job.info = true; }
bool ApplyBench(RenderJob& job, const std::string&, std::string&) { return job.bench = true; }

bool ApplyBenchFrames(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, kMaxFrames, n) || n == 0)
        return Fail(error, "--bench-frames wants a count 1.." + std::to_string(kMaxFrames) + ", not " + Quoted(value));
    job.benchFrames = long(n);
    return true;
}

bool ApplyThreads(RenderJob& job, const std::string& value, std::string& error)
{
    if (!ParseThreadChoice(value.c_str(), job.threads))
        return Fail(error, "--threads wants 1.." + std::to_string(kMaxThreadChoice) + " or 'design', not " + Quoted(value));
    job.sawThreads = true;
    return true;
}

bool ApplySimd(RenderJob& job, const std::string& value, std::string& error)
{
    if (!ParseSpanLanesChoice(value.c_str(), job.spanLanes))
        return Fail(error, "--simd wants 4, 8 or 'auto', not " + Quoted(value));
    return true;
}

bool ApplySize(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t w, h;
    if (!ParseSides(value, kMaxPictureSide, true, w, h) || w < kMinPictureWidth || h < kMinPictureHeight)
        return Fail(error, "--size wants WxH from 4x2 to " + std::to_string(kMaxPictureSide) + "x"
                               + std::to_string(kMaxPictureSide) + ", not " + Quoted(value));
    job.width = int(w);
    job.height = int(h);
    return true;
}

bool ApplyFit(RenderJob& job, const std::string&, std::string&) { return job.fit = true; }

bool ApplyBackground(RenderJob& job, const std::string& value, std::string& error)
{
    if (!ParseColour(value, job.background))
        return Fail(error, "--background wants a colour RRGGBB in hexadecimal, not " + Quoted(value));
    job.haveBackground = true;
    return true;
}

bool ApplyTransparent(RenderJob& job, const std::string&, std::string&) { return job.transparent = true; }

bool ApplyTurntable(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, kMaxTurntableFrames, n) || n == 0)
        return Fail(error, "--turntable wants a frame count 1.." + std::to_string(kMaxTurntableFrames) + ", not "
                               + Quoted(value));
    job.turntable = int(n);
    return true;
}

bool ApplyFps(RenderJob& job, const std::string& value, std::string& error)
{
    char* end = nullptr;
    const double fps = std::strtod(value.c_str(), &end);
    if (value.empty() || *end || !(fps >= 0.01 && fps <= 1000))
        return Fail(error, "--fps wants frames per second from 0.01 to 1000, not " + Quoted(value));
    job.fps = fps;
    job.sawFps = true;
    return true;
}

bool ApplyAnimated(RenderJob& job, const std::string&, std::string&) { return job.animated = true; }

bool ApplyWebpQuality(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, 100, n))
        return Fail(error, "--webp-quality wants 0..100, not " + Quoted(value));
    job.webpQuality = int(n);
    return true;
}

bool ApplyFormat(RenderJob& job, const std::string& value, std::string& error)
{
    job.format = OutputKind::None;
    for (const OutputKindName& k : kOutputKinds)
        if (value == k.name)
            job.format = k.kind;
    if (job.format == OutputKind::None)
        return Fail(error, "--format wants " + OutputKindNames() + ", not " + Quoted(value));
    return true;
}

bool ApplyQuiet(RenderJob& job, const std::string&, std::string&) { return job.quiet = true; }

bool ApplyReference(RenderJob& job, const std::string& value, std::string&)
{
    job.reference = value;
    return true;
}

bool ApplyTolerance(RenderJob& job, const std::string& value, std::string& error)
{
    uint64_t n;
    if (!ParseUnsigned(value, UINT32_MAX, n))
        return Fail(error, "--tolerance wants a pixel count, not " + Quoted(value));
    job.tolerance = n;
    job.sawTolerance = true;
    return true;
}

bool ApplyDiff(RenderJob& job, const std::string& value, std::string&)
{
    job.diff = value;
    return true;
}

bool ApplyJson(RenderJob& job, const std::string&, std::string&) { return job.json = true; }

bool ApplyHelp(RenderJob&, const std::string&, std::string&) { return true; }
bool ApplyVersion(RenderJob&, const std::string&, std::string&) { return true; }

// In the order of the help text.
const JobOption kJobOptions[] = {
    {"--object", "PATH", "the start-up object (or name the objects as FILE...)", ApplyObject},
    {"--screen", "WxH",
     "primary screen size the layout is derived from (default 1920x1080;\n"
     "the view is W - 400 rounded down to a multiple of 4 by H - 100)",
     ApplyScreen},
    {"--model", "N",
     "the \"dr. model\" state, 0..20, set without running its command (default 2);\n"
     "21 or 'colours': \"File colours\", the file's own colours and textures\n"
     "under white lights (clay grey without them), its points as round dots",
     ApplyModel},
    {"--turn", "Y,X,Z", "TurnY, TurnX, TurnZ before the first turn, in 1/256 of a turn (default 0,0,0)",
     ApplyTurn},
    {"--frames", "K", "main-loop turns to run (default 1; 0 runs none: no picture, the counts or a save)",
     ApplyFrames},
    {"--seed", "S", "value of every time-stamp counter read (default 0)", ApplySeed},
    {"--press", "R1,R2,...",
     "button rows (1..34) pressed in order before the first turn, as their keys;\n"
     "\"save obj.\" (10) first draws the frame whose view positions it saves, as\n"
     "the window has; a press whose command fails (a save, \"Memory fail.\") exits 1\n"
     "after the rest is done. The rows:\n"
     "%ROWS%",
     ApplyPress},
    {"--save", "PATH",
     "after the presses, \"Save as\" PATH: the object, edits and all, as\n"
     "%SAVE%,\n"
     "by the extension ({name}: the object's name without its extension); a save\n"
     "that fails exits 1 after the rest is done",
     ApplySave},
    {"--save-units", "U",
     "the coordinates --save writes: file (default), those of the file the object\n"
     "came from, the fit into the unit cube undone; or view, the fitted ones the\n"
     "program works in (as \"save obj.\" writes them)",
     ApplySaveUnits},
    {"--out", "PATTERN",
     "the picture after the last turn: %STILLS%, or for turntables\n"
     "%ANIMATED%; {name} is the object file's stem, {frame} the frame number;\n"
     "- writes one picture to standard output (a PNG unless --format says otherwise)",
     ApplyOut},
    {"--info", nullptr, "print 'vertices V faces F edges E merged M'", ApplyInfo},
    {"--bench", nullptr, "then time M more frames and print one 'bench ...' line", ApplyBench},
    {"--bench-frames", "M", "frames timed by --bench (default 200)", ApplyBenchFrames},
    {"--threads", "N",
     "worker threads, 1..64, or 'design' for two bands (models 0..13) and\n"
     "four quarters (15..20); default QUARVEL_THREADS, else the usable cores",
     ApplyThreads},
    {"--simd", "4|8|auto",
     "pixels a group in the wide spans of models 15..19: 8 needs AVX2 and gives\n"
     "the same pictures as 4; auto (the default) takes 8 where the processor has it",
     ApplySimd},
    {"--help", nullptr, "this text", ApplyHelp, "-h"},
    {"--version", nullptr, "the program's name and version", ApplyVersion},
    {"FILE...", nullptr, "objects to draw one after the other in this process (like --object)", nullptr},
    {"--", nullptr, "every argument after it is an object file, even one starting with -", nullptr},
    {"--size", "WxH",
     "a picture of exactly W x H pixels, 4x2 .. 8192x8192 (N: N x N); the view\n"
     "is laid out for it (drawn up to 3 columns wider and 1 row higher, cropped)",
     ApplySize},
    {"--fit", nullptr, "scale the object so its bounding sphere fits the picture, centred", ApplyFit},
    {"--background", "RRGGBB", "colour of the pixels no face, line or point wrote", ApplyBackground},
    {"--transparent", nullptr, "make those pixels fully transparent (PNG, WebP with alpha)", ApplyTransparent},
    {"--turntable", "N",
     "N pictures over one full turn about the vertical axis (turn steps of\n"
     "256 / N, rounded): --out 'spin_{frame}.png', an animated .webp or an .apng",
     ApplyTurntable},
    {"--fps", "F", "turntable speed of animated files (default 25)", ApplyFps},
    {"--animated", nullptr, "write a turntable .png as an animated PNG", ApplyAnimated},
    {"--webp-quality", "Q", "lossy WebP of quality 0..100 (default lossless)", ApplyWebpQuality},
    {"--format", "F", "%KINDS%, whatever the --out name ends with", ApplyFormat},
    {"--quiet", nullptr, "no progress line on a terminal", ApplyQuiet},
    {"--reference", "IMG", "compare the picture with the PNG IMG; exit 3 when more than N pixels", ApplyReference},
    {"--tolerance", "N", "differ (default 0)", ApplyTolerance},
    {"--diff", "PATH",
     "with --reference: write a PNG with the differing pixels marked (the two\n"
     "side by side when their sizes differ)",
     ApplyDiff},
    {"--json", nullptr, "with --info: one JSON object per object instead of the counts line", ApplyJson},
    {"--up", "AXIS",
     "the object's up axis, +X -X +Y -Y +Z -Z, instead of its file's (glTF\n"
     "+Y; STL and XYZ +Z; OBJ, PLY, OFF and the rest +Y; 3DS and ASC +Z,\n"
     "which otherwise keep their classic view): the object stands on it",
     ApplyUp},
    {"--azimuth", "DEG",
     "look from this many degrees round the up axis (after --fit; 0: at the\n"
     "front, a glTF from +Z towards -Z with +X to the right; positive turns\n"
     "the eye towards the object's right)",
     ApplyAzimuth},
    {"--elevation", "DEG", "look from this many degrees above the object's middle, -90..90", ApplyElevation},
    {"--fov", "DEG", "a perspective view of this vertical angle, the object kept whole", ApplyFov},
    {"--camera-position", "X,Y,Z", "the eye, in the object's own coordinates (with --look-at)", ApplyCameraPosition},
    {"--look-at", "X,Y,Z", "the point the eye looks at; perspective, --fov or 40 degrees", ApplyLookAt},
    {"--intrinsics", "FX,FY,CX,CY",
     "a pinhole camera: focal lengths and principal point in pixels of the\n"
     "--size picture, OpenCV's convention (with --world-to-camera)",
     ApplyIntrinsics},
    {"--world-to-camera", "M",
     "its 4x4 world-to-camera matrix, 16 numbers row by row, of the object's\n"
     "own coordinates into the camera's (x right, y down, z forward)",
     ApplyWorldToCamera},
    {"--classic-turn", "Y,X,Z",
     "3DS and ASC objects and the built-in shapes keep their classic view at\n"
     "this turn; the camera options and --turn are for the other objects (one\n"
     "command for a folder of both: the thumbnailer's)",
     ApplyClassicTurn},
    {"--point-size", "PX", "model 21's point diameter (default: from the picture and the count)", ApplyPointSize},
    {"--antialias", "N", "N x N samples a pixel, 1..4, box-averaged (alpha too) into the picture", ApplyAntialias},
};

constexpr char kUsageHead[] =
    "usage: quarvel-render --object PATH [options]\n"
    "       quarvel-render [options] FILE...\n"
    "Starts the renderer without a window on PATH (3DS, ASC or a foreign mesh file),\n"
    "runs main-loop turns and writes what was asked for. An option's value may\n"
    "also follow it after '=', as in --size=256.\n"
    "\n";
constexpr char kUsageTail[] =
    "Exit status: 0 done, 1 an object, a picture, a save or a press failed, 2 a usage error,\n"
    "3 the reference differs.\n";
// The help column: option and value, then the text from this column on.
constexpr size_t kHelpColumn = 21;
constexpr size_t kHelpWidth = 100;      // the longest lines of the help text

const JobOption* FindOption(const std::string& name)
{
    for (const JobOption& o : kJobOptions)
        if (o.apply && (name == o.name || (o.shortName && name == o.shortName)))
            return &o;
    return nullptr;
}

// "1 rotary, 2 mot. blur, ..." broken into lines of at most `width` bytes.
std::string NumberedRows(size_t width)
{
    std::string text, line;
    for (int row = 1; row <= kButtonRowCount; ++row) {
        const std::string item = std::to_string(row) + " " + kButtonHelp[row - 1].label
                                 + (row < kButtonRowCount ? "," : "");
        if (!line.empty() && line.size() + 1 + item.size() > width) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    return text + line;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Checks the combination of options; returns false with `error` set.
bool ValidateJob(const RenderJob& job, std::string& error)
{
    const std::string& out = job.out;
    const OutputKind kind = out.empty() ? OutputKind::None : OutputKindFor(out, job);
    const bool toStandardOutput = IsStandardOutput(out);
    const bool batch = job.inputs.size() > 1;
    const bool turntable = job.turntable > 0;
    const auto has = [](const std::string& text, const char* word) { return text.find(word) != std::string::npos; };
    const auto fail = [&](const std::string& message) { return Fail(error, message); };
    if (!out.empty() && kind == OutputKind::None)
        return fail("--out wants a " + OutputExtensions(PictureUse::Still) + " file (a "
                    + OutputExtensions(PictureUse::Animated) + " for turntables, - for standard output), not "
                    + Quoted(out));
    if (toStandardOutput && (batch || turntable || job.info || job.bench || !job.reference.empty()))
        return fail("--out - writes one picture of one object, with nothing else on standard output");
    if (batch && !out.empty() && !has(out, "{name}"))
        return fail("several objects need an --out pattern with {name}, not " + Quoted(out));
    if (job.animated && kind != OutputKind::Apng)
        return fail("--animated writes an animated PNG: --out wants a .png");
    if (turntable) {
        if (kind == OutputKind::None)
            return fail("--turntable needs --out: 'name_{frame}.png', a .webp or an .apng");
        if ((kind == OutputKind::Png || kind == OutputKind::Ppm) && !has(out, "{frame}"))
            return fail("a turntable of single pictures needs {frame} in --out, not " + Quoted(out));
        if (!job.reference.empty())
            return fail("--reference compares a single picture, not a turntable");
    } else {
        if (kind == OutputKind::Apng)
            return fail("animated pictures need --turntable N");
        if (has(out, "{frame}"))
            return fail("{frame} in --out needs --turntable N");
        if (job.animated || job.sawFps)
            return fail(std::string(job.animated ? "--animated" : "--fps") + " needs --turntable N");
    }
    if (job.webpQuality >= 0 && kind != OutputKind::WebP)
        return fail("--webp-quality needs a .webp --out");
    if (job.transparent && kind == OutputKind::Ppm)
        return fail("--transparent needs a picture with alpha: PNG or WebP, not PPM");
    if ((job.sawTolerance || !job.diff.empty()) && job.reference.empty())
        return fail(std::string(job.sawTolerance ? "--tolerance" : "--diff") + " needs --reference IMG");
    if (!job.reference.empty() && batch)
        return fail("--reference compares the picture of one object");
    if (job.json && !job.info)
        return fail("--json goes with --info");
    const CameraRequest& c = job.camera;
    if (job.sawCameraPosition != job.sawLookAt)
        return fail("--camera-position and --look-at go together");
    if (job.sawIntrinsics != job.sawWorldToCamera)
        return fail("--intrinsics and --world-to-camera go together");
    if (c.pinhole && (c.lookAt || c.orbit || c.haveFov))
        return fail("a pinhole camera (--intrinsics) takes no --azimuth, --elevation, --fov or --look-at");
    if (c.pinhole && job.width == 0)
        return fail("--intrinsics are in pixels of a picture: give its --size");
    if (c.lookAt && c.orbit)
        return fail("--camera-position places the eye: no --azimuth or --elevation with it");
    if (job.antialias > 1 && job.width == 0)
        return fail("--antialias smooths a picture of a given --size");
    if (job.antialias > 1 && (job.bench || !job.save.empty() || !job.presses.empty()))
        return fail("--antialias draws pictures only: not with --bench, --save or --press");
    if (job.width * job.antialias > kMaxPictureSide || job.height * job.antialias > kMaxPictureSide)
        return fail("--size times --antialias must stay within " + std::to_string(kMaxPictureSide) + " pixels a side");
    if (job.frames == 0 && (!out.empty() || !job.reference.empty()))
        return fail("--frames 0 draws no picture: --out and --reference need --frames 1 or more");
    return true;
}

} // namespace

ParseOutcome ParseRenderJob(int argc, char** argv, RenderJob& job, std::string& error)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            job.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value: the value after the first '='.
        const size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const JobOption* option = FindOption(name);
        if (!option) {
            error = "unknown option " + Quoted(name);
            return ParseOutcome::UsageError;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!option->value) {
                error = name + " takes no value, not " + Quoted(argument.substr(equals + 1));
                return ParseOutcome::UsageError;
            }
            value = argument.substr(equals + 1);
        } else if (option->value) {
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return ParseOutcome::UsageError;
            }
            value = argv[++i];
        }
        if (option->apply == ApplyHelp)
            return ParseOutcome::Help;
        if (option->apply == ApplyVersion)
            return ParseOutcome::Version;
        if (!option->apply(job, value, error))
            return ParseOutcome::UsageError;
    }
    const auto usageError = [&](const std::string& message) {
        error = message;
        return ParseOutcome::UsageError;
    };
    if (job.inputs.empty())
        return usageError("--object PATH (or FILE...) is required");
    if (!job.sawThreads && !DefaultThreadChoice(job.threads))
        return usageError(std::string(kThreadsVariable) + " wants 1.." + std::to_string(kMaxThreadChoice)
                          + " or 'design'");
    if (!ValidateJob(job, error))
        return ParseOutcome::UsageError;
    if (job.width != 0)
        ScreenForPicture(job.width * job.antialias, job.height * job.antialias, job.screenWidth, job.screenHeight);
    Layout probe;
    if (!ComputeLayout(probe, job.screenWidth, job.screenHeight))
        return usageError("screen " + std::to_string(job.screenWidth) + "x" + std::to_string(job.screenHeight)
                          + " leaves no view: it needs a width of at least 404 and a height of at least 102");
    return ParseOutcome::Run;
}

std::string RenderUsageText()
{
    std::string text = kUsageHead;
    for (const JobOption& o : kJobOptions) {
        std::string left = std::string("  ") + (o.shortName ? std::string(o.shortName) + ", " : "") + o.name;
        if (o.value)
            left += std::string(" ") + o.value;
        left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : std::string("  ");
        std::string help = o.help;
        ReplaceAll(help, "%SAVE%", SaveFormatList());
        ReplaceAll(help, "%KINDS%", OutputKindNames());
        ReplaceAll(help, "%STILLS%", OutputExtensions(PictureUse::Still));
        ReplaceAll(help, "%ANIMATED%", OutputExtensions(PictureUse::Animated));
        ReplaceAll(help, "%ROWS%", NumberedRows(kHelpWidth - kHelpColumn));
        ReplaceAll(help, "\n", "\n" + std::string(kHelpColumn, ' '));
        text += left + help + "\n";
    }
    return text + kUsageTail;
}
