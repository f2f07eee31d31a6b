/*
 * Runs the complete load and plot under several settings of processors and output, each timed run
 * paired with a dd that writes as many bytes. For each setting the benchmark narrows its own
 * processor mask, makes a warm-up run to learn the byte count, times the pairs and restores the
 * mask. The median of the paired ratios is then held against the target. Rows without a target are
 * instead compared with the plain job on all processors, whose median is carried from row to row.
 */
#include "bench/whole_job.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/process.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

struct setting {
    const char* name;
    int cores;  // 0: all
    const char* output;  // --png or --tiff to picture.png or picture.tif as well; null for none
    bool replace;  // the last run's picture is there to be replaced
    double target;  // the ratio to dd not to pass; 0: reported only
};

// As taskset writes it: 0-3,6.
std::string processor_list(const cpu_set_t& set)
{
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        // For processors 0 to 3 and 6, last climbs from 0 to 3 and gives 0-3; the search goes on
        // at 4 and adds 6 after a comma.
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        list += (list.empty() ? "" : ",") + std::to_string(cpu) + (last > cpu ? "-" + std::to_string(last) : "");
        cpu = last;
    }
    return list;
}

// A file that is missing or cannot be examined counts as 0 bytes instead of throwing.
long long size_or_zero(const std::string& path)
{
    std::error_code ignored;
    const auto bytes = fs::file_size(path, ignored);
    return ignored ? 0 : static_cast<long long>(bytes);
}

}  // namespace

void report_whole_job(const std::string& kavrolex, const std::string& folder, const board_files& files, int runs)
{
    // The plain row on all cores must stay ahead of the rows with target 0, because they print
    // their difference from its median.
    const setting settings[] = {
        {"all cores", 0, nullptr, false, 1.3},
        {"2 cores", 2, nullptr, false, 1.6},
        {"1 core", 1, nullptr, false, 2.5},
        {"all cores, --png", 0, "png", false, 1.6},
        {"all cores, --tiff", 0, "tiff", false, 0},
        {"all cores, replacing", 0, nullptr, true, 0},
    };
    const cpu_set_t all = own_processors();
    std::printf("\nthe whole job on %s, load and plot from start to exit, against dd writing the same bytes into a new "
                "file in the same folder (the transcript into a new file too; medians of %d pairs taking turns, each run after "
                "a sync):\n",
                fs::path(files.plot).filename().c_str(), runs);
    std::printf("%-22s %-10s %8s %8s %8s %8s  %s\n", "setting", "cpus", "job s", "dd s", "x dd", "target", "");
    double new_job = 0;
    for (const setting& s : settings) {
        const cpu_set_t cpus = s.cores ? first_processors(all, s.cores) : all;
        // Set on the benchmark itself; the job and dd both inherit it, so they compete on equal
        // processors.
        run_on(cpus);
        std::vector<std::string> job = {kavrolex, "--aperture", files.apertures, "--gerber", files.plot};
        const std::string output = s.output ? std::string("picture.") + (s.output[0] == 'p' ? "png" : "tif") : "";
        if (s.output) {
            job.push_back(std::string("--") + s.output);
            job.push_back(output);
        }
        job.push_back("--plot");
        auto fresh = [&] {
            // The last run's transcript goes before the clock starts: freeing its pages
            // is the shell's work when it opens the file, not the job's.
            fs::remove(folder + "/transcript.txt");
            // The picture is left in place, so each timed run replaces the one from the run
            // before, and the first replaces the warm-up's.
            if (s.replace)
                return;
            fs::remove(folder + "/picture.dat");
            if (s.output)
                fs::remove(folder + "/" + output);
        };
        fresh();
        run(job, folder, "transcript.txt");  // warm-up, and the bytes dd is to write
        const long long bytes =
            size_or_zero(folder + "/picture.dat") + (s.output ? size_or_zero(folder + "/" + output) : 0);
        // With count_bytes the count is in bytes and not in blocks, so dd matches the pictures
        // exactly even when they do not fill a whole number of 1 MiB blocks.
        const std::vector<std::string> dd = {"dd", "if=/dev/zero", "of=plain.dat", "bs=1M",
                                             "count=" + std::to_string(bytes), "iflag=count_bytes", "status=none"};
        std::vector<double> job_s, dd_s, ratio;
        for (int i = 0; i < runs; ++i) {
            fresh();
            job_s.push_back(run(job, folder, "transcript.txt").seconds);
            // Removed before the clock starts, so that dd writes a new file each time and does not
            // pay for freeing the old one.
            fs::remove(folder + "/plain.dat");
            dd_s.push_back(run(dd, folder, "dd.txt").seconds);
            // Taken within each pair, so that a slow spell of the machine falls on both sides. The
            // median of these need not equal the quotient of the two printed medians. A job of
            // 0.60 s beside a dd of 0.50 s gives 1.20.
            ratio.push_back(job_s.back() / dd_s.back());
        }
        fs::remove(folder + "/plain.dat");
        // Without this the benchmark, and whatever it starts after the last setting, would stay on
        // the reduced set.
        run_on(all);
        const double x = median(ratio);
        std::printf("%-22s %-10s %8.3f %8.3f %8.2f", s.name, processor_list(cpus).c_str(), median(job_s),
                    median(dd_s), x);
        if (s.target > 0)
            std::printf(" %8.2f  %s\n", s.target, x <= s.target ? "met" : "NOT met");
        else if (s.replace)
            std::printf(" %8s  replacing adds %.3f s to a new picture's job\n", "-", median(job_s) - new_job);
        else
            std::printf(" %8s  adds %.3f s to the job without it\n", "-", median(job_s) - new_job);
        // Only the plain row passes this test; the output and replacing rows leave the baseline
        // alone.
        if (!s.output && !s.replace && s.cores == 0)
            new_job = median(job_s);
        std::fflush(stdout);
    }
}

}  // namespace bench
