#include "bench/importer_table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "bench/process.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Each round takes the three in turn: the import into a folder with no
// earlier pair, a load of the pair it wrote, and a plot of it into a new
// picture. The ratios are taken round by round, so that they hold while the
// machine's speed drifts.
void row(const std::string& kavrolex, const std::string& name, const fs::path& original, const std::string& root,
         int runs)
{
    const std::string folder = root + "/import_" + name;
    fs::create_directories(folder);
    const std::vector<std::string> import = {kavrolex + "-import", "-o", folder + "/board", original.string()};
    const std::vector<std::string> load = {kavrolex, "--aperture", "board.apl", "--gerber", "board.top"};
    std::vector<std::string> plot = load;
    plot.push_back("--plot");
    double peak = 0;
    std::vector<double> imports, loads, plots, x_plot, x_job;
    for (int i = 0; i < runs; ++i) {
        fs::remove(folder + "/board.apl");
        fs::remove(folder + "/board.top");
        const measured m = run(import, folder, "import.txt");
        peak = std::max(peak, m.peak_mib);
        const double load_s = run(load, folder, "transcript.txt").seconds;
        fs::remove(folder + "/picture.dat");
        const double job_s = run(plot, folder, "transcript.txt").seconds;
        imports.push_back(m.seconds);
        loads.push_back(load_s);
        plots.push_back(job_s - load_s);
        x_plot.push_back(m.seconds / (job_s - load_s));
        x_job.push_back(m.seconds / job_s);
    }
    std::printf("%-16s %7.2fM %9.3f %9.1f %8.3f %8.3f %8.2f %8.2f\n", name.c_str(),
                static_cast<double>(fs::file_size(original)) / 1e6, median(imports), peak, median(loads),
                median(plots), median(x_plot), median(x_job));
    std::fflush(stdout);
}

}  // namespace

void report_importer(const std::string& kavrolex, const std::string& boards, const std::string& panel,
                     const std::string& root, int runs)
{
    std::printf("%-16s %8s %9s %9s %8s %8s %8s %8s\n", "RS-274X board", "size", "import s", "peak MiB", "load s",
                "plot s", "x plot", "x job");
    if (fs::is_directory(boards)) {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(boards))
            if (entry.is_directory())
                folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        for (const fs::path& folder : folders)
            row(kavrolex, folder.filename().string(), fs::directory_iterator(folder)->path(), root, runs);
    } else {
        std::printf("(no real boards at %s)\n", boards.c_str());
    }
    row(kavrolex, "board_10x8 twin", panel, root, runs);
    std::printf("import s: kavrolex-import writing the pair into a folder without one; plot s: what a plot of that pair "
                "adds to its load; x plot: the import against that plot; x job: the import against the whole job that "
                "plots the pair (load and plot, as the operator runs it); each ratio the median of %d rounds taking "
                "the three in turn, each target below 1.\n",
                runs);
}

}  // namespace bench
