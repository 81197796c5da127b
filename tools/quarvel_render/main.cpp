// quarvel-render: the program without a window. Starts up on a given object
// and screen size, runs main-loop turns and writes the picture, the object's
// counts or frame timings.
#include "image_file.h"
#include "job_run.h"
#include "render_job.h"

#include "io/export_formats.h"
#include "platform/platform_scripted.h"
#include "render/frame.h"
#include "render/model_traits.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/layout.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "render/thread_choice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr long kMaxFrames = 1000000;

const char kUsage[] =
    "usage: quarvel-render --object PATH [options]\n"
    "       quarvel-render [options] FILE...\n"
    "Starts the renderer without a window on PATH (3DS, ASC or a foreign mesh file),\n"
    "runs main-loop turns and writes what was asked for.\n"
    "\n"
    "  --object PATH      the start-up object (or name the objects as FILE...)\n"
    "  --screen WxH       primary screen size the layout is derived from (default 1920x1080;\n"
    "                     the view is W - 400 rounded down to a multiple of 4 by H - 100)\n"
    "  --model N          the \"dr. model\" state, 0..20, set without running its command (default 2)\n"
    "  --turn Y,X,Z       TurnY, TurnX, TurnZ before the first turn (default 0,0,0)\n"
    "  --frames K         main-loop turns to run (default 1)\n"
    "  --seed S           value of every time-stamp counter read (default 0)\n"
    "  --press R1,R2,...  button rows (1..34) pressed in order before the first turn, as their keys;\n"
    "                     \"save obj.\" (10) first draws the frame whose view positions it saves, as\n"
    "                     the window has, and a save that fails exits 1 after the rest is done\n"
    "  --save PATH        after the presses, \"Save as\" PATH: the object in its own coordinates as\n"
    "                     binary STL, binary PLY, OBJ, OFF, glTF (.gltf + .bin, or .glb), 3DS or ASC,\n"
    "                     by the extension ({name}: the object's name without its extension); a save\n"
    "                     that fails exits 1 after the rest is done\n"
    "  --out PATH         the picture after the last turn, .png or .ppm\n"
    "  --info             print 'vertices V faces F edges E merged M'\n"
    "  --bench            then time M more frames and print one 'bench ...' line\n"
    "  --bench-frames M   frames timed by --bench (default 200)\n"
    "  --threads N        worker threads, 1..64, or 'design' for two bands (models 0..13) and\n"
    "                     four quarters (15..20); default QUARVEL_THREADS, else the usable cores\n"
    "  --help             this text\n";

struct Options {
    int screenWidth = 1920, screenHeight = 1080;
    int model = 2;
    uint32_t turn[3] = {0, 0, 0};     // Y, X, Z
    long frames = 1;
    uint64_t seed = 0;
    std::vector<int> presses;
    std::string out;
    std::string save;
    bool info = false;
    bool bench = false;
    long benchFrames = 200;
    int threads = kFixedThreadCounts;
    RenderJob job;
};

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "quarvel-render: %s\n(see quarvel-render --help)\n", message.c_str());
    return kExitUsage;
}

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// Comma-separated unsigned numbers, each at most `max`.
bool ParseList(const std::string& text, uint64_t max, std::vector<uint64_t>& values)
{
    values.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        uint64_t v;
        if (!ParseUnsigned(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), max,
                           v))
            return false;
        values.push_back(v);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Returns -1 when the options are good, else the exit code.
