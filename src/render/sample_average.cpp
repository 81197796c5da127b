// The box downsample of supersampled pictures.
#include "render/sample_average.h"

#include <cstddef>

void AverageSampleBlocks(const uint8_t* samples, int sampleStride, int n, uint8_t* out, int width, int height)
{
    const size_t sampleWidth = size_t(sampleStride);
    const uint32_t count = uint32_t(n * n);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t alpha = 0, weighted[3] = {0, 0, 0};
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const uint8_t* c = samples + (size_t(y * n + sy) * sampleWidth + size_t(x * n + sx)) * 4;
                    alpha += c[3];
                    for (int k = 0; k < 3; ++k)
                        weighted[k] += uint32_t(c[k]) * c[3];
                }
            uint8_t* pixel = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int k = 0; k < 3; ++k)
                pixel[k] = uint8_t(alpha ? (weighted[k] + alpha / 2) / alpha : 0);
            pixel[3] = uint8_t((alpha + count / 2) / count);
        }
}
