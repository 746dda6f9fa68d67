// The bending energy and principal warps of the three-dimensional thin-plate spline.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/shape3d/shape3d.h"
#include "platform/platform.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

using namespace shape3d_test;

// Checks the bending energy matrix and the principal warps in two ways: against the literal energy
// computed by the test support, and against properties the energy must have. Those properties are
// no cost for affine displacements and half the energy at twice the size. Configurations come from
// baseShape, in places turned, scaled and shifted so that nothing rests on a convenient position.
// The last test covers the input that has no spline, which both functions refuse by throwing a
// RuntimeError with a worded description.
TEST(BendingEnergy3d, IsTheNegatedBlockOfTheInverseOfL) {
    for (int k : {5, 6, 9, 14}) {
        SCOPED_TRACE(k);
        const Matrix X = transformed(baseShape(k), rotationAbout(1, -1, 2, 0.4), 2.5, 1, -2, 3);
        EXPECT_LT(largestDifference(bendingEnergyMatrix3d(X), literalBendingEnergy(X)), 1e-10);
    }
}

TEST(BendingEnergy3d, AffineDisplacementsCostNothing) {
    const Matrix X = baseShape(10);
    const Matrix B = bendingEnergyMatrix3d(X);
    // B (1, x, y, z) = 0.
    for (int i = 0; i < 10; ++i) {
        // One sum for each affine term: s[0] takes row i of B times the column of ones, s[1] to
        // s[3] take it times x, y and z.
        double s[4] = {};
        for (int j = 0; j < 10; ++j) {
            s[0] += B(i, j);
            for (int a = 0; a < 3; ++a) s[1 + a] += B(i, j) * X(j, a);
        }
        for (double v : s) EXPECT_NEAR(v, 0.0, 1e-10);
    }
}

TEST(BendingEnergy3d, PrincipalWarpsAreTheEigenvectorsOfTheLiteralEnergy) {
    const int k = 9;
    const Matrix X = transformed(baseShape(k), rotationAbout(0, 1, 0, 1.1), 0.7, 0, 0, 0);
    const PrincipalWarps3d warps = principalWarps3d(X);
    ASSERT_EQ(warps.energies.size(), static_cast<std::size_t>(k));
    const Matrix B = literalBendingEnergy(X);
    const EigenPairs literal = jacobiEigen(B);
    for (int m = 0; m < k; ++m) {
        SCOPED_TRACE(m);
        // The k - 4 warps that bend come first, in falling order of energy, and the four affine
        // directions fill the end. With k = 9, columns 0 to 4 bend and 5 to 8 do not.
        if (m < k - 4) {
            EXPECT_GT(warps.energies[m], 0.0);
            // The tolerance is relative to the largest eigenvalue, so values[0] has to be the
            // largest one of the literal decomposition.
            EXPECT_NEAR(warps.energies[m], literal.values[m], 1e-10 * literal.values[0]);
            if (m > 0) {
                EXPECT_GE(warps.energies[m - 1], warps.energies[m]);
            }
        } else {
            // Exact equality: an affine energy is set to zero, not left as a rounding residue.
            EXPECT_EQ(warps.energies[m], 0.0);
        }
        // B e = lambda e, and the columns are orthonormal.
        for (int i = 0; i < k; ++i) {
            double be = 0;
            for (int j = 0; j < k; ++j) be += B(i, j) * warps.warps(j, m);
            // Checking the eigenvector equation avoids comparing vectors whose sign is arbitrary.
            // For the last four columns it demands B e = 0.
            EXPECT_NEAR(be, warps.energies[m] * warps.warps(i, m), 1e-9 * literal.values[0]);
        }
    }
    EXPECT_LT(largestDifference(mul(transpose(warps.warps), warps.warps), identity(k)), 1e-12);
}

TEST(BendingEnergy3d, HalvesWhenTheConfigurationDoubles) {
    // U(r) = r doubles with the distances while the span of Q stays: (N^T U N)^-1 halves.
    const Matrix X = baseShape(8);
    Matrix Y = X;
    for (double& v : Y.data()) v *= 2;
    const Matrix B1 = bendingEnergyMatrix3d(X), B2 = bendingEnergyMatrix3d(Y);
    for (std::size_t i = 0; i < B1.data().size(); ++i) EXPECT_NEAR(B2.data()[i], B1.data()[i] / 2, 1e-10);
}

TEST(BendingEnergy3d, RefusesConfigurationsWithoutASpline) {
    struct Case {
        const char* name;
        Matrix X;
        std::string reason;
    };
    Matrix coincident = baseShape(7);
    // Rows 2 and 5 count from zero; the message counts from one and names landmarks 3 and 6.
    for (int a = 0; a < 3; ++a) coincident(5, a) = coincident(2, a);
    Matrix planar = baseShape(7);
    for (int i = 0; i < 7; ++i) planar(i, 2) = 0.5 * planar(i, 0) - planar(i, 1) + 2;  // a tilted plane
    const std::vector<Case> cases = {
        {"four landmarks", baseShape(4), "The thin-plate spline of three-dimensional landmarks needs at least five landmarks."},
        {"coincident", coincident, "Landmarks 3 and 6 coincide in the consensus: the thin-plate spline needs distinct landmarks."},
        {"planar", planar,
         "All landmarks of the consensus lie in one plane: the thin-plate spline and the affine directions of three "
         "dimensions need landmarks off it."},
        {"two columns", Matrix(6, 2), "A configuration of three-dimensional landmarks has three columns."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The try block is the loop body, so a throw from the first function still lets the second
        // be tested.
        for (int which = 0; which < 2; ++which) try {
                if (which == 0)
                    bendingEnergyMatrix3d(c.X);
                else
                    principalWarps3d(c.X);
                ADD_FAILURE() << "accepted";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.description, c.reason);
            }
    }
}

}  // namespace
}  // namespace kervano
