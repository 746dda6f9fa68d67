// The genetic axis drawn as a deformation grid: landmarks shifted by the point of the axis times
// the magnification times their displacement at +1 SD, grid nodes where a thin-plate spline
// written here (and, for an affine shift, the affine map itself) puts them, and titles that say
// which direction, its share of the genetic variation and the unit of the points.
#include <cmath>
#include <stdexcept>

#include "tests/plots/plot_fixtures.h"
#include "tests/support/regional_text.h"

namespace kervano::plots::test {
namespace {

// A kite of four landmarks, no three in a line and no symmetry that would hide a swapped index.
const std::vector<Point> kKite{{0, 0}, {2, 0.2}, {1.6, 1.4}, {0.1, 0.9}};

GeneticAxes axesOf(const std::vector<Point>& geneticShift, const std::vector<Point>& heritableShift) {
    GeneticAxes a;
    a.design = "full";
    a.consensus = configuration(kKite);
    a.genetic = {configuration(geneticShift), 0.0123, 0.75, 0.5};
    a.heritable = {configuration(heritableShift), 0.00456, 0.25, 0.4};
    return a;
}

Options at(double sd, double magnify = 1.0) {
    Options o;
    o.at = sd;
    o.bothSigns = false;
    o.magnify = magnify;
    return o;
}

// The thin-plate spline through the landmarks by the kernel r^2 log r (half of r^2 log r^2, which
// rescales the weights and leaves the interpolant as it is), solved by Gauss-Jordan elimination.
class ReferenceSpline {
public:
    ReferenceSpline(const std::vector<Point>& from, const std::vector<Point>& to) : from_(from) {
        const std::size_t k = from.size(), n = k + 3;
        std::vector<std::vector<double>> m(n, std::vector<double>(n + 2, 0.0));
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < k; ++j) m[i][j] = u(from[i], from[j]);
            const double row[3] = {1.0, from[i].x, from[i].y};
            for (std::size_t c = 0; c < 3; ++c) m[i][k + c] = m[k + c][i] = row[c];
            m[i][n] = to[i].x;
            m[i][n + 1] = to[i].y;
        }
        for (std::size_t c = 0; c < n; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < n; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
            std::swap(m[c], m[pivot]);
            for (std::size_t r = 0; r < n; ++r) {
                if (r == c) continue;
                const double f = m[r][c] / m[c][c];
                for (std::size_t j = c; j < n + 2; ++j) m[r][j] -= f * m[c][j];
            }
        }
        for (std::size_t r = 0; r < n; ++r) solution_.push_back({m[r][n] / m[r][r], m[r][n + 1] / m[r][r]});
    }
    Point operator()(Point p) const {
        const std::size_t k = from_.size();
        Point out{solution_[k].x + solution_[k + 1].x * p.x + solution_[k + 2].x * p.y,
                  solution_[k].y + solution_[k + 1].y * p.x + solution_[k + 2].y * p.y};
        for (std::size_t i = 0; i < k; ++i) {
            out.x += solution_[i].x * u(p, from_[i]);
            out.y += solution_[i].y * u(p, from_[i]);
        }
        return out;
    }

private:
    static double u(Point a, Point b) {
        const double r2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
        return r2 > 0.0 ? r2 * std::log(std::sqrt(r2)) : 0.0;
    }
    std::vector<Point> from_;
    std::vector<Point> solution_;  // weights of the landmarks, then the constant, along x, along y
};

std::vector<Path> paths(const Panel& panel, bool arrows) {
    std::vector<Path> out;
    for (const Path& p : itemsOf<Path>(panel))
        if (p.arrow == arrows) out.push_back(p);
    return out;
}

