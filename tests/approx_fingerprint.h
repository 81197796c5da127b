// A fingerprint of the processor's approximate reciprocal and reciprocal
// square root. Their results are the maker's table, not a rounding rule:
// two processors may differ in the last bits, and every picture lit with
// unit normals or stepped with approximate side factors differs with them.
// Pictures kept from one machine are compared exactly only on a machine
// whose fingerprint is the same.
#pragma once

#include "base/approx_fingerprint.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The machine the kept golden pictures were drawn on (an AMD EPYC).
constexpr ApproxFingerprint kGoldenMachine{0x4378700B8341F5ADull, 0x6EFA67C54013A1BDull};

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
