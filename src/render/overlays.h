// The marks drawn over the finished picture: normals, the Bezier control
// net and its handles, the texture-area rectangle.
#pragma once

struct Program;

// In this order, each under its button's state.
void DrawOverlays(Program& program);
