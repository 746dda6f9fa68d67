// The Procrustes superimposition: every aligned configuration, the consensus on top, and the
// specimens far from the consensus marked, the picture for checking a fit and finding a
// mis-digitised landmark.
#include <algorithm>
#include <cmath>
#include <set>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

using detail::Range;

// At most this many outliers are labelled (the farthest), so labels stay readable.
constexpr std::size_t kMostLabels = 12;

// One specimen beyond the fence. The field specimen indexes specimens, residuals and distance
// alike, so it still finds the right matrix after the list is sorted.
struct Outlier {
    std::size_t specimen = 0;
    double distance = 0.0;
};

}  // namespace

// Rebuilds each aligned configuration from the consensus and that specimen's residuals. The points
// go into one flat list where landmark i of specimen j sits at j * k + i, and the later loops rely
// on that order. Items are pushed from bottom to top: all marks, outliers, consensus, estimates,
// numbers, keys.
Figure superimpositionFigure(const ShapeFit& fit) {
    const auto specimens = detail::specimensOf(fit);
    const auto residuals = detail::configurationsOf(fit.residuals);
    const int k = fit.consensus.rows();
    const std::size_t n = specimens.size();

    std::vector<Point> aligned;
    aligned.reserve(n * static_cast<std::size_t>(k));
    std::vector<double> distance(n, 0.0);
    Range xr, yr;
    for (std::size_t j = 0; j < n; ++j) {
        const Matrix& r = *residuals[j];
        double ss = 0.0;
        for (int i = 0; i < k; ++i) {
            const Point p{fit.consensus(i, 0) + r(i, 0), fit.consensus(i, 1) + r(i, 1)};
            aligned.push_back(p);
            xr.add(p.x);
            yr.add(p.y);
            ss += r(i, 0) * r(i, 0) + r(i, 1) * r(i, 1);
        }
        // The distance is the root of the squared residuals summed over all landmarks: residuals
        // (0.03, 0) and (0, 0.04) give 0.05.
        distance[j] = std::sqrt(ss);
    }

    // The quartiles need sorted values, but distance itself must stay in specimen order for the
    // outlier search below, hence the copy.
    std::vector<double> sorted = distance;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = detail::quantile(sorted, 0.25), q3 = detail::quantile(sorted, 0.75);
    // With quartiles 0.04 and 0.06 the fence is 0.06 + kOutlierFence * 0.02. The comparison below
    // is strict, so a specimen exactly on the fence is no outlier.
    const double fence = q3 + kOutlierFence * (q3 - q1);
    std::vector<Outlier> outliers;
    for (std::size_t j = 0; j < n; ++j)
        if (distance[j] > fence) outliers.push_back({j, distance[j]});
    // Farthest first, so that the cap on labels further down leaves out the nearest outliers.
    std::sort(outliers.begin(), outliers.end(),
              [](const Outlier& a, const Outlier& b) { return a.distance > b.distance; });

    // Estimated landmarks are drawn apart, open, so that no one takes them for measured ones.
    std::set<std::pair<std::size_t, int>> guessed;
    // Each entry is a specimen index and a landmark index from 0. Entries outside this fit are
    // dropped and duplicates collapse in the set.
    for (const auto& e : fit.estimated)
        if (e.first < n && e.second >= 0 && e.second < k) guessed.insert(e);
    std::vector<Point> measured, estimated;
    for (std::size_t j = 0; j < n; ++j)
        for (int i = 0; i < k; ++i)
            (guessed.count({j, i}) ? estimated : measured)
                .push_back(aligned[j * static_cast<std::size_t>(k) + static_cast<std::size_t>(i)]);

    Panel panel;
    // A unit must be equally long on both axes, or the shapes would look stretched.
    panel.sameScale = true;
    // Marks shrink and fade as specimens crowd. Up to 50 specimens crowd is 1, giving size 3.5 and
    // opacity 0.8; at 200 it is 0.5, giving the minimum size 2 and opacity 0.6.
    const double crowd = std::sqrt(50.0 / static_cast<double>(std::max<std::size_t>(n, 50)));
    panel.items.push_back(Marks{measured, Marker::Circle, colour::SkyBlue, std::max(2.0, 3.5 * crowd),
                                std::clamp(1.2 * crowd, 0.1, 0.8), false, false});

    std::vector<Label> keys;
    for (const Outlier& o : outliers) {
        const Matrix& r = *residuals[o.specimen];
        std::vector<Point> points;
        int farthest = 0;
        // Starting below zero lets the first landmark win even with a zero residual, so farthest
        // is set by a real comparison. Ties keep the lower index.
        double most = -1.0;
        for (int i = 0; i < k; ++i) {
            points.push_back(aligned[o.specimen * static_cast<std::size_t>(k) + static_cast<std::size_t>(i)]);
            const double d = std::hypot(r(i, 0), r(i, 1));
            if (d > most) most = d, farthest = i;
        }
        // The diamonds cover all landmarks of the specimen, estimated ones included.
        panel.items.push_back(Marks{points, Marker::Diamond, colour::Vermillion,
                                    outliers.size() > kMostLabels ? 3.5 : 5.0, 1.0, false, false});
        // The key goes at the landmark with the largest residual, the first place to look for a
        // digitising error. Labels wait in keys so that they can be pushed after the consensus.
        if (keys.size() < kMostLabels) {
            const std::string key = detail::shortKey(fit.warps.scores.Key, specimens[o.specimen].individual->Key);
            keys.push_back(Label{points[static_cast<std::size_t>(farthest)], key, colour::Vermillion, 9.0,
                                 Anchor::AboveRight, true, true, true});
        }
    }

    std::vector<Point> consensus;
    for (int i = 0; i < k; ++i) consensus.push_back({fit.consensus(i, 0), fit.consensus(i, 1)});
    const double landmark = detail::landmarkSize(consensus.size(), 6.0);
    // Curves are used only if they suit the number of landmarks. The same flag steers the lines,
    // the marks and the legend, which therefore agree.
    const bool curves = !fit.curves.empty() && detail::fits(fit.curves, consensus.size());
    if (curves)
        for (Path& line : detail::curveLines(fit.curves, consensus, colour::Black, 1.2, 1.0))
            panel.items.emplace_back(std::in_place_type<Path>, std::move(line));
    detail::addConsensusMarks(panel, consensus, curves, fit.curves, landmark);
    // Over the consensus too: an estimate lies near it, having been made from it.
    if (!estimated.empty())
        panel.items.push_back(Marks{estimated, Marker::Circle, colour::Orange, 7.0, 1.0, true, false});
    detail::numberLandmarks(panel, consensus, 10.0);
    for (Label& key : keys) panel.items.push_back(std::move(key));

    xr.pad(0.06);
    yr.pad(0.06);
    panel.x = detail::axisOf(xr, "x (Procrustes units)");
    panel.y = detail::axisOf(yr, "y (Procrustes units)");

    Figure figure;
    figure.title =
        "Procrustes superimposition of " + std::to_string(n) + " specimens, " + std::to_string(k) + " landmarks";
    figure.panels.push_back(std::move(panel));
    figure.legend = {detail::legendMark("aligned landmark", colour::SkyBlue, Marker::Circle)};
    if (!estimated.empty())
        figure.legend.push_back(detail::legendMark("estimated landmark", colour::Orange, Marker::Circle, true));
    detail::addConsensusLegend(figure.legend, curves);
    const std::string rule = "the upper quartile + " + detail::number(kOutlierFence, 0) +
                             " \u00d7 the interquartile range of the Procrustes distances to the consensus (" +
                             detail::number(fence, 4) + ")";
    if (outliers.empty()) {
        figure.note = "No specimen lies beyond " + rule + ".";
    } else {
        figure.legend.push_back(detail::legendMark("outlier, labelled by key", colour::Vermillion, Marker::Diamond));
        figure.note = std::to_string(outliers.size()) + (outliers.size() == 1 ? " specimen lies" : " specimens lie") +
                      " beyond " + rule +
                      (outliers.size() > kMostLabels
                           ? "; the farthest " + std::to_string(kMostLabels) + " are labelled where there is room."
                           : ".");
    }
    // Counts points, not landmark numbers: landmark 3 estimated in two specimens counts as two.
    if (!estimated.empty())
        figure.note += " " + std::to_string(estimated.size()) +
                       (estimated.size() == 1 ? " landmark was estimated, not measured: it is drawn open."
                                              : " landmarks were estimated, not measured: they are drawn open.");
    return figure;
}

}  // namespace kervano::plots
