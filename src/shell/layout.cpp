// Screen layout.
#include "shell/layout.h"

namespace {
// A width of 404 is the smallest accepted: 403 is first rounded down to 402 and refused.
constexpr int kMinScreenWidth = kPanelWidth + 4;     // leaves a view of at least 4 columns
constexpr int kMinScreenHeight = kViewRowsBelowScreen + 2; // leaves at least 2 rows
} // namespace

bool ComputeLayout(Layout& layout, int screenWidth, int screenHeight)
{
    // Clearing the low bit makes both sizes even. A width of 1367 becomes 1366, and the view then
    // gets 966 rounded down to 964.
    const int sw = screenWidth & ~1;
    const int sh = screenHeight & ~1;
    // Refusing before the first write leaves the layout untouched, so ScreenWidth stays 0 in a
    // fresh one.
    if (sw < kMinScreenWidth || sh < kMinScreenHeight || sw > 0xFFFF || sh > 0xFFFF - kTitleStripHeight)
        return false;
    layout.ScreenWidth = uint16_t(sw);
    layout.ScreenHeight = uint16_t(sh);
    layout.ViewWidth = uint16_t((sw - kPanelWidth) & ~3);
    layout.ViewHeight = uint16_t(sh - kViewRowsBelowScreen);
    layout.ViewCentre[0] = layout.ViewWidth / 2;
    layout.ViewCentre[1] = layout.ViewHeight / 2;
    layout.handleMin[0] = layout.handleMin[1] = kHandleMargin;
    layout.handleMax[0] = uint16_t(layout.ViewWidth - kHandleMargin);
    layout.handleMax[1] = uint16_t(layout.ViewHeight - kHandleMargin);
    return true;
}
