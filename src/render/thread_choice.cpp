// Thread choice parsing and the splits it sets.

#include "render/thread_choice.h"

#include "base/number_text.h"

#include "platform/cores.h"
#include "render/face_bins.h"
#include "render/frame_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr char kFixedCountsWord[] = "design";
constexpr int kFixedBandCount = 2;
constexpr int kFixedPoolThreads = 3;        // with the calling thread, four at once
constexpr int kQuarters = 4;
constexpr int kRegionsPerThread = 4;
// Tiles of the quarter models: about this many rows of a quarter each, so
// the rows an object leaves empty cost a few empty tiles and every thread
// finds work among the rest. At two threads the quarters' row parts balance
// as well and the tiles' extra walks of the faces crossing them cost more.
constexpr int kQuarterTileRows = 16;
constexpr int kQuarterTilesFrom = 4;        // threads
// Model 0's bands: its floor fills the rows the object leaves empty, and
// finer bands even out the object's unequal rows (measured best of 4 to 12
// per thread on rings of 4k to 262k faces).
constexpr int kFloorRegionsPerThread = 6;
} // namespace

bool ParseThreadChoice(const char* text, int& threads)
{
    if (!text)
        return false;
    if (std::strcmp(text, kFixedCountsWord) == 0) {
        threads = kFixedThreadCounts;
        return true;
    }
    uint64_t v = 0;
    if (!ParseUnsigned(text, uint64_t(kMaxThreadChoice), v) || v < 1)
        return false;
    threads = int(v);
    return true;
}

bool DefaultThreadChoice(int& threads)
{
    const char* value = std::getenv(kThreadsVariable);
    if (value && value[0] != 0)
        return ParseThreadChoice(value, threads);
    const int cores = UsableCoreCount();
    threads = cores < kMaxThreadChoice ? cores : kMaxThreadChoice;
    return true;
}

void ApplyThreadChoice(RenderConfig& config, int threads)
{
    config.threads = threads;
    if (threads == kFixedThreadCounts) {
        config.bandCount = kFixedBandCount;
        config.quarterRowSplits = 1;
        config.binnedRegions = 0;
        config.quarterTileRows = 0;
        config.evenBands = 0;
        config.floorRegions = 0;
        return;
    }
    config.bandCount = threads;
    config.quarterRowSplits = (threads + kQuarters - 1) / kQuarters;
    // With the faces binned, several regions per thread, handed out as the
    // threads come free: the object's rows seldom carry equal work, and a
    // region then costs little more than its own faces.
    config.binnedRegions = std::min(threads * kRegionsPerThread, FaceBins::kMaxBands);
    config.quarterTileRows = threads >= kQuarterTilesFrom ? kQuarterTileRows : 0;
    // Bands holding about equal numbers of faces need no more than one per
    // thread: more bands only walked the faces crossing them again.
    config.evenBands = std::min(threads, FaceBins::kMaxBands);
    config.floorRegions = std::min(threads * kFloorRegionsPerThread, FaceBins::kMaxBands);
}

int PoolThreadsFor(const RenderConfig& config)
{
    return config.threads == kFixedThreadCounts ? kFixedPoolThreads : config.threads - 1;
}
