// The width of the wide spans of models 15 to 20: four pixels a group (SSE4.1,
// every processor the program runs on) or eight (AVX2), chosen at run time.
// Eight is used only where the processor has AVX2 and its eight-lane
// approximate reciprocal and reciprocal square root give the four-lane bits,
// so the pictures are the same at either width.
#pragma once

struct RenderConfig;

constexpr int kSpanLanesAuto = 0;   // the widest that gives the same pictures
constexpr int kFourLanes = 4;
constexpr int kEightLanes = 8;

// "4", "8" or "auto" (kSpanLanesAuto); false for anything else.
bool ParseSpanLanesChoice(const char* text, int& choice);

// Whether this processor may draw the spans eight wide: it has AVX2 and the
// fingerprints of the eight-lane and four-lane approximations agree. Measures
// them on every call (a fraction of a millisecond): call it at set-up.
bool EightLaneSpansUsable();

// The lanes `choice` gives here: four for 4, and for 8 or auto eight where
// EightLaneSpansUsable, else four.
int SpanLanesFor(int choice);

// Whether `drawModel` draws wide spans (the only models the width changes).
bool DrawsWideSpans(int drawModel);

// config.spanLanes = SpanLanesFor(choice).
void ApplySpanLanesChoice(RenderConfig& config, int choice);
