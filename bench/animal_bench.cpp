// The animal model on simulated breeding populations of six generations (sires with five dams,
// four offspring per dam): one score on 20 000 animals, three together on 50 000, and the
// pedigree reader. Run on one core: taskset -c 0 build/bench/animal_bench.
#include <benchmark/benchmark.h>

#include "genetics/animal/animal.h"
#include "platform/recording_ui.h"
#include "tests/animal/simulated_pedigree.h"

namespace {

using namespace kervano;

struct Design {
    std::string csv;
    Pedigree pedigree;
    T_MetaPhenoPop scores;
};

Design design(int animals, int scores) {
    Design d;
    const testing::SimulatedPedigree s = testing::breedingPedigree(animals, 6, 5, 4, 20240601);
    Eigen::MatrixXd G = Eigen::MatrixXd::Identity(scores, scores) * 0.4, R = Eigen::MatrixXd::Identity(scores, scores) * 0.6;
    for (int i = 0; i + 1 < scores; ++i) G(i, i + 1) = G(i + 1, i) = 0.15;
    d.scores = testing::simulatedScores(s, G, R, 7);
    d.csv = testing::csvOf(s);
    std::string why;
    d.pedigree = *pedigreeFromText(d.csv, "bench.csv", why);
    return d;
}

void fit(benchmark::State& state, int animals, int scores) {
    const Design d = design(animals, scores);
    RecordingUi ui;
    ScopedServices services(&ui, nullptr);
    AnimalOptions options;
    for (int c = 1; c <= scores; ++c) options.columns.push_back(c);
    for (auto _ : state) {
        std::string why;
        const std::optional<AnimalResults> r = fitAnimalModel(d.scores, d.pedigree, options, why);
        if (!r) state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(r);
        if (r) {
            state.counters["steps"] = scores == 1 ? r->alone[0].iterations : r->joint.iterations;
            state.counters["h2"] = r->alone[0].h2;
        }
    }
}

void BM_AnimalModelOneScore20000(benchmark::State& state) { fit(state, 20000, 1); }
void BM_AnimalModelThreeScores50000(benchmark::State& state) { fit(state, 50000, 3); }
void BM_AnimalModelThreeScores20000(benchmark::State& state) { fit(state, 20000, 3); }
BENCHMARK(BM_AnimalModelThreeScores20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PedigreeReader(benchmark::State& state) {
    const std::string csv = testing::csvOf(testing::breedingPedigree(static_cast<int>(state.range(0)), 6, 5, 4, 1));
    for (auto _ : state) {
        std::string why;
        benchmark::DoNotOptimize(pedigreeFromText(csv, "bench.csv", why));
    }
}

}  // namespace

BENCHMARK(BM_AnimalModelOneScore20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimalModelThreeScores50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PedigreeReader)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
