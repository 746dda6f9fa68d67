// Opening the plug-in windows on a large design: the class object's Start, which creates the
// window, embeds it and fills its tree from the data object.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "plugins/genetics/genetics_window.h"
#include "plugins/morphometry/morphometry_window.h"

namespace {

using namespace kervano;

// populations x families, individuals spread over them to the given total, k landmarks each;
// the phenotype dataset has one value per individual.
T_MetaData largeStore(int populations, int families, int individuals, int k) {
    T_MetaData store;
    T_MetaPopulation landmarks;
    landmarks.Key = "0";
    T_MetaPhenoPop phenotypes;
    phenotypes.Key = "0";
    int placed = 0;
    // Integer division; the remainder goes to the very last family. With 3 x 1000 families, 32000
    // individuals give 10 each and 2010 in the last; with 3 x 33 they give 323 each and 346 in the
    // last.
    const int perFamily = individuals / (populations * families);
    for (int p = 1; p <= populations; ++p) {
        T_Population pop{"0." + std::to_string(p), {}};
        T_PhenoPop phenoPop{pop.Key, {}};
        for (int f = 1; f <= families; ++f) {
            T_Family fam{pop.Key + "." + std::to_string(f), {}};
            T_PhenoFam phenoFam{fam.Key, {}};
            const int count = (p == populations && f == families) ? individuals - placed : perFamily;
            for (int i = 1; i <= count; ++i, ++placed) {
                T_Individual2 ind{fam.Key + "." + std::to_string(i), {}};
                // Computed from the counters without random numbers, so each run gets the same
                // store; placed shifts x a little for each specimen.
                for (int l = 0; l < k; ++l) ind.Points.push_back({l + 0.001 * placed, (l * l) % 7 + 0.002 * i});
                fam.Individual.push_back(std::move(ind));
                // The key is built again from fam.Key because ind was moved from on the line
                // above. Both datasets thus use the same key for the same individual.
                phenoFam.PhenoIndiv.push_back({fam.Key + "." + std::to_string(i), {{1.0 * placed}}});
            }
            pop.Family.push_back(std::move(fam));
            phenoPop.PhenoFam.push_back(std::move(phenoFam));
        }
        landmarks.Population.push_back(std::move(pop));
        phenotypes.PhenoPop.push_back(std::move(phenoPop));
    }
    store.MetaPopulation.push_back(std::move(landmarks));
    store.MetaPhenoPop.push_back(std::move(phenotypes));
    return store;
}

template <class NewEntry>
void openWindow(benchmark::State& state, NewEntry newEntry) {
    KERVANO_DATA data;
    // Filled once before the loop, so building the store is not timed.
    data.putMetaData(Variant(largeStore(3, static_cast<int>(state.range(0)), 32000, 30)));
    QWidget container;
    container.resize(1280, 760);
    // winId() makes Qt create the native window if there is none yet; its handle goes into the
    // property as an integer before Start is called.
    container.setProperty(kContainerHandleProperty, QVariant::fromValue<qulonglong>(container.winId()));
    for (auto _ : state) {
        // A new object in each iteration, so the window is opened from scratch every time.
        auto entry = newEntry();
        entry->Start(data, &container);
        // Handles the events Start left in the queue, so that work counts as part of opening.
        QApplication::processEvents();
        benchmark::DoNotOptimize(entry->window());
    }
    state.SetLabel("32000 specimens x 30 landmarks, 3 populations x " + std::to_string(state.range(0)) + " families");
}

void BM_OpenMorphometryWindow(benchmark::State& state) { openWindow(state, morphometry::newClsMorphometry); }
void BM_OpenGeneticsWindow(benchmark::State& state) { openWindow(state, genetics::newClsGenetics); }

// 1000 families each: population nodes with counts; 33 each: every family listed.
BENCHMARK(BM_OpenMorphometryWindow)->Arg(1000)->Arg(33)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGeneticsWindow)->Arg(1000)->Arg(33)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which reads the variable when constructed. A value already
    // set is kept; otherwise the offscreen platform lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Created before the benchmarks because widgets need it, and before Initialize so that Qt
    // takes its own options out of argv first.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
