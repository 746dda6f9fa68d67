// Resampling: each curve's points replaced by points equally spaced by arc length along the
// polyline through them, every specimen getting the same count.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "morphometry/shape3d/shape3d.h"
#include "semilandmarks.h"
#include "semilandmarks_internal.h"
#include "specimens.h"

namespace kervano::semilandmarks {
namespace {

using detail::at;

// A point of either dimension.
template <int D>
using Point = std::array<double, D>;

template <int D>
double distance(const Point<D>& a, const Point<D>& b) {
    if constexpr (D == 2)
        return std::hypot(b[0] - a[0], b[1] - a[1]);
    else
        return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

// `count` points along the polyline through `path` at arc lengths from * L / parts, from + 1 ...
// (L its length); the polyline must have a length.
template <int D>
std::vector<Point<D>> spaced(const std::vector<Point<D>>& path, int from, int count, int parts) {
    std::vector<double> along(path.size(), 0.0);
    for (std::size_t m = 1; m < path.size(); ++m) along[m] = along[m - 1] + distance<D>(path[m - 1], path[m]);
    const double length = along.back();
    std::vector<Point<D>> out;
    std::size_t m = 0;  // the segment path[m] .. path[m + 1]
    for (int j = from; j < from + count; ++j) {
        const double target = length * j / parts;
        while (m + 2 < path.size() && along[m + 1] < target) ++m;
        const double span = along[m + 1] - along[m];
        const double f = span > 0.0 ? std::min(1.0, std::max(0.0, (target - along[m]) / span)) : 0.0;
        Point<D>& p = out.emplace_back();
        for (int d = 0; d < D; ++d) p[d] = path[m][d] + f * (path[m + 1][d] - path[m][d]);
    }
    return out;
}

// The new numbering of a table's curves resampled to `points` points each, after its checks.
struct Plan {
    std::vector<Curve> curves;
    std::set<int> sliding;            // landmarks that slide now
    std::vector<int> firstSliderOf;   // curve index by landmark, -1 for none
    int points = 0;
    long total = 0;                   // landmarks after the resampling
    CurvesTable table;                // of the new numbering
};

// Refused: fewer than 3 points a curve, before anything else.
void requirePoints(int points) {
    if (points < 3)
        throw SemilandmarkError("resampling needs at least 3 points a curve, not " + std::to_string(points));
}

Plan planOf(const CurvesTable& table, int k, int points, const std::string& file) {
    checkCurves(table, k);
    Plan plan;
    plan.points = points;
    plan.curves = curvesOf(table);
    const std::vector<Curve>& curves = plan.curves;

    std::set<int>& sliding = plan.sliding;
    for (const CurveRow& r : table.rows) sliding.insert(r.slider);
    for (const Curve& c : curves) {
        if (c.closed) continue;
        for (const int end : {c.points.front(), c.points.back()})
            if (sliding.count(end))
                throw SemilandmarkError(at(table.file, c.line) + "landmark " + std::to_string(end) +
                                        " ends the curve that starts on this line but slides on another; resampling "
                                        "keeps the ends of a curve where they are: list each curve's rows in order "
                                        "along it, from one fixed end to the other");
    }

    // The new order: fixed landmarks as they were, a curve's new points where its first slider stood.
    plan.firstSliderOf.assign(static_cast<std::size_t>(k) + 1, -1);
    for (std::size_t c = 0; c < curves.size(); ++c)
        plan.firstSliderOf[static_cast<std::size_t>(curves[c].points[curves[c].closed ? 0 : 1])] = static_cast<int>(c);
    const int interior = points - 2;
    std::vector<int> newNumber(static_cast<std::size_t>(k) + 1, 0);  // of the fixed landmarks
    std::vector<int> curveStart(curves.size(), 0);                   // the number of a curve's first new point
    long& total = plan.total;
    for (int p = 1; p <= k; ++p) {
        if (!sliding.count(p)) {
            newNumber[static_cast<std::size_t>(p)] = static_cast<int>(++total);
        } else if (const int c = plan.firstSliderOf[static_cast<std::size_t>(p)]; c >= 0) {
            curveStart[static_cast<std::size_t>(c)] = static_cast<int>(total + 1);
            total += curves[static_cast<std::size_t>(c)].closed ? points : interior;
        }
        if (total > static_cast<long>(kMaxCurvesRows))
            throw SemilandmarkError("resampled to " + std::to_string(points) +
                                    " points a curve, a configuration would have "
                                    "more than 32 767 landmarks; resample to fewer points");
    }

    plan.table.file = file;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        std::vector<int> along;  // the new numbers along the curve
        const int start = curveStart[c];
        if (curves[c].closed) {
            for (int j = 0; j < points; ++j) along.push_back(start + j);
        } else {
            along.push_back(newNumber[static_cast<std::size_t>(curves[c].points.front())]);
            for (int j = 0; j < interior; ++j) along.push_back(start + j);
            along.push_back(newNumber[static_cast<std::size_t>(curves[c].points.back())]);
        }
        const std::size_t m = along.size();
        for (std::size_t j = 0; j < m; ++j) {
            if (!curves[c].closed && (j == 0 || j + 1 == m)) continue;
            const int before = along[(j + m - 1) % m], after = along[(j + 1) % m];
            plan.table.rows.push_back({before, along[j], after, static_cast<long>(plan.table.rows.size()) + 2});
        }
    }
    return plan;
}

// One specimen's landmarks (old, numbered from 1 as old[p - 1]) resampled by the plan; name and
// tableFile name it and the table in a refusal.
template <int D>
std::vector<Point<D>> resampled(const Plan& plan, const std::vector<Point<D>>& old, const std::string& name,
                                const std::string& tableFile) {
    const std::vector<Curve>& curves = plan.curves;
    std::vector<std::vector<Point<D>>> onCurves(curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
        std::vector<Point<D>> path;
        for (const int p : curves[c].points) path.push_back(old[static_cast<std::size_t>(p) - 1]);
        if (curves[c].closed) path.push_back(path.front());
        double length = 0.0;
        for (std::size_t j = 1; j < path.size(); ++j) length += distance<D>(path[j - 1], path[j]);
        if (!(length > 0.0) || !std::isfinite(length))
            throw SemilandmarkError(at(tableFile, curves[c].line) + "in specimen " + name +
                                    " the curve that starts on this line has " +
                                    (length > 0.0 ? "no finite length" : "length 0: all its points coincide") +
                                    "; check its points");
        onCurves[c] = curves[c].closed ? spaced<D>(path, 0, plan.points, plan.points)
                                       : spaced<D>(path, 1, plan.points - 2, plan.points - 1);
    }
    std::vector<Point<D>> now;
    now.reserve(static_cast<std::size_t>(plan.total));
    const int k = static_cast<int>(old.size());
    for (int p = 1; p <= k; ++p) {
        if (!plan.sliding.count(p))
            now.push_back(old[static_cast<std::size_t>(p) - 1]);
        else if (const int c = plan.firstSliderOf[static_cast<std::size_t>(p)]; c >= 0)
            now.insert(now.end(), onCurves[static_cast<std::size_t>(c)].begin(), onCurves[static_cast<std::size_t>(c)].end());
    }
    return now;
}

// The points of an individual, and the individual given new ones.
std::vector<Point<2>> pointsOf(const T_Individual2& individual) {
    std::vector<Point<2>> out;
    for (const T_Point2& p : individual.Points) out.push_back({p.x, p.y});
    return out;
}
std::vector<Point<3>> pointsOf(const LandmarkIndividual& individual) {
    std::vector<Point<3>> out;
    for (int r = 0; r < individual.Points.rows(); ++r)
        out.push_back({individual.Points(r, 0), individual.Points(r, 1), individual.Points(r, 2)});
    return out;
}
void setPoints(T_Individual2& individual, const std::vector<Point<2>>& points) {
    individual.Points.clear();
    for (const Point<2>& p : points) individual.Points.push_back({p[0], p[1]});
}
void setPoints(LandmarkIndividual& individual, const std::vector<Point<3>>& points) {
    Matrix m(static_cast<int>(points.size()), 3);
    for (std::size_t r = 0; r < points.size(); ++r)
        for (int d = 0; d < 3; ++d) m(static_cast<int>(r), d) = points[r][static_cast<std::size_t>(d)];
    individual.Points = std::move(m);
}

// Every individual of out (a copy of dataset) resampled by the table; the table of the new
// numbering.
template <int D, class Dataset>
CurvesTable resampledInto(Dataset& out, const Dataset& dataset, const CurvesTable& table, int points,
                          const std::string& file) {
    requirePoints(points);
    const auto individuals = detail::individualsOf(dataset);
    Plan plan = planOf(table, detail::commonLandmarkCount(individuals), points, file);
    std::size_t number = 0;
    for (auto& pop : out.Population)
        for (auto& fam : pop.Family)
            for (auto& ind : fam.Individual)
                setPoints(ind, resampled<D>(plan, pointsOf(*individuals[number++]), detail::specimenName(ind), table.file));
    return std::move(plan.table);
}

}  // namespace

ResampledCurves resampleCurves(const T_MetaPopulation& dataset, const CurvesTable& table, int points,
                               const std::string& file) {
    ResampledCurves out{dataset, {}};
    out.curves = resampledInto<2>(out.dataset, dataset, table, points, file);
    return out;
}

ResampledSpaceCurves resampleCurves(const LandmarkDataset& dataset, const CurvesTable& table, int points,
                                    const std::string& file) {
    if (dataset.Dimension == 2) {
        ResampledCurves plane = resampleCurves(planarRecord(dataset), table, points, file);
        return {planarDataset(plane.dataset), std::move(plane.curves)};
    }
    ResampledSpaceCurves out{dataset, {}};
    out.curves = resampledInto<3>(out.dataset, dataset, table, points, file);
    return out;
}

}  // namespace kervano::semilandmarks
