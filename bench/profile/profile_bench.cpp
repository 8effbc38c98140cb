// Times document saves of many keys into one file, at two sizes, to show that the cost grows
// linearly with the number of keys. Writes only into a temporary folder of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "profile/profile.h"

namespace {

namespace fs = std::filesystem;

// Milliseconds of the fastest of a few runs of `work`.
double BestMilliseconds(const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "kirlo-profile-bench: %s failed\n", what);
        std::exit(1);
    }
}

// All keys in one section of a new file.
// `save` false builds the bytes in memory instead of saving, to show the cost apart from the
// disk's.
void OneSection(const fs::path& file, int keys, bool save) {
    profile::Document document;
    Check(document.Load(file), "load");
    for (int i = 1; i <= keys; ++i) {
        Check(document.Set("rgn0", std::to_string(i), std::to_string(i % 640)), "set");
    }
    if (save) Check(document.Save(file), "save");
    else Check(!document.Bytes().empty(), "bytes");
}

// The mascot file's layout: `num`, then for each region its count in `para` (inserted in the
// middle of the file, before the region sections) and its vertices in a section of its own.
void MascotLayout(const fs::path& file, int keys, bool save) {
    constexpr int kValuesPerRegion = 200;
    const int regions = keys / (kValuesPerRegion + 1);
    profile::Document document;
    Check(document.Load(file), "load");
    Check(document.Set("para", "num", std::to_string(regions)), "set");
    for (int k = 0; k < regions; ++k) {
        Check(document.Set("para", std::to_string(k), std::to_string(kValuesPerRegion)), "set");
        const std::string section = "rgn" + std::to_string(k);
        for (int j = 1; j <= kValuesPerRegion; ++j) {
            Check(document.Set(section, std::to_string(j), std::to_string((j * 7 + k) % 640)), "set");
        }
    }
    if (save) Check(document.Save(file), "save");
    else Check(!document.Bytes().empty(), "bytes");
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "kirlo-profile-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("kirlo-profile-bench: mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path file = folder / "bench.dat";
    auto fresh = [&] { fs::remove(file); };

    struct Scenario {
        const char* name;
        void (*run)(const fs::path&, int, bool);
    };
    const Scenario scenarios[] = {{"one section, new file", OneSection},
                                  {"mascot layout, new file", MascotLayout},
                                  {"mascot layout, rewriting every key of the file", MascotLayout}};
    std::printf("%-48s %8s %10s %10s %12s\n", "document save of N keys", "N", "ms", "us/key", "in memory ms");
    for (const Scenario& scenario : scenarios) {
        const bool rewrite = std::string(scenario.name).find("rewriting") != std::string::npos;
        double small = 0;
        double smallMemory = 0;
        for (int keys : {20000, 80000}) {
            auto prepare = [&] {
                fresh();
                if (rewrite) scenario.run(file, keys, true);
            };
            const double ms = BestMilliseconds(prepare, [&] { scenario.run(file, keys, true); });
            const double memory = BestMilliseconds(prepare, [&] { scenario.run(file, keys, false); });
            std::printf("%-48s %8d %10.2f %10.3f %12.2f\n", scenario.name, keys, ms, 1000.0 * ms / keys, memory);
            if (keys == 20000) {
                small = ms;
                smallMemory = memory;
            } else {
                std::printf("%-48s %8s %9.2fx %10s %11.2fx  (4x keys; 4.0 is linear)\n", "", "ratio", ms / small, "",
                            memory / smallMemory);
            }
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
