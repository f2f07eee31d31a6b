// libFuzzer target: fuzz::whole_job.
#include "fuzz/fuzz_entries.h"

// Without a NUL, the whole input is plotted with fixed apertures.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::whole_job(data, size);
    return 0;
}
