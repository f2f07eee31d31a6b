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

void row(const std::string& kavrolex, const std::string& name, const fs::path& original, const std::string& root,
         int runs)
{
    const std::string folder = root + "/import_" + name;
    fs::create_directories(folder);
    const std::vector<std::string> import = {kavrolex + "-import", "-o", folder + "/board", original.string()};
    double peak = 0;
    const double import_s = median_of(runs, [&] {
        const measured m = run(import, folder, "import.txt");
        peak = std::max(peak, m.peak_mib);
        return m.seconds;
    });
    const std::vector<std::string> load = {kavrolex, "--aperture", "board.apl", "--gerber", "board.top"};
    std::vector<std::string> plot = load;
    plot.push_back("--plot");
    const double load_s = median_of(runs, [&] { return run(load, folder, "transcript.txt").seconds; });
    const double job_s = median_of(runs, [&] {
        fs::remove(folder + "/picture.dat");
        return run(plot, folder, "transcript.txt").seconds;
    });
    std::printf("%-16s %7.2fM %9.3f %9.1f %8.3f %8.3f %8.2f\n", name.c_str(),
                static_cast<double>(fs::file_size(original)) / 1e6, import_s, peak, load_s, job_s - load_s,
                import_s / (job_s - load_s));
    std::fflush(stdout);
}

}  // namespace

void report_importer(const std::string& kavrolex, const std::string& boards, const std::string& panel,
                     const std::string& root, int runs)
{
    std::printf("%-16s %8s %9s %9s %8s %8s %8s\n", "RS-274X board", "size", "import s", "peak MiB", "load s", "plot s",
                "x plot");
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
    std::printf("import s: kavrolex-import writing the pair; plot s: what a plot of that pair adds to its load; "
                "x plot: the import against that plot (target below 1); medians of %d runs.\n",
                runs);
}

}  // namespace bench