int ParseOptions(int argc, char** argv, Options& o)
{
    bool haveThreads = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kJobUsage, stdout);
            return kExitOk;
        }
        if (option == "--info") {
            o.info = true;
            continue;
        }
        if (option == "--bench") {
            o.bench = true;
            continue;
        }
        if (option.empty() || option[0] != '-') {
            o.job.inputs.push_back(option);
            continue;
        }
        std::string jobError;
        const int jobOption = ParseJobOption(argc, argv, i, o.job, jobError);
        if (jobOption < 0)
            return UsageError(jobError);
        if (jobOption > 0)
            continue;
        static const char* const kWithValue[] = {"--object", "--screen", "--model", "--turn",  "--frames",
                                                 "--seed",   "--press",  "--out",   "--bench-frames", "--threads",
                                                 "--save"};
        if (std::find_if(std::begin(kWithValue), std::end(kWithValue),
                         [&](const char* name) { return option == name; })
            == std::end(kWithValue))
            return UsageError("unknown option '" + option + "'");
        if (i + 1 >= argc)
            return UsageError(option + " needs a value");
        const std::string value = argv[++i];
        uint64_t n;
        std::vector<uint64_t> list;
        if (option == "--object") {
            o.job.inputs.push_back(value);
        } else if (option == "--screen") {
            const size_t x = value.find('x');
            uint64_t w, h;
            if (x == std::string::npos || !ParseUnsigned(value.substr(0, x), 1000000, w)
                || !ParseUnsigned(value.substr(x + 1), 1000000, h))
                return UsageError("--screen wants WxH, e.g. 1920x1080, not '" + value + "'");
            o.screenWidth = int(w);
            o.screenHeight = int(h);
        } else if (option == "--model") {
            if (!ParseUnsigned(value, 20, n))
                return UsageError("--model wants a drawing model 0..20, not '" + value + "'");
            o.model = int(n);
        } else if (option == "--turn") {
            if (!ParseList(value, UINT32_MAX, list) || list.size() != 3)
                return UsageError("--turn wants Y,X,Z, not '" + value + "'");
            for (int k = 0; k < 3; ++k)
                o.turn[k] = uint32_t(list[size_t(k)]);
        } else if (option == "--frames") {
            if (!ParseUnsigned(value, kMaxFrames, n))
                return UsageError("--frames wants a count 0.." + std::to_string(kMaxFrames) + ", not '" + value + "'");
            o.frames = long(n);
        } else if (option == "--bench-frames") {
            if (!ParseUnsigned(value, kMaxFrames, n) || n == 0)
                return UsageError("--bench-frames wants a count 1.." + std::to_string(kMaxFrames) + ", not '" + value
                                  + "'");
            o.benchFrames = long(n);
        } else if (option == "--seed") {
            if (!ParseUnsigned(value, UINT64_MAX, n))
                return UsageError("--seed wants an unsigned 64-bit number, not '" + value + "'");
            o.seed = n;
        } else if (option == "--press") {
            if (!ParseList(value, kButtonRowCount, list)
                || std::any_of(list.begin(), list.end(), [](uint64_t r) { return r == 0; }))
                return UsageError("--press wants button rows 1.." + std::to_string(kButtonRowCount) + ", not '" + value
                                  + "'");
            o.presses.assign(list.begin(), list.end());
        } else if (option == "--threads") {
            if (!ParseThreadChoice(value.c_str(), o.threads))
                return UsageError("--threads wants 1.." + std::to_string(kMaxThreadChoice) + " or 'design', not '"
                                  + value + "'");
            haveThreads = true;
        } else if (option == "--out") {
            o.out = value;
        } else if (option == "--save") {
            if (SaveFormatFor(value.c_str()) == SaveFormat::Unknown)
                return UsageError("--save wants a name ending in .stl, .ply, .obj, .off, .gltf, .glb, .3ds or .asc, "
                                  "not '" + value + "'");
            o.save = value;
        }
    }
    if (o.job.inputs.empty())
        return UsageError("--object PATH (or FILE...) is required");
    if (!haveThreads && !DefaultThreadChoice(o.threads))
        return UsageError(std::string(kThreadsVariable) + " wants 1.." + std::to_string(kMaxThreadChoice)
                          + " or 'design'");
    std::string jobError;
    if (!ValidateJob(o.job, o.out, o.info, o.bench, jobError))
        return UsageError(jobError);
    if (o.job.width != 0)
        ScreenForPicture(o.job.width, o.job.height, o.screenWidth, o.screenHeight);
    Layout probe;
    if (!ComputeLayout(probe, o.screenWidth, o.screenHeight))
        return UsageError("screen " + std::to_string(o.screenWidth) + "x" + std::to_string(o.screenHeight)
                          + " leaves no view: it needs a width of at least 404 and a height of at least 102");
    return -1;
}

// A key press of row r: the state advances, then its command runs, as the
// window procedure does at the end of the key's message.
void PressRow(Program& p, int row)
{
    AdvanceButton(p.panel, RowOf(p.panel.buttons, Row(row)));
    if (p.panel.PendingCommand != 0) {
        const int id = p.panel.PendingCommand;
        RunCommand(p, id);
        p.panel.PendingCommand = 0;
    }
}

// The window saves the view positions of a frame it has drawn; before the
// first turn none exists, so one frame is drawn for the save. The picture is
// put back, so the turns draw what they would have drawn.
void SaveViewFrame(Program& p)
{
    const size_t pixels = size_t(p.screen.W) * size_t(p.screen.H);
    std::vector<uint32_t> picture;
    try {
        picture.assign(p.screen.FrameBuffer, p.screen.FrameBuffer + pixels);
    } catch (const std::bad_alloc&) {
        // Without a copy the frame stays: only motion blur would show it.
        std::fprintf(stderr, "quarvel-render: no memory to keep the picture across the save's frame\n");
    }
    RenderFrame(p);
    if (!picture.empty())
        std::copy(picture.begin(), picture.end(), p.screen.FrameBuffer);
}

