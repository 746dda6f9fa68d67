// Relative warps of three-dimensional landmarks: the Procrustes residuals expressed in the
// principal warps of the consensus, weighted by lambda^(-alpha/2), and their singular value
// decomposition.
//
// S = I3 (x) G with G = E_K F is block diagonal, so V S is [Vx G, Vy G, Vz G] and S H is
// [G Hx; G Hy; G Hz]; S is formed only when H completes a decomposition of fewer individuals than
// values, where S H goes through the reflectors of that decomposition.
#include <cmath>

#include "morphometry/matrix/matrix_library.h"
#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano {

using namespace shape3d_detail;

namespace {

bool keepsAffinePart(const RelativeWarps3dOptions& options) {
    switch (options.affine) {
        case AffinePart::Include:
            if (options.alpha != 0.0)
                refuse("The affine part can be kept only with ALPHA = 0: its directions have no bending energy to "
                       "weight.");
            return true;
        case AffinePart::LeaveOut:
            return false;
        case AffinePart::Ask:
            break;
    }
    return options.alpha == 0.0 &&
           ui().messageBox("Compute affine component?", style::YesNo + style::Question + style::DefaultButton2,
                           kMorphometryTitle) == answer::Yes;
}

// G = E_K F: the first K principal warps, each times its weight.
Eigen::MatrixXd weightedWarps(const Warps& warps, Eigen::Index K, double alpha) {
    Eigen::MatrixXd G = warps.E.leftCols(K);
    if (alpha != 0.0)
        for (Eigen::Index m = 0; m < K; ++m) G.col(m) *= fpow(warps.energies(m), -alpha / 2.0);
    requireFinite(G);
    return G;
}

}  // namespace

RelativeWarps3d relativeWarps3d(const LandmarkDataset& dataset, const RelativeWarps3dOptions& options) {
    return guarded<RelativeWarps3d>([&](RelativeWarps3d& result) {
        Configurations configs = configurationsOf(dataset);
        const int k = configs.k;
        if (k < 5) refuse("Relative warps of three-dimensional landmarks need at least five landmarks.");
        if (configs.n() < 2) refuse("Relative warps need at least two individuals.");
        result.affine = keepsAffinePart(options);

        int iterations = 0;
        const Configuration c = fitInPlace(configs, options.scale, iterations);
        result.fit = fitResult(dataset, configs, c, iterations);
        requireSpread(c, true);

        ProgressTask progress("Relative warps", 4);
        progress.step(0);
        const Warps warps = warpsOf(c);
        const Eigen::Index K = result.affine ? k : k - 4;
        const Eigen::MatrixXd G = weightedWarps(warps, K, options.alpha);
        progress.step(1);

        subtractConsensus(configs, c);
        result.residuals = configurationTree(dataset, configs.X, k);
        const Eigen::MatrixXd V = coordinateBlocks(configs);
        Eigen::MatrixXd A(V.rows(), 3 * K);
        for (int a = 0; a < 3; ++a) A.middleCols(a * K, K).noalias() = V.middleCols(a * k, k) * G;
        progress.step(2);

        Decomposition svd(A);
        A.resize(0, 0);
        if (svd.allZero())
            refuse("The individuals do not differ in shape: there is no variation for relative warps.");
        progress.step(3);

        Eigen::MatrixXd R;
        if (V.rows() >= 3 * K) {
            const Eigen::MatrixXd H = svd.timesH(Eigen::MatrixXd::Identity(3 * K, 3 * K));
            R.resize(3 * k, 3 * K);
            for (int a = 0; a < 3; ++a) R.middleRows(a * k, k).noalias() = G * H.middleRows(a * K, K);
        } else {
            Eigen::MatrixXd S = Eigen::MatrixXd::Zero(3 * k, 3 * K);
            for (int a = 0; a < 3; ++a) S.block(a * k, a * K, k, K) = G;
            R = svd.timesH(std::move(S));
        }
        requireFinite(R);
        signAxes(R, svd.scores());
        progress.step(4);

        result.scores = scoreDataset3d(dataset, svd.scores());
        result.singularValues = svd.values();
        result.loadings = toMatrix(R);
    });
}

}  // namespace kervano
