// Whole batch steps, as a user runs them: read the points file, analyse, write the report (and
// for relative warps R.dat and RefConf.dat), so nothing outside the maths goes unmeasured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "apps/cli/cli.h"
#include "data/simulator.h"

namespace {

namespace fs = std::filesystem;

// A simulated half-sib sample of `specimens` individuals, 10 to a family and up to 100 families
// to a population, k landmarks, in a folder of its own that is also the current folder while the
// bench runs.
class Sample {
public:
    Sample(int specimens, int landmarks) {
        const int populations = std::max(1, specimens / 1000);
        char pattern[] = "/tmp/kervano-batch-bench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        kervano::sim::SimulationSettings settings;
        settings.populations = populations;
        settings.families = specimens / (10 * populations);
        settings.individuals = 10;
        settings.landmarks = landmarks;
        points_ = (dir_ / "points.txt").string();
        kervano::sim::writePointsFile(points_, kervano::sim::simulate(settings));
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~Sample() {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    const std::string& points() const { return points_; }

private:
    fs::path dir_, previous_;
    std::string points_;
};

void runSteps(benchmark::State& state, const std::vector<std::string>& steps) {
    const int specimens = static_cast<int>(state.range(0));
    const int landmarks = static_cast<int>(state.range(1));
    Sample sample(specimens, landmarks);
    std::FILE* devNull = std::fopen("/dev/null", "w");
    kervano::ConsoleUi console(devNull);
    std::vector<std::string> args{"open", sample.points()};
    args.insert(args.end(), steps.begin(), steps.end());
    for (auto _ : state) {
        std::ostringstream out, err;
        if (kervano::cli::run(args, out, err, console) != 0) state.SkipWithError(err.str().c_str());
        fs::remove("R.dat");
        fs::remove("RefConf.dat");
    }
    std::fclose(devNull);
    state.counters["specimens"] = specimens;
}

void BM_OpenOnly(benchmark::State& state) { runSteps(state, {"tree"}); }
void BM_OpenRwa(benchmark::State& state) { runSteps(state, {"rwa", "-o", "rw.txt", "--alpha", "1", "-q"}); }
void BM_OpenUniform(benchmark::State& state) { runSteps(state, {"uniform", "-o", "u.txt", "-q"}); }
void BM_OpenDist(benchmark::State& state) { runSteps(state, {"dist", "-o", "d.txt", "-q"}); }

// 10 000 specimens of 30 landmarks; relative warps also for 500 specimens of 200 landmarks.
BENCHMARK(BM_OpenOnly)->Args({10000, 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRwa)->Args({10000, 30})->Args({500, 200})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUniform)->Args({10000, 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDist)->Args({10000, 30})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
