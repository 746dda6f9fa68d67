// Generalised least-squares (Procrustes) superimposition of one landmark dataset.
//
// The configurations are worked on in place, through pointers in dataset order. The traces
// tr(A B^T) are sums over landmarks, centring subtracts the centroid (the centring matrix C times
// X, without forming C), the mean is accumulated in the pass that changes the configurations, and
// the 2 x 2 orthogonal Procrustes rotation is the polar factor of X^T Y in closed form; the
// library's SVD rotation decides only when that factor is not unique (X^T Y singular).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "shape.h"
#include "shape_internal.h"
#include "platform/platform.h"

namespace kervano {

namespace {

using shape_detail::show;

constexpr double kCentroidSizeTolerance = 1e-6;
constexpr double kSumOfSquaresTolerance = 1e-7;
constexpr double kScaleTolerance = 1e-10;

void warn(const char* text) { show(text, style::Exclamation); }

// <A, B> = tr(A B^T) of two configurations of k landmarks (2k values, x and y interleaved),
// summed over landmarks on two running sums so that the additions do not wait for each other.
inline double inner(const double* a, const double* b, int values) {
    double s0 = 0.0, s1 = 0.0;
    int i = 0;
    for (; i + 3 < values; i += 4) {
        s0 += a[i] * b[i] + a[i + 1] * b[i + 1];
        s1 += a[i + 2] * b[i + 2] + a[i + 3] * b[i + 3];
    }
    if (i < values) s0 += a[i] * b[i] + a[i + 1] * b[i + 1];
    return s0 + s1;
}

// <X, C> and <X, X> in one pass.
inline void innerAndNorm(const double* x, const double* c, int values, double& xc, double& xx) {
    double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
    int i = 0;
    for (; i + 3 < values; i += 4) {
        a0 += x[i] * c[i] + x[i + 1] * c[i + 1];
        a1 += x[i + 2] * c[i + 2] + x[i + 3] * c[i + 3];
        b0 += x[i] * x[i] + x[i + 1] * x[i + 1];
        b1 += x[i + 2] * x[i + 2] + x[i + 3] * x[i + 3];
    }
    if (i < values) {
        a0 += x[i] * c[i] + x[i + 1] * c[i + 1];
        b0 += x[i] * x[i] + x[i + 1] * x[i + 1];
    }
    xc = finite(a0 + a1);
    xx = finite(b0 + b1);
}

// When |X| times the factor stays below this, no product of the scaling can overflow.
constexpr double kSafeMagnitude = 1e300;

// X = X * s in place. A product that would overflow stops the scaling there (false), the
// elements before it keeping their new values.
inline bool scaleChecked(double* x, int values, double s) {
    for (int i = 0; i < values; ++i) {
        const double v = x[i] * s;
        if (!std::isfinite(v)) return false;
        x[i] = v;
    }
    return true;
}

// X = X * s, then X added to the running landmark-wise sum; norm bounds |x| over X.
inline bool scaleAndAccumulate(double* x, int values, double s, double norm, double* sum) {
    if (!(norm * std::fabs(s) < kSafeMagnitude)) {
        const bool ok = scaleChecked(x, values, s);
        for (int i = 0; i < values; ++i) sum[i] = sum[i] + x[i];
        return ok;
    }
    for (int i = 0; i < values; ++i) {
        x[i] *= s;
        sum[i] = sum[i] + x[i];
    }
    return true;
}

// The orthogonal R minimising |X R - Y| (reflections allowed): the orthogonal polar factor of
// N = X^T Y, a rotation when det N > 0 and a reflection when det N < 0. It is not unique when
// det N = 0; the library's SVD rotation decides then.
struct Rotation {
    double r00 = 1.0, r01 = 0.0, r10 = 0.0, r11 = 1.0;
    bool unique = true;
    double norm = 0.0;  // |X|, which bounds every element of X R
};

Rotation rotationOnto(const double* x, const double* y, int values) {
    double a00 = 0.0, a01 = 0.0, a10 = 0.0, a11 = 0.0, ax = 0.0;
    double b00 = 0.0, b01 = 0.0, b10 = 0.0, b11 = 0.0, bx = 0.0;
    int i = 0;
    for (; i + 3 < values; i += 4) {
        a00 += x[i] * y[i];
        a01 += x[i] * y[i + 1];
        a10 += x[i + 1] * y[i];
        a11 += x[i + 1] * y[i + 1];
        ax += x[i] * x[i] + x[i + 1] * x[i + 1];
        b00 += x[i + 2] * y[i + 2];
        b01 += x[i + 2] * y[i + 3];
        b10 += x[i + 3] * y[i + 2];
        b11 += x[i + 3] * y[i + 3];
        bx += x[i + 2] * x[i + 2] + x[i + 3] * x[i + 3];
    }
    if (i < values) {
        a00 += x[i] * y[i];
        a01 += x[i] * y[i + 1];
        a10 += x[i + 1] * y[i];
        a11 += x[i + 1] * y[i + 1];
        ax += x[i] * x[i] + x[i + 1] * x[i + 1];
    }
    const double n00 = a00 + b00, n01 = a01 + b01, n10 = a10 + b10, n11 = a11 + b11;
    Rotation R;
    R.norm = std::sqrt(finite(ax + bx));
    const double det = finite(n00 * n11 - n01 * n10);
    if (det == 0.0) {
        R.unique = false;
        return R;
    }
    const double p = det > 0.0 ? n00 + n11 : n00 - n11;
    const double q = det > 0.0 ? n10 - n01 : n01 + n10;
    double h = std::sqrt(p * p + q * q);
    if (!(h > 0.0 && std::isfinite(h))) h = std::hypot(p, q);  // squares out of range
    const double c = p / h, s = q / h;
    if (det > 0.0)
        R.r00 = c, R.r01 = -s, R.r10 = s, R.r11 = c;
    else
        R.r00 = c, R.r01 = s, R.r10 = s, R.r11 = -c;
    return R;
}

inline void applyRotation(double* x, int values, const Rotation& R) {
    for (int j = 0; j < values; j += 2) {
        const double a = x[j], b = x[j + 1];
        x[j] = a * R.r00 + b * R.r10;
        x[j + 1] = a * R.r01 + b * R.r11;
    }
}

// Rotates X onto Y.
void rotateOnto(Matrix& X, const Matrix& Y) {
    const Rotation R = rotationOnto(X.data().data(), Y.data().data(), X.rows() * 2);
    if (R.unique)
        applyRotation(X.data().data(), X.rows() * 2, R);
    else
        RotateToFit(X, Y);
}

// Rotates X onto Y, multiplies it by s and adds it to the running sum, in one pass; false when
// the multiplication overflows.
bool rotateScaleAccumulate(Matrix& X, const Matrix& Y, double s, double* sum) {
    double* x = X.data().data();
    const int values = X.rows() * 2;
    const Rotation R = rotationOnto(x, Y.data().data(), values);
    if (!R.unique || !(R.norm * std::fabs(s) < kSafeMagnitude)) {
        if (R.unique)
            applyRotation(x, values, R);
        else
            RotateToFit(X, Y);
        x = X.data().data();  // RotateToFit gives X new storage
        const bool ok = scaleChecked(x, values, s);
        for (int i = 0; i < values; ++i) sum[i] = sum[i] + x[i];
        return ok;
    }
    for (int j = 0; j < values; j += 2) {
        const double a = x[j], b = x[j + 1];
        x[j] = (a * R.r00 + b * R.r10) * s;
        x[j + 1] = (a * R.r01 + b * R.r11) * s;
        sum[j] = sum[j] + x[j];
        sum[j + 1] = sum[j + 1] + x[j + 1];
    }
    return true;
}

// The mean configuration from the running sum over n configurations.
void meanFromSum(Matrix& c, const std::vector<double>& sum, int n) {
    double* p = c.data().data();
    const double count = static_cast<double>(n);
    for (std::size_t i = 0; i < sum.size(); ++i) p[i] = finite(sum[i] / count);
}

// Step 1: the configurations array in the shape of the dataset, holding its points.
void copyPoints(const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations) {
    configurations.assign(dataset.Population.size(), T_MorfoPop{});
    for (std::size_t a = 0; a < dataset.Population.size(); ++a) {
        const T_Population& pop = dataset.Population[a];
        T_MorfoPop& mpop = configurations[a];
        mpop.MFam.resize(pop.Family.size());
        for (std::size_t b = 0; b < pop.Family.size(); ++b) {
            const T_Family& fam = pop.Family[b];
            T_MorfoFam& mfam = mpop.MFam[b];
            mfam.MIndiv.resize(fam.Individual.size());
            for (std::size_t d = 0; d < fam.Individual.size(); ++d) {
                const std::vector<T_Point2>& points = fam.Individual[d].Points;
                Matrix& m = mfam.MIndiv[d].Matrixpoints;
                m.redim(static_cast<int>(upperBound16(points.size())) + 1, 2);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    m(static_cast<int>(i), 0) = points[i].x;
                    m(static_cast<int>(i), 1) = points[i].y;
                }
            }
        }
    }
}

// Step 3: centre X and scale it to unit centroid size.
void centreAndScale(Matrix& X, int k) {
    if (X.rows() != k) {
        // C X cannot be formed: the product's warning, then the empty result fails.
        warn("Error: Check matrix product");
        raise(err::Subscript);
    }
    double* x = X.data().data();
    const int values = 2 * k;
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < values; i += 2) {
        sx += x[i];
        sy += x[i + 1];
    }
    const double mx = sx / k, my = sy / k;
    for (int i = 0; i < values; i += 2) {
        x[i] -= mx;
        x[i + 1] -= my;
    }
    const double cs1 = dblCentroidSizeM(X);
    const double cs2 = std::sqrt(finite(inner(x, x, values)));  // sqrt tr(C X X^T C) of the centred X
    if (std::fabs(cs1 - cs2) > kCentroidSizeTolerance) warn("cs1 dif cs2");
    if (!divmescalar(X, cs2)) warn("ERROR in divmescalar");
}

}  // namespace

