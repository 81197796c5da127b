// The job record of quarvel-render: every option of the command line in one
// place, the kinds of picture it writes, and the names of its outputs. The
// option parser (job_options) fills it; the drawing reads it. Every field left
// at its default keeps the tool's plain behaviour: one picture of one object
// at the screen-derived size.
#pragma once

#include "io/export_formats.h"
#include "render/thread_choice.h"
#include "scene/camera.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMinPictureWidth = 4, kMinPictureHeight = 2;
// Larger views neither fit the 16-bit screen coordinates with room to spare
// nor the machine's memory: the buffers take about 60 bytes per pixel.
constexpr int kMaxPictureSide = 8192;
constexpr int kMaxTurntableFrames = 3600;
constexpr long kMaxFrames = 1000000;
constexpr int kMaxAntialias = 4;

enum class OutputKind { None, Png, Ppm, WebP, Apng };

// The picture kinds by name: --format's word and the --out extension.
struct OutputKindName {
    std::string_view name;
    OutputKind kind;
    bool still;                 // a single picture may be written so
    bool animated;              // a turntable may be written as one file of this kind
};
inline constexpr OutputKindName kOutputKinds[] = {
    {"png", OutputKind::Png, true, false},
    {"ppm", OutputKind::Ppm, true, false},
    {"webp", OutputKind::WebP, true, true},
    {"apng", OutputKind::Apng, false, true},
};

// --out's name for standard output.
inline constexpr char kStandardOutput[] = "-";

struct RenderJob {
    std::vector<std::string> inputs;           // --object and the file arguments, in order

    // The start-up and the turns.
    int screenWidth = 1920, screenHeight = 1080;
    int model = 2;
    uint32_t turn[3] = {0, 0, 0};              // Y, X, Z
    long frames = 1;
    uint64_t seed = 0;
    std::vector<int> presses;                  // button rows, 1-based
    int threads = kFixedThreadCounts;
    int spanLanes = 0;                         // --simd: 4, 8 or 0 (auto)

    // What is written and printed.
    std::string out;                           // --out; a pattern with {name} and {frame}
    std::string save;                          // --save; a pattern with {name}
    SaveUnits saveUnits = SaveUnits::File;
    bool info = false;
    bool json = false;                         // --info as one JSON object per object
    bool bench = false;
    long benchFrames = 200;
    bool quiet = false;

    // The picture.
    int width = 0, height = 0;                 // --size; 0 when the view comes from --screen
    bool fit = false;
    bool haveBackground = false;
    uint32_t background = 0;                   // 0x00RRGGBB
    bool transparent = false;
    int turntable = 0;                         // frames over one turn; 0 for a single picture
    double fps = 25;
    bool animated = false;
    int webpQuality = -1;                      // -1: lossless
    OutputKind format = OutputKind::None;      // --format: the kind whatever the --out name

    // The camera, the points, the smoothing.
    CameraRequest camera;                      // --up, --azimuth, --elevation, --fov, --camera-position...
    float pointSize = 0;                       // --point-size; 0: chosen from the picture
    int antialias = 1;                         // --antialias: N x N samples per pixel
    bool haveClassicTurn = false;              // --classic-turn: 3DS and ASC objects keep the classic view
    uint32_t classicTurn[3] = {0, 0, 0};       // Y, X, Z

    // The reference check.
    std::string reference, diff;
    uint64_t tolerance = 0;

    // Which options were given, where their defaults cannot tell.
    bool sawFps = false, sawTolerance = false, sawThreads = false, sawTurn = false;
    bool sawCameraPosition = false, sawLookAt = false, sawIntrinsics = false, sawWorldToCamera = false;
};

// The output's kind: --format when given, else by the --out value: .png
// (.apng with --animated), .ppm, .webp, .apng, a PNG for "-"; None for
// anything else.
OutputKind OutputKindFor(const std::string& out, const RenderJob& job);

// "png, ppm, webp or apng"
std::string OutputKindNames();
// ".png, .ppm or .webp" (single pictures), ".webp or .apng" (animated turntables)
enum class PictureUse { Still, Animated };
std::string OutputExtensions(PictureUse use);

// --out names standard output.
inline bool IsStandardOutput(const std::string& out) { return out == kStandardOutput; }

// The screen size whose layout gives a view of at least width x height:
// the width rounded up to a multiple of 4 and the height to an even count.
void ScreenForPicture(int width, int height, int& screenWidth, int& screenHeight);

// The frame's turn-counter offset: round(256 k / N), halves up.
uint32_t TurntableStep(int k, int frames);

// `pattern` with every {name} replaced by `stem` and every {frame} by the
// frame number, zero-padded to the width of the largest.
std::string ExpandOutputName(const std::string& pattern, const std::string& stem, int frame, int frames);

// The file name without its folder and its last extension.
std::string StemOf(const std::string& path);

// The {name} of an object: its stem (never with a '/': the name after the
// last one), made safe to put in a path. A stem that is empty, "." or ".."
// ("...ply", "dir/") would name the folder itself or its parent; it becomes
// as many '_' as it has bytes, one for an empty stem.
std::string OutputNameOf(const std::string& path);

// Whether the outputs are named per object: --out or --save holds {name}.
bool NamedOutputs(const RenderJob& job);
