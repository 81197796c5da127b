// Fuzzes the RAW conversion: the size rule and the byte order.
#include "fuzz_check.h"
#include "io/raw_texture.h"
#include "base/maps.h"

#include <vector>

// Checks that conversion succeeds exactly when the input has at least kRawTextureBytes bytes,
// longer inputs included, and that a refusal leaves the first and last texels at their marker
// value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32_t kUntouched = 0xDEADBEEF;
    static_assert(kRawTextureBytes == size_t(kMapTexels) * 3);
    std::vector<uint32_t> texture(kMapTexels, kUntouched);
    const bool ok = ConvertRawTexture(std::span<const uint8_t>(data, size), texture.data());
    Require(ok == (size >= kRawTextureBytes), "size rule");
    if (!ok) {
        Require(texture[0] == kUntouched && texture[kMapTexels - 1] == kUntouched, "texture changed on failure");
        return 0;
    }
    // Samples three texels, the last one included. Bytes 1, 2, 3 must give 0x030201, the first
    // byte lowest.
    for (size_t k : {size_t(0), size_t(kMapTexels / 2 + 17), size_t(kMapTexels - 1)})
        Require(texture[k] == (uint32_t(data[3 * k]) | uint32_t(data[3 * k + 1]) << 8 | uint32_t(data[3 * k + 2]) << 16),
                "byte order");
    return 0;
}
