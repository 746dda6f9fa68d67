// The analysis: the design, the centroid sizes as loaded, the Procrustes fit, both tables and
// their permutation tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "anova_table.h"
#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "morphometry/shape3d/shape3d.h"
#include "nested_design.h"
#include "permutation_tests.h"
#include "platform/platform.h"
#include "procanova.h"

namespace kervano {

using namespace procanova;

namespace {

// Three landmarks are the fewest that leave a shape room to vary: 6 - 4 = 2 dimensions in the
// plane and 9 - 7 = 2 in space, where two landmarks would leave 0 and -1.
constexpr int kMinimumLandmarks = 3;

// The pointers go into dataset, which must stay alive and unchanged while they are used. Sizes
// follow this nesting order, and the same index later picks a specimen's size and its aligned
// configuration.
std::vector<const T_Individual2*> specimensInOrder(const T_MetaPopulation& dataset) {
    std::vector<const T_Individual2*> out;
    for (const T_Population& pop : dataset.Population)
        for (const T_Family& fam : pop.Family)
            for (const T_Individual2& ind : fam.Individual) out.push_back(&ind);
    return out;
}

// The list must not be empty, as its first specimen sets the count the others have to match.
// Unequal counts are reported ahead of too few landmarks.
int checkedLandmarks(const std::vector<const T_Individual2*>& specimens) {
    const std::size_t k = specimens.front()->Points.size();
    for (const T_Individual2* s : specimens)
        if (s->Points.size() != k)
            throw ProcAnovaError("Specimen " + s->Key + " has " + decimalText(static_cast<long long>(s->Points.size())) +
                                 " landmarks; the first has " + decimalText(static_cast<long long>(k)));
    if (k < static_cast<std::size_t>(kMinimumLandmarks))
        throw ProcAnovaError("A Procrustes ANOVA needs at least " + decimalText(kMinimumLandmarks) +
                             " landmarks; the specimens have " + decimalText(static_cast<long long>(k)));
    return static_cast<int>(k);
}

double centroidSize(const T_Individual2& specimen) {
    T_Point2 centroid;
    double size = 0.0;
    // The size is measured from the centroid, so the centroid has to be filled in first; the ||
    // keeps that order and skips the size when the centroid fails.
    if (!blnCentroid(specimen, centroid) || !blnCentroidSize(specimen, centroid, size))
        throw ProcAnovaError("The centroid size of specimen " + specimen.Key + " is beyond the range of numbers");
    // Such a configuration has no shape: the fit would have to scale it by 1 / 0.
    if (size == 0.0) throw ProcAnovaError("Specimen " + specimen.Key + " has all its landmarks at one point");
    return size;
}

// The aligned configurations (or nothing when the fit ends at "Value 0").
Matrix fitted(const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations, i16& iterations, bool scale) {
    try {
        Matrix consensus = GLSF(dataset, configurations, iterations, scale);
        if (consensus.empty()) throw ProcAnovaError("The Procrustes fit could not scale a configuration (Value 0 in GLSF)");
        return consensus;
    } catch (const RuntimeError& e) {
        throw ProcAnovaError("The Procrustes fit failed: " + describedWithReason(e));
    }
}

// What either dimension's fit gives the tables: per specimen in dataset order its aligned
// configuration (k x d) and its centroid size as loaded.
struct Fitted {
    // The planar path leaves d at 2; the three-dimensional one sets it to 3.
    int k = 0, d = 2;
    std::vector<double> sizes;
    std::vector<T_MorfoPop> configurations;
    Matrix consensus;
    int iterations = 0;
};

// Both dataset overloads call this first, so a negative count is refused before any work on the
// specimens. Zero is accepted.
void checkPermutations(const ProcAnovaOptions& options) {
    if (options.permutations < 0) throw ProcAnovaError("The number of permutations must be 0 or more");
}

void checkCount(std::size_t specimens) {
    if (specimens > static_cast<std::size_t>(kInt16Max))
        throw ProcAnovaError("The dataset holds " + decimalText(static_cast<long long>(specimens)) +
                             " specimens; the Procrustes fit takes " + decimalText(kInt16Max) + " at the most");
}

// Both tables and their tests, for the design of the dataset and f its fit.
ProcAnovaResults analysed(const NestedDesign& design, const std::string& name, Fitted f,
                          const ProcAnovaOptions& options) {
    // Ten planar landmarks give 20 coordinates, 20 - 1 - 2 - 1 = 16 shape dimensions and rows of
    // 20 + 4 = 24 values. Ten in space give 30 coordinates, 30 - 1 - 3 - 3 = 23 dimensions, and
    // rows of 32 + 4 = 36, two of them padding.
    const int k = f.k, coordinates = f.d * k;
    // The shape space has dk - 1 - d - d(d - 1)/2 dimensions: 2k - 4 in the plane, 3k - 7 in space.
    const int goodall = coordinates - 1 - f.d - f.d * (f.d - 1) / 2;

    // One row per specimen in the design's order: the dk aligned coordinates, padding to a whole
    // chunk of four, then the centroid size in a chunk of its own.
    const int shapeWidth = (coordinates + 3) / 4 * 4, width = shapeWidth + 4;
    const std::size_t n = f.sizes.size(), w = static_cast<std::size_t>(width);
    // The zeros matter: the padding and the three cells after the centroid size are never written,
    // yet the permutation tests are handed whole chunks that include them.
    std::vector<double> values(n * w, 0.0);

    ProcAnovaResults r;
    // Only the consensus is moved out. The configurations stay in f, because aligned points at
    // their matrices until the rows are copied.
    r.consensus = std::move(f.consensus);
    std::vector<const Matrix*> aligned;
    for (const T_MorfoPop& pop : f.configurations)
        for (const T_MorfoFam& fam : pop.MFam)
            for (const T_MorfoIndiv& ind : fam.MIndiv) aligned.push_back(&ind.Matrixpoints);
    for (std::size_t s = 0; s < n; ++s) {
        // Row s belongs to the design's s-th specimen, which may stand elsewhere in the dataset.
        // If datasetIndex[0] is 5, row 0 takes the sixth specimen loaded. Coordinates and size
        // must both use j, or a row would mix two specimens.
        const std::size_t j = static_cast<std::size_t>(design.datasetIndex[s]);
        const std::vector<double>& xy = aligned[j]->data();
        double* row = values.data() + s * w;
        // The whole matrix is copied, so it must hold no more than the dk coordinates; the equal
        // landmark counts checked before the fit are what the row width relies on.
        std::copy(xy.begin(), xy.end(), row);
        row[shapeWidth] = f.sizes[j];
    }

    r.dataset = name;
    r.landmarks = k;
    r.specimens = static_cast<int>(n);
    // With a third level, several specimens can belong to one individual and the design counts the
    // individuals; without it each specimen counts as its own individual.
    r.replicates = design.levels() == 3;
    r.individuals = r.replicates ? design.units(2) : r.specimens;
    r.families = design.units(1);
    r.populations = design.units(0);
    r.scaled = options.scale;
    r.iterations = f.iterations;
    r.permutations = options.permutations;
    r.seed = options.seed;
    // The braces give the first column and the number of columns: the shape takes its dk
    // coordinates without the padding, the centroid size the single column after it.
    r.shape = observedTable(design, {&values, width, 0, coordinates}, ProcAnovaVariable::Shape, goodall);
    r.centroidSize = observedTable(design, {&values, width, shapeWidth, 1}, ProcAnovaVariable::CentroidSize, 1);
    // Here the ranges are in chunks of four, not columns: with 20 coordinates the shape has chunks
    // 0 to 4 and the size chunk 5. The tables are passed by address, so both observed tables must
    // be in place before this call.
    runPermutationTests(design, values, width, {{&r.shape, {0, shapeWidth / 4}}, {&r.centroidSize, {shapeWidth / 4, 1}}},
                        options.permutations, options.seed, options.threads);
    return r;
}

ProcAnovaResults analysed(const T_MetaPopulation& dataset, const ProcAnovaOptions& options) {
    checkPermutations(options);
    const NestedDesign design = nestedDesign(dataset, options.individualLabels);
    const std::vector<const T_Individual2*> specimens = specimensInOrder(dataset);
    checkCount(specimens.size());
    Fitted f;
    f.k = checkedLandmarks(specimens);
    // Sizes come from the points as loaded, not from the aligned ones, which the fit may have
    // scaled.
    for (const T_Individual2* s : specimens) f.sizes.push_back(centroidSize(*s));
    i16 iterations = 0;
    f.consensus = fitted(dataset, f.configurations, iterations, options.scale);
    f.iterations = iterations;
    return analysed(design, dataset.File.empty() ? dataset.Key : dataset.File, std::move(f), options);
}

ProcAnovaResults analysed(const LandmarkDataset& dataset, const ProcAnovaOptions& options) {
    checkPermutations(options);
    // The design reads the tree's keys only.
    T_MetaPopulation tree;
    tree.File = dataset.File;
    tree.Key = dataset.Key;
    std::vector<const LandmarkIndividual*> specimens;
    for (const auto& pop : dataset.Population) {
        // The reference p is used only within this pass, so a later append that moves the vector's
        // elements does no harm. The same holds for t below.
        T_Population& p = tree.Population.emplace_back(T_Population{pop.Key, {}});
        for (const auto& fam : pop.Family) {
            T_Family& t = p.Family.emplace_back(T_Family{fam.Key, {}});
            for (const auto& ind : fam.Individual) {
                t.Individual.push_back({ind.Key, {}});
                // Each specimen is listed in the same step as its key enters the tree, so the
                // design's dataset indices also fit this list and the sizes made from it.
                specimens.push_back(&ind);
            }
        }
    }
    const NestedDesign design = nestedDesign(tree, options.individualLabels);
    checkCount(specimens.size());
    if (dataset.Dimension != 3) throw ProcAnovaError("The dataset is not three-dimensional");
    Fitted f;
    f.d = 3;
    f.k = specimens.front()->Points.rows();
    for (const LandmarkIndividual* s : specimens) {
        if (s->Points.rows() != f.k)
            throw ProcAnovaError("Specimen " + s->Key + " has " + decimalText(s->Points.rows()) +
                                 " landmarks; the first has " + decimalText(f.k));
        const double size = centroidSize3d(s->Points);
        // This must come before the test for zero, which a NaN would pass.
        if (!std::isfinite(size))
            throw ProcAnovaError("The centroid size of specimen " + s->Key + " is beyond the range of numbers");
        if (size == 0.0) throw ProcAnovaError("Specimen " + s->Key + " has all its landmarks at one point");
        f.sizes.push_back(size);
    }
    // Tested after the loop, so a fault in a single specimen is reported ahead of too few
    // landmarks.
    if (f.k < kMinimumLandmarks)
        throw ProcAnovaError("A Procrustes ANOVA needs at least " + decimalText(kMinimumLandmarks) +
                             " landmarks; the specimens have " + decimalText(f.k));
    Fit3dOptions fit;
    fit.scale = options.scale;
    ProcrustesFit3d result = procrustesFit3d(dataset, fit);
    // This fit reports failure as text in its result, so the text has to be looked at before the
    // configurations are taken.
    if (!result.failure.empty()) throw ProcAnovaError("The Procrustes fit failed: " + result.failure);
    f.configurations = std::move(result.aligned);
    f.consensus = std::move(result.consensus);
    f.iterations = result.iterations;
    return analysed(design, dataset.File.empty() ? dataset.Key : dataset.File, std::move(f), options);
}

}  // namespace

const char* termName(ProcAnovaTerm term) {
    // There is no default case; a value outside the enumeration ends at "residual" as well.
    switch (term) {
        case ProcAnovaTerm::Population: return "population";
        case ProcAnovaTerm::Family: return "family";
        case ProcAnovaTerm::Individual: return "individual";
        case ProcAnovaTerm::Residual: break;
    }
    return "residual";
}

const char* variableName(ProcAnovaVariable variable) {
    return variable == ProcAnovaVariable::Shape ? "shape" : "centroid_size";
}

namespace {

// The dataset's type picks the planar or the spatial analysed. Running out of memory is turned
// into a ProcAnovaError like a RuntimeError; exceptions of unrelated types pass through unchanged.
template <class Dataset>
ProcAnovaResults trapped(const Dataset& dataset, const ProcAnovaOptions& options) {
    try {
        return analysed(dataset, options);
    } catch (const RuntimeError& e) {
        throw ProcAnovaError("The Procrustes ANOVA failed: " + describedWithReason(e));
    } catch (const std::bad_alloc&) {
        throw ProcAnovaError("The Procrustes ANOVA failed: " + errorDescription(err::OutOfMemory));
    }
}

}  // namespace

ProcAnovaResults ProcrustesAnova(const T_MetaPopulation& dataset, const ProcAnovaOptions& options) {
    return trapped(dataset, options);
}

ProcAnovaResults ProcrustesAnova(const LandmarkDataset& dataset, const ProcAnovaOptions& options) {
    return trapped(dataset, options);
}

}  // namespace kervano
