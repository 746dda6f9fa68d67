// The analysis: the design, the centroid sizes as loaded, the Procrustes fit, both tables and
// their permutation tests.
#include <algorithm>
#include <cstddef>
#include <new>

#include "anova_table.h"
#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "nested_design.h"
#include "permutation_tests.h"
#include "platform/platform.h"
#include "procanova.h"

namespace kervano {

using namespace procanova;

namespace {

constexpr int kMinimumLandmarks = 3;

std::vector<const T_Individual2*> specimensInOrder(const T_MetaPopulation& dataset) {
    std::vector<const T_Individual2*> out;
    for (const T_Population& pop : dataset.Population)
        for (const T_Family& fam : pop.Family)
            for (const T_Individual2& ind : fam.Individual) out.push_back(&ind);
    return out;
}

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

ProcAnovaResults analysed(const T_MetaPopulation& dataset, const ProcAnovaOptions& options) {
    if (options.permutations < 0) throw ProcAnovaError("The number of permutations must be 0 or more");
    const NestedDesign design = nestedDesign(dataset, options.individualLabels);
    const std::vector<const T_Individual2*> specimens = specimensInOrder(dataset);
    if (specimens.size() > static_cast<std::size_t>(kInt16Max))
        throw ProcAnovaError("The dataset holds " + decimalText(static_cast<long long>(specimens.size())) +
                             " specimens; the Procrustes fit takes " + decimalText(kInt16Max) + " at the most");
    const int k = checkedLandmarks(specimens);

    // One row per specimen in the design's order: the 2k aligned coordinates, padding to a whole
    // chunk of four, then the centroid size in a chunk of its own.
    const int shapeWidth = (2 * k + 3) / 4 * 4, width = shapeWidth + 4;
    const std::size_t n = specimens.size(), w = static_cast<std::size_t>(width);
    std::vector<double> values(n * w, 0.0);
    std::vector<double> sizes(n);
    for (std::size_t j = 0; j < n; ++j) sizes[j] = centroidSize(*specimens[j]);

    ProcAnovaResults r;
    std::vector<T_MorfoPop> configurations;
    i16 iterations = 0;
    r.consensus = fitted(dataset, configurations, iterations, options.scale);
    std::vector<const Matrix*> aligned;
    for (const T_MorfoPop& pop : configurations)
        for (const T_MorfoFam& fam : pop.MFam)
            for (const T_MorfoIndiv& ind : fam.MIndiv) aligned.push_back(&ind.Matrixpoints);
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t j = static_cast<std::size_t>(design.datasetIndex[s]);
        const std::vector<double>& xy = aligned[j]->data();
        double* row = values.data() + s * w;
        std::copy(xy.begin(), xy.end(), row);
        row[shapeWidth] = sizes[j];
    }

    r.dataset = dataset.File.empty() ? dataset.Key : dataset.File;
    r.landmarks = k;
    r.specimens = static_cast<int>(n);
    r.replicates = design.levels() == 3;
    r.individuals = r.replicates ? design.units(2) : r.specimens;
    r.families = design.units(1);
    r.populations = design.units(0);
    r.scaled = options.scale;
    r.iterations = iterations;
    r.permutations = options.permutations;
    r.seed = options.seed;
    r.shape = observedTable(design, {&values, width, 0, 2 * k}, ProcAnovaVariable::Shape, 2 * k - 4);
    r.centroidSize = observedTable(design, {&values, width, shapeWidth, 1}, ProcAnovaVariable::CentroidSize, 1);
    runPermutationTests(design, values, width, {{&r.shape, {0, shapeWidth / 4}}, {&r.centroidSize, {shapeWidth / 4, 1}}},
                        options.permutations, options.seed, options.threads);
    return r;
}

}  // namespace

const char* termName(ProcAnovaTerm term) {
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

ProcAnovaResults ProcrustesAnova(const T_MetaPopulation& dataset, const ProcAnovaOptions& options) {
    try {
        return analysed(dataset, options);
    } catch (const RuntimeError& e) {
        throw ProcAnovaError("The Procrustes ANOVA failed: " + describedWithReason(e));
    } catch (const std::bad_alloc&) {
        throw ProcAnovaError("The Procrustes ANOVA failed: " + errorDescription(err::OutOfMemory));
    }
}

}  // namespace kervano
