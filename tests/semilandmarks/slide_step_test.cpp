// One specimen's slide toward a consensus, by either criterion, against what the slide must be:
// nothing moves on the consensus itself, sliders move along their tangents alone, fixed landmarks
// stay, the bending-energy slide is the least bending energy found by a minimisation written here,
// and the Procrustes slide is the foot of each perpendicular.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "morphometry/semilandmarks/semilandmarks_internal.h"
#include "tests/semilandmarks/semilandmarks_test_support.h"

namespace kervano::semilandmarks::testing {
namespace {

using detail::Configuration;
using detail::Slider;

// An outline from (-1, 0) to (1, 0) over the top and back under the bottom, each half through
// `perHalf` sliders placed unevenly, and four fixed landmarks inside: the two ends are landmarks
// 1 and 2, the inner ones 3 to 6, the upper sliders 7 on, the lower ones after them.
struct Outline {
    Configuration points;
    CurvesTable table;
};

Outline outline(int perHalf) {
    const int k = 6 + 2 * perHalf;
    Outline o;
    o.points.resize(k, 2);
    o.points.row(0) << -1, 0;
    o.points.row(1) << 1, 0;
    o.points.row(2) << -0.3, 0.1;
    o.points.row(3) << 0.2, -0.05;
    o.points.row(4) << 0.5, 0.2;
    o.points.row(5) << -0.6, -0.1;
    std::string rows;
    for (int half = 0; half < 2; ++half)
        for (int m = 0; m < perHalf; ++m) {
            const double t = M_PI * (m + 1 + 0.3 * std::sin(2.7 * m + half)) / (perHalf + 1);
            const double x = -std::cos(t), h = std::sin(t) * (1 + 0.2 * x);
            const int i = 6 + half * perHalf + m;  // index from 0
            o.points.row(i) << x, half == 0 ? 0.6 * h : -0.4 * h;
            const int before = m == 0 ? 1 : i, after = m + 1 == perHalf ? 2 : i + 2;
            rows += std::to_string(before) + "," + std::to_string(i + 1) + "," + std::to_string(after) + "\n";
        }
    o.table = tableOf(rows);
    return o;
}

// The outline smoothly bent, its sliders moved along the outline and a little off it.
Configuration specimen(const Outline& o) {
    Configuration y = o.points;
    for (Eigen::Index i = 0; i < y.rows(); ++i) {
        const double x = y(i, 0), v = y(i, 1);
        y(i, 0) = x + 0.03 * std::sin(2 * v) + 0.004 * std::sin(7.3 * i);
        y(i, 1) = v + 0.02 * std::cos(3 * x) + 0.003 * std::cos(5.1 * i);
    }
    return y;
}

// The bending energy matrix of a configuration, as the thin-plate spline defines it: the k x k
// upper-left block of the inverse of L = [U Q; Q^T 0], U_ij = r^2 log r^2, Q_i = (1, x_i, y_i),
// the inverse by Gauss-Jordan elimination with partial pivoting.
std::vector<std::vector<double>> bendingEnergy(const Configuration& m) {
    const int k = static_cast<int>(m.rows()), n = k + 3;
    std::vector<std::vector<double>> a(n, std::vector<double>(2 * n, 0.0));
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const double r2 = std::pow(m(i, 0) - m(j, 0), 2) + std::pow(m(i, 1) - m(j, 1), 2);
            a[i][j] = i == j ? 0.0 : r2 * std::log(r2);
        }
        const double q[3] = {1.0, m(i, 0), m(i, 1)};
        for (int c = 0; c < 3; ++c) a[i][k + c] = a[k + c][i] = q[c];
    }
    for (int i = 0; i < n; ++i) a[i][n + i] = 1.0;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        const double d = a[c][c];
        for (double& v : a[c]) v /= d;
        for (int r = 0; r < n; ++r)
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int j = 0; j < 2 * n; ++j) a[r][j] -= f * a[c][j];
            }
    }
    std::vector<std::vector<double>> be(k, std::vector<double>(k));
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) be[i][j] = a[i][n + j];
    return be;
}

// The unit tangent of each slider in y, from before to after.
std::vector<std::array<double, 2>> tangents(const Configuration& y, const std::vector<Slider>& sliders) {
    std::vector<std::array<double, 2>> u;
    for (const Slider& s : sliders) {
        const double dx = y(s.after, 0) - y(s.before, 0), dy = y(s.after, 1) - y(s.before, 1), l = std::hypot(dx, dy);
        u.push_back({dx / l, dy / l});
    }
    return u;
}

// The bending energy of y with each slider moved by t along its tangent: the sum over x and y of
// z^T Be z.
double energy(const std::vector<std::vector<double>>& be, const Configuration& y, const std::vector<Slider>& sliders,
              const std::vector<std::array<double, 2>>& u, const std::vector<double>& t) {
    Configuration z = y;
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        z(sliders[a].point, 0) += t[a] * u[a][0];
        z(sliders[a].point, 1) += t[a] * u[a][1];
    }
    double e = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < be.size(); ++i)
            for (std::size_t j = 0; j < be.size(); ++j)
                e += z(static_cast<Eigen::Index>(i), c) * be[i][j] * z(static_cast<Eigen::Index>(j), c);
    return e;
}

