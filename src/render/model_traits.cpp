// The region count a model's face drawing runs with.

#include "render/model_traits.h"

#include "render/frame_records.h"

namespace {
constexpr int kQuarters = 4;
} // namespace

int DrawingRegions(const ModelTraits& traits, const RenderConfig& config)
{
    switch (traits.split) {
    case WorkSplit::Bands: return config.bandCount;
    case WorkSplit::BandsOrWhole: return config.mainThreadWholeView ? 1 : config.bandCount;
    case WorkSplit::MainThread: return 1;
    case WorkSplit::Quarters:
    case WorkSplit::Peel: return kQuarters * (config.quarterRowSplits > 0 ? config.quarterRowSplits : 1);
    }
    return 1;
}
