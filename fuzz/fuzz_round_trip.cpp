// libFuzzer target: fuzz::round_trip.
#include "fuzz/fuzz_entries.h"

// A refused import returns early; a mismatch on reading back aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::round_trip(data, size);
    return 0;
}
