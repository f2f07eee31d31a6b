// libFuzzer target: fuzz::aperture_list.
#include "fuzz/fuzz_entries.h"

// Only a crash counts as failure; the reader's complaints are discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::aperture_list(data, size);
    return 0;
}
