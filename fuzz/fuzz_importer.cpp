// libFuzzer target: fuzz::import_rs274x.
#include "fuzz/fuzz_entries.h"

// Refusals are caught inside; any other exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::import_rs274x(data, size);
    return 0;
}
