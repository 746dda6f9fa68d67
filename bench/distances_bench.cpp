// Distances and centroid size of 10 000 specimens of 30 landmarks: the calculation, the report
// (435 distances a line) and the export of the centroid sizes into KERVANO_DATA.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "global/global.h"
#include "morphometry/distances/distances.h"

namespace {

using namespace kervano;

// 10 populations of 100 families of 10 individuals, landmarks scattered deterministically.
const T_MetaPopulation& selection() {
    // Built on the first call and then shared, so the three benchmarks work on the same specimens.
    static const T_MetaPopulation sel = [] {
        T_MetaPopulation s{"", "0", {}};
        unsigned seed = 12345;
        // The unsigned arithmetic wraps, which keeps the sequence repeatable. The shift binds
        // tighter than the mask, so bits 8 to 23 are taken, giving 0 to 65535; x therefore stays
        // below 676 and y below 737.
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xffff; };
        for (int p = 1; p <= 10; ++p) {
            T_Population pop{"0." + std::to_string(p), {}};
            for (int f = 1; f <= 100; ++f) {
                T_Family fam{pop.Key + "." + std::to_string(f), {}};
                for (int i = 1; i <= 10; ++i) {
                    T_Individual2 ind{fam.Key + "." + std::to_string(i), {}};
                    // Braces evaluate from left to right, so x takes its draw before y. Thirty
                    // landmarks make 30 * 29 / 2 = 435 pairs.
                    for (int k = 0; k < 30; ++k) ind.Points.push_back({next() / 97.0, next() / 89.0});
                    fam.Individual.push_back(std::move(ind));
                }
                pop.Family.push_back(std::move(fam));
            }
            s.Population.push_back(std::move(pop));
        }
        return s;
    }();
    return sel;
}

void BM_CalculateDistances(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CalculateDistancesAndCentroidSize(selection()));
    // 10 populations of 100 families of 10 individuals are 10000 specimens; this number must
    // follow the loops in selection().
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CalculateDistances)->Unit(benchmark::kMillisecond);

void BM_WriteDistancesReport(benchmark::State& state) {
    // Calculated before the loop, so the timing covers the writing alone.
    const auto results = CalculateDistancesAndCentroidSize(selection());
    const std::string path = (std::filesystem::temp_directory_path() / "kervano_bench_distances.dat").string();
    for (auto _ : state)
        if (!WriteDistancesReport(path, results)) state.SkipWithError("the report was not written");
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_WriteDistancesReport)->Unit(benchmark::kMillisecond);

void BM_CalculateWriteAndExport(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() / "kervano_bench_distances.dat").string();
    for (auto _ : state) {
        const auto results = CalculateDistancesAndCentroidSize(selection());
        // A fresh object for each pass, so no pass exports on top of the results of the one
        // before.
        KERVANO_DATA data;
        // The export is tried only once the report is written, and either failure marks the
        // benchmark as failed.
        if (!WriteDistancesReport(path, results) ||
            !LoadCalculatedPhenotypes(data, results, kKindDistancesCentroidSize))
            state.SkipWithError("the command did not complete");
        benchmark::DoNotOptimize(data.store());
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CalculateWriteAndExport)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
