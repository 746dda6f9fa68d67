// The uniform (affine) component of three-dimensional shape variation.
//
// The affine displacements of the consensus are the columns of Q = (1, x, y, z) in each
// coordinate: twelve directions, an orthonormal basis of which is the Householder basis of Q in
// each coordinate block. The seven similarity directions lie among them; the five directions of
// that span orthogonal to them are the last five columns of the Householder Q of their
// coordinates in the affine basis.
#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano {

using namespace shape3d_detail;

namespace {

constexpr int kAffine = 12;
constexpr int kSimilarity = 7;

// The orthonormal basis (3k x 5, all x, then all y, then all z) of the uniform directions.
Eigen::MatrixXd uniformBasis(const Configuration& c) {
    const Eigen::Index k = c.rows();
    const Eigen::MatrixXd q = affineBasis(c).affine;
    Eigen::MatrixXd affine = Eigen::MatrixXd::Zero(3 * k, kAffine);
    for (int a = 0; a < 3; ++a) affine.block(a * k, 4 * a, k, 4) = q;

    // Translations, scaling, and the rotations about x, y and z (e_a x c_i).
    Eigen::MatrixXd similarity = Eigen::MatrixXd::Zero(3 * k, kSimilarity);
    for (int a = 0; a < 3; ++a) {
        similarity.block(a * k, a, k, 1).setOnes();
        similarity.block(a * k, 3, k, 1) = c.col(a);
    }
    const auto block = [&](int column, int coordinate) { return similarity.block(coordinate * k, column, k, 1); };
    block(4, 1) = -c.col(2);
    block(4, 2) = c.col(1);
    block(5, 0) = c.col(2);
    block(5, 2) = -c.col(0);
    block(6, 0) = -c.col(1);
    block(6, 1) = c.col(0);

    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(affine.transpose() * similarity);
    Eigen::MatrixXd within = Eigen::MatrixXd::Identity(kAffine, kAffine);
    within.applyOnTheLeft(qr.householderQ());
    return affine * within.rightCols(kUniformAxes3d);
}

}  // namespace

UniformComponent3d uniformComponent3d(const LandmarkDataset& dataset, const Uniform3dOptions& options) {
    return guarded<UniformComponent3d>([&](UniformComponent3d& result) {
        Configurations configs = configurationsOf(dataset);
        const int k = configs.k;
        if (k < 4) refuse("The uniform component of three-dimensional landmarks needs at least four landmarks.");
        if (configs.n() < 2) refuse("The uniform component needs at least two individuals.");

        int iterations = 0;
        const Configuration c = fitInPlace(configs, options.scale, iterations);
        result.fit = fitResult(dataset, configs, c, iterations);
        requireSpread(c, false);

        ProgressTask progress("Uniform component", 2);
        progress.step(0);
        const Eigen::MatrixXd U = uniformBasis(c);
        subtractConsensus(configs, c);
        result.residuals = configurationTree(dataset, configs.X, k);
        const Eigen::MatrixXd Y = coordinateBlocks(configs) * U;
        progress.step(1);

        Decomposition svd(Y);
        if (svd.allZero()) refuse("The individuals have no uniform shape variation: every uniform score would be 0.");
        Eigen::MatrixXd axes = svd.timesH(U);
        signAxes(axes, svd.scores());
        progress.step(2);

        double total = 0.0;
        for (double w : svd.values()) total += w * w;
        for (double w : svd.values()) result.proportions.push_back(finite(w * w / total));
        result.scores = scoreDataset3d(dataset, svd.scores());
        result.singularValues = svd.values();
        result.axes = toMatrix(axes);
    });
}

}  // namespace kervano