// The t of least energy by Newton's method on the energy's values alone: its gradient and Hessian
// from central differences (exact for a quadratic up to rounding), the step from Gaussian
// elimination; three steps.
std::vector<double> leastEnergy(const std::function<double(const std::vector<double>&)>& e, std::size_t s) {
    std::vector<double> t(s, 0.0);
    const double h = 1e-3;
    for (int step = 0; step < 3; ++step) {
        std::vector<std::vector<double>> a(s, std::vector<double>(s + 1));
        const auto at = [&](std::size_t i, double di, std::size_t j, double dj) {
            std::vector<double> p = t;
            p[i] += di;
            p[j] += dj;
            return e(p);
        };
        for (std::size_t i = 0; i < s; ++i) {
            a[i][s] = -(at(i, h, i, 0) - at(i, -h, i, 0)) / (2 * h);
            for (std::size_t j = 0; j < s; ++j)
                a[i][j] = (at(i, h, j, h) - at(i, h, j, -h) - at(i, -h, j, h) + at(i, -h, j, -h)) / (4 * h * h);
        }
        for (std::size_t c = 0; c < s; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < s; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            std::swap(a[c], a[pivot]);
            for (std::size_t r = c + 1; r < s; ++r) {
                const double f = a[r][c] / a[c][c];
                for (std::size_t j = c; j <= s; ++j) a[r][j] -= f * a[c][j];
            }
        }
        for (std::size_t c = s; c-- > 0;) {
            double v = a[c][s];
            for (std::size_t j = c + 1; j < s; ++j) v -= a[c][j] * a[j][s];
            a[c][s] = v / a[c][c];
        }
        for (std::size_t i = 0; i < s; ++i) t[i] += a[i][s];
    }
    return t;
}

Configuration slidByBendingEnergy(const Configuration& consensus, const std::vector<Slider>& sliders, Configuration y) {
    detail::slideByBendingEnergy(detail::bendingFrame(consensus, sliders), sliders, y);
    return y;
}

Configuration slidByProcrustes(const Configuration& consensus, const std::vector<Slider>& sliders, Configuration y) {
    detail::slideByProcrustes(consensus, sliders, y);
    return y;
}

TEST(SlideStep, OnTheConsensusNothingMoves) {
    const Outline o = outline(12);
    const auto sliders = detail::slidersOf(o.table);
    // Be annihilates the consensus's own coordinates (they are affine in themselves): t = 0.
    const Configuration be = slidByBendingEnergy(o.points, sliders, o.points);
    EXPECT_LT((be - o.points).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_EQ(slidByProcrustes(o.points, sliders, o.points), o.points);
}

TEST(SlideStep, SlidersMoveAlongTheirTangentsAndFixedLandmarksStay) {
    for (const int perHalf : {3, 12, 40}) {
        SCOPED_TRACE(perHalf);
        const Outline o = outline(perHalf);
        const auto sliders = detail::slidersOf(o.table);
        const Configuration y = specimen(o);
        const auto u = tangents(y, sliders);
        for (const bool bending : {true, false}) {
            SCOPED_TRACE(bending ? "bending energy" : "Procrustes distance");
            const Configuration slid =
                bending ? slidByBendingEnergy(o.points, sliders, y) : slidByProcrustes(o.points, sliders, y);
            std::vector<bool> slides(static_cast<std::size_t>(y.rows()), false);
            double moved = 0.0;
            for (std::size_t a = 0; a < sliders.size(); ++a) {
                const int p = sliders[a].point;
                slides[static_cast<std::size_t>(p)] = true;
                const double dx = slid(p, 0) - y(p, 0), dy = slid(p, 1) - y(p, 1);
                // No part of the move across the tangent.
                EXPECT_NEAR(dx * u[a][1] - dy * u[a][0], 0.0, 1e-16);
                moved += std::hypot(dx, dy);
            }
            EXPECT_GT(moved, 1e-3 * static_cast<double>(sliders.size()));
            for (Eigen::Index i = 0; i < y.rows(); ++i)
                if (!slides[static_cast<std::size_t>(i)]) {
                    EXPECT_EQ(slid(i, 0), y(i, 0)) << "fixed landmark " << i + 1;
                    EXPECT_EQ(slid(i, 1), y(i, 1)) << "fixed landmark " << i + 1;
                }
        }
    }
}

TEST(SlideStep, BendingEnergySlideIsTheLeastBendingEnergy) {
    // 24 and 60 sliders: more than the band the solve is preconditioned with.
    for (const int perHalf : {12, 30}) {
        SCOPED_TRACE(perHalf);
        const Outline o = outline(perHalf);
        const auto sliders = detail::slidersOf(o.table);
        const Configuration y = specimen(o);
        const auto be = bendingEnergy(o.points);
        const auto u = tangents(y, sliders);
        const auto e = [&](const std::vector<double>& t) { return energy(be, y, sliders, u, t); };
        const std::vector<double> least = leastEnergy(e, sliders.size());
        const Configuration slid = slidByBendingEnergy(o.points, sliders, y);
        std::vector<double> t;
        for (std::size_t a = 0; a < sliders.size(); ++a) {
            const int p = sliders[a].point;
            t.push_back((slid(p, 0) - y(p, 0)) * u[a][0] + (slid(p, 1) - y(p, 1)) * u[a][1]);
            EXPECT_NEAR(t[a], least[a], 1e-8) << "slider " << p + 1;
        }
        // Less energy than before, and none to be had by moving any slider a little either way.
        EXPECT_LT(e(t), e(std::vector<double>(sliders.size(), 0.0)));
        for (std::size_t a = 0; a < sliders.size(); ++a)
            for (const double d : {-1e-4, 1e-4}) {
                std::vector<double> moved = t;
                moved[a] += d;
                EXPECT_GT(e(moved), e(t));
            }
    }
}

TEST(SlideStep, ProcrustesSlideGoesToTheFootOfThePerpendicular) {
    const Outline o = outline(12);
    const auto sliders = detail::slidersOf(o.table);
    const Configuration y = specimen(o);
    const auto u = tangents(y, sliders);
    const Configuration slid = slidByProcrustes(o.points, sliders, y);
    double before = 0.0, after = 0.0, slides = 0.0;
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        const int p = sliders[a].point;
        // The consensus point lies square to the tangent from the new place.
        EXPECT_NEAR((o.points(p, 0) - slid(p, 0)) * u[a][0] + (o.points(p, 1) - slid(p, 1)) * u[a][1], 0.0, 1e-16);
        before += (y.row(p) - o.points.row(p)).squaredNorm();
        after += (slid.row(p) - o.points.row(p)).squaredNorm();
        slides += (slid.row(p) - y.row(p)).squaredNorm();
    }
    // Pythagoras: each squared distance to the consensus loses the square of the slide.
    EXPECT_NEAR(after, before - slides, 1e-15);
    EXPECT_LT(after, before);
}

