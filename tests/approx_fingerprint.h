// A fingerprint of the processor's approximate reciprocal and reciprocal
// square root. Their results are the maker's table, not a rounding rule:
// two processors may differ in the last bits, and every picture lit with
// unit normals or stepped with approximate side factors differs with them.
// Pictures kept from one machine are compared exactly only on a machine
// whose fingerprint is the same.
#pragma once

#include "base/simd.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

struct ApproxFingerprint {
    uint64_t rcp, rsqrt;
    bool operator==(const ApproxFingerprint&) const = default;
};

// The machine the kept golden pictures were drawn on (an AMD EPYC).
constexpr ApproxFingerprint kGoldenMachine{0x4378700B8341F5ADull, 0x6EFA67C54013A1BDull};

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
// that both exponent parities of the square root are read.
constexpr int kIndexBits = 12;
constexpr int kMantissaBits = 23;
constexpr uint32_t kOne = 0x3F800000u;    // 1.0f
constexpr uint32_t kExponentStep = 1u << kMantissaBits;

template <typename ApproxFn> uint64_t HashOver(ApproxFn&& approx)
{
    uint64_t h = kFnvOffset;
    constexpr uint32_t kLowBits = (1u << (kMantissaBits - kIndexBits)) - 1;
    for (uint32_t exponent = 0; exponent < 2; ++exponent)
        for (uint32_t low : {0u, kLowBits})
            for (uint32_t index = 0; index < (1u << kIndexBits); index += 4) {
                alignas(16) float in[4], out[4];
                for (uint32_t lane = 0; lane < 4; ++lane) {
                    const uint32_t bits =
                        kOne + exponent * kExponentStep + ((index + lane) << (kMantissaBits - kIndexBits)) + low;
                    std::memcpy(&in[lane], &bits, sizeof(bits));
                }
                StoreAlignedF(out, approx(LoadAlignedF(in)));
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
    return ApproxFingerprint{approx_detail::HashOver(rcp), approx_detail::HashOver(rsqrt)};
}

inline ApproxFingerprint MeasureApproxFingerprint()
{
    return FingerprintOf([](F32x4 a) { return ApproxRcp(a); }, [](F32x4 a) { return ApproxRsqrt(a); });
}

inline std::string Describe(const ApproxFingerprint& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "rcp %016llx rsqrt %016llx", static_cast<unsigned long long>(f.rcp),
                  static_cast<unsigned long long>(f.rsqrt));
    return text;
}

// Whether pictures kept from the machine `kept` may be compared exactly on
// the machine `here`; when not, `skipReason` says why, with both fingerprints.
struct GoldenComparison {
    bool exact;
    std::string skipReason;
};

inline GoldenComparison GoldenComparisonFor(const ApproxFingerprint& here, const ApproxFingerprint& kept)
{
    if (here == kept)
        return {true, ""};
    return {false, "this processor's approximate reciprocal or reciprocal square root differs from the one the "
                   "golden pictures were drawn with (" +
                       Describe(here) + " here, " + Describe(kept) +
                       " there), so its pictures may differ without a fault; the four-wide against scalar and "
                       "band against whole-view tests still hold"};
}
