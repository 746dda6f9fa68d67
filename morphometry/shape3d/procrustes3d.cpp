// Generalised least-squares (Procrustes) superimposition of three-dimensional configurations:
// the iteration and stop rule of the 2-D fit, each rotation the proper one of the singular
// value decomposition of the cross-product matrix.
//
// The configurations are one block, a row of 3k values x0, y0, z0, x1, ... per configuration in
// dataset order; a pass turns or scales each row in place and adds it to the next mean.
#include <algorithm>
#include <cmath>
#include <string>

#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano {

namespace shape3d_detail {

namespace {

constexpr double kSumOfSquaresTolerance = 1e-7;
constexpr double kScaleTolerance = 1e-10;
constexpr int kMostIterations = 32767;
// A centred configuration smaller than this share of its coordinates' magnitude is rounding
// left by the centring of landmarks that all stand at one point.
constexpr double kNoSize = 1e-12;

// N = X^T Y of two configurations of k landmarks (3k values x0, y0, z0, ...).
Eigen::Matrix3d crossProduct(const double* x, const double* y, int k) {
    double n00 = 0, n01 = 0, n02 = 0, n10 = 0, n11 = 0, n12 = 0, n20 = 0, n21 = 0, n22 = 0;
    for (int i = 0; i < 3 * k; i += 3) {
        const double a = x[i], b = x[i + 1], c = x[i + 2];
        const double p = y[i], q = y[i + 1], r = y[i + 2];
        n00 += a * p, n01 += a * q, n02 += a * r;
        n10 += b * p, n11 += b * q, n12 += b * r;
        n20 += c * p, n21 += c * q, n22 += c * r;
    }
    Eigen::Matrix3d N;
    N << n00, n01, n02, n10, n11, n12, n20, n21, n22;
    return N;
}

// x = x R s, added to sum.
void turnScaleAdd(double* x, int k, const Eigen::Matrix3d& R, double s, double* sum) {
    for (int i = 0; i < 3 * k; i += 3) {
        const double a = x[i], b = x[i + 1], c = x[i + 2];
        for (int col = 0; col < 3; ++col) {
            x[i + col] = (a * R(0, col) + b * R(1, col) + c * R(2, col)) * s;
            sum[i + col] += x[i + col];
        }
    }
}

// Centres configuration j and scales it to unit centroid size.
void centreAndScale(Configurations& configs, int j) {
    auto X = configs.at(j);
    const double magnitude = X.cwiseAbs().maxCoeff();
    X.rowwise() -= X.colwise().mean();
    const double size = X.norm();
    if (!(size > kNoSize * magnitude * std::sqrt(static_cast<double>(configs.k))))
        refuse("Individual " + configs.individuals[static_cast<std::size_t>(j)]->Key +
               " has all its landmarks at one point: it has no size to scale.");
    X /= size;
}

}  // namespace

Configuration fitInPlace(Configurations& configs, bool scale, int& iterations) {
    ProgressTask progress("GLSF", 0);
    const int n = configs.n(), k = configs.k, values = 3 * k;
    for (int j = 0; j < n; ++j) centreAndScale(configs, j);

    // Rotation onto the first configuration, which stays as it is.
    Configuration c = configs.at(0);
    Eigen::RowVectorXd sum = configs.X.row(0);
    for (int j = 1; j < n; ++j) {
        double* x = configs.X.row(j).data();
        turnScaleAdd(x, k, properRotation(crossProduct(x, c.data(), k)), 1.0, sum.data());
    }
    const auto meanOf = [&](const Eigen::RowVectorXd& total) {
        for (int i = 0; i < values; ++i) c.data()[i] = finite(total(i) / n);
    };
    meanOf(sum);
    double ss = finite((1.0 - c.squaredNorm()) * n);

    std::vector<double> s(static_cast<std::size_t>(n), 1.0);
    iterations = 0;
    for (;;) {
        const double ssOld = ss;

        // Rotation onto the mean, then the cumulative scale factor again.
        sum.setZero();
        for (int j = 0; j < n; ++j) {
            double* x = configs.X.row(j).data();
            turnScaleAdd(x, k, properRotation(crossProduct(x, c.data(), k)), s[static_cast<std::size_t>(j)], sum.data());
        }
        meanOf(sum);

        // Scaling against the new mean.
        const double cc = finite(c.squaredNorm());
        double largestChange = 0.0;
        sum.setZero();
        for (int j = 0; j < n; ++j) {
            auto X = configs.X.row(j);
            const double num = finite(X.dot(Eigen::Map<const Eigen::RowVectorXd>(c.data(), values)));
            const double den = finite(X.squaredNorm() * cc);
            if (den == 0.0) refuse("The mean configuration of the fit has no size: the configurations cancel out.");
            if (!(num > 0.0))
                refuse("Individual " + configs.individuals[static_cast<std::size_t>(j)]->Key +
                       " has nothing in common with the mean configuration: it cannot be scaled onto it.");
            const double beta = std::sqrt(num / den);
            X *= beta;
            sum += X;
            double& sj = s[static_cast<std::size_t>(j)];
            sj = finite(beta * sj);
            largestChange = std::max(largestChange, std::fabs(beta - 1.0));
        }
        meanOf(sum);
        ss = finite((1.0 - c.squaredNorm()) * n);
        const double delta = std::fabs(ssOld - ss);
        if (iterations == kMostIterations)
            refuse("The Procrustes fit did not settle in " + std::to_string(kMostIterations) + " iterations.");
        ++iterations;
        progress.step(iterations);
        // The sum of squares may settle before the sizes do: go on until both have.
        if (delta < kSumOfSquaresTolerance && largestChange < kScaleTolerance) break;
    }

    if (scale) {
        const double size = c.norm();
        if (!(size > 0.0)) refuse("The mean configuration of the fit has no size: the configurations cancel out.");
        c /= size;
        for (int j = 0; j < n; ++j) configs.X.row(j) /= configs.X.row(j).norm();
    }
    requireFinite(configs.X);
    return c;
}

}  // namespace shape3d_detail

ProcrustesFit3d procrustesFit3d(const LandmarkDataset& dataset, const Fit3dOptions& options) {
    using namespace shape3d_detail;
    return guarded<ProcrustesFit3d>([&](ProcrustesFit3d& result) {
        Configurations configs = configurationsOf(dataset);
        int iterations = 0;
        const Configuration consensus = fitInPlace(configs, options.scale, iterations);
        result = fitResult(dataset, configs, consensus, iterations);
    });
}

}  // namespace kervano
