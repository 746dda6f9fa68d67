// The sliding iterations: a Procrustes fit of every landmark, every specimen slid toward the
// consensus on its own (on every core), until the slid configurations stop changing. The same
// iterations in the plane and in space; the fit, the spline and the tangents take the dimension.
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "morphometry/shape/shape.h"
#include "morphometry/shape3d/shape3d.h"
#include "platform/platform.h"
#include "semilandmarks.h"
#include "semilandmarks_internal.h"
#include "specimens.h"

namespace kervano::semilandmarks {
namespace {

using detail::at;
// Shortens the internal alias for the templates below; D is written out at most uses, as in
// Configuration<2>, so that the matrix width is fixed at compile time.
template <int D>
using Configuration = detail::ConfigurationOf<D>;

// The tick in slid and the destructor of ProgressEnd both pass this text, so the closing call
// names the same task as the progress calls.
constexpr const char* kTask = "Sliding semilandmarks";

// Says that the task has ended, however it ends.
struct ProgressEnd {
    ProgressEnd() = default;
    // Not copyable, since the destructor of a copy would report the end a second time.
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;
    ~ProgressEnd() { ui().progress(kTask, -1, 0); }
};

// aligned[j] belongs to the j-th individual of individualsOf, and slid relies on that to pair it
// with previous[j] and the specimen's name.
template <int D>
struct Fit {
    std::vector<Configuration<D>> aligned;  // dataset order
    Configuration<D> consensus;
};

template <int D>
Configuration<D> configurationOf(const Matrix& m) {
    // Copies the first D columns element by element, so the matrix must have at least D of them;
    // further columns would be ignored.
    Configuration<D> c(m.rows(), D);
    for (int i = 0; i < m.rows(); ++i)
        for (int d = 0; d < D; ++d) c(i, d) = m(i, d);
    return c;
}

template <int D>
Fit<D> fitOf(const std::vector<T_MorfoPop>& configurations, const Matrix& consensus) {
    Fit<D> fit;
    fit.consensus = configurationOf<D>(consensus);
    // Populations, families and individuals are walked in the nesting that individualsOf and store
    // use; another order would pair configurations with the wrong specimens.
    for (const T_MorfoPop& pop : configurations)
        for (const T_MorfoFam& fam : pop.MFam)
            for (const T_MorfoIndiv& ind : fam.MIndiv) fit.aligned.push_back(configurationOf<D>(ind.Matrixpoints));
    return fit;
}

// The Procrustes fit the relative warps make, of the dataset as it stands.
Fit<2> fitted(const T_MetaPopulation& dataset, bool scale) {
    std::vector<T_MorfoPop> configurations;
    i16 iterations = 0;
    Matrix consensus;
    try {
        // With scale set, GLSF ends by dividing the mean and every configuration by its centroid
        // size; without it they keep the sizes the iterations gave them.
        consensus = GLSF(dataset, configurations, iterations, scale);
    } catch (const RuntimeError& e) {
        throw SemilandmarkError("the Procrustes fit failed (" + e.description + ")");
    }
    // GLSF signals this end by returning an empty mean, not by an exception: a configuration's
    // inner product with the mean was 0. The test must come before fitOf, which would make a
    // consensus without rows of it.
    if (consensus.empty())
        throw SemilandmarkError("the Procrustes fit cannot go on: it would scale a configuration by 0");
    return fitOf<2>(configurations, consensus);
}

Fit<3> fitted(const LandmarkDataset& dataset, bool scale) {
    Fit3dOptions options;
    options.scale = scale;
    const ProcrustesFit3d fit = procrustesFit3d(dataset, options);
    // The fit in space reports failure as text in its result, so it is tested here and turned into
    // the same exception type as in the plane.
    if (!fit.failure.empty()) throw SemilandmarkError("the Procrustes fit failed (" + failureClause(fit.failure) + ")");
    return fitOf<3>(fit.aligned, fit.consensus);
}

Configuration<2> pointsOf(const T_Individual2& individual) {
    Configuration<2> c(static_cast<Eigen::Index>(individual.Points.size()), 2);
    for (std::size_t i = 0; i < individual.Points.size(); ++i) {
        c(static_cast<Eigen::Index>(i), 0) = individual.Points[i].x;
        c(static_cast<Eigen::Index>(i), 1) = individual.Points[i].y;
    }
    return c;
}

Configuration<3> pointsOf(const LandmarkIndividual& individual) { return configurationOf<3>(individual.Points); }

// The configurations into the points of the individuals, in dataset order.
void store(T_MetaPopulation& dataset, const std::vector<Configuration<2>>& configurations) {
    // One running index over all the families, so the list must hold a configuration for every
    // individual in dataset order. Points are overwritten and not resized, so the row counts must
    // agree as well; neither is checked here.
    std::size_t j = 0;
    for (T_Population& pop : dataset.Population)
        for (T_Family& fam : pop.Family)
            for (T_Individual2& ind : fam.Individual) {
                const Configuration<2>& c = configurations[j++];
                for (Eigen::Index i = 0; i < c.rows(); ++i)
                    ind.Points[static_cast<std::size_t>(i)] = {c(i, 0), c(i, 1)};
            }
}

void store(LandmarkDataset& dataset, const std::vector<Configuration<3>>& configurations) {
    std::size_t j = 0;
    for (LandmarkPopulation& pop : dataset.Population)
        for (LandmarkFamily& fam : pop.Family)
            for (LandmarkIndividual& ind : fam.Individual) {
                const Configuration<3>& c = configurations[j++];
                for (int i = 0; i < static_cast<int>(c.rows()); ++i)
                    for (int d = 0; d < 3; ++d) ind.Points(i, d) = c(i, d);
            }
}

// Turns the two ways bendingFrame refuses a consensus into messages for the user. Indices count
// from 0 in the exception and from 1 in the text: first = 0 and second = 4 are reported as
// landmarks 1 and 5.
template <int D>
detail::BendingFrame frameOf(const Configuration<D>& consensus, const std::vector<detail::Slider>& sliders,
                             unsigned threads) {
    try {
        return detail::bendingFrame<D>(consensus, sliders, threads);
    } catch (const detail::CoincidentLandmarks& e) {
        throw SemilandmarkError("landmarks " + std::to_string(e.first + 1) + " and " + std::to_string(e.second + 1) +
                                " coincide in the consensus, and the bending energy needs distinct points; leave one "
                                "of them out (a curve that starts at a fixed landmark need not repeat it)");
    } catch (const detail::SingularSpline&) {
        throw SemilandmarkError(std::string("the consensus has no thin-plate spline (its landmarks lie ") +
                                (D == 2 ? "on a line" : "in one plane") +
                                "), so no bending energy to slide by; slide by Procrustes distance");
    }
}

// "2k - 4" or "3k - 7".
std::string fullDimensionsText(int dimension) { return dimension == 3 ? "3k - 7" : "2k - 4"; }

// The iterations on a dataset of dimension D.
template <int D, class Dataset>
std::pair<Dataset, SlideSummary> slid(const Dataset& dataset, const CurvesTable& curves, const SlideOptions& options) {
    // These pointers lead into the caller's dataset, not into the working copy made below, so they
    // stay valid while the copy is rewritten and finally moved out.
    const auto individuals = detail::individualsOf(dataset);
    const int k = detail::commonLandmarkCount(individuals);
    // The table is checked against k before its rows become indices, because the sliders are later
    // used to address rows of the configurations.
    checkCurves(curves, k);
    const std::vector<detail::Slider> sliders = detail::slidersOf(curves);
    const int s = static_cast<int>(sliders.size());
    if (s == 0) throw SemilandmarkError(at(curves.file, 0) + "no landmark slides; the table names no slider");
    SlideSummary summary;
    summary.landmarks = k;
    summary.sliders = s;
    summary.criterion = options.criterion;
    summary.dimension = D;
    // shapeDimensions() reads the fields set just above, so it must come after them. In the plane,
    // 4 landmarks give 2*4 - 4 = 4: with 3 sliders 1 dimension is left and the slide goes on, with
    // 4 none is left and it is refused.
    if (summary.shapeDimensions() < 1)
        throw SemilandmarkError(at(curves.file, 0) + std::to_string(s) + " of " + std::to_string(k) +
                                " landmarks slide, which leaves the shape space no dimension (" + fullDimensionsText(D) +
                                " - " + std::to_string(s) + " = " + std::to_string(summary.shapeDimensions()) +
                                "); fix more landmarks");
    const bool bending = options.criterion == SlideCriterion::BendingEnergy;
    const std::size_t n = individuals.size();
    try {
        // Declared inside the try block, so that the end of the task is reported before a handler
        // below runs, as well as on a normal return.
        ProgressEnd progressEnd;
        Dataset work = dataset;
        std::vector<Configuration<D>> previous(n), current(n);
        // The first iteration is compared with the points as they were given. They need no
        // alignment for that, since the distance centres, scales and rotates for itself.
        for (std::size_t j = 0; j < n; ++j) previous[j] = pointsOf(*individuals[j]);
        // Counted for the largest number of iterations, so a run that converges earlier stops
        // short of the total. With 10 specimens the third iteration starts from 20.
        const long total = static_cast<long>(kMaxSlideIterations) * static_cast<long>(n);
        for (int iteration = 1; iteration <= kMaxSlideIterations; ++iteration) {
            // Every landmark takes part in the fit, sliders included, and work holds the points
            // slid in the iteration before; the overload of fitted is chosen by the dataset type.
            Fit<D> fit = fitted(work, options.scale);
            // Computed once an iteration and only read by the specimens, which all slide against
            // the same consensus. It stays empty for Procrustes distance, where the consensus
            // itself is used.
            const detail::BendingFrame frame =
                bending ? frameOf<D>(fit.consensus, sliders, options.threads) : detail::BendingFrame{};
            // A slot for each specimen, so that parallel calls write to different elements and
            // need no lock.
            std::vector<double> change(n, 0.0);
            ReplicateOptions replicates;
            replicates.threads = options.threads;
            const long before = static_cast<long>(iteration - 1) * static_cast<long>(n);
            replicates.tick = [&](std::size_t done) {
                ui().progress(kTask, before + static_cast<long>(done), total);
                return true;
            };
            forEachReplicate(
                n,
                [&](std::size_t j) {
                    // The aligned configuration can be moved out because no other call reads
                    // element j; the consensus is shared and must stay as it is.
                    Configuration<D> y = std::move(fit.aligned[j]);
                    try {
                        if (bending)
                            detail::slideByBendingEnergy<D>(frame, sliders, y);
                        else
                            detail::slideByProcrustes<D>(fit.consensus, sliders, y);
                    } catch (const detail::NoTangent& e) {
                        // The exception carries a position in the slider list, and the slider
                        // found there gives the line of the table and the landmarks to name.
                        const detail::Slider& r = sliders[e.slider];
                        throw SemilandmarkError(at(curves.file, r.line) + "in specimen " +
                                                detail::specimenName(*individuals[j]) + " the neighbours of landmark " +
                                                std::to_string(r.point + 1) + " (landmarks " +
                                                std::to_string(r.before + 1) + " and " + std::to_string(r.after + 1) +
                                                ") coincide, which leaves it no direction to slide in; check them");
                    } catch (const detail::FreeSliders&) {
                        throw SemilandmarkError(
                            at(curves.file, 0) + "in specimen " + detail::specimenName(*individuals[j]) +
                            " the sliders can move without bending the configuration (their tangents allow an affine "
                            "change of it), so the bending energy has no single least value; fix a landmark on each "
                            "closed curve or slide by Procrustes distance");
                    }
                    // Must come before the move below, which takes the matrix out of y.
                    change[j] = detail::squaredProcrustesDistance<D>(y, previous[j]);
                    current[j] = std::move(y);
                },
                replicates);
            // Added up in dataset order after the parallel part, so that rounding does not depend
            // on which specimen finished first.
            double sum = 0.0;
            for (const double c : change) sum += c;
            // previous now holds the configurations just slid, for store and for the next
            // comparison; the older ones left in current are overwritten in the next iteration.
            std::swap(previous, current);
            store(work, previous);
            summary.iterations = iteration;
            // The mean over the specimens, n being at least 1 since commonLandmarkCount refuses an
            // empty dataset: changes of 2e-8, 4e-8 and 0 give 2e-8.
            summary.lastChange = sum / static_cast<double>(n);
            // A change that is not a number fails this test too and so never counts as
            // convergence. When the loop runs out instead, converged is left unset and the result
            // is still returned.
            if (summary.lastChange < kSlideTolerance) {
                summary.converged = true;
                break;
            }
        }
        // The slide moved points after the last fit, so one more fit superimposes them again; its
        // configurations are returned without another slide.
        Fit<D> last = fitted(work, options.scale);
        store(work, last.aligned);
        return {std::move(work), summary};
    } catch (const std::bad_alloc&) {
        throw SemilandmarkError("not enough memory to slide " + std::to_string(s) + " of " + std::to_string(k) +
                                " landmarks of " + std::to_string(n) + " specimens");
    }
}

}  // namespace

// Matches the exact spelling, case included, and gives no value for anything else. The texts of
// criterionName are for messages and do not parse back: "bending energy" has no hyphen.
std::optional<SlideCriterion> parseCriterion(std::string_view name) {
    if (name == "bending-energy") return SlideCriterion::BendingEnergy;
    if (name == "procrustes") return SlideCriterion::Procrustes;
    return std::nullopt;
}

std::string criterionName(SlideCriterion criterion) {
    return criterion == SlideCriterion::BendingEnergy ? "bending energy" : "Procrustes distance";
}

// For 10 sliders among 30 landmarks in the plane, 2*30 - 4 = 56 full dimensions leave 46. A run
// that did not converge is marked as having used the most iterations.
std::string describeSlide(const SlideSummary& s) {
    return std::to_string(s.sliders) + " of " + std::to_string(s.landmarks) + " landmarks slid by " +
           criterionName(s.criterion) + " in " + std::to_string(s.iterations) +
           (s.iterations == 1 ? " iteration" : " iterations") + (s.converged ? "" : ", the most there are") +
           "; the shape space has " + std::to_string(s.shapeDimensions()) + " dimensions (" +
           fullDimensionsText(s.dimension) + " = " + std::to_string(s.fullDimensions()) + ", one fewer per slider)";
}

// The iterations work on a copy, so the caller's dataset is left unchanged.
SlidDataset slideSemilandmarks(const T_MetaPopulation& dataset, const CurvesTable& curves,
                               const SlideOptions& options) {
    auto [work, summary] = slid<2>(dataset, curves, options);
    return {std::move(work), summary};
}

SlidSpaceDataset slideSemilandmarks(const LandmarkDataset& dataset, const CurvesTable& curves,
                                    const SlideOptions& options) {
    // Planar data goes through the other overload, and so through the planar fit, and is converted
    // back afterwards; any other Dimension is slid with three columns.
    if (dataset.Dimension == 2) {
        const SlidDataset plane = slideSemilandmarks(planarRecord(dataset), curves, options);
        return {planarDataset(plane.dataset), plane.summary};
    }
    auto [work, summary] = slid<3>(dataset, curves, options);
    return {std::move(work), summary};
}

}  // namespace kervano::semilandmarks
