// The animal model on simulated breeding populations of six generations, four offspring per dam:
// one score on 20 000 animals and three together on 50 000, with sires of ten dams each (a
// breeding programme) and of five (denser relationships: three times the fill of the factor at
// 50 000 animals, most of it in a dense block of some 1600 equations at the root of the
// elimination tree, which the supernodal factor and selected inverse take in Eigen's dense
// kernels); three scores on 12 500 and 100 000 animals beside 25 000 and 50 000 for the growth
// of time and memory; and the pedigree reader. Run on one core:
//   taskset -c 7 build/bench/animal_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and the memory of one case as the most the process held:
//   /usr/bin/time -f %M taskset -c 7 build/bench/animal_bench --benchmark_filter='animals:50000/damsPerSire:5/scores:3/'
#include <benchmark/benchmark.h>

#include "genetics/animal/animal.h"
#include "platform/recording_ui.h"
#include "tests/animal/simulated_pedigree.h"

namespace {

using namespace kervano;

struct Design {
    Pedigree pedigree;
    T_MetaPhenoPop scores;
};

Design design(int animals, int damsPerSire, int scores) {
    Design d;
    const testing::SimulatedPedigree s = testing::breedingPedigree(animals, 6, damsPerSire, 4, 20240601);
    Eigen::MatrixXd G = Eigen::MatrixXd::Identity(scores, scores) * 0.4, R = Eigen::MatrixXd::Identity(scores, scores) * 0.6;
    for (int i = 0; i + 1 < scores; ++i) G(i, i + 1) = G(i + 1, i) = 0.15;
    d.scores = testing::simulatedScores(s, G, R, 7);
    std::string why;
    d.pedigree = *pedigreeFromText(testing::csvOf(s), "bench.csv", why);
    return d;
}

// Every score alone and, for several, all together, from the dataset and the pedigree read.
void BM_AnimalModel(benchmark::State& state) {
    const int animals = static_cast<int>(state.range(0)), damsPerSire = static_cast<int>(state.range(1)),
              scores = static_cast<int>(state.range(2));
    const Design d = design(animals, damsPerSire, scores);
    RecordingUi ui;
    ScopedServices services(&ui, nullptr);
    for (auto _ : state) {
        std::string why;
        const std::optional<AnimalResults> r = fitAnimalModel(d.scores, d.pedigree, AnimalOptions{}, why);
        if (!r) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.counters["steps"] = scores == 1 ? r->alone[0].iterations : r->joint.iterations;
        state.counters["meanF"] = r->pedigree.meanF;
        benchmark::DoNotOptimize(r);
    }
}

void BM_PedigreeReader(benchmark::State& state) {
    const std::string csv = testing::csvOf(testing::breedingPedigree(static_cast<int>(state.range(0)), 6, 10, 4, 1));
    for (auto _ : state) {
        std::string why;
        benchmark::DoNotOptimize(pedigreeFromText(csv, "bench.csv", why));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(csv.size()));
}

}  // namespace

BENCHMARK(BM_AnimalModel)->ArgNames({"animals", "damsPerSire", "scores"})
    ->Args({20000, 10, 1})->Args({20000, 5, 1})->Args({12500, 10, 3})->Args({25000, 10, 3})->Args({50000, 10, 3})
    ->Args({100000, 10, 3})->Args({50000, 5, 3})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PedigreeReader)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