Matrix GLSF(const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations, i16& iterations, bool scale) {
    shape_detail::ProgressTask progress("GLSF");
    copyPoints(dataset, configurations);
    std::vector<Matrix*> X = shape_detail::configurationsInOrder(configurations);
    if (X.empty()) raise(err::Subscript);
    const int k = X[0]->rows();
    if (k == 0) raise(err::Subscript);
    const int n = count16(X.size());
    const int values = 2 * k;

    for (Matrix* x : X) centreAndScale(*x, k);

    // Initial alignment onto the first configuration.
    Matrix c = *X[0];
    for (int j = 1; j < n; ++j) rotateOnto(*X[j], c);

    std::vector<double> sum(static_cast<std::size_t>(values), 0.0);
    for (const Matrix* x : X)
        for (int i = 0; i < values; ++i) sum[i] = sum[i] + x->data()[i];
    meanFromSum(c, sum, n);
    const double* cp = c.data().data();
    double ss = finite((1.0 - inner(cp, cp, values)) * n);

    std::vector<double> s(static_cast<std::size_t>(n), 1.0);
    iterations = 0;
    for (;;) {
        const double ssOld = ss;

        // Rotation onto the mean, then the cumulative scale factor again.
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int j = 0; j < n; ++j)
            if (!rotateScaleAccumulate(*X[j], c, s[j], sum.data())) warn("ERROR: in prodMescalar inGLSF");
        meanFromSum(c, sum, n);

        // Scaling against the new mean.
        const double cc = inner(cp, cp, values);
        double largestChange = 0.0;
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int j = 0; j < n; ++j) {
            double* xj = X[j]->data().data();
            double num = 0.0, xx = 0.0;
            innerAndNorm(xj, cp, values, num, xx);
            const double den = finite(xx * cc);
            if (den == 0.0) warn("error:denominador 0 in GLSF");
            if (num == 0.0) {
                // Scaling by 0 would wipe the configuration out: the fit ends here.
                warn("Value 0 in GLSF");
                return Matrix{};
            }
            const double beta = fsqrt(fdiv(num, den));
            if (!scaleAndAccumulate(xj, values, beta, std::sqrt(xx), sum.data()))
                warn("ERROR: in prodMescalar in GLSF");
            s[j] = finite(beta * s[j]);
            largestChange = std::max(largestChange, std::fabs(beta - 1.0));
        }
        meanFromSum(c, sum, n);
        ss = finite((1.0 - inner(cp, cp, values)) * n);
        const double delta = std::fabs(ssOld - ss);
        iterations = add16(iterations, 1);
        progress.step(iterations);
        // The sum of squares may settle before the sizes do: go on until both have.
        if (delta < kSumOfSquaresTolerance && largestChange < kScaleTolerance) break;
    }

    if (scale) {
        if (!divmescalar(c, dblCentroidSizeM(c))) warn("Error in last scaling");
        for (Matrix* x : X)
            if (!divmescalar(*x, dblCentroidSizeM(*x))) warn("Error in last scaling");
    }
    return c;
}

}  // namespace kervano
