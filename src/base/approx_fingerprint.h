// A fingerprint of the processor's approximate reciprocal and reciprocal
// square root. Their results are the maker's table, not a rounding rule:
// two processors may differ in the last bits, and so may the four-lane and
// eight-lane instructions of one processor. Every picture lit with unit
// normals or stepped with approximate side factors differs with them, so
// pictures are compared exactly, and the eight-lane spans used, only where
// the fingerprints are the same.
#pragma once

#include "base/simd.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

struct ApproxFingerprint {
    uint64_t rcp, rsqrt;
    bool operator==(const ApproxFingerprint&) const = default;
};

namespace approx_detail {

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

inline uint64_t HashWord(uint64_t h, uint32_t word)
{
    for (int b = 0; b < 4; ++b) {
        h ^= (word >> (8 * b)) & 0xFF;
        h *= kFnvPrime;
    }
    return h;
}

// The inputs: every value of the 12 mantissa bits the tables are indexed by
// (with the bits below them clear, and all set), over [1, 2) and [2, 4) so
// that both exponent parities of the square root are read. They are handed
// out kLanes at a time and the results hashed in input order, so every
// width gives the same fingerprint for the same results.
constexpr int kIndexBits = 12;
constexpr int kMantissaBits = 23;
constexpr uint32_t kOne = 0x3F800000u;    // 1.0f
constexpr uint32_t kExponentStep = 1u << kMantissaBits;

// approx(in, out) maps kLanes floats at in to kLanes floats at out.
template <int kLanes, typename ApproxFn> uint64_t HashOver(ApproxFn&& approx)
{
    static_assert((1u << kIndexBits) % kLanes == 0);
    uint64_t h = kFnvOffset;
    constexpr uint32_t kLowBits = (1u << (kMantissaBits - kIndexBits)) - 1;
    for (uint32_t exponent = 0; exponent < 2; ++exponent)
        for (uint32_t low : {0u, kLowBits})
            for (uint32_t index = 0; index < (1u << kIndexBits); index += kLanes) {
                alignas(32) float in[kLanes], out[kLanes];
                for (uint32_t lane = 0; lane < uint32_t(kLanes); ++lane) {
                    const uint32_t bits =
                        kOne + exponent * kExponentStep + ((index + lane) << (kMantissaBits - kIndexBits)) + low;
                    std::memcpy(&in[lane], &bits, sizeof(bits));
                }
                approx(static_cast<const float*>(in), static_cast<float*>(out));
                for (float f : out) {
                    uint32_t bits;
                    std::memcpy(&bits, &f, sizeof(bits));
                    h = HashWord(h, bits);
                }
            }
    return h;
}

} // namespace approx_detail

// The fingerprint of the two four-lane forms given (the processor's own in
// MeasureApproxFingerprint; the tests hand in others).
template <typename RcpFn, typename RsqrtFn> ApproxFingerprint FingerprintOf(RcpFn&& rcp, RsqrtFn&& rsqrt)
{
    auto four = [](auto&& approx) {
        return [&approx](const float* in, float* out) { StoreAlignedF(out, approx(LoadAlignedF(in))); };
    };
    return ApproxFingerprint{approx_detail::HashOver<4>(four(rcp)), approx_detail::HashOver<4>(four(rsqrt))};
}

// The processor's four-lane forms, the ones every four-wide span uses.
inline ApproxFingerprint MeasureApproxFingerprint()
{
    return FingerprintOf([](F32x4 a) { return ApproxRcp(a); }, [](F32x4 a) { return ApproxRsqrt(a); });
}
