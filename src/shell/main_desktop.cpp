// The desktop program: start-up, the main loop and shutdown.
//
//   quarvel          asks for the object file (cancelling ends the program)
//   quarvel FILE     opens FILE instead, with the same checks and message
//
// QUARVEL_FPS=1 in the environment prints the frame rate of the current
// drawing model to stderr once a second.
#include "platform/sdl/desktop.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/help_text.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "render/span_lanes.h"
#include "render/thread_choice.h"
#include "shell/title.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kTurnSleepMilliseconds = 3;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Frames per second of the model being shown, measured over whole turns.
struct FrameRateCounter {
    bool enabled = false;
    int model = -1;
    int frames = 0;
    std::chrono::steady_clock::time_point start;
};

void CountFrame(FrameRateCounter& c, int model)
{
    if (!c.enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (model != c.model) {
        c.model = model;
        c.frames = 0;
        c.start = now;
        return;
    }
    ++c.frames;
    const double seconds = std::chrono::duration<double>(now - c.start).count();
    if (seconds >= 1.0) {
        int nameLength = kModelNameLength;
        while (nameLength > 0 && kModelNames[model][nameLength - 1] == ' ')
            --nameLength;
        std::fprintf(stderr, "quarvel: model %d (%.*s): %.1f frames per second\n", model, nameLength,
                     kModelNames[model], c.frames / seconds);
        c.frames = 0;
        c.start = now;
    }
}

bool WantsFrameRate()
{
    const char* value = std::getenv("QUARVEL_FPS");
    return value && value[0] != 0 && std::strcmp(value, "0") != 0;
}

void HandleDesktopEvent(Program& program, const DesktopEvent& event)
{
    switch (event.kind) {
    case DesktopEventKind::Message: HandleMessage(program, event.message); break;
    case DesktopEventKind::DropFile: DropObjectFile(program, event.path.c_str()); break;
    case DesktopEventKind::Nothing: break;
    }
}

// Each turn: the frame, the rotation, the presentation and the name, the
// pause, then at most one waiting message. Never waits for input.
void RunMainLoop(Program& program, Desktop& desktop)
{
    FrameRateCounter rate;
    rate.enabled = WantsFrameRate();
    DesktopEvent event;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        RunTurn(program);
        PresentTurn(program);
        // Follows every command of the last turn; sets the title only when it changes.
        const auto now = std::chrono::steady_clock::now() - start;
        UpdateTitle(program, uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
        if (TurnSleeps(program))
            SleepMilliseconds(*program.platform, kTurnSleepMilliseconds);
        CountFrame(rate, FrameModel(program.view, DrawModel(program.panel.buttons)));
        if (program.shell.quitPosted)
            return;
        if (PollDesktopEvent(desktop, event))
            HandleDesktopEvent(program, event);
    }
}

void PrintUsage(std::FILE* to, bool withButtons)
{
    std::fputs(UsageText().c_str(), to);
    if (withButtons) {
        std::fputc('\n', to);
        std::fputs(ButtonHelpText().c_str(), to);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* startupFile = nullptr;
    int threads = kFixedThreadCounts;
    bool haveThreads = false;
    int next = 1;
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        PrintUsage(stdout, true);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        if (!ParseThreadChoice(argv[2], threads)) {
            std::fprintf(stderr, "quarvel: --threads wants 1..%d or 'design', not '%s'\n", kMaxThreadChoice, argv[2]);
            return kExitUsage;
        }
        haveThreads = true;
        next = 3;
    }
    if (argc > next) {
        if (argc > next + 1 || argv[next][0] == '-') {
            PrintUsage(stderr, false);
            return kExitUsage;
        }
        startupFile = argv[next];
    }
    if (!haveThreads && !DefaultThreadChoice(threads)) {
        std::fprintf(stderr, "quarvel: %s wants 1..%d or 'design'\n", kThreadsVariable, kMaxThreadChoice);
        return kExitUsage;
    }

    Desktop* desktop = StartDesktop();
    if (!desktop)
        return kExitFailure;
    int screenWidth = 0, screenHeight = 0;
    if (!PrimaryScreenSize(*desktop, screenWidth, screenHeight)) {
        StopDesktop(desktop);
        return kExitFailure;
    }
    Platform platform = MakeDesktopPlatform(*desktop);
    auto program = std::make_unique<Program>();
    ApplyThreadChoice(program->renderConfig, threads);
    ApplySpanLanesChoice(program->renderConfig, kSpanLanesAuto);
    if (!InitProgram(*program, platform, screenWidth, screenHeight)) {
        // "Memory fail." was shown, or the screen leaves no room for a view.
        if (program->layout.ScreenWidth == 0)
            std::fprintf(stderr, "quarvel: a %d x %d screen leaves no room for the view\n", screenWidth,
                         screenHeight);
        ShutdownProgram(*program);
        StopDesktop(desktop);
        return kExitFailure;
    }
    if (!OpenMainWindow(*desktop, program->layout.ScreenWidth, program->layout.ScreenHeight + kTitleStripHeight)) {
        ShutdownProgram(*program);
        StopDesktop(desktop);
        return kExitFailure;
    }

    StartupLoad load;
    {
        const CommandScope command(platform);
        load = LoadStartupObject(*program, startupFile);
    }
    if (load != StartupLoad::Loaded) {
        // Cancelling ends the run quietly; a rejected file was reported. A file
        // named on the command line that cannot be shown is a failed run.
        ShutdownProgram(*program);
        StopDesktop(desktop);
        return load == StartupLoad::Failed && startupFile ? kExitFailure : 0;
    }
    PrepareMaterials(*program);
    program->names.image = BaseName(startupFile ? startupFile : program->file.objectPath);
    program->names.object = program->names.image;

    RunMainLoop(*program, *desktop);

    const int exitCode = program->shell.exitCode;
    ShutdownProgram(*program);
    StopDesktop(desktop);
    return exitCode;
}
