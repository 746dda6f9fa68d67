// Generalised least-squares (Procrustes) superimposition of one landmark dataset.
//
// The configurations are worked on in place, through pointers in dataset order. The traces
// tr(A B^T) are sums over landmarks, centring subtracts the centroid (the centring matrix C times
// X, without forming C), the mean is accumulated in the pass that changes the configurations, and
// the 2 x 2 orthogonal Procrustes rotation is the polar factor of X^T Y in closed form; the
// library's SVD rotation decides only when that factor is not unique (X^T Y singular).
//
// The iterations work on one block that holds the configurations four side by side, so that
// four of them go through each step at once, one to a lane of GCC's element-wise vectors: each
// goes through the very operations it goes through alone. A group in which anything out of the
// ordinary happens (a rotation that is not unique, a product that could overflow, a scale factor
// that cannot be formed, a warning) goes through the step one configuration at a time instead, in
// order, as the configurations of a last, incomplete group always do. The scaling against the
// mean reaches the sum at once but the block only when a configuration is next read, so an
// iteration reads the block twice and writes it once.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "shape.h"
#include "shape_internal.h"
#include "platform/platform.h"

namespace kervano {

namespace {

using shape_detail::show;

// Four doubles as one of GCC's generic vectors. The helpers that take or return one are always
// inlined, so no call passes a vector and the baseline's calling convention for them does not
// matter. The iterations are also compiled for AVX2 (no contraction either way).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 4;
#define KERVANO_KERNEL [[gnu::always_inline]] inline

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

// <X, C> and <X, X> of one configuration (T = double) or of four side by side (T = Lanes, x[i]
// giving value i of each), without the finiteness checks.
template <class T, class X>
inline void innerAndNormSums(const X& x, const double* c, int values, T& xc, T& xx) {
    T a0 = T{}, a1 = T{}, b0 = T{}, b1 = T{};
    int i = 0;
    for (; i + 3 < values; i += 4) {
        const T x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        a0 += x0 * c[i] + x1 * c[i + 1];
        a1 += x2 * c[i + 2] + x3 * c[i + 3];
        b0 += x0 * x0 + x1 * x1;
        b1 += x2 * x2 + x3 * x3;
    }
    if (i < values) {
        const T x0 = x[i], x1 = x[i + 1];
        a0 += x0 * c[i] + x1 * c[i + 1];
        b0 += x0 * x0 + x1 * x1;
    }
    xc = a0 + a1;
    xx = b0 + b1;
}

// <X, C> and <X, X> in one pass.
inline void innerAndNorm(const double* x, const double* c, int values, double& xc, double& xx) {
    innerAndNormSums(x, c, values, xc, xx);
    finite(xc);
    finite(xx);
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

// The sums of rotationOnto: N = X^T Y on two running sums each (a, b) and |X|^2, for one
// configuration or four side by side.
template <class T>
struct RotationSums {
    T a00, a01, a10, a11, ax;
    T b00, b01, b10, b11, bx;
};

template <class T, class X>
inline RotationSums<T> rotationSums(const X& x, const double* y, int values) {
    T a00{}, a01{}, a10{}, a11{}, ax{}, b00{}, b01{}, b10{}, b11{}, bx{};
    int i = 0;
    for (; i + 3 < values; i += 4) {
        const T x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        a00 += x0 * y[i];
        a01 += x0 * y[i + 1];
        a10 += x1 * y[i];
        a11 += x1 * y[i + 1];
        ax += x0 * x0 + x1 * x1;
        b00 += x2 * y[i + 2];
        b01 += x2 * y[i + 3];
        b10 += x3 * y[i + 2];
        b11 += x3 * y[i + 3];
        bx += x2 * x2 + x3 * x3;
    }
    if (i < values) {
        const T x0 = x[i], x1 = x[i + 1];
        a00 += x0 * y[i];
        a01 += x0 * y[i + 1];
        a10 += x1 * y[i];
        a11 += x1 * y[i + 1];
        ax += x0 * x0 + x1 * x1;
    }
    return {a00, a01, a10, a11, ax, b00, b01, b10, b11, bx};
}

// The rotation from the sums of one configuration, checked: Overflow when |X|^2 or det N is not
// finite.
Rotation rotationFromSums(const RotationSums<double>& r) {
    const double n00 = r.a00 + r.b00, n01 = r.a01 + r.b01, n10 = r.a10 + r.b10, n11 = r.a11 + r.b11;
    Rotation R;
    R.norm = std::sqrt(finite(r.ax + r.bx));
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

Rotation rotationOnto(const double* x, const double* y, int values) {
    return rotationFromSums(rotationSums<double>(x, y, values));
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


// --- The block of configurations ------------------------------------------------------------

KERVANO_KERNEL Lanes load4(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KERVANO_KERNEL void store4(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// The four configurations of a group, value i of each times the scale factor still to be
// applied to it.
struct GroupValues {
    const double* p;
    Lanes pending;
    KERVANO_KERNEL Lanes operator[](int i) const { return load4(p + kLanes * i) * pending; }
};

// The configurations four side by side: value i of configuration j at
// data[(j / 4) * 4 * values + 4 * i + j % 4], with a scale factor per configuration still to be
// applied to it (1 when none).
class Block {
public:
    Block(const std::vector<Matrix*>& X, int values)
        : X_(X), values_(values), n_(static_cast<int>(X.size())),
          data_(static_cast<std::size_t>((n_ + kLanes - 1) / kLanes) * kLanes * static_cast<std::size_t>(values), 0.0),
          pending_(static_cast<std::size_t>((n_ + kLanes - 1) / kLanes) * kLanes, 1.0) {
        for (int j = 0; j < n_; ++j) {
            const double* x = X_[static_cast<std::size_t>(j)]->data().data();
            for (int i = 0; i < values_; ++i) *at(j, i) = x[i];
        }
    }
    int groups() const { return n_ / kLanes; }  // the complete ones
    int size() const { return n_; }
    double* group(int g) { return data_.data() + static_cast<std::size_t>(g) * kLanes * static_cast<std::size_t>(values_); }
    double* pending(int g) { return pending_.data() + static_cast<std::size_t>(g) * kLanes; }
    double* at(int j, int i) { return group(j / kLanes) + kLanes * i + j % kLanes; }

    // Configuration j as a matrix, its pending scale factor applied; and back.
    void load(int j, Matrix& M) {
        M.redim(values_ / 2, 2);
        double* m = M.data().data();
        double& scale = pending_[static_cast<std::size_t>(j)];
        for (int i = 0; i < values_; ++i) m[i] = *at(j, i) * scale;
        scale = 1.0;
    }
    void store(int j, const Matrix& M) {
        const double* m = M.data().data();
        for (int i = 0; i < values_; ++i) *at(j, i) = m[i];
    }
    // Every configuration back into its matrix, its pending scale factor applied.
    void writeBack() {
        for (int j = 0; j < n_; ++j) load(j, *X_[static_cast<std::size_t>(j)]);
    }

private:
    const std::vector<Matrix*>& X_;
    int values_;
    int n_;
    std::vector<double> data_;
    std::vector<double> pending_;
};

// The lanes i, j, k, l of a and b side by side (0 to 3 from a, 4 to 7 from b), with the builtin
// of the compiler at hand (the fuzz targets are built with clang).
template <int i, int j, int k, int l>
KERVANO_KERNEL Lanes shuffle(Lanes a, Lanes b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, i, j, k, l);
#else
    typedef long long Index __attribute__((vector_size(32)));
    return __builtin_shuffle(a, b, Index{i, j, k, l});
#endif
}

// sum[i] gets the four lanes of v in order: configuration j before j + 1.
KERVANO_KERNEL void addLanes(double& sum, Lanes v) { sum = (((sum + v[0]) + v[1]) + v[2]) + v[3]; }

// sum[i .. i + 3] get values i .. i + 3 (v0 ... v3, a lane per configuration) the same way: the
// four configurations turned into lanes of values, then added in order.
KERVANO_KERNEL void addLanes4(double* sum, Lanes v0, Lanes v1, Lanes v2, Lanes v3) {
    const Lanes t0 = shuffle<0, 4, 2, 6>(v0, v1);
    const Lanes t1 = shuffle<1, 5, 3, 7>(v0, v1);
    const Lanes t2 = shuffle<0, 4, 2, 6>(v2, v3);
    const Lanes t3 = shuffle<1, 5, 3, 7>(v2, v3);
    store4(sum, (((load4(sum) + shuffle<0, 1, 4, 5>(t0, t2)) + shuffle<0, 1, 4, 5>(t1, t3)) + shuffle<2, 3, 6, 7>(t0, t2)) +
                    shuffle<2, 3, 6, 7>(t1, t3));
}

// --- One iteration ------------------------------------------------------------------------------

// The rotation step for configuration j alone, as rotateScaleAccumulate on its matrix.
void rotationStepAlone(Block& block, int j, const Matrix& c, double s, double* sum, Matrix& work) {
    block.load(j, work);
    const bool ok = rotateScaleAccumulate(work, c, s, sum);
    block.store(j, work);
    if (!ok) warn("ERROR: in prodMescalar inGLSF");
}

// The rotation step for a complete group: false, with nothing changed, when a configuration of
// it needs the step alone.
KERVANO_KERNEL bool rotationStepTogether(Block& block, int g, const double* c, const double* s, int values,
                                         double* sum) {
    double* x = block.group(g);
    double* pending = block.pending(g);
    const GroupValues group{x, load4(pending)};
    const RotationSums<Lanes> r = rotationSums<Lanes>(group, c, values);
    // rotationFromSums, lane by lane, for the groups that need none of its special cases.
    const Lanes n00 = r.a00 + r.b00, n01 = r.a01 + r.b01, n10 = r.a10 + r.b10, n11 = r.a11 + r.b11;
    const Lanes norm2 = r.ax + r.bx, det = n00 * n11 - n01 * n10;
    const auto positive = det > 0.0;
    const Lanes p = positive ? n00 + n11 : n00 - n11;
    const Lanes q = positive ? n10 - n01 : n01 + n10;
    const Lanes pq = p * p + q * q;
    Lanes h = {}, norm = {};
    for (int l = 0; l < kLanes; ++l) {
        if (!std::isfinite(norm2[l]) || !std::isfinite(det[l]) || det[l] == 0.0) return false;
        h[l] = std::sqrt(pq[l]);
        norm[l] = std::sqrt(norm2[l]);
        if (!(h[l] > 0.0 && std::isfinite(h[l])) || !(norm[l] * std::fabs(s[l]) < kSafeMagnitude)) return false;
    }
    const Lanes cosine = p / h, sine = q / h;
    const Lanes r00 = cosine, r01 = positive ? -sine : sine, r10 = sine, r11 = positive ? cosine : -cosine;
    const Lanes scale = load4(s);
    auto turn = [&](int j, Lanes& u, Lanes& v) {
        const Lanes a = group[j], b = group[j + 1];
        u = (a * r00 + b * r10) * scale;
        v = (a * r01 + b * r11) * scale;
        store4(x + kLanes * j, u);
        store4(x + kLanes * (j + 1), v);
    };
    int j = 0;
    for (; j + 3 < values; j += 4) {
        Lanes u0, v0, u1, v1;
        turn(j, u0, v0);
        turn(j + 2, u1, v1);
        addLanes4(sum + j, u0, v0, u1, v1);
    }
    if (j < values) {
        Lanes u, v;
        turn(j, u, v);
        addLanes(sum[j], u);
        addLanes(sum[j + 1], v);
    }
    for (int l = 0; l < kLanes; ++l) pending[l] = 1.0;
    return true;
}

// The scaling step for configuration j alone; false when the fit ends at "Value 0".
bool scalingStepAlone(Block& block, int j, const double* cp, double cc, int values, double& s, double* sum,
                      double& largestChange, Matrix& work) {
    block.load(j, work);
    double* xj = work.data().data();
    double num = 0.0, xx = 0.0;
    innerAndNorm(xj, cp, values, num, xx);
    const double den = finite(xx * cc);
    if (den == 0.0) warn("error:denominador 0 in GLSF");
    if (num == 0.0) {
        // Scaling by 0 would wipe the configuration out: the fit ends here.
        warn("Value 0 in GLSF");
        return false;
    }
    const double beta = fsqrt(fdiv(num, den));
    const bool ok = scaleAndAccumulate(xj, values, beta, std::sqrt(xx), sum);
    block.store(j, work);
    if (!ok) warn("ERROR: in prodMescalar in GLSF");
    s = finite(beta * s);
    largestChange = std::max(largestChange, std::fabs(beta - 1.0));
    return true;
}

// The scaling step for a complete group, the factors left pending: false, with nothing changed,
// when a configuration of it needs the step alone.
KERVANO_KERNEL bool scalingStepTogether(Block& block, int g, const double* cp, double cc, int values, double* s,
                                        double* sum, double& largestChange) {
    double* pending = block.pending(g);
    const GroupValues group{block.group(g), load4(pending)};
    Lanes xc, xx;
    innerAndNormSums<Lanes>(group, cp, values, xc, xx);
    Lanes beta = {};
    for (int l = 0; l < kLanes; ++l) {
        const double den = xx[l] * cc;
        if (!std::isfinite(xc[l]) || !std::isfinite(xx[l]) || !std::isfinite(den) || den == 0.0 || xc[l] == 0.0)
            return false;
        const double q = xc[l] / den;
        if (!std::isfinite(q) || q < 0.0) return false;
        beta[l] = std::sqrt(q);
        if (!(std::sqrt(xx[l]) * beta[l] < kSafeMagnitude) || !std::isfinite(beta[l] * s[l])) return false;
    }
    const GroupValues scaled{block.group(g), load4(pending) * beta};
    int i = 0;
    for (; i + 3 < values; i += 4) addLanes4(sum + i, scaled[i], scaled[i + 1], scaled[i + 2], scaled[i + 3]);
    for (; i < values; ++i) addLanes(sum[i], scaled[i]);
    store4(pending, load4(pending) * beta);
    for (int l = 0; l < kLanes; ++l) {
        s[l] = beta[l] * s[l];
        largestChange = std::max(largestChange, std::fabs(beta[l] - 1.0));
    }
    return true;
}

// The iterations of the fit from the first mean c, ss its sum of squares; false when the fit
// ends at "Value 0".
KERVANO_KERNEL bool iterate(Block& block, Matrix& c, std::vector<double>& sum, double ss, int n, int values, i16& iterations,
             shape_detail::ProgressTask& progress) {
    const double* cp = c.data().data();
    std::vector<double> s(static_cast<std::size_t>(n), 1.0);
    Matrix work;
    iterations = 0;
    for (;;) {
        const double ssOld = ss;

        // Rotation onto the mean, then the cumulative scale factor again.
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int g = 0; g < block.groups(); ++g)
            if (!rotationStepTogether(block, g, cp, s.data() + kLanes * g, values, sum.data()))
                for (int j = kLanes * g; j < kLanes * (g + 1); ++j)
                    rotationStepAlone(block, j, c, s[static_cast<std::size_t>(j)], sum.data(), work);
        for (int j = kLanes * block.groups(); j < n; ++j)
            rotationStepAlone(block, j, c, s[static_cast<std::size_t>(j)], sum.data(), work);
        meanFromSum(c, sum, n);

        // Scaling against the new mean.
        const double cc = inner(cp, cp, values);
        double largestChange = 0.0;
        std::fill(sum.begin(), sum.end(), 0.0);
        auto alone = [&](int j) {
            return scalingStepAlone(block, j, cp, cc, values, s[static_cast<std::size_t>(j)], sum.data(),
                                    largestChange, work);
        };
        for (int g = 0; g < block.groups(); ++g)
            if (!scalingStepTogether(block, g, cp, cc, values, s.data() + kLanes * g, sum.data(), largestChange))
                for (int j = kLanes * g; j < kLanes * (g + 1); ++j)
                    if (!alone(j)) return false;
        for (int j = kLanes * block.groups(); j < n; ++j)
            if (!alone(j)) return false;
        meanFromSum(c, sum, n);
        ss = finite((1.0 - inner(cp, cp, values)) * n);
        const double delta = std::fabs(ssOld - ss);
        iterations = add16(iterations, 1);
        progress.step(iterations);
        // The sum of squares may settle before the sizes do: go on until both have.
        if (delta < kSumOfSquaresTolerance && largestChange < kScaleTolerance) return true;
    }
}

}  // namespace

Matrix GLSF(const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations, i16& iterations, bool scale) {
    // A warning that holds for many configurations (their landmarks coincide) is shown once.
    OnceEachMessage once;
    const ScopedServices warnOnce(&once, nullptr);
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

    Block block(X, values);
    const bool fitted = [&] {
        try {
            return runBest<iterate>(block, c, sum, ss, n, values, iterations, progress);
        } catch (...) {
            block.writeBack();
            throw;
        }
    }();
    block.writeBack();
    if (!fitted) return Matrix{};

    if (scale) {
        if (!divmescalar(c, dblCentroidSizeM(c))) warn("Error in last scaling");
        for (Matrix* x : X)
            if (!divmescalar(*x, dblCentroidSizeM(*x))) warn("Error in last scaling");
    }
    return c;
}

}  // namespace kervano