TEST(GeneticAxisPicture, LandmarksAndGridFollowTheShiftTimesThePointAndTheMagnification) {
    // Landmark 1 moves right and up, landmark 3 down; at +1.5 SD magnified 2 the shape is the
    // consensus plus 3 x the shift.
    const GeneticAxes axes = axesOf({{0.1, 0.05}, {0, 0}, {0, -0.1}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    const std::vector<Point> target{{0.3, 0.15}, {2, 0.2}, {1.6, 1.1}, {0.1, 0.9}};
    const Figure square = geneticAxisFigure(axes, at(0)), moved = geneticAxisFigure(axes, at(1.5, 2));
    ASSERT_EQ(moved.panels.size(), 1u);
    const Panel& panel = moved.panels[0];
    EXPECT_EQ(panel.title, test_support::regional("+1.50 genetic SD"));

    expectPoints(itemsOf<Marks>(panel)[0].at, kKite);
    expectPoints(itemsOf<Marks>(panel)[1].at, target);
    const auto arrows = paths(panel, true);
    ASSERT_EQ(arrows.size(), kKite.size());
    for (std::size_t i = 0; i < arrows.size(); ++i) expectPoints(arrows[i].points, {kKite[i], target[i]});

    // Each node of the square grid (the picture at 0 SD) lands where the reference spline takes it.
    const ReferenceSpline spline(kKite, target);
    const auto before = paths(square.panels[0], false), after = paths(panel, false);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_GT(before.size(), 20u);
    for (std::size_t l = 0; l < before.size(); ++l) {
        ASSERT_EQ(before[l].points.size(), after[l].points.size());
        for (std::size_t i = 0; i < before[l].points.size(); ++i) expectNear(after[l].points[i], spline(before[l].points[i]), 1e-9);
    }
}

// A shear moves every point by the same map, so the whole grid is known by hand.
TEST(GeneticAxisPicture, AnAffineDirectionCarriesTheGridByThatMap) {
    std::vector<Point> shear;
    for (const Point& p : kKite) shear.push_back({0.2 * p.y, 0.0});
    const GeneticAxes axes = axesOf({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, shear);
    Options o;  // -2 and +2
    o.direction = Direction::Heritable;
    const Figure square = geneticAxisFigure(axes, at(0)), sheared = geneticAxisFigure(axes, o);
    ASSERT_EQ(sheared.panels.size(), 2u);
    EXPECT_EQ(sheared.panels[0].title, "\u22122 phenotypic SD");
    EXPECT_EQ(sheared.panels[1].title, "+2 phenotypic SD");
    const auto before = paths(square.panels[0], false);
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const double step = p == 0 ? -2 : 2;
        const auto after = paths(sheared.panels[p], false);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t l = 0; l < before.size(); ++l)
            for (std::size_t i = 0; i < before[l].points.size(); ++i) {
                const Point q = before[l].points[i];
                expectNear(after[l].points[i], {q.x + step * 0.2 * q.y, q.y}, 1e-9);
            }
    }
    EXPECT_EQ(sheared.panels[0].x.min, sheared.panels[1].x.min) << "both panels show the same stretch";
}

TEST(GeneticAxisPicture, TitlesNameTheDirectionItsShareAndTheUnit) {
    const std::vector<Point> none(kKite.size());
    const GeneticAxes axes = axesOf(none, none);
    const struct {
        Direction direction;
        double magnify;
        std::string title, unit;
    } cases[] = {
        {Direction::Genetic, 1, "Leading genetic axis (75.0 % of genetic variation, h\u00b2 0.50)",
         "in genetic standard deviations along it (SD\u00a0=\u00a0\u221aeigenvalue\u00a0=\u00a00.0123 in relative warp scores)"},
        {Direction::Heritable, 3, "Most heritable direction (h\u00b2 0.40, 25.0 % of genetic variation), magnified \u00d7 3",
         "in phenotypic standard deviations along it (SD\u00a0=\u00a00.00456 in relative warp scores)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Options o;
        o.direction = c.direction;
        o.magnify = c.magnify;
        const Figure f = geneticAxisFigure(axes, o);
        EXPECT_EQ(f.title, test_support::regional(c.title));
        EXPECT_NE(f.note.find(test_support::regional(c.unit)), std::string::npos) << f.note;
        EXPECT_NE(f.note.find("(full-sib design)"), std::string::npos) << f.note;
    }
}

TEST(GeneticAxisPicture, RefusesAnAnalysisWithoutDisplacementsAndANonPositiveMagnification) {
    const std::vector<Point> none(kKite.size());
    GeneticAxes axes = axesOf(none, none);
    EXPECT_THROW(geneticAxisFigure(axes, at(1, 0)), std::invalid_argument);
    axes.none = "G has no positive eigenvalue";
    try {
        geneticAxisFigure(axes, Options{});
        ADD_FAILURE() << "drawn without displacements";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "G has no positive eigenvalue");
    }
}

}  // namespace
}  // namespace kervano::plots::test
