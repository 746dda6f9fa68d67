// The genetic axes of shape scores fitted together, turned back into landmark displacements of
// the consensus, as the G matrix analysis gives them.
#include <cmath>

#include "animal.h"
#include "platform/platform.h"

namespace kervano {

namespace {

// Takes the first column, which the caller pairs with the first eigenvalue of the same
// decomposition.
std::vector<double> leadingVector(const Matrix& vectors) {
    std::vector<double> v(static_cast<std::size_t>(vectors.rows()));
    for (int i = 0; i < vectors.rows(); ++i) v[static_cast<std::size_t>(i)] = vectors(i, 0);
    return v;
}

}  // namespace

void addAnimalDisplacements(AnimalResults& r, const std::optional<mv::WarpGeometry>& warps, const std::string& note) {
    AnimalDisplacements& d = r.displacements;
    d = {};
    // Without shape scores, or with fewer than two fitted together, the result stays blank with no
    // note; the later exits each leave a reason.
    if (!r.shapeScores || r.joint.scores < 2) return;
    const mv::GeneticSummary& g = r.joint.genetics;
    if (r.joint.G.empty() || g.gEigen.values.empty()) {
        d.note = "the scores have no estimates together";
        return;
    }
    if (!warps) {
        d.note = note;
        return;
    }
    if (warps->loadings.cols() != r.values) {
        d.note = "the loadings of " + warps->source + " have " + decimalText(warps->loadings.cols()) +
                 " columns and the dataset " + decimalText(r.values) + " scores: they belong to another run";
        return;
    }
    if (!g.heritableDefined) {
        d.note = "G has no positive eigenvalue";
        return;
    }
    // G is kept positive semi-definite: without a direction of some heritability it is 0.
    if (!(g.gEigen.values.front() > 0.0) || g.heritable.values.empty() ||
        g.heritable.values.front() < kAnimalLeastHeritability) {
        d.note = "REML puts G at 0: no direction of the scores has additive genetic variance";
        return;
    }
    // The joint fit covers the leading analysed columns: with columns 1, 3, 4, 6 and 3 joint
    // scores, these are 1, 3 and 4, which pick the matching loadings.
    const std::vector<int> columns(r.columns.begin(), r.columns.begin() + r.joint.scores);
    // The square root of the eigenvalue is one genetic standard deviation along the axis: a
    // variance of 4 gives a scale of 2.
    d.geneticAxisScale = std::sqrt(g.gEigen.values.front());
    std::vector<double> axis = leadingVector(g.gEigen.vectors);
    for (double& x : axis) x *= d.geneticAxisScale;
    std::vector<double> direction = leadingVector(g.heritable.vectors);
    // The square root of d'Pd, for the direction d and P = g.Pbent, is one phenotypic standard
    // deviation along it, so this shape change is in phenotypic units and the other in genetic
    // ones.
    d.heritableDirectionScale = std::sqrt(mv::bilinear(g.Pbent, direction.data(), direction.data()));
    for (double& x : direction) x *= d.heritableDirectionScale;
    d.warps = *warps;
    d.geneticAxis = mv::displacementOf(d.warps, columns, axis);
    d.heritableDirection = mv::displacementOf(d.warps, columns, direction);
    // Both displacements are needed; an empty one means the loadings could not be inverted.
    d.defined = !d.geneticAxis.empty() && !d.heritableDirection.empty();
    if (!d.defined) d.note = "the loadings of " + d.warps.source + " are singular";
}

}  // namespace kervano
