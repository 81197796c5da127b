// The jobs beyond one picture of one object at the screen-derived size:
// exact picture sizes, framing, background, turntables, batches, reference
// checks and the machine-readable facts. Every field left at its default
// keeps the tool's plain behaviour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMinPictureWidth = 4, kMinPictureHeight = 2;
// Larger views neither fit the 16-bit screen coordinates with room to spare
// nor the machine's memory: the buffers take about 60 bytes per pixel.
constexpr int kMaxPictureSide = 8192;
constexpr int kMaxTurntableFrames = 3600;

enum class OutputKind { None, Png, Ppm, Stdout, WebP, Apng };

struct RenderJob {
    std::vector<std::string> inputs;           // --object and the file arguments, in order
    int width = 0, height = 0;                 // --size; 0 when the view comes from --screen
    bool fit = false;
    bool haveBackground = false;
    uint32_t background = 0;                   // 0x00RRGGBB
    bool transparent = false;
    int turntable = 0;                         // frames over one turn; 0 for a single picture
    double fps = 25;
    bool animated = false;
    int webpQuality = -1;                      // -1: lossless
    bool quiet = false;
    std::string reference, diff;
    uint64_t tolerance = 0;
    bool json = false;
    OutputKind format = OutputKind::None;      // --format: the kind whatever the --out name
    bool sawFps = false, sawTolerance = false;
};

// Consumes argv[i] (and its value, advancing i) when it is one of the job
// options. Returns 1 when taken, 0 when not a job option, -1 on a bad value
// with `error` set.
int ParseJobOption(int argc, char** argv, int& i, RenderJob& job, std::string& error);

// The output's kind: --format when given, else by the --out value: "-",
// .png (.apng with --animated), .ppm, .webp, .apng; None for anything else.
OutputKind OutputKindFor(const std::string& out, const RenderJob& job);

// Checks the combination of options; returns false with `error` set.
bool ValidateJob(const RenderJob& job, const std::string& out, bool info, bool bench, std::string& error);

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

// The usage lines of the job options.
extern const char kJobUsage[];
