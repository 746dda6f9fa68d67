// The uniform component of three-dimensional shape variation.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/shape3d/shape3d.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

using namespace shape3d_test;

// The seven similarity directions of a configuration c (3k values, all x, then all y, then z).
std::vector<std::vector<double>> similarityDirections(const Matrix& c) {
    const int k = c.rows();
    // Value a * k + i is coordinate a of landmark i, the same layout as a row of residualRows, so
    // directions and residuals can be multiplied directly.
    std::vector<std::vector<double>> out(7, std::vector<double>(3 * k, 0.0));
    for (int i = 0; i < k; ++i) {
        const double x = c(i, 0), y = c(i, 1), z = c(i, 2);
        // Directions 0 to 2 shift all landmarks along one axis; direction 3 is the configuration
        // itself, a change of size.
        for (int a = 0; a < 3; ++a) {
            out[a][a * k + i] = 1;
            out[3][a * k + i] = c(i, a);
        }
        // Directions 4 to 6 are small turns about x, y and z. A turn by a small e about z moves
        // (x, y) to (x - e y, y + e x), which gives the -y and x of direction 6. The seven are
        // neither of unit length nor orthogonal to each other.
        out[4][k + i] = -z, out[4][2 * k + i] = y;
        out[5][i] = z, out[5][2 * k + i] = -x;
        out[6][i] = -y, out[6][k + i] = x;
    }
    return out;
}

// The literal uniform component: the affine projector as what the non-affine principal warps of
// the literal bending energy leave, in each coordinate, less the projector onto the
// Gram-Schmidt basis of the similarity directions; the axes are the leading eigenvectors of the
// cross-products of the projected residuals.
struct LiteralUniform {
    LiteralFit fit;
    Matrix projector;  // 3k x 3k
    // The five leading singular values of the projected residuals, in decreasing order.
    std::vector<double> w;
    Matrix axes, scores;
};
LiteralUniform literalUniform(const Configs& data, bool scale) {
    LiteralUniform out;
    out.fit = literalFit(data, scale);
    const Matrix& c = out.fit.consensus;
    const int k = c.rows();
    const EigenPairs warps = jacobiEigen(literalBendingEnergy(c));
    Matrix P(3 * k, 3 * k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            // The energies come in decreasing order and the last four are zero, belonging to the
            // span of (1, x, y, z). Taking the first k - 4 warps out of the identity therefore
            // leaves the projector onto that span. With k = 4 the loop is empty and the whole
            // identity stays.
            double v = i == j ? 1.0 : 0.0;
            for (int m = 0; m < k - 4; ++m) v -= warps.vectors(i, m) * warps.vectors(j, m);
            for (int a = 0; a < 3; ++a) P(a * k + i, a * k + j) = v;
        }
    std::vector<std::vector<double>> basis;
    // Each direction is taken by value because it is changed here; the dot product uses the vector
    // already reduced by the earlier basis vectors, which keeps rounding errors from building up.
    for (std::vector<double> s : similarityDirections(c)) {
        for (const std::vector<double>& b : basis) {
            double d = 0;
            for (int i = 0; i < 3 * k; ++i) d += s[i] * b[i];
            for (int i = 0; i < 3 * k; ++i) s[i] -= d * b[i];
        }
        double norm = 0;
        for (double v : s) norm += v * v;
        // The length is not zero as long as the landmarks do not all lie on one line; on a line, a
        // turn about it would move nothing.
        for (double& v : s) v /= std::sqrt(norm);
        basis.push_back(s);
    }
    // Every similarity direction is affine in each coordinate, so it lies inside the space P
    // projects onto and the difference is again a projector. Its rank is 3 * 4 - 7 = 5, which is
    // why five axes are enough.
    for (const std::vector<double>& b : basis)
        for (int i = 0; i < 3 * k; ++i)
            for (int j = 0; j < 3 * k; ++j) P(i, j) -= b[i] * b[j];
    out.projector = P;
    const Matrix V = residualRows(minus(out.fit.aligned, c));
    const Matrix Y = mul(V, P);
    const EigenPairs e = jacobiEigen(mul(transpose(Y), Y));
    out.axes.redim(3 * k, 5);
    for (int m = 0; m < 5; ++m) {
        // Rounding can leave an eigenvalue that should be zero slightly negative, and its square
        // root would be NaN.
        out.w.push_back(std::sqrt(std::max(0.0, e.values[m])));
        for (int i = 0; i < 3 * k; ++i) out.axes(i, m) = e.vectors(i, m);
    }
    // The unprojected residuals serve here because an axis with a nonzero singular value lies in
    // the projector's range, so V P a = V a.
    out.scores = mul(V, out.axes);
    return out;
}

// The share of the residuals' sum of squares that the uniform scores carry.
double uniformShare(const UniformComponent3d& u) {
    // The axes are orthonormal, so the squared scores add up to the part of the residuals' sum of
    // squares that lies in their span, and the ratio runs from 0 to 1.
    const Matrix S = scoreRows(u.scores), V = residualRows(copies(u.residuals));
    return dot(S, S) / dot(V, V);
}

