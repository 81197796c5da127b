// The run-time choice of the wide spans' width.
#include "render/span_lanes.h"

#include "base/approx_fingerprint.h"
#include "render/eight_lane_spans.h"
#include "render/frame_records.h"
#include "render/model_traits.h"

#include <cstring>

bool ParseSpanLanesChoice(const char* text, int& choice)
{
    if (std::strcmp(text, "4") == 0)
        choice = kFourLanes;
    else if (std::strcmp(text, "8") == 0)
        choice = kEightLanes;
    else if (std::strcmp(text, "auto") == 0)
        choice = kSpanLanesAuto;
    else
        return false;
    return true;
}

bool EightLaneSpansUsable()
{
#ifdef QUARVEL_FOUR_LANES_ONLY
    return false;
#endif
    // Only after the feature test may the AVX2 code run at all.
    if (!__builtin_cpu_supports("avx2"))
        return false;
    return MeasureEightLaneApproxFingerprint() == MeasureApproxFingerprint();
}

int SpanLanesFor(int choice)
{
    if (choice == kFourLanes)
        return kFourLanes;
    return EightLaneSpansUsable() ? kEightLanes : kFourLanes;
}

bool DrawsWideSpans(int drawModel)
{
    // DrawFacesPerPixel's fillers and the layer shading: the ones with an
    // eight-lane form.
    if (TraitsOf(drawModel).split == WorkSplit::Peel)
        return true;
    switch (TraitsOf(drawModel).fill) {
    case FaceFill::Phong:
    case FaceFill::PhongTextured:
    case FaceFill::Glass:
    case FaceFill::GlassTextured:
    case FaceFill::Weighted: return true;
    default: return false;
    }
}

void ApplySpanLanesChoice(RenderConfig& config, int choice) { config.spanLanes = SpanLanesFor(choice); }
