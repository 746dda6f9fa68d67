// Sliding semilandmarks to convergence on simulated outlines: four open curves between four fixed
// corners and fixed landmarks inside, the curve points placed at uneven spacing along the outline,
// each specimen a small smooth deformation of the mean, then turned, scaled and moved at random;
// in the plane, and in space with the outline given depth and the inner landmarks off its plane.
// Every size runs on one thread and on every core; the speed-up is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "morphometry/semilandmarks/semilandmarks.h"
#include "platform/platform.h"
#include "platform/recording_ui.h"

namespace {

using namespace kervano;
using namespace kervano::semilandmarks;

struct Outlines {
    T_MetaPopulation dataset;
    LandmarkDataset space;  // the same with depth
    CurvesTable curves;
};

// n specimens of k landmarks, s of them sliding (s a multiple of 4, k - s at least 4).
Outlines outlines(int n, int k, int s, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int perCurve = s / 4, inner = k - s - 4;
    const double quarter = M_PI / 2;
    const auto radius = [](double t) { return 1.0 + 0.15 * std::sin(3 * t + 0.5) + 0.08 * std::cos(5 * t); };

    Outlines out;
    // Landmark numbers: corner q, then the sliders of curve q (toward corner q + 1), then the inner ones.
    const auto corner = [&](int q) { return 1 + (q % 4) * (perCurve + 1); };
    for (int q = 0; q < 4; ++q)
        for (int m = 0; m < perCurve; ++m) {
            const int p = corner(q) + 1 + m;
            out.curves.rows.push_back({m == 0 ? corner(q) : p - 1, p, m + 1 == perCurve ? corner(q + 1) : p + 1, 0});
        }
    out.curves.file = "bench.curves.csv";

    out.dataset.Key = "0";
    out.space.Key = "0";
    int made = 0;
    for (int pop = 1; made < n; ++pop) {
        T_Population population{"0." + std::to_string(pop), {}};
        LandmarkPopulation& spacePopulation = out.space.Population.emplace_back(LandmarkPopulation{population.Key, {}});
        for (int fam = 1; fam <= 20 && made < n; ++fam) {
            T_Family family{population.Key + "." + std::to_string(fam), {}};
            LandmarkFamily& spaceFamily = spacePopulation.Family.emplace_back(LandmarkFamily{family.Key, {}});
            for (int ind = 1; ind <= 10 && made < n; ++ind, ++made) {
                double a[3], phase[3];
                for (int f = 0; f < 3; ++f) a[f] = 0.02 * normal(gen), phase[f] = 2 * M_PI * uniform(gen);
                const auto shape = [&](double t) {
                    double r = radius(t);
                    for (int f = 0; f < 3; ++f) r *= 1.0 + a[f] * std::cos((f + 2) * t + phase[f]);
                    return T_Point2{r * std::cos(t), 0.6 * r * std::sin(t)};
                };
                std::vector<T_Point2> points;
                std::vector<double> depth;
                for (int q = 0; q < 4; ++q) {
                    points.push_back(shape(q * quarter));
                    depth.push_back(0.3 * std::sin(2 * q * quarter));
                    for (int m = 0; m < perCurve; ++m) {
                        const double spot = (m + 1 + 0.7 * (uniform(gen) - 0.5)) / (perCurve + 1);
                        T_Point2 p = shape((q + spot) * quarter);
                        p.x += 0.002 * normal(gen);
                        p.y += 0.002 * normal(gen);
                        points.push_back(p);
                        depth.push_back(0.3 * std::sin(2 * (q + spot) * quarter));
                    }
                }
                for (int i = 0; i < inner; ++i) {
                    const double t = 2.39996322972865332 * i, rho = 0.2 + 0.6 * (i + 0.5) / inner;
                    const T_Point2 edge = shape(t);
                    points.push_back({rho * edge.x + 0.01 * normal(gen), rho * edge.y + 0.01 * normal(gen)});
                    depth.push_back(0.4 * (1 - rho) * (i % 2 == 0 ? 1 : -1));
                }
                const double theta = 2 * M_PI * uniform(gen), size = 50 + 100 * uniform(gen);
                const double tx = 500 * uniform(gen), ty = 500 * uniform(gen);
                const double co = size * std::cos(theta), si = size * std::sin(theta);
                T_Individual2 individual{family.Key + "." + std::to_string(ind), {}};
                for (const T_Point2& p : points)
                    individual.Points.push_back({co * p.x - si * p.y + tx, si * p.x + co * p.y + ty});
                LandmarkIndividual inSpace{individual.Key, Matrix(static_cast<int>(points.size()), 3)};
                for (int i = 0; i < static_cast<int>(points.size()); ++i) {
                    const T_Point2& p = individual.Points[static_cast<std::size_t>(i)];
                    inSpace.Points(i, 0) = p.x;
                    inSpace.Points(i, 1) = p.y;
                    inSpace.Points(i, 2) = size * depth[static_cast<std::size_t>(i)];
                }
                spaceFamily.Individual.push_back(std::move(inSpace));
                family.Individual.push_back(std::move(individual));
            }
            population.Family.push_back(std::move(family));
        }
        out.dataset.Population.push_back(std::move(population));
    }
    return out;
}

// Arguments: specimens, landmarks, sliders, threads (0: every core). D: 2 in the plane, 3 in space.
template <int D>
void BM_SlideByBendingEnergy(benchmark::State& state) {
    const Outlines data = outlines(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                   static_cast<int>(state.range(2)), 20240611u);
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    SlideOptions options;
    options.threads = static_cast<unsigned>(state.range(3));
    SlideSummary summary;
    for (auto _ : state) {
        if constexpr (D == 2) {
            const SlidDataset slid = slideSemilandmarks(data.dataset, data.curves, options);
            summary = slid.summary;
            benchmark::DoNotOptimize(slid);
        } else {
            const SlidSpaceDataset slid = slideSemilandmarks(data.space, data.curves, options);
            summary = slid.summary;
            benchmark::DoNotOptimize(slid);
        }
    }
    state.counters["iterations"] = summary.iterations;
    state.counters["converged"] = summary.converged;
    state.counters["threads"] = options.threads == 0 ? availableThreads() : options.threads;
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1000, 200, 180, 1})
        ->Args({1000, 200, 180, 0})
        ->Args({100, 1000, 900, 1})
        ->Args({100, 1000, 900, 0})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
BENCHMARK_TEMPLATE(BM_SlideByBendingEnergy, 2)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_SlideByBendingEnergy, 3)->Apply(sizes);

// The console's report, keeping each run's time for the speed-up of every core over one.
class SpeedUpReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The arguments "specimens/landmarks/sliders/threads": the size, and 1 or 0 (every core).
            const std::string& args = run.run_name.args;
            const std::size_t last = args.rfind('/');
            const std::string size = run.run_name.function_name + " " + args.substr(0, last);
            (args.substr(last + 1) == "1" ? one_ : all_)[size] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printSpeedUps() const {
        for (const auto& [size, time] : one_)
            if (const auto it = all_.find(size); it != all_.end() && it->second > 0)
                std::printf("%s (specimens/landmarks/sliders): %.1fx faster on %u threads than on one\n", size.c_str(),
                            time / it->second, availableThreads());
    }

private:
    std::map<std::string, double> one_, all_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSpeedUps();
    benchmark::Shutdown();
    return 0;
}
