// Start-up and shutdown.
#include "shell/startup.h"

#include "materials/random.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "render/thread_choice.h"

#include <cstring>
#include <memory>

namespace {
// Brings a Program from empty records to a running state and back. InitProgram sets up layout,
// buffers, the button table and the worker pool; PrepareMaterials then builds the maps and draws
// the panel, relying on that table and the stored platform. Shutdown and reset share
// ReleaseBuffers, but only shutdown stops the workers.
constexpr float kTexAreaInset = 7.f;

void ReleaseBuffers(Program& p)
{
    if (!p.platform)
        return;
    ReleaseMesh(p.mesh, *p.platform, MeshArrays::All);
    ReleaseScreenBuffers(p.screen, *p.platform);
    ReleasePages(*p.platform, p.layerPool.slots);
    p.layerPool = LayerPool{};
    ReleaseFaceBins(p.faceBins, *p.platform);
}

// The record as a new, value-initialised Program holds it, built in place
// (some records are too large for a temporary on the stack).
template <typename T> void Renew(T& record)
{
    std::destroy_at(&record);
    std::construct_at(&record);
}
} // namespace

bool InitProgram(Program& p, Platform& platform, int screenWidth, int screenHeight)
{
    // Stored before anything can fail, since ReleaseBuffers does nothing without a platform.
    p.platform = &platform;
    if (!ComputeLayout(p.layout, screenWidth, screenHeight))
        return false;
    const int W = p.layout.ViewWidth, H = p.layout.ViewHeight;
    p.input.TexAreaCorners[0][0] = kTexAreaInset;
    p.input.TexAreaCorners[0][1] = kTexAreaInset;
    p.input.TexAreaCorners[1][0] = float(W) - kTexAreaInset;
    p.input.TexAreaCorners[1][1] = float(H) - kTexAreaInset;
    if (!ReserveScreenBuffers(p.screen, platform, W, H, kTitleStripHeight))
        return false;
    InitButtonTable(p.panel.buttons);
    p.panel.PendingCommand = 0;
    LoadBuiltInPatchData(p.bezier);
    ConvertPatchIndices(p.bezier);
    // Reads the button's initial state, so it must follow InitButtonTable, and MakePipeCircle must
    // come after it to see the segment count.
    p.pipe.PipeSegments = kPipeSegmentCounts[ButtonState(p.panel.buttons, Row::PipeSegments)];
    MakePipeCircle(p.pipe);
    p.view.ZoomScale = float(H / 2);
    std::memset(p.panel.PanelBitmap, 0, sizeof(p.panel.PanelBitmap));
    InitLights(p.lights);
    NormaliseShadowLight(p.lights);
    p.materials.RandomState = SeedFromTimeStamp(ReadTimeStamp(platform));
    // A pool kept by ResetProgramKeepingWorkers still has a nonzero count and is used as it is,
    // whatever renderConfig now asks for.
    if (p.workers.threadCount == 0)
        StartWorkers(p.workers, PoolThreadsFor(p.renderConfig));
    return true;
}

void PrepareMaterials(Program& p)
{
    NormaliseLightTable(p.lights);
    NormaliseLightVectors(p.lights);
    BuildEnvMap(p.lights);
    BuildLightMap(p.lights);
    BuildBumpMap(p.materials, ButtonState(p.panel.buttons, Row::Bumps));
    FillStripes(p.materials);
    RedrawPanel(p.panel, *p.platform, p.layout.ScreenWidth);
}

void ShutdownProgram(Program& p)
{
    // The threads stop first, so none can still be using a buffer when it is released.
    if (p.workers.threadCount > 0)
        StopWorkers(p.workers);
    ReleaseBuffers(p);
}

void ResetProgramKeepingWorkers(Program& p)
{
    ReleaseBuffers(p);
    // Every member by name: a record added to Program and not listed here
    // stops the build at this binding instead of leaking into the next object.
    auto& [platform, layout, screen, mesh, panel, materials, lights, view, input, edit, merge, pipe, bezier, file,
           workers, layerPool, faceBins, fileColours, renderConfig, shell, names, history, title] = p;
    (void)workers;
    Renew(platform);
    Renew(layout);
    Renew(screen);
    Renew(mesh);
    Renew(panel);
    Renew(materials);
    Renew(lights);
    Renew(view);
    Renew(input);
    Renew(edit);
    Renew(merge);
    Renew(pipe);
    Renew(bezier);
    Renew(file);
    Renew(layerPool);
    Renew(faceBins);
    Renew(fileColours);
    Renew(renderConfig);
    Renew(shell);
    Renew(names);
    Renew(history);
    Renew(title);
}
