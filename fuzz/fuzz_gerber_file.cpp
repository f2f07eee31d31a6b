// libFuzzer target: fuzz::gerber_file.
#include "fuzz/fuzz_entries.h"

// A difference between the two reads aborts, which libFuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::gerber_file(data, size);
    return 0;
}
