// Resampling: each curve's points replaced by points equally spaced by arc length along the
// polyline through them, every specimen getting the same count.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "semilandmarks.h"
#include "semilandmarks_internal.h"
#include "specimens.h"

namespace kervano::semilandmarks {
namespace {

using detail::at;

// `count` points along the polyline through `path` at arc lengths from * L / parts, from + 1 ...
// (L its length); the polyline must have a length.
std::vector<T_Point2> spaced(const std::vector<T_Point2>& path, int from, int count, int parts) {
    std::vector<double> along(path.size(), 0.0);
    for (std::size_t m = 1; m < path.size(); ++m)
        along[m] = along[m - 1] + std::hypot(path[m].x - path[m - 1].x, path[m].y - path[m - 1].y);
    const double length = along.back();
    std::vector<T_Point2> out;
    std::size_t m = 0;  // the segment path[m] .. path[m + 1]
    for (int j = from; j < from + count; ++j) {
        const double target = length * j / parts;
        while (m + 2 < path.size() && along[m + 1] < target) ++m;
        const double span = along[m + 1] - along[m];
        const double f = span > 0.0 ? std::min(1.0, std::max(0.0, (target - along[m]) / span)) : 0.0;
        out.push_back({path[m].x + f * (path[m + 1].x - path[m].x), path[m].y + f * (path[m + 1].y - path[m].y)});
    }
    return out;
}

}  // namespace

ResampledCurves resampleCurves(const T_MetaPopulation& dataset, const CurvesTable& table, int points,
                               const std::string& file) {
    if (points < 3)
        throw SemilandmarkError("resampling needs at least 3 points a curve, not " + std::to_string(points));
    const std::vector<const T_Individual2*> individuals = detail::individualsOf(dataset);
    const int k = detail::commonLandmarkCount(individuals);
    checkCurves(table, k);
    const std::vector<Curve> curves = curvesOf(table);

    std::set<int> sliding;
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
    std::vector<int> firstSliderOf(static_cast<std::size_t>(k) + 1, -1);  // curve index by landmark
    for (std::size_t c = 0; c < curves.size(); ++c)
        firstSliderOf[static_cast<std::size_t>(curves[c].points[curves[c].closed ? 0 : 1])] = static_cast<int>(c);
    const int interior = points - 2;
    std::vector<int> newNumber(static_cast<std::size_t>(k) + 1, 0);  // of the fixed landmarks
    std::vector<int> curveStart(curves.size(), 0);                   // the number of a curve's first new point
    long total = 0;
    for (int p = 1; p <= k; ++p) {
        if (!sliding.count(p)) {
            newNumber[static_cast<std::size_t>(p)] = static_cast<int>(++total);
        } else if (const int c = firstSliderOf[static_cast<std::size_t>(p)]; c >= 0) {
            curveStart[static_cast<std::size_t>(c)] = static_cast<int>(total + 1);
            total += curves[static_cast<std::size_t>(c)].closed ? points : interior;
        }
        if (total > static_cast<long>(kMaxCurvesRows))
            throw SemilandmarkError("resampled to " + std::to_string(points) +
                                    " points a curve, a configuration would have "
                                    "more than 32 767 landmarks; resample to fewer points");
    }

    ResampledCurves out;
    out.curves.file = file;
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
            out.curves.rows.push_back({before, along[j], after, static_cast<long>(out.curves.rows.size()) + 2});
        }
    }

    out.dataset = dataset;
    std::size_t number = 0;
    for (T_Population& pop : out.dataset.Population)
        for (T_Family& fam : pop.Family)
            for (T_Individual2& ind : fam.Individual) {
                const std::vector<T_Point2>& old = individuals[number++]->Points;
                std::vector<std::vector<T_Point2>> resampled(curves.size());
                for (std::size_t c = 0; c < curves.size(); ++c) {
                    std::vector<T_Point2> path;
                    for (const int p : curves[c].points) path.push_back(old[static_cast<std::size_t>(p) - 1]);
                    if (curves[c].closed) path.push_back(path.front());
                    double length = 0.0;
                    for (std::size_t j = 1; j < path.size(); ++j)
                        length += std::hypot(path[j].x - path[j - 1].x, path[j].y - path[j - 1].y);
                    if (!(length > 0.0) || !std::isfinite(length))
                        throw SemilandmarkError(
                            at(table.file, curves[c].line) + "in specimen " + detail::specimenName(ind) +
                            " the curve that starts on this line has " +
                            (length > 0.0 ? "no finite length" : "length 0: all its points coincide") +
                            "; check its points");
                    resampled[c] =
                        curves[c].closed ? spaced(path, 0, points, points) : spaced(path, 1, interior, points - 1);
                }
                std::vector<T_Point2> now;
                now.reserve(static_cast<std::size_t>(total));
                for (int p = 1; p <= k; ++p) {
                    if (!sliding.count(p))
                        now.push_back(old[static_cast<std::size_t>(p) - 1]);
                    else if (const int c = firstSliderOf[static_cast<std::size_t>(p)]; c >= 0)
                        now.insert(now.end(), resampled[static_cast<std::size_t>(c)].begin(),
                                   resampled[static_cast<std::size_t>(c)].end());
                }
                ind.Points = std::move(now);
            }
    return out;
}

}  // namespace kervano::semilandmarks