TEST(Uniform3d, EqualsTheLiteralAnalysisUpToTheSignOfEachAxis) {
    struct Case {
        int n, k;
        bool scale;
    };
    // In the last case four residual rows sum to zero and have rank three at most, so the fourth
    // and fifth singular values are only rounding noise.
    for (const Case& c : {Case{12, 6, false}, Case{20, 8, true}, Case{4, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.k));
        const Configs data = noisySample(c.n, c.k, 0.1, 70u + static_cast<unsigned>(c.n));
        Fixture f;
        const UniformComponent3d u = uniformComponent3d(datasetOf(data), {c.scale});
        ASSERT_EQ(u.failure, "");
        const LiteralUniform literal = literalUniform(data, c.scale);
        ASSERT_EQ(u.singularValues.size(), 5u);
        ASSERT_EQ(u.proportions.size(), 5u);
        double total = 0;
        for (double w : literal.w) total += w * w;
        const double top = literal.w[0];
        const Matrix S = scoreRows(u.scores);
        ASSERT_EQ(S.cols(), 5);
        for (int m = 0; m < 5; ++m) {
            SCOPED_TRACE(m);
            // Squares are compared because the literal values are roots of eigenvalues, whose
            // error goes with the largest one. With top = 1, an error of 1e-16 in a zero
            // eigenvalue would already be 1e-8 in its root.
            EXPECT_NEAR(u.singularValues[m] * u.singularValues[m], literal.w[m] * literal.w[m], 1e-12 * top * top);
            EXPECT_NEAR(u.proportions[m], literal.w[m] * literal.w[m] / total, 1e-10);
            // An axis is determined only if its singular value stands apart from both neighbours;
            // within a tie any rotation of the axes is equally valid. The first and last have one
            // neighbour to check.
            const bool distinct = (m == 0 || literal.w[m - 1] - literal.w[m] > 1e-6 * top) &&
                                  (m == 4 || literal.w[m] - literal.w[m + 1] > 1e-6 * top);
            if (!distinct || literal.w[m] < 1e-8) continue;
            EXPECT_LT(columnDifference(S, literal.scores, m), 1e-9);
            EXPECT_LT(columnDifference(u.axes, literal.axes, m), 1e-8);
        }
    }
}

TEST(Uniform3d, TheAxesAreUniformDirections) {
    const Configs data = noisySample(15, 7, 0.1, 5);
    Fixture f;
    const UniformComponent3d u = uniformComponent3d(datasetOf(data), {});
    ASSERT_EQ(u.failure, "");
    const int k = 7;
    ASSERT_EQ(u.axes.rows(), 3 * k);
    ASSERT_EQ(u.axes.cols(), 5);
    EXPECT_LT(largestDifference(mul(transpose(u.axes), u.axes), identity(5)), 1e-12);
    // Orthogonal to every similarity direction, and kept by the literal projector.
    for (const std::vector<double>& s : similarityDirections(u.fit.consensus))
        for (int m = 0; m < 5; ++m) {
            double d = 0;
            for (int i = 0; i < 3 * k; ++i) d += s[i] * u.axes(i, m);
            EXPECT_NEAR(d, 0.0, 1e-12);
        }
    const LiteralUniform literal = literalUniform(data, false);
    // The projector is symmetric, so multiplying the axis columns from the left leaves them
    // unchanged exactly when they lie in its range.
    EXPECT_LT(largestDifference(mul(literal.projector, u.axes), u.axes), 1e-9);
    // Scores = V axes; each axis's largest element positive.
    const Matrix V = residualRows(copies(u.residuals));
    EXPECT_LT(largestDifference(mul(V, u.axes), scoreRows(u.scores)), 1e-13);
    for (int m = 0; m < 5; ++m) {
        // An axis is defined only up to its sign; this rule settles it, so that results can be
        // repeated.
        int largest = 0;
        for (int i = 1; i < 3 * k; ++i)
            if (std::fabs(u.axes(i, m)) > std::fabs(u.axes(largest, m))) largest = i;
        EXPECT_GT(u.axes(largest, m), 0.0);
    }
    double sum = 0;
    for (double p : u.proportions) sum += p;
    // The proportions are shares of the uniform variation alone, not of all shape variation, so
    // the five must add up to 1.
    EXPECT_NEAR(sum, 1.0, 1e-14);
}