void RunBench(Program& p, long frames)
{
    std::vector<double> ms(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        RenderFrame(p);
        const auto t1 = std::chrono::steady_clock::now();
        AdvanceRotation(p);
        ms[size_t(i)] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = (n % 2) ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    const int model = DrawModel(p.panel.buttons);
    // threads = the pool's threads that were really started, with the caller.
    std::printf("bench model=%d frames=%ld median_ms=%.4f min_ms=%.4f fps=%.1f regions=%d threads=%d\n", model,
                frames, median, sorted[0], median > 0 ? 1000.0 / median : 0.0,
                FaceDrawingRegions(p.renderConfig, TraitsOf(model), p.mesh.FaceCount), p.workers.threadCount + 1);
}

// What the run keeps from object to object: one program, whose worker pool
// the first object starts and every later one reuses. Each object gets a
// fresh script (its own error list) and program records as a new Program
// holds them, so it draws what a run of its own draws.
struct Session {
    ScriptedPlatform script;
    Platform platform{};
    Program program;
    bool used = false;
    ~Session()
    {
        if (used)
            ShutdownProgram(program);
    }
};

int Run(const Options& o, Session& s, const std::string& object, ObjectRun& run)
{
    if (s.used)
        ResetProgramKeepingWorkers(s.program);      // releases through the last object's script
    s.script = ScriptedPlatform{};
    s.script.timeStamp = o.seed;
    s.script.echoErrorsToStderr = !run.batch;
    s.platform = MakeScriptedPlatform(s.script);
    Program& p = s.program;
    ApplyThreadChoice(p.renderConfig, o.threads);
    s.used = true;
    if (!InitProgram(p, s.platform, o.screenWidth, o.screenHeight)) {
        std::fprintf(stderr, "quarvel-render: start-up failed\n");
        return kExitFailure;
    }
    const auto loadStart = std::chrono::steady_clock::now();
    if (LoadStartupObject(p, object.c_str()) != StartupLoad::Loaded)
        return ReportFailedObject(s.script, run);      // alone, the program's message is already on stderr
    run.loadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    PrepareObjectMaterials(p, run);

    RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(o.model);
    p.view.TurnY = o.turn[0];
    p.view.TurnX = o.turn[1];
    p.view.TurnZ = o.turn[2];
    bool framed = false;
    for (int row : o.presses) {
        if (Row(row) == Row::SaveObject && !framed) {
            SaveViewFrame(p);
            framed = true;
        }
        PressRow(p, row);
    }
    // "Save as" before the job's view changes; a failure's message goes to
    // stderr (in a batch with the object's name) and the run ends with 1.
    bool saveAsFailed = false;
    if (!o.save.empty()) {
        const size_t shown = s.script.errors.size();
        saveAsFailed = !SaveAsPath(p, ExpandOutputName(o.save, StemOf(object), 0, 1).c_str(), MessageOwner::None);
        if (run.batch)
            for (size_t i = shown; i < s.script.errors.size(); ++i)
                std::fprintf(stderr, "quarvel-render: %s: %s\n", object.c_str(), s.script.errors[i].c_str());
    }
    PrepareJobView(p, o.job);

    if (NeedsPictureJob(o.job, o.out)) {
        const int code = RunPictures(p, PictureTurns{{o.turn[0], o.turn[1], o.turn[2]}, o.frames}, o.out, run);
        if (code != kExitOk)
            return code;
    } else {
        for (long i = 0; i < o.frames; ++i)
            RunTurn(p);
    }
    if (!o.out.empty() && !NeedsPictureJob(o.job, o.out)) {
        std::string error;
        if (!WriteImage(o.out, ImageFormatFor(o.out), p.screen.FrameBuffer, p.screen.W, p.screen.H, error)) {
            std::fprintf(stderr, "quarvel-render: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    if (o.info && o.job.json)
        PrintInfoJson(p, run);
    else if (o.info)
        std::printf("vertices %d faces %d edges %d merged %d\n", p.mesh.VertexCount, p.mesh.FaceCount,
                    p.mesh.EdgeCount, p.mesh.MergedVertexCount);
    if (o.bench)
        RunBench(p, o.benchFrames);
    return p.shell.saveFailed || saveAsFailed ? kExitFailure : kExitOk;       // the failure is already on stderr
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const int parsed = ParseOptions(argc, argv, options);
    if (parsed >= 0)
        return parsed;
    try {
        auto session = std::make_unique<Session>();
        const bool namedOutputs = options.out.find("{name}") != std::string::npos
                                  || options.save.find("{name}") != std::string::npos;
        return RunBatch(options.job, namedOutputs, [&](const std::string& object, ObjectRun& run) {
            return Run(options, *session, object, run);
        });
    } catch (const std::bad_alloc&) {
        // The program's own reservations say "Memory fail." and go on; this
        // is the tool's own bookkeeping (options, the picture file) failing.
        std::fprintf(stderr, "quarvel-render: out of memory\n");
        return kExitFailure;
    }
}
