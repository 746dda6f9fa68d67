// The importers and exporters on data of a large study: 10 000 specimens of 30 landmarks, as
// TPS and as a wide CSV table with a grouping column, and the TPS export of the same dataset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "exchange/exchange.h"

namespace {

using namespace kervano;

constexpr int kSpecimens = 10000;
constexpr int kLandmarks = 30;

// Landmark 1 of specimen 0 lies at 100.731, 49.623. From one specimen to the next x moves by
// 0.0001, which is the last decimal the text formats keep; y moves by a tenth of that.
double x(int n, int k) { return 100.0 + k * 0.731 + n * 1e-4; }
double y(int n, int k) { return 50.0 - k * 0.377 - n * 1e-5; }

std::string tps() {
    std::string text;
    // Ample room: x stays below 123 and y below 51, so a line such as "122.1989 38.9670" takes 17
    // characters with its newline.
    char line[64];
    for (int n = 0; n < kSpecimens; ++n) {
        text += "LM=" + std::to_string(kLandmarks) + "\n";
        for (int k = 0; k < kLandmarks; ++k) {
            std::snprintf(line, sizeof line, "%.4f %.4f\n", x(n, k), y(n, k));
            text += line;
        }
        // Specimen 1234 becomes "pop4_1234". The remainder is a single digit, which is what the
        // pattern in BM_ImportTps expects, and it spreads the specimens evenly over ten
        // populations.
        text += "ID=pop" + std::to_string(n % 10) + "_" + std::to_string(n) + "\n";
    }
    return text;
}

std::string wideCsv() {
    std::string text = "id,population";
    // Two leading columns and 30 pairs make 62; the rows below must write their fields in the same
    // order.
    for (int k = 1; k <= kLandmarks; ++k) text += ",x" + std::to_string(k) + ",y" + std::to_string(k);
    text += "\n";
    char field[64];
    for (int n = 0; n < kSpecimens; ++n) {
        text += "s" + std::to_string(n) + ",P" + std::to_string(n % 10);
        for (int k = 0; k < kLandmarks; ++k) {
            std::snprintf(field, sizeof field, ",%.4f,%.4f", x(n, k), y(n, k));
            text += field;
        }
        text += "\n";
    }
    return text;
}

// An import of one generated file, its populations by the rule.
void importOf(benchmark::State& state, exchange::Input input, const std::string& populationRule) {
    // The caller generated the text before the loop, so building it is not timed, and moving it
    // avoids a copy of the whole file.
    const std::vector<exchange::Input> inputs{std::move(input)};
    exchange::ImportOptions options;
    options.population = populationRule;
    for (auto _ : state) benchmark::DoNotOptimize(exchange::importInputs(inputs, options));
    state.SetItemsProcessed(state.iterations() * kSpecimens);
}

void BM_ImportTps(benchmark::State& state) { importOf(state, {"big.tps", tps()}, "^(pop[0-9])_"); }
BENCHMARK(BM_ImportTps)->Unit(benchmark::kMillisecond);

// The rule is the name of the second header column here, where the TPS import passes a pattern.
void BM_ImportWideCsv(benchmark::State& state) { importOf(state, {"big.csv", wideCsv()}, "population"); }
BENCHMARK(BM_ImportWideCsv)->Unit(benchmark::kMillisecond);

void BM_ExportTps(benchmark::State& state) {
    T_MetaPopulation dataset;
    dataset.Key = "0";
    for (int p = 1; p <= 10; ++p) {
        T_Population pop{"0." + std::to_string(p), {}};
        for (int f = 1; f <= 50; ++f) {
            T_Family fam{pop.Key + "." + std::to_string(f), {}};
            // 10000 / 500 = 20 individuals in each of 10 * 50 families, which gives kSpecimens
            // again. The division is exact only for multiples of 500.
            for (int i = 1; i <= kSpecimens / 500; ++i) {
                T_Individual2 ind{fam.Key + "." + std::to_string(i), {}};
                // Adding a third and dividing by 7 gives values with long fractions for the
                // exporter to format. They depend on i, f and k but not on p, so the populations
                // repeat the same shapes.
                for (int k = 0; k < kLandmarks; ++k) ind.Points.push_back({x(i, k) + 1.0 / 3, y(f, k) / 7});
                fam.Individual.push_back(std::move(ind));
            }
            pop.Family.push_back(std::move(fam));
        }
        dataset.Population.push_back(std::move(pop));
    }
    for (auto _ : state) benchmark::DoNotOptimize(exchange::tpsText(dataset));
    state.SetItemsProcessed(state.iterations() * kSpecimens);
}
BENCHMARK(BM_ExportTps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