TEST(Uniform3d, AffineVariationIsUniform) {
    const Matrix base = baseShape(10);
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Configs data;
    for (int j = 0; j < 20; ++j) {
        Matrix M = identity(3);
        // Each entry moves by at most 0.05, so M stays close to the identity and never mirrors the
        // base.
        for (double& v : M.data()) v += 0.05 * u(gen);
        data.push_back(transformed(mul(base, M), randomRotation(gen), 1 + 0.5 * u(gen), u(gen), u(gen), u(gen)));
    }
    Fixture f;
    const UniformComponent3d uc = uniformComponent3d(datasetOf(data), {});
    ASSERT_EQ(uc.failure, "");
    // Affine images of one base have an affine mean and affine residuals. The share still falls
    // short of 1, because a small part of the residuals can lie along the consensus itself, a size
    // direction that the uniform axes exclude.
    EXPECT_GT(uniformShare(uc), 0.999);
}

TEST(Uniform3d, NonAffineVariationIsNotUniform) {
    const int k = 10;
    const Matrix base = baseShape(k);
    // Displacements orthogonal to (1, x, y, z) of the base in every coordinate: the non-affine
    // principal warps of the base.
    const EigenPairs warps = jacobiEigen(literalBendingEnergy(base));
    std::mt19937 gen(19);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Configs data;
    for (int j = 0; j < 20; ++j) {
        Matrix q = base;
        for (int m = 0; m < k - 4; ++m)
            for (int a = 0; a < 3; ++a) {
                // Every warp gets its own coefficient in every coordinate, 6 * 3 = 18 for each
                // individual, small enough to keep the consensus close to the base.
                const double z = 0.02 * u(gen);
                for (int i = 0; i < k; ++i) q(i, a) += z * warps.vectors(i, m);
            }
        data.push_back(transformed(q, randomRotation(gen), 1 + 0.5 * u(gen), u(gen), u(gen), u(gen)));
    }
    Fixture f;
    const UniformComponent3d uc = uniformComponent3d(datasetOf(data), {});
    ASSERT_EQ(uc.failure, "");
    // The share is not exactly 0: the affine directions are those of the fitted consensus, which
    // differs slightly from the base whose warps were used.
    EXPECT_LT(uniformShare(uc), 0.01);
}

TEST(Uniform3d, ReportsItsSteps) {
    Fixture f;
    const UniformComponent3d u = uniformComponent3d(datasetOf(noisySample(6, 6, 0.1, 3)), {});
    ASSERT_EQ(u.failure, "");
    std::vector<long> done;
    // Progress of other tasks is left out, so only this analysis's own sequence is compared.
    for (const ProgressEvent& e : f.ui.events)
        if (e.task == "Uniform component") done.push_back(e.done);
    EXPECT_EQ(done, (std::vector<long>{0, 1, 2, -1}));
    EXPECT_TRUE(f.ui.boxes.empty());
}

TEST(Uniform3d, RefusesWhatHasNoUniformComponent) {
    struct Refused {
        const char* name;
        LandmarkDataset dataset;
        std::string failure;
    };
    const Matrix base = baseShape(6);
    std::mt19937 gen(4);
    Configs same;
    // Sizes 2 to 5, positions and rotations differ but the shape does not, so after the fit the
    // residuals are rounding noise, not exact zeros, and must still be refused.
    for (int j = 0; j < 4; ++j) same.push_back(transformed(base, randomRotation(gen), 2 + j, j, j, j));
    Configs flat = noisySample(6, 6, 0.1, 7);
    // Dropping z after the random rotations leaves shapes that still vary, but all within one
    // plane. The failure must come from the flat consensus, not from missing variation.
    for (Matrix& x : flat)
        for (int i = 0; i < 6; ++i) x(i, 2) = 0.0;
    const std::vector<Refused> cases = {
        {"identical shapes", datasetOf(same),
         "The individuals have no uniform shape variation: every uniform score would be 0."},
        {"one individual", datasetOf({base}), "The uniform component needs at least two individuals."},
        {"three landmarks", datasetOf(noisySample(5, 3, 0.1, 1)),
         "The uniform component of three-dimensional landmarks needs at least four landmarks."},
        {"planar", datasetOf(flat),
         "All landmarks of the consensus lie in one plane: the thin-plate spline and the affine directions of three "
         "dimensions need landmarks off it."},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const UniformComponent3d u = uniformComponent3d(c.dataset, {});
        EXPECT_EQ(u.failure, c.failure);
        // A refusal leaves the results empty as well as giving its message.
        EXPECT_TRUE(u.axes.empty());
        EXPECT_TRUE(u.proportions.empty());
        EXPECT_TRUE(u.scores.PhenoPop.empty());
    }
}

TEST(Uniform3d, FourLandmarksAreAllUniform) {
    // Four landmarks in space have five shape dimensions, all affine.
    Fixture f;
    const UniformComponent3d u = uniformComponent3d(datasetOf(noisySample(10, 4, 0.1, 9)), {});
    ASSERT_EQ(u.failure, "");
    // No non-affine warps exist for k = 4, and 12 coordinates less 7 similarity directions leave
    // the five axes. The bound is below 1 for the residuals' small size part.
    EXPECT_GT(uniformShare(u), 0.99);
}

}  // namespace
}  // namespace kervano
