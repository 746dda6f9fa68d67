// Procrustes fit and relative warps on simulated landmark data: a mean shape with small random
// landmark deformations, each configuration then rotated, scaled and translated at random.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "morphometry/shape/shape.h"
#include "platform/platform.h"

namespace {

using namespace kervano;

// Boxes and progress go nowhere: the bench measures the computation alone.
class SilentUi : public UiService {
public:
    int messageBox(const std::string&, int boxStyle, const std::string&) override { return defaultAnswer(boxStyle); }
    // The pointer is remembered, unlike the other calls, so code that saves the current shape and
    // restores it later reads back what was set.
    void setMousePointer(int p) override { pointer_ = p; }
    int mousePointer() const override { return pointer_; }
    void doEvents() override {}
    std::optional<std::string> saveAs(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> inputText(const InputDialog&) override { return std::nullopt; }
    void progress(const std::string&, long, long) override {}

private:
    int pointer_ = 0;
};

// Makes exactly n specimens of k landmarks in families of 10 and populations of 20 families. All
// three loops test made, so the last groups may be short: n = 500 gives populations of 200, 200
// and 100, and n = 12 gives one population with families of 10 and 2.
T_MetaPopulation simulate(int n, int k, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T_Point2> mean;
    for (int i = 0; i < k; ++i) {
        const double t = 2 * M_PI * i / k;
        // The radius stays between 0.65 and 1.35, so the outline never reaches the origin and
        // neighbouring landmarks stay distinct before noise.
        const double r = 1.0 + 0.25 * std::sin(3 * t + 0.3) + 0.1 * std::cos(7 * t);
        mean.push_back({r * std::cos(t), 0.7 * r * std::sin(t)});
    }
    T_MetaPopulation d;
    d.Key = "0";
    const int perFamily = 10, familiesPerPop = 20;
    int made = 0;
    for (int p = 1; made < n; ++p) {
        T_Population pop{"0." + std::to_string(p), {}};
        for (int f = 1; f <= familiesPerPop && made < n; ++f) {
            T_Family fam{pop.Key + "." + std::to_string(f), {}};
            for (int i = 1; i <= perFamily && made < n; ++i, ++made) {
                // Angles lie within 1 radian either way, sizes between 0.7 and 1.3, and shifts
                // within 10 units, far more than the shape's own width. The declarators are
                // evaluated in order, which fixes the sequence of draws.
                const double theta = u(gen), s = 1.0 + 0.3 * u(gen), tx = 10 * u(gen), ty = 10 * u(gen);
                const double co = s * std::cos(theta), si = s * std::sin(theta);
                T_Individual2 ind{fam.Key + "." + std::to_string(i), {}};
                for (const T_Point2& q : mean) {
                    // Noise is added before the rotation and scaling, so it belongs to the shape
                    // and grows with the specimen's size.
                    const double x = q.x + noise(gen), y = q.y + noise(gen);
                    ind.Points.push_back({co * x - si * y + tx, si * x + co * y + ty});
                }
                fam.Individual.push_back(ind);
            }
            pop.Family.push_back(fam);
        }
        d.Population.push_back(pop);
    }
    return d;
}

void BM_GlsfAndRelativeWarps(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    SilentUi ui;
    RealSystem system;
    // Declared after ui and system, so it is destroyed before the two objects it refers to.
    ScopedServices guard(&ui, &system);
    // Simulated once, outside the timed loop, with the same seed as in BM_Glsf; at equal n and k
    // both benchmarks work on identical data.
    const T_MetaPopulation d = simulate(n, k, 20240611u);
    for (auto _ : state) {
        // The outputs are new in each pass, so no pass starts from the results or the allocated
        // memory of the one before.
        std::vector<T_MorfoPop> configs;
        T_MetaPhenoPop scores;
        std::vector<double> w;
        Matrix loadings, reference;
        const bool ok = CalculateRelativeWarps(true, 1.0, d, configs, scores, w, loadings, reference);
        // A failure is reported as an error of the benchmark instead of passing as a fast time.
        if (!ok) state.SkipWithError("relative warps failed");
        benchmark::DoNotOptimize(scores);
    }
}

void BM_Glsf(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
    SilentUi ui;
    RealSystem system;
    ScopedServices guard(&ui, &system);
    const T_MetaPopulation d = simulate(n, k, 20240611u);
    i16 iterations = 0;
    for (auto _ : state) {
        std::vector<T_MorfoPop> configs;
        Matrix c = GLSF(d, configs, iterations, true);
        benchmark::DoNotOptimize(c);
    }
    // The count left by the last pass; it stands for all of them because the input does not
    // change.
    state.counters["iterations"] = iterations;
}

}  // namespace

// The three sizes of interest, and two more for the growth with k at n = 2000.
BENCHMARK(BM_GlsfAndRelativeWarps)
    ->Args({1000, 20})
    ->Args({10000, 30})
    ->Args({2000, 200})
    ->Args({2000, 30})
    ->Args({2000, 90})
    ->Args({500, 200})
    ->Unit(benchmark::kMillisecond);
// Few specimens of many landmarks: the principal warps of the consensus dominate.
BENCHMARK(BM_GlsfAndRelativeWarps)->Args({12, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);
// These sizes also appear above, so the two times can be set side by side.
BENCHMARK(BM_Glsf)
    ->Args({1000, 20})
    ->Args({10000, 30})
    ->Args({2000, 200})
    ->Args({2000, 30})
    ->Args({2000, 90})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
