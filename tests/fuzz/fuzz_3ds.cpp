// Fuzzes the 3DS count and parse passes.
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckReader(std::span<const uint8_t>(data, size), Count3dsObject, Parse3dsObject);
    return 0;
}
