// Every seed of the fuzzers, and every input they once failed on, replayed
// through the same entries: none may crash, leak, make the two raster paths
// disagree or be read back by the plotter otherwise than it was imported.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/fuzz_entries.h"

namespace {

namespace fs = std::filesystem;

int replay(const char* target, void (*entry)(const std::uint8_t*, std::size_t))
{
    int replayed = 0;
    for (const char* folder : {"/fuzz/seeds/", "/tests/fuzz/regressions/"}) {
        const fs::path dir = fs::path(KAVROLEX_SOURCE + std::string(folder)) / target;
        if (!fs::exists(dir))
            continue;
        for (const auto& file : fs::directory_iterator(dir)) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(file.path().string());
            entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    return replayed;
}

TEST(fuzz_replay, aperture_list_inputs) { EXPECT_GT(replay("aperture_list", fuzz::aperture_list), 0); }
TEST(fuzz_replay, gerber_file_inputs) { EXPECT_GT(replay("gerber_file", fuzz::gerber_file), 0); }
TEST(fuzz_replay, whole_job_inputs) { EXPECT_GT(replay("whole_job", fuzz::whole_job), 0); }
TEST(fuzz_replay, importer_inputs) { EXPECT_GT(replay("importer", fuzz::import_rs274x), 0); }
TEST(fuzz_replay, round_trip_inputs) { EXPECT_GT(replay("round_trip", fuzz::round_trip), 0); }

}  // namespace
