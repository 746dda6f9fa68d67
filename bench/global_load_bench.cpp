// Loading large data files into KERVANO_DATA: 10 000 specimens of 200 landmarks (2 million
// point lines) and 10 000 specimens of 50 phenotypes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "global/global.h"
#include "platform/platform.h"

namespace {

using namespace kervano;

// A generated input, removed when the program ends.
struct GeneratedFile {
    std::string path;
    // A copy would delete the file when it went away, so the object is built in place and kept as
    // a static.
    ~GeneratedFile() { std::remove(path.c_str()); }
};

// Writes a file of individuals, spread over populations and families.
std::string makeFile(const char* name, const char* marker, int individuals, int perIndividual, bool points) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    TextWriter out(path, OpenMode::Output);
    out.writeLine(marker);
    char line[64];
    for (int n = 0; n < individuals; ++n) {
        // 20 individuals to a family and 100 families to a population: n = 2345 gives "2.18.6",
        // and 10000 individuals fill five populations.
        std::snprintf(line, sizeof line, "%d.%d.%d", 1 + n / 2000, 1 + (n / 20) % 100, 1 + n % 20);
        out.writeLine(line);
        for (int k = 0; k < perIndividual; ++k) {
            if (points) std::snprintf(line, sizeof line, "%.4f,%.4f", 100.0 + k * 0.731 + n * 1e-4, 50.0 - k * 0.377);
            else std::snprintf(line, sizeof line, "%.4f", 12.0 + k * 0.25 + n * 1e-3);
            out.writeLine(line);
        }
    }
    out.close();
    return path;
}

void BM_LoadPointsFile(benchmark::State& state) {
    // The library may call this function several times while it settles the number of iterations;
    // the static makes the file once for all those calls.
    static const GeneratedFile file{makeFile("kervano_bench_points.txt", "[KERVANO-POINTS]", 10000, 200, true)};
    const std::string& path = file.path;
    for (auto _ : state) {
        KERVANO_DATA data;
        // Starts at 0, so a load that sets no kind fails the test below. A points file is expected
        // to give 1, a phenotypes file 2.
        i16 kind = 0;
        data.LoadDataFile(path, kind);
        if (kind != 1) state.SkipWithError("the points file did not load");
        benchmark::DoNotOptimize(data.store());
    }
    // Counts lines: one key and 200 points for each individual, 2010000 in all without the marker
    // line.
    state.SetItemsProcessed(state.iterations() * 10000 * 201);
}
BENCHMARK(BM_LoadPointsFile)->Unit(benchmark::kMillisecond);

void BM_LoadPhenotypesFile(benchmark::State& state) {
    // Has its own file name, since both generated files exist until the program ends.
    static const GeneratedFile file{makeFile("kervano_bench_pheno.txt", "[KERVANO-PHENOTYPES]", 10000, 50, false)};
    const std::string& path = file.path;
    for (auto _ : state) {
        KERVANO_DATA data;
        i16 kind = 0;
        data.LoadDataFile(path, kind);
        if (kind != 2) state.SkipWithError("the phenotypes file did not load");
        benchmark::DoNotOptimize(data.store());
    }
    // One key and 50 values for each individual make 51 lines, 510000 a pass, so the rate compares
    // with that of the points file.
    state.SetItemsProcessed(state.iterations() * 10000 * 51);
}
BENCHMARK(BM_LoadPhenotypesFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
