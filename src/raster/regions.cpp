// The band and quarter splits of the view.
#include "raster/regions.h"

#include <cassert>
#include <cstdint>

Band BandFor(int k, int n, int viewHeight)
{
    // Each end uses the next worker's start formula, so truncation leaves no gap or overlap: 10
    // rows over 4 bands start at 0, 2, 5 and 7.
    return Band{int(int64_t(k) * viewHeight / n), int(int64_t(k + 1) * viewHeight / n)};
}

ClipRect ClipRectFor(int k, int n, int viewWidth, int viewHeight)
{
    assert(n >= 4 && n % 4 == 0);
    const int split = n / 4;
    const int quarter = k / split;
    const int part = k % split;
    const int halfW = viewWidth / 2, halfH = viewHeight / 2;
    const int y0 = (quarter >= 2) ? halfH : 0;
    const int y1 = (quarter >= 2) ? viewHeight : halfH;
    const int x0 = (quarter & 1) ? halfW : 0;
    const int x1 = (quarter & 1) ? viewWidth : halfW;
    const int rows = y1 - y0;
    // With n = 8 and 480 rows, k = 5 is part 1 of quarter 2: rows 360 to 480, left half.
    return ClipRect{y0 + int(int64_t(part) * rows / split), y0 + int(int64_t(part + 1) * rows / split), x0, x1};
}
