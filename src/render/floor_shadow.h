// Model 0's textured backdrop and the object's shadow on it.
#pragma once

struct FrameInputs;

// Paints the floor over the whole view at depth 5500 and darkens the
// shadow, once per pixel. Runs on the main thread while ViewPositions are
// still centred on the origin.
void DrawFloorAndShadows(const FrameInputs& in);
