// The thread count: the user's choice (--threads, QUARVEL_THREADS) or the
// processors this process may use, and the splits that follow from it.
#pragma once

#include "platform/workers.h"

struct RenderConfig;

// The fixed counts: two bands for models 0 to 13, four quarters for 15 to 20.
constexpr int kFixedThreadCounts = 0;
constexpr int kMaxThreadChoice = Workers::kMaxThreads + 1;     // the helpers and the caller
constexpr char kThreadsVariable[] = "QUARVEL_THREADS";

// "design" gives kFixedThreadCounts, "1" .. kMaxThreadChoice that count;
// false for anything else.
bool ParseThreadChoice(const char* text, int& threads);

// The count when none was given on the command line: QUARVEL_THREADS when it
// is set and not empty, else the usable processors (at most kMaxThreadChoice).
// False when the variable holds something ParseThreadChoice refuses.
bool DefaultThreadChoice(int& threads);

// The region counts for `threads` threads: every band model draws in
// `threads` bands, every quarter model in four quarters of ceil(threads / 4)
// row bands each; with binned faces R = min(4 x threads, 64) bands (or four
// quarters of ceil(R / 4) rows). kFixedThreadCounts restores the fixed
// counts.
void ApplyThreadChoice(RenderConfig& config, int threads);

// The helper threads the pool starts with for this configuration.
int PoolThreadsFor(const RenderConfig& config);