TEST(SlideStep, ProcrustesDistanceOfShapes) {
    const Outline o = outline(5);
    const Configuration x = o.points;
    // A turned, scaled and moved copy is the same shape.
    Configuration turned(x.rows(), 2);
    for (Eigen::Index i = 0; i < x.rows(); ++i) {
        turned(i, 0) = 3 * (std::cos(0.7) * x(i, 0) - std::sin(0.7) * x(i, 1)) + 5;
        turned(i, 1) = 3 * (std::sin(0.7) * x(i, 0) + std::cos(0.7) * x(i, 1)) - 2;
    }
    EXPECT_NEAR(detail::squaredProcrustesDistance(x, turned), 0.0, 1e-28);
    // Against another shape: 1 - |<a, b>|^2 of the centred, unit-size configurations as complex
    // numbers, <a, b> = sum conj(a) b.
    const Configuration y = specimen(o);
    const auto unit = [](const Configuration& c) {
        std::vector<std::complex<double>> z;
        double mx = c.col(0).mean(), my = c.col(1).mean(), size = 0.0;
        for (Eigen::Index i = 0; i < c.rows(); ++i) z.emplace_back(c(i, 0) - mx, c(i, 1) - my);
        for (const auto& v : z) size += std::norm(v);
        for (auto& v : z) v /= std::sqrt(size);
        return z;
    };
    const auto a = unit(x), b = unit(y);
    std::complex<double> inner = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) inner += std::conj(a[i]) * b[i];
    EXPECT_NEAR(detail::squaredProcrustesDistance(x, y), 1.0 - std::norm(inner), 1e-15);
    EXPECT_NEAR(detail::squaredProcrustesDistance(y, x), 1.0 - std::norm(inner), 1e-15);
    EXPECT_GT(1.0 - std::norm(inner), 1e-5);
}

TEST(SlideStep, ConsensusesWithoutABendingEnergy) {
    const Outline o = outline(3);
    const auto sliders = detail::slidersOf(o.table);
    Configuration twice = o.points;
    twice.row(4) = twice.row(2);
    try {
        detail::bendingFrame(twice, sliders);
        ADD_FAILURE() << "coincident landmarks";
    } catch (const detail::CoincidentLandmarks& e) {
        EXPECT_EQ(e.first, 2);
        EXPECT_EQ(e.second, 4);
    }
    Configuration line = o.points;
    for (Eigen::Index i = 0; i < line.rows(); ++i) line(i, 1) = 2 * line(i, 0) + 1;
    EXPECT_THROW(detail::bendingFrame(line, sliders), detail::SingularSpline);
    // A specimen whose slider has its two neighbours in one place.
    Configuration y = o.points;
    y.row(sliders[1].after) = y.row(sliders[1].before);
    try {
        detail::tangentsOf(y, sliders);
        ADD_FAILURE() << "no tangent";
    } catch (const detail::NoTangent& e) {
        EXPECT_EQ(e.slider, 1u);
    }
}

}  // namespace
}  // namespace kervano::semilandmarks::testing
