// The G matrix on large designs: the whole analysis (moments, REML of every score alone and of
// the first ten together, per population and pooled, and the bootstrap), and the multivariate
// REML alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "genetics/multivariate/multivariate.h"
#include "platform/recording_ui.h"

namespace {

// a populations x f families of n - spread .. n + spread individuals (sizes cycle through that
// range), p scores with population, family and individual effects from a fixed sequence; each
// score also carries a share of the first, so the scores correlate.
kervano::T_MetaPhenoPop design(int a, int f, int n, int spread, int p) {
    std::uint64_t state = 12345;
    auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1.0p-53;
    };
    auto normal = [&] { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); };
    kervano::T_MetaPhenoPop d;
    d.Key = "0";
    d.Tipo = kervano::kScoreDatasetType;
    d.PhenoPop.resize(static_cast<std::size_t>(a));
    int family = 0;
    for (auto& pop : d.PhenoPop) {
        std::vector<double> popEffect(static_cast<std::size_t>(p));
        for (double& e : popEffect) e = 0.5 * normal();
        pop.PhenoFam.resize(static_cast<std::size_t>(f));
        for (auto& fam : pop.PhenoFam) {
            std::vector<double> famEffect(static_cast<std::size_t>(p));
            for (double& e : famEffect) e = 0.5 * normal();
            const int size = n - spread + (family++ % (2 * spread + 1));
            fam.PhenoIndiv.resize(static_cast<std::size_t>(size));
            for (auto& ind : fam.PhenoIndiv) {
                ind.Phenotypes.resize(static_cast<std::size_t>(p));
                for (int t = 0; t < p; ++t) {
                    const double y = popEffect[static_cast<std::size_t>(t)] + famEffect[static_cast<std::size_t>(t)] + normal();
                    ind.Phenotypes[static_cast<std::size_t>(t)].Value = (t == 0 ? y : y + 0.3 * ind.Phenotypes[0].Value) / (1.0 + t);
                }
            }
        }
    }
    return d;
}

// 2000 families of 10 (4 populations of 500), 40 scores, 1000 resamples.
void BM_GMatrixAnalysis(benchmark::State& state) {
    const kervano::T_MetaPhenoPop d = design(4, 500, 10, 0, 40);
    kervano::RecordingUi ui;
    kervano::ScopedServices services(&ui, nullptr);
    kervano::GMatrixOptions options;
    options.bootstrap = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kervano::mv::ScoreProblem problem;
        benchmark::DoNotOptimize(kervano::analyseGMatrix(d, options, {}, problem));
    }
    state.counters["families"] = 2000;
    state.counters["scores"] = 40;
}
BENCHMARK(BM_GMatrixAnalysis)->Arg(0)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

// The multivariate REML of 10 scores on 500 families of 8 to 12 (10 on average; 5 populations
// of 100), with populations as a level of the model: 165 parameters.
void BM_MultivariateReml(benchmark::State& state) {
    const kervano::T_MetaPhenoPop d = design(5, 100, 10, 2, 10);
    kervano::mv::ScoreProblem problem;
    const kervano::mv::NestedScores scores = kervano::mv::nestedScores(d, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, problem);
    int steps = 0;
    for (auto _ : state) {
        const kervano::mv::RemlFit fit = kervano::mv::fitReml(scores, true);
        steps = fit.iterations;
        benchmark::DoNotOptimize(fit);
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_MultivariateReml)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
