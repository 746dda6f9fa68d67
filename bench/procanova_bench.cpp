// Procrustes ANOVA of simulated datasets: the whole analysis (fit, tables, 9 999 permutations of
// both tests) of 10 000 specimens x 30 landmarks on one thread, on 2, 4 and 8 and on every core,
// with the speed-ups printed at the end; and the cost of the permutations against the number of
// specimens.
//
//   taskset -c 0 build/bench/procanova_bench --benchmark_filter=/threads:1
//   build/bench/procanova_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "morphometry/procanova/procanova.h"
#include "platform/platform.h"

namespace {

using namespace kervano;

// n specimens in families of 10, 20 families to a population: a mean shape with population,
// family and individual deformations, each configuration then posed at random.
T_MetaPopulation simulate(int n, int k, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T_Point2> mean;
    // The points go round at equal angles; the two waves keep the radius between 0.65 and 1.35 and
    // make the outline irregular.
    for (int i = 0; i < k; ++i) {
        const double t = 2 * M_PI * i / k;
        const double r = 1.0 + 0.25 * std::sin(3 * t + 0.3) + 0.1 * std::cos(7 * t);
        mean.push_back({r * std::cos(t), 0.7 * r * std::sin(t)});
    }
    // Returns k independent offsets. It captures gen by reference, so each call moves the one
    // random stream on; reordering calls changes the dataset for a given seed.
    auto deformation = [&](double sd) {
        std::vector<T_Point2> d;
        for (int i = 0; i < k; ++i) d.push_back({sd * normal(gen), sd * normal(gen)});
        return d;
    };
    T_MetaPopulation d;
    d.Key = "0";
    const int perFamily = 10, familiesPerPop = 20;
    int made = 0;
    // This loop has no limit on p: made, counted up per specimen, stops all three loops, so the
    // last population or family may be short. With n = 2500 there are 12 populations of 200 and a
    // 13th of 100.
    for (int p = 1; made < n; ++p) {
        // Drawn once here and added to each specimen of the population; the family offsets below
        // work the same way one level down.
        const std::vector<T_Point2> pop = deformation(0.01);
        T_Population population{"0." + std::to_string(p), {}};
        for (int f = 1; f <= familiesPerPop && made < n; ++f) {
            const std::vector<T_Point2> fam = deformation(0.01);
            T_Family family{population.Key + "." + std::to_string(f), {}};
            for (int i = 1; i <= perFamily && made < n; ++i, ++made) {
                // Individual offsets have three times the SD of the population and family ones, so
                // group differences are small against the scatter.
                const std::vector<T_Point2> own = deformation(0.03);
                // The turn lies within 1 radian either way, the scale between 0.7 and 1.3 and each
                // shift within 10 units.
                const double theta = u(gen), s = 1.0 + 0.3 * u(gen), tx = 10 * u(gen), ty = 10 * u(gen);
                // The scale is folded into the cosine and sine, so one multiplication below both
                // turns and scales the point.
                const double co = s * std::cos(theta), si = s * std::sin(theta);
                T_Individual2 ind{family.Key + "." + std::to_string(i), {}};
                for (int l = 0; l < k; ++l) {
                    const std::size_t j = static_cast<std::size_t>(l);
                    const double x = mean[j].x + pop[j].x + fam[j].x + own[j].x;
                    const double y = mean[j].y + pop[j].y + fam[j].y + own[j].y;
                    // Turning, scaling and shifting leave the shape unchanged, so the fit has to
                    // remove them; the scale does alter centroid size, which has its own table of
                    // tests.
                    ind.Points.push_back({co * x - si * y + tx, si * x + co * y + ty});
                }
                family.Individual.push_back(ind);
            }
            population.Family.push_back(family);
        }
        d.Population.push_back(population);
    }
    return d;
}

void run(benchmark::State& state, int permutations) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    bench::QuietUi quiet;
    // Simulated once per benchmark run, outside the timed loop, and from the same seed for each
    // thread count, so the speed-ups compare equal work.
    const T_MetaPopulation d = simulate(n, k, 20240611u);
    ProcAnovaOptions options;
    options.permutations = permutations;
    options.threads = static_cast<unsigned>(state.range(2));
    for (auto _ : state) {
        const ProcAnovaResults r = ProcrustesAnova(d, options);
        // Shape and centroid size must each yield two tests; otherwise the run is marked as an
        // error, since its time would stand for different work.
        if (r.shape.tests.size() != 2 || r.centroidSize.tests.size() != 2) state.SkipWithError("a test was not run");
        benchmark::DoNotOptimize(r.shape.tests.back().p);
    }
    // Gives the n for the linear fit that BM_PermutationsBySpecimens asks for with Complexity.
    state.SetComplexityN(n);
    // Reports the real count instead of the 0 that means every core. SpeedUpReporter reads this
    // counter as its key, and a 0 there would be left out of the printed speed-ups.
    state.counters["threads"] = options.threads == 0 ? availableThreads() : options.threads;
}

void BM_ProcrustesAnova(benchmark::State& state) { run(state, 9999); }
void BM_PermutationsBySpecimens(benchmark::State& state) { run(state, 999); }

// threads 0: every core.
BENCHMARK(BM_ProcrustesAnova)
    ->ArgNames({"specimens", "landmarks", "threads"})
    ->Args({10000, 30, 1})
    ->Args({10000, 30, 2})
    ->Args({10000, 30, 4})
    ->Args({10000, 30, 8})
    ->Args({10000, 30, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// One thread throughout, with n doubling at each step, so growth in time comes from the specimens
// alone.
BENCHMARK(BM_PermutationsBySpecimens)
    ->ArgNames({"specimens", "landmarks", "threads"})
    ->Args({2500, 30, 1})
    ->Args({5000, 30, 1})
    ->Args({10000, 30, 1})
    ->Args({20000, 30, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

// The console report, and at the end the speed-up of each number of threads over one.
class SpeedUpReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Keeps only successful measured runs of the one benchmark; aggregate rows and the
        // complexity runs are passed over. The time is divided by the iterations because the
        // library reports the total. The name test comes before counters.at, which throws when the
        // counter is absent.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0 &&
                r.benchmark_name().rfind("BM_ProcrustesAnova/", 0) == 0)
                seconds_[static_cast<unsigned>(r.counters.at("threads"))] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto one = seconds_.find(1u);
        // With no one-thread run, for example after a filter, there is nothing to compare with and
        // no line is printed.
        if (one == seconds_.end()) return;
        // The ratio is one-thread time over this time: 12 s against 3 s on 4 threads prints 4.00.
        for (const auto& [threads, seconds] : seconds_)
            if (threads > 1)
                std::printf("Speed-up on %u threads (%u cores): %.2f (%.3f s, %.3f s on one thread)\n", threads,
                            availableThreads(), one->second / seconds, seconds, one->second);
    }

private:
    // Seconds per iteration by real thread count. On a machine with 8 cores the runs asked for as
    // 8 and as 0 share a key, and the later one stays.
    std::map<unsigned, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program here, before the long runs start.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
