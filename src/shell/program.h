// The one top-level record that owns all of the program's state.
//
// main creates one Program; tests and the headless renderer may create
// several. Routines take the records they need; only the shell's (start-up,
// the main-loop turn, the window procedure and the commands) and the tools
// take the Program.
#pragma once

#include "io/file_image.h"
#include "materials/lights.h"
#include "materials/textures.h"
#include "modelling/bezier.h"
#include "modelling/edit_state.h"
#include "modelling/merge_editor.h"
#include "modelling/pipe.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "render/face_bins.h"
#include "render/file_colours.h"
#include "render/frame_records.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"
#include "scene/view.h"
#include "shell/history.h"
#include "shell/input_state.h"
#include "shell/layout.h"
#include "shell/panel.h"
#include "shell/title.h"

struct ShellState {
    bool quitPosted = false;
    int exitCode = 0;
    bool saveFailed = false;    // a "save obj." did not write a file (quarvel-render's exit status)
};

struct Program {
    Platform* platform = nullptr;
    Layout layout;
    ScreenBuffers screen;
    Mesh mesh;
    Panel panel;
    Materials materials;
    Lights lights;
    ViewState view;
    InputState input;
    EditSelection edit;
    MergeEditor merge;
    PipeState pipe;
    BezierState bezier;
    FileState file;
    Workers workers;
    LayerPool layerPool;
    FaceBins faceBins;
    FileColourCache fileColours;
    RenderConfig renderConfig;
    ShellState shell;
    ObjectNames names;
    History history;
    TitleState title;
};
