// Pictures of large results: the scores of 30 000 specimens and the deformation grid of a
// relative warp of 200 landmarks, from the results to the figure, the painted image and the file.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "morphometry/shape/shape.h"
#include "plots/plots.h"

namespace {

using namespace kervano;

// Boxes and progress go nowhere: the bench measures the pictures alone.
class SilentUi : public UiService {
public:
    // Answers each box with the default for its style, so code that asks a question goes on
    // without waiting for a user.
    int messageBox(const std::string&, int boxStyle, const std::string&) override { return defaultAnswer(boxStyle); }
    void setMousePointer(int) override {}
    int mousePointer() const override { return 0; }
    void doEvents() override {}
    std::optional<std::string> saveAs(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> inputText(const InputDialog&) override { return std::nullopt; }
    void progress(const std::string&, long, long) override {}
};

// 3 populations x 100 families x 100 specimens with two correlated scores and population shifts.
plots::ScoreSet manyScores() {
    // A fixed seed gives the same scores on each run with the same standard library, so timings
    // can be compared between runs.
    std::mt19937 gen(7);
    std::normal_distribution<double> z(0.0, 1.0);
    plots::ScoreSet set{"RW", "Procrustes units", {0.4, 0.2}, {}};
    set.scores.Key = "0";
    for (int p = 1; p <= 3; ++p) {
        T_PhenoPop pop{"0." + std::to_string(p), {}};
        for (int f = 1; f <= 100; ++f) {
            T_PhenoFam fam{pop.Key + "." + std::to_string(f), {}};
            // Drawn once per family and shared by its 100 specimens, so family means scatter
            // around their population with SD 0.3.
            const double fx = 0.3 * z(gen), fy = 0.3 * z(gen);
            for (int i = 1; i <= 100; ++i) {
                const double a = z(gen), b = z(gen);
                // The second score reuses a, which correlates the two within a family. In
                // population 2, with no family shift, a = 1 and b = 0 give the point (3, 0.5).
                fam.PhenoIndiv.push_back({fam.Key + "." + std::to_string(i), {{p + fx + a}, {fy + 0.5 * a + 0.6 * b}}});
            }
            pop.PhenoFam.push_back(fam);
        }
        set.scores.PhenoPop.push_back(pop);
    }
    return set;
}

// A relative warp analysis of 100 specimens of 200 landmarks around a wavy outline.
plots::ShapeFit largeFit() {
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 0.01);
    constexpr int k = 200;
    T_MetaPopulation d;
    d.Key = "0";
    T_Population pop{"0.1", {}};
    for (int f = 1; f <= 10; ++f) {
        T_Family fam{pop.Key + "." + std::to_string(f), {}};
        for (int i = 1; i <= 10; ++i) {
            T_Individual2 ind{fam.Key + "." + std::to_string(i), {}};
            // Dividing by 0.01, the SD of noise, gives a unit normal draw, so bend has SD 0.05. It
            // is drawn once per specimen and moves all its landmarks together.
            const double bend = 0.05 * noise(gen) / 0.01;
            for (int l = 0; l < k; ++l) {
                // The radius runs between 0.8 and 1.2 with three lobes around the outline.
                const double t = 2 * M_PI * l / k, r = 1.0 + 0.2 * std::sin(3 * t);
                // The bend moves y by up to its full size where cos(t) is 1 or -1 and not at all
                // where it is 0. This gives the specimens one strong common direction of variation
                // over the independent landmark noise.
                ind.Points.push_back(
                    {r * std::cos(t) + noise(gen), 0.6 * r * std::sin(t) + bend * std::cos(t) + noise(gen)});
            }
            fam.Individual.push_back(ind);
        }
        pop.Family.push_back(fam);
    }
    d.Population.push_back(pop);
    SilentUi ui;
    // ui is declared before services and so is destroyed after it; keep that order, because
    // services is given its address.
    ScopedServices services(&ui, nullptr);
    plots::ShapeFit fit;
    fit.warps.axisName = "RW";
    std::vector<double> singular;
    Matrix loadings;
    // The singular values and loadings are outputs the figure does not need and are dropped on
    // return. A failed analysis ends the program, as there would be no fit to draw.
    if (!CalculateRelativeWarps(false, 0.0, d, fit.residuals, fit.warps.scores, singular, loadings, fit.consensus))
        std::abort();
    return fit;
}

// Shared by the three benchmarks, so their times refer to the same picture size.
const plots::Canvas kCanvas{960, 720, 96};

void BM_ScoresPicture(benchmark::State& state) {
    // Built before the loop, so simulating the specimens is not timed.
    const plots::ScoreSet set = manyScores();
    plots::Options options;
    options.familyMeans = state.range(0) != 0;
    options.outline = state.range(0) != 0 ? plots::Outline::Ellipse : plots::Outline::None;
    for (auto _ : state) {
        // The figure is rebuilt in each iteration, so the time covers both composing and painting
        // it.
        const QImage picture = plots::image(plots::scoresFigure(set, options), kCanvas);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel(std::string("30000 specimens") + (options.familyMeans ? ", family means and ellipses" : ""));
}

void BM_ScoresPictureFile(benchmark::State& state) {
    const plots::ScoreSet set = manyScores();
    // In a folder of its own: a predictable name in the shared temporary folder could be planted.
    std::string folder = (std::filesystem::temp_directory_path() / "kervano-plots-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so folder must be a writable buffer and holds the
    // real name only after this call. The path of the picture is therefore built below it.
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string path = folder + "/scores.png";
    for (auto _ : state) {
        // Each iteration saves to the same path, so the folder does not fill up with pictures
        // during a long run.
        plots::save(plots::scoresFigure(set, {}), kCanvas, path);
        benchmark::ClobberMemory();
    }
    // Runs after the loop, so the cleanup is not part of the measured time.
    std::filesystem::remove_all(folder);
    state.SetLabel("30000 specimens, written as PNG");
}

void BM_GridPicture(benchmark::State& state) {
    const plots::ShapeFit fit = largeFit();
    for (auto _ : state) {
        const QImage picture = plots::image(plots::gridFigure(fit, {}), kCanvas);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel("200 landmarks, -2 and +2 SD of RW1");
}

BENCHMARK(BM_ScoresPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScoresPictureFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the benchmarks run, and lives until main returns, so it outlasts all
    // painting.
    const plots::GuiForPainting painting;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
