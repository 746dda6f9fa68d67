// What the shape analyses hand back beside their scores: the fit they used (checked against the
// fit itself, run alone) and the singular values behind their shares.
#include <gtest/gtest.h>

#include <vector>

#include "morphometry/shape/shape.h"
#include "tests/shape/shape_test_support.h"

namespace kervano {
namespace {

using namespace shape_test;

// Every configuration of a, as the fit lays them out, minus the consensus c: what b holds.
void expectResidualsOf(const std::vector<T_MorfoPop>& a, const Matrix& c, const std::vector<T_MorfoPop>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p)
        for (std::size_t f = 0; f < a[p].MFam.size(); ++f)
            for (std::size_t i = 0; i < a[p].MFam[f].MIndiv.size(); ++i) {
                const Matrix& x = a[p].MFam[f].MIndiv[i].Matrixpoints;
                const Matrix& r = b[p].MFam[f].MIndiv[i].Matrixpoints;
                for (int k = 0; k < x.rows(); ++k)
                    for (int d = 0; d < 2; ++d) EXPECT_EQ(r(k, d), x(k, d) - c(k, d));
            }
}

TEST(ShapeFitDetail, BothAnalysesHandBackTheFitTheyUsed) {
    Fixture f;
    const T_MetaPopulation d = datasetOf(noisySample(12, 6, 0.05, 7));
    std::vector<T_MorfoPop> alone;
    i16 iterations = 0;
    const Matrix consensus = GLSF(d, alone, iterations, false);

    std::vector<T_MorfoPop> residuals;
    T_MetaPhenoPop scores;
    std::vector<double> w;
    Matrix loadings, reference;
    ShapeFitDetail warps;
    ASSERT_TRUE(CalculateRelativeWarps(false, 0.0, d, residuals, scores, w, loadings, reference, &warps));
    EXPECT_EQ(warps.aligned, alone);
    EXPECT_EQ(warps.consensus, consensus);
    EXPECT_EQ(warps.singularValues, w);
    expectResidualsOf(warps.aligned, warps.consensus, residuals);

    std::vector<double> proportions;
    ShapeFitDetail uniform;
    ASSERT_TRUE(CalculateUniformComponent(false, d, residuals, scores, proportions, &uniform));
    EXPECT_EQ(uniform.aligned, alone);
    EXPECT_EQ(uniform.consensus, consensus);
    expectResidualsOf(uniform.aligned, uniform.consensus, residuals);
    // The proportions are the shares of the squared singular values.
    ASSERT_EQ(uniform.singularValues.size(), proportions.size());
    double total = 0.0;
    for (double s : uniform.singularValues) total += s * s;
    for (std::size_t m = 0; m < proportions.size(); ++m)
        EXPECT_NEAR(proportions[m], uniform.singularValues[m] * uniform.singularValues[m] / total, 1e-15);
}

TEST(ShapeFitDetail, LeftAsItWasWhenTheAnalysisStops) {
    Fixture f;
    const T_MetaPopulation d = datasetOf(noisySample(6, 3, 0.05, 1));  // three landmarks: too few
    std::vector<T_MorfoPop> configs;
    T_MetaPhenoPop scores;
    std::vector<double> w;
    Matrix loadings, reference;
    ShapeFitDetail detail;
    detail.singularValues = {42};
    EXPECT_FALSE(CalculateRelativeWarps(false, 0.0, d, configs, scores, w, loadings, reference, &detail));
    EXPECT_FALSE(CalculateUniformComponent(false, d, configs, scores, w, &detail));
    EXPECT_EQ(detail.singularValues, std::vector<double>{42});
    EXPECT_TRUE(detail.aligned.empty());
}

}  // namespace
}  // namespace kervano
