// Start-up and shutdown of a Program.
#pragma once

struct Program;
struct Platform;

// The start-up steps before the object: layout from the screen size, the
// screen-sized buffers, the button table, the Bezier indices made 0-based,
// the pipe's circle, the zoom, the lights' start values, the random seed and
// the worker pool. Returns false (nothing left reserved) when the size
// leaves no view or a buffer cannot be had ("Memory fail." shown).
// The pool gets the threads p.renderConfig asks for (ApplyThreadChoice before),
// unless it already runs (a program put back by ResetProgramKeepingWorkers).
bool InitProgram(Program& program, Platform& platform, int screenWidth, int screenHeight);

// The start-up steps after the object: lights normalised, EnvMap, LightMap,
// BumpMap, stripe texture, and the control panel drawn.
void PrepareMaterials(Program& program);

// Stops the workers and releases every buffer and array.
void ShutdownProgram(Program& program);

// Releases every buffer and array, through the program's platform, and puts
// every record but the worker pool back to its value in a new Program; the
// pool keeps running. InitProgram then starts the program afresh on that
// pool, so a run of many objects starts its threads once.
void ResetProgramKeepingWorkers(Program& program);
