// The jobs the engine draws: everything but the button presses and "Save
// as", which are the program's own commands and run on its shell.
#pragma once

#include "job_run.h"
#include "render_job.h"

#include "engine/engine.h"

#include <string>

// Whether the engine draws the job (no --press, no --save).
bool EngineDrawsJob(const RenderJob& job);

// The engine's side of a run: one renderer for every object of the job.
struct EngineSession {
    explicit EngineSession(const RenderJob& job);
    quarvel::Renderer renderer;
};

// One object of the job: loaded, drawn, written, its facts printed and its
// frames timed. Returns the exit code.
int RunObjectOnEngine(const RenderJob& job, EngineSession& session, const std::string& object, ObjectRun& run);
