// Fuzzes the ASC count and parse passes.
#include "fuzz_check.h"
#include "io/reader_asc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckReader(std::span<const uint8_t>(data, size), CountAscObject, ParseAscObject);
    return 0;
}
