// The nested ANOVA on large designs: the whole run a command makes, report file included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>

#include "genetics/anova/anova.h"

namespace {

// a populations x b families x n individuals, values from a fixed sequence with family and
// population structure.
kervano::T_MetaPhenoPop design(int a, int b, int n) {
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    kervano::T_MetaPhenoPop d;
    d.Key = "0";
    d.PhenoPop.resize(static_cast<std::size_t>(a));
    for (auto& pop : d.PhenoPop) {
        const double popEffect = next();
        pop.PhenoFam.resize(static_cast<std::size_t>(b));
        for (auto& fam : pop.PhenoFam) {
            const double famEffect = next();
            fam.PhenoIndiv.resize(static_cast<std::size_t>(n));
            for (auto& ind : fam.PhenoIndiv) ind.Phenotypes = {{50 + popEffect + famEffect + 3 * next()}, {next()}};
        }
    }
    return d;
}

void BM_NestedAnova(benchmark::State& state) {
    const int a = static_cast<int>(state.range(0));
    const kervano::T_MetaPhenoPop d = design(a, 100, 10);
    const std::string path = (std::filesystem::temp_directory_path() / "kervano-anova-bench.dat").string();
    for (auto _ : state) benchmark::DoNotOptimize(kervano::NestedAnova(path, d, "half", 1));
    std::remove(path.c_str());
    state.counters["individuals"] = a * 1000.0;
}
BENCHMARK(BM_NestedAnova)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
