// quarvel-render: the program without a window. Starts up on a given object
// and screen size, runs main-loop turns and writes the picture, the object's
// counts or frame timings.
#include "engine_run.h"
#include "job_options.h"
#include "job_run.h"
#include "picture_files.h"
#include "render_job.h"

#include "io/export_formats.h"
#include "platform/platform_scripted.h"
#include "render/frame.h"
#include "render/file_colours.h"
#include "render/model_traits.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/layout.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "render/span_lanes.h"
#include "render/thread_choice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "quarvel-render: %s\n(see quarvel-render --help)\n", message.c_str());
    return kExitUsage;
}

// A key press of row r: the state advances, then its command runs, as the
// window procedure does at the end of the key's message.
void PressRow(Program& p, int row)
{
    // Advancing the button may leave a command pending; a row that leaves none has only its state
    // changed.
    AdvanceButton(p.panel, RowOf(p.panel.buttons, Row(row)));
    if (p.panel.PendingCommand != 0) {
        const int id = p.panel.PendingCommand;
        RunCommand(p, id);
        // Cleared once the command has run, or the next press that sets none would run it again.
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
    if (!picture.empty()) {
        std::copy(picture.begin(), picture.end(), p.screen.FrameBuffer);
        ForgetDrawnArea(p.screen);
    }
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
    const int model = FrameModel(p.view, DrawModel(p.panel.buttons));
    // threads = the pool's threads that were really started, with the caller.
    std::printf("bench model=%d frames=%ld median_ms=%.4f min_ms=%.4f fps=%.1f regions=%d threads=%d\n", model,
                frames, median, sorted[0], median > 0 ? 1000.0 / median : 0.0,
                FaceDrawingRegions(p.renderConfig, TraitsOf(model), p.mesh.FaceCount), p.workers.threadCount + 1);
}

// The jobs with button presses or "Save as" run the program's own commands
// on its shell. What the run keeps from object to object: one program, whose worker pool
// the first object starts and every later one reuses. Each object gets a
// fresh script (its own error list) and program records as a new Program
// holds them, so it draws what a run of its own draws.
struct Session {
    ScriptedPlatform script;
    Platform platform{};
    Program program;
    bool used = false;
    int spanLanes = -1;     // measured at the first object (presses may choose any model)
    ~Session()
    {
        if (used)
            ShutdownProgram(program);
    }
};

// The messages the program showed since `shown`, in a batch on stderr with
// the object's name (alone they are already there).
void EchoInBatch(const Session& s, size_t shown, const std::string& object, const ObjectRun& run)
{
    if (run.batch)
        for (size_t i = shown; i < s.script.errors.size(); ++i)
            std::fprintf(stderr, "quarvel-render: %s: %s\n", object.c_str(), s.script.errors[i].c_str());
}

// The --press rows in order; false when a command showed a failure.
bool RunPresses(const RenderJob& o, Session& s, const std::string& object, const ObjectRun& run)
{
    const size_t shown = s.script.errors.size();
    bool framed = false;
    for (int row : o.presses) {
        if (Row(row) == Row::SaveObject && !framed) {
            SaveViewFrame(s.program);
            framed = true;
        }
        PressRow(s.program, row);
    }
    EchoInBatch(s, shown, object, run);
    return s.script.errors.size() == shown;
}

// --save; false (the message shown) when nothing was written.
bool RunSaveAs(const RenderJob& o, Session& s, const std::string& object, const ObjectRun& run)
{
    const size_t shown = s.script.errors.size();
    const std::string path = ExpandOutputName(o.save, OutputNameOf(object), 0, 1);
    const bool saved = SaveAsPath(s.program, path.c_str(), MessageOwner::None, o.saveUnits);
    EchoInBatch(s, shown, object, run);
    return saved;
}

int Run(const RenderJob& o, Session& s, const std::string& object, ObjectRun& run)
{
    if (s.used)
        ResetProgramKeepingWorkers(s.program);      // releases through the last object's script
    s.script = ScriptedPlatform{};
    s.script.timeStamp = o.seed;
    s.script.echoErrorsToStderr = !run.batch;
    s.platform = MakeScriptedPlatform(s.script);
    Program& p = s.program;
    ApplyThreadChoice(p.renderConfig, o.threads);
    if (s.spanLanes < 0)
        s.spanLanes = SpanLanesFor(o.spanLanes);
    p.renderConfig.spanLanes = s.spanLanes;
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

    // Model 21 is the view's own switch; "dr. model" keeps its start-up state.
    if (o.model == kFileColoursModel)
        p.view.fileColours = true;
    else
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(o.model);
    // With --classic-turn, a 3DS or ASC object (or a built-in shape) keeps
    // its classic view at that turn: no camera, no up axis, turntables by TurnY.
    RenderJob classic;
    if (o.haveClassicTurn && p.mesh.look.source == ObjectSource::Native) {
        classic = o;
        classic.camera = CameraRequest{};
        classic.sawTurn = true;
        std::copy(o.classicTurn, o.classicTurn + 3, classic.turn);
        run.job = &classic;
    }
    const RenderJob& view = *run.job;
    p.view.TurnY = view.turn[0];
    p.view.TurnX = view.turn[1];
    p.view.TurnZ = view.turn[2];
    const bool pressFailed = !RunPresses(o, s, object, run);
    // "Save as" before the job's view changes.
    const bool saveAsFailed = !o.save.empty() && !RunSaveAs(o, s, object, run);
    PrepareJobView(p, view);

    if (NeedsPictureJob(view)) {
        const int code = RunPictures(p, PictureTurns{{view.turn[0], view.turn[1], view.turn[2]}, o.frames}, run);
        if (code != kExitOk)
            return code;
    } else {
        for (long i = 0; i < o.frames; ++i)
            RunTurn(p);
    }
    if (!o.out.empty() && !NeedsPictureJob(o)) {
        std::string error;
        if (!WritePixels(o.out, OutputKindFor(o.out, o), p.screen.FrameBuffer, p.screen.W, p.screen.H, false,
                         o.webpQuality, error)) {
            std::fprintf(stderr, "quarvel-render: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    if (o.info)
        PrintInfo(InfoFactsOf(p, run), run);
    if (o.bench)
        RunBench(p, o.benchFrames);
    // The failure is already on stderr.
    return p.shell.saveFailed || saveAsFailed || pressFailed ? kExitFailure : kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    RenderJob job;
    std::string error;
    switch (ParseRenderJob(argc, argv, job, error)) {
    case ParseOutcome::Help: std::fputs(RenderUsageText().c_str(), stdout); return kExitOk;
    case ParseOutcome::Version: std::printf("quarvel-render %s\n", QUARVEL_VERSION); return kExitOk;
    case ParseOutcome::UsageError: return UsageError(error);
    case ParseOutcome::Run: break;
    }
    // A benchmark asked for eight lanes must not pass off four as eight.
    if (job.spanLanes == kEightLanes && SpanLanesFor(kEightLanes) != kEightLanes)
        std::fprintf(stderr, "quarvel-render: --simd 8: this processor has no AVX2 or its eight-lane approximations "
                             "differ from the four-lane ones; drawing four pixels a group\n");
    try {
        // QUARVEL_RENDER_SHELL set and not empty: every job on the program's
        // shell, the path the engine's pictures are checked against.
        const char* shell = std::getenv("QUARVEL_RENDER_SHELL");
        if (EngineDrawsJob(job) && !(shell && *shell)) {
            EngineSession engine(job);
            return RunBatch(
                job,
                [&](const std::string& object, ObjectRun& run) { return RunObjectOnEngine(job, engine, object, run); },
                engine.writer.get());
        }
        auto session = std::make_unique<Session>();
        return RunBatch(job, [&](const std::string& object, ObjectRun& run) { return Run(job, *session, object, run); });
    } catch (const std::bad_alloc&) {
        // The program's own reservations say "Memory fail." and go on; this
        // is the tool's own bookkeeping (options, the picture file) failing.
        std::fprintf(stderr, "quarvel-render: out of memory\n");
        return kExitFailure;
    }
}
