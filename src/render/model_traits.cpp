// The region count a model's face drawing runs with, and the task count of
// its split-free work.

#include "render/model_traits.h"

#include "render/frame_records.h"

namespace {
constexpr int kQuarters = 4;
constexpr int kBandTasks = 2;
} // namespace

int DrawingRegions(const ModelTraits& traits, const RenderConfig& config)
{
    switch (traits.split) {
    case WorkSplit::Bands:
    case WorkSplit::BandsOrWhole: return config.bandCount;
    case WorkSplit::MainThread: return 1;
    case WorkSplit::Quarters:
    case WorkSplit::Peel: return kQuarters * (config.quarterRowSplits > 0 ? config.quarterRowSplits : 1);
    }
    return 1;
}

int SplitFreeTasks(const RenderConfig& config, const ModelTraits& traits)
{
    if (config.threads > 0)
        return config.threads;
    return UsesQuarters(traits) ? kQuarters : kBandTasks;
}
