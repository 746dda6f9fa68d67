// The pictures of landmarks in space: three orthographic views of the consensus's principal
// axes, at one scale, with the wireframe the user links the landmarks by.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "plot_internal.h"

namespace kervano::plots {
namespace {

using detail::Range;

// The three views: which frame coordinates run across and up, and their names.
struct View {
    const char* title;
    // Indices 0 to 2 into a point in the frame, and equally into kAxisNames and the ranges in
    // viewPanels.
    int across, up;
};
// Across takes x, z and x; up takes y, y and z. Front and Side therefore share their vertical
// coordinate, and Front and Top their horizontal one. The superimposition labels its outliers in
// the first entry only.
constexpr View kViews[] = {{"Front", 0, 1}, {"Side", 2, 1}, {"Top", 0, 2}};
constexpr const char* kAxisNames[] = {"x", "y", "z"};
// At most this many outliers are labelled, as in the plane.
constexpr std::size_t kMostLabels = 12;

// The eigenvectors of a symmetric 3 x 3 matrix by Jacobi rotations, as the columns of v, with
// their eigenvalues in d.
void symmetricEigen(double a[3][3], double v[3][3], double d[3]) {
    // v starts as the identity and collects every rotation applied to a, so its columns stay
    // orthonormal. The matrix a is overwritten and ends up nearly diagonal.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        // The sum of squares off the diagonal is compared with that on it, so the test does not
        // depend on the units of the landmarks. The separate test for zero catches an all-zero
        // matrix, where the relative test would compare 0 with 0 and fail.
        if (off < 1e-30 * (a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2]) || off == 0.0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // An element that is already zero needs no rotation, and would make the division
                // for theta fail.
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The smaller root of t * t + 2 * theta * t - 1 = 0, which keeps the rotation
                // within 45 degrees and so lets the sweeps converge. With both diagonal elements 2
                // and a[p][q] = 1, theta is 0, t is 1, and the diagonal becomes 1 and 3. Theta of
                // zero must count as positive here, or t would be 0 and nothing would turn.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                // Columns p and q are rotated first, then rows p and q of the result; together
                // they clear a[p][q] and keep a symmetric. The row pass must read what the column
                // pass wrote, so the two loops cannot be merged. The old values are copied out
                // because both new ones need both of them.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                // The eigenvectors take the column rotation alone, which keeps column i of v
                // paired with a[i][i].
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    // The eigenvalues come out in no particular order; spaceFrame sorts them.
    for (int i = 0; i < 3; ++i) d[i] = a[i][i];
}

// Moves the origin to the frame's centre and takes the dot product with each row of axes. The rows
// are unit vectors at right angles, so distances are unchanged, and the centre itself maps to (0,
// 0, 0).
std::array<double, 3> inFrame(const SpaceFrame& f, double x, double y, double z) {
    const double p[3] = {x - f.centre[0], y - f.centre[1], z - f.centre[2]};
    std::array<double, 3> u{};
    for (int a = 0; a < 3; ++a) u[static_cast<std::size_t>(a)] = f.axes[a][0] * p[0] + f.axes[a][1] * p[1] + f.axes[a][2] * p[2];
    return u;
}

using Points3 = std::vector<std::array<double, 3>>;

// Row i of m becomes point i. The matrix needs three columns in the coordinates of the consensus,
// not coordinates already turned into the frame.
Points3 framed(const SpaceFrame& f, const Matrix& m) {
    Points3 out;
    for (int i = 0; i < m.rows(); ++i) out.push_back(inFrame(f, m(i, 0), m(i, 1), m(i, 2)));
    return out;
}

// Dropping the coordinate that is neither across nor up is the whole orthographic projection. The
// order of the points is kept, because links, curves and arrows find landmarks by position.
std::vector<Point> projected(const Points3& points, const View& view) {
    std::vector<Point> out;
    for (const auto& p : points)
        out.push_back({p[static_cast<std::size_t>(view.across)], p[static_cast<std::size_t>(view.up)]});
    return out;
}

// Landmarks in links are numbered from 1. This has to run before addWireframe, which indexes
// without checking. The message names the number at fault: with k = 10, the link 0-12 is reported
// for 12 and the link 0-5 for 0.
void checkLinks(const std::vector<std::pair<int, int>>& links, int k) {
    for (const auto& [a, b] : links)
        if (a < 1 || b < 1 || a > k || b > k)
            throw std::invalid_argument("the link " + std::to_string(a) + "-" + std::to_string(b) + " names landmark " +
                                        std::to_string(std::max(a, b) > k ? std::max(a, b) : std::min(a, b)) +
                                        ", but the configurations have landmarks 1 to " + std::to_string(k));
}

void addWireframe(Panel& panel, const std::vector<Point>& points, const std::vector<std::pair<int, int>>& links,
                  Colour colour, double width, double opacity) {
    for (const auto& [a, b] : links) {
        Path line;
        // Link numbers start at 1 and points at 0. The points must be the full set of landmarks
        // that checkLinks was given the count of.
        line.points = {points[static_cast<std::size_t>(a - 1)], points[static_cast<std::size_t>(b - 1)]};
        line.colour = colour;
        line.width = width;
        line.opacity = opacity;
        panel.items.emplace_back(std::in_place_type<Path>, std::move(line));
    }
}

// The three panels, each showing the same spans across and up (the largest of the coordinates
// each view puts there) about the middle of its own coordinates, so that panels of one size show
// the views at one scale. extent holds every point drawn, in the frame.
std::vector<Panel> viewPanels(const Points3& extent, bool axes) {
    Range r[3];
    for (const auto& p : extent)
        for (int a = 0; a < 3; ++a) r[a].add(p[static_cast<std::size_t>(a)]);
    const auto length = [&](int a) { return r[a].max - r[a].min; };
    // With lengths of 10, 4 and 2 along x, y and z, across becomes max(10, 2, 10) = 10 and up
    // becomes max(4, 4, 2) = 4.
    double spans[2] = {0.0, 0.0};  // across, up
    for (const View& view : kViews) {
        spans[0] = std::max(spans[0], length(view.across));
        spans[1] = std::max(spans[1], length(view.up));
    }
    const double most = std::max(spans[0], spans[1]);
    // A span is at least a twentieth of the larger one, so that a flat shape still gets a panel
    // with some height, and then gains a tenth as margin. Spans of 10 and 4 become 11 and 4.4;
    // spans of 10 and 0 become 11 and 0.55. If all points coincide, both spans are 1.
    for (double& span : spans) span = most > 0.0 ? std::max(span, 0.05 * most) * 1.1 : 1.0;
    std::vector<Panel> panels;
    for (const View& view : kViews) {
        Panel panel;
        panel.title = std::string(view.title) + " (" + kAxisNames[view.across] + ", " + kAxisNames[view.up] + ")";
        panel.sameScale = true;
        panel.axes = axes;
        const auto axis = [&](int a, double span) {
            Range centred;
            // The middle of the range, not the frame's origin: the origin is the mean of the
            // consensus landmarks and may lie well to one side of the points.
            const double mid = (r[a].min + r[a].max) / 2;
            centred.add(mid - span / 2);
            centred.add(mid + span / 2);
            return detail::axisOf(centred, axes ? std::string(kAxisNames[a]) + " (Procrustes units)" : "");
        };
        panel.x = axis(view.across, spans[0]);
        panel.y = axis(view.up, spans[1]);
        panels.push_back(std::move(panel));
    }
    return panels;
}

// Views wider than tall are stacked, to be drawn larger.
bool wide(const std::vector<Panel>& panels) {
    // One panel can speak for all, because viewPanels builds every panel from the same two spans.
    const Panel& p = panels.front();
    return p.x.max - p.x.min > p.y.max - p.y.min;
}

const char* const kFrameNote =
    "The views are orthographic, x, y and z the principal axes of the consensus (its largest spread along x, its "
    "least along z).";

// The wireframe and, when they fit the landmarks, the curves through points.
void addLines(Panel& panel, const std::vector<Point>& points, const Options& options, const CurveSet& curves,
              Colour colour, double width, double opacity) {
    addWireframe(panel, points, options.links, colour, width, opacity);
    // Curves are optional extras, so a set that does not match the number of points is left out
    // silently, whereas a bad link has already been refused by checkLinks.
    if (curves.empty() || !detail::fits(curves, points.size())) return;
    for (Path& line : detail::curveLines(curves, points, colour, width, opacity))
        panel.items.emplace_back(std::in_place_type<Path>, std::move(line));
}

// The deformation of the consensus by step x change for each step: the panels of the three views,
// with the curves of the landmarks (when they fit them) drawn through each shape.
void addSpaceDeformations(Figure& figure, const Matrix& consensus, const Matrix& change,
                          const std::vector<detail::Deformation>& deformations, const Options& options,
                          const CurveSet& curves) {
    const int k = consensus.rows();
    checkLinks(options.links, k);
    // The frame comes from the consensus alone and is used for every target too. A frame fitted to
    // each target would turn and shift it, hiding part of the change the arrows are meant to show.
    const SpaceFrame frame = spaceFrame(consensus);
    const Points3 base = framed(frame, consensus);
    std::vector<Points3> targets;
    // Collects the consensus and all targets, so that the panels have room for each shape and keep
    // one scale between them.
    Points3 extent = base;
    for (const detail::Deformation& d : deformations) {
        Matrix target = consensus;
        // The change is added in the original coordinates, before the turn into the frame. Its
        // rows must follow the landmark order of the consensus.
        for (int i = 0; i < k; ++i)
            for (int c = 0; c < 3; ++c) target(i, c) += d.step * change(i, c);
        targets.push_back(framed(frame, target));
        extent.insert(extent.end(), targets.back().begin(), targets.back().end());
    }
    // The last deformation gets the arrows; with both signs it is the one at +at.
    const std::size_t arrowed = targets.size() - 1;
    std::vector<Panel> panels = viewPanels(extent, false);
    const std::size_t landmarks = static_cast<std::size_t>(k);
    // Two colours, so at most two deformations can be drawn. A single deformation is drawn in
    // blue, the colour the second of a pair has, so the arrowed shape is blue in both cases.
    const Colour shapeColours[] = {colour::Orange, colour::Blue};
    for (std::size_t v = 0; v < panels.size(); ++v) {
        Panel& panel = panels[v];
        const std::vector<Point> from = projected(base, kViews[v]);
        // The consensus lines go in first and its marks last, after the arrows and target marks,
        // so that the start of each arrow stays visible.
        addLines(panel, from, options, curves, colour::Grey, 1.0, 0.9);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            const Colour c = targets.size() == 1 ? colour::Blue : shapeColours[t];
            const std::vector<Point> to = projected(targets[t], kViews[v]);
            addLines(panel, to, options, curves, c, 1.3, 0.9);
            if (t == arrowed)
                for (std::size_t i = 0; i < landmarks; ++i) {
                    Path shift;
                    shift.points = {from[i], to[i]};
                    shift.colour = colour::Vermillion;
                    shift.width = 1.2;
                    shift.arrow = true;
                    panel.items.emplace_back(std::in_place_type<Path>, std::move(shift));
                }
            panel.items.push_back(Marks{to, Marker::Circle, c, detail::landmarkSize(landmarks, 4.0), 1.0, false, false});
        }
        panel.items.push_back(
            Marks{from, Marker::Circle, colour::Grey, detail::landmarkSize(landmarks, 5.0), 1.0, true, false});
        // The numbers go beside the arrowed shape, at the tips of the arrows, not beside the
        // consensus.
        detail::numberLandmarks(panel, projected(targets[arrowed], kViews[v]), 8.0);
    }
    // The assignment yields figure.panels, which wide then reads; panels itself has been moved
    // from and must not be used after this.
    figure.stacked = wide(figure.panels = std::move(panels));
    figure.legend = {detail::legendMark("consensus", colour::Grey, Marker::Circle, true)};
    for (std::size_t t = 0; t < targets.size(); ++t)
        figure.legend.push_back(detail::legendMark("shape at " + deformations[t].title,
                                                   targets.size() == 1 ? colour::Blue : shapeColours[t], Marker::Circle));
    figure.legend.push_back(detail::legendLine("shift to " + deformations[arrowed].title, colour::Vermillion));
}

// "+2 SD": the point of the axis without the score that follows it in a 2-D panel's title.
std::vector<detail::Deformation> deformationsAt(const Options& options, double sd, const std::string& unit) {
    std::vector<detail::Deformation> out;
    // The title tells the point on the axis, while the step also carries the magnification. Point
    // 2 with an sd of 0.03 and a magnification of 3 gives a step of 0.18, and the title still
    // speaks of point 2.
    for (double at : detail::pointsOfAxis(options)) out.push_back({detail::pointOfAxis(at, unit), at * sd * options.magnify});
    return out;
}

// Starts with a space because it is appended to a finished sentence, and is empty once links are
// given.
std::string linksNote(const Options& options) {
    return options.links.empty() ? " Give --links FILE to join the landmarks by a wireframe." : "";
}

}  // namespace

SpaceFrame spaceFrame(const Matrix& consensus) {
    SpaceFrame f;
    const int k = consensus.rows();
    if (k == 0 || consensus.cols() != 3) throw std::invalid_argument("the consensus is not a configuration in space");
    for (int i = 0; i < k; ++i)
        for (int a = 0; a < 3; ++a) f.centre[a] += consensus(i, a) / k;
    // Sums of squares and products about the centre. They are not divided by k, since a common
    // factor changes neither the eigenvectors nor their order.
    double s[3][3] = {};
    for (int i = 0; i < k; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s[a][b] += (consensus(i, a) - f.centre[a]) * (consensus(i, b) - f.centre[b]);
    double v[3][3], d[3];
    symmetricEigen(s, v, d);
    int order[3] = {0, 1, 2};
    // Largest spread first: eigenvalues 1, 5 and 3 give the order 1, 2, 0. The eigenvalues stay
    // where they are, so that the indices still match the columns of v.
    std::sort(order, order + 3, [&](int a, int b) { return d[a] > d[b]; });
    // Turns columns into rows: eigenvector order[r] becomes row r, the layout inFrame expects.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) f.axes[r][c] = v[c][order[r]];
    // Each of the first two axes signed by its coordinate of largest magnitude among the landmarks.
    for (int r = 0; r < 2; ++r) {
        double most = 0.0;
        for (int i = 0; i < k; ++i) {
            const auto u = inFrame(f, consensus(i, 0), consensus(i, 1), consensus(i, 2))[static_cast<std::size_t>(r)];
            // An eigenvector's sign is arbitrary, so the landmark farthest out along the axis
            // decides it. The small tolerance lets the earlier landmark win a near tie such as 0.3
            // and -0.3; otherwise rounding could mirror the view.
            if (std::fabs(u) > std::fabs(most) + 1e-12) most = u;
        }
        if (most < 0)
            for (double& x : f.axes[r]) x = -x;
    }
    // The third completes a proper rotation: z = x cross y.
    const auto& x = f.axes[0];
    const auto& y = f.axes[1];
    // The third eigenvector already lies along this line, so replacing it can change only its
    // sign. Without this step the frame could be left-handed and the views would show a mirror
    // image of the specimens.
    const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    for (int c = 0; c < 3; ++c) f.axes[2][c] = z[c];
    return f;
}

Figure superimpositionFigure3d(const ShapeFit& fit, const Options& options) {
    const auto specimens = detail::specimensOf(fit);
    if (fit.consensus.cols() != 3) throw std::invalid_argument("the fit is not of landmarks in space");
    // Parallel to specimens: entry j of each belongs to the same individual, which the distances,
    // estimated landmarks and outlier labels below rely on.
    const auto residuals = detail::configurationsOf(fit.residuals);
    const int k = fit.consensus.rows();
    checkLinks(options.links, k);
    const std::size_t n = specimens.size();
    const SpaceFrame frame = spaceFrame(fit.consensus);

    // One flat list, with landmark i of specimen j at j * k + i. The views below depend on this
    // order.
    Points3 aligned;
    std::vector<double> distance(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        const Matrix& r = *residuals[j];
        double ss = 0.0;
        for (int i = 0; i < k; ++i) {
            aligned.push_back(inFrame(frame, fit.consensus(i, 0) + r(i, 0), fit.consensus(i, 1) + r(i, 1),
                                      fit.consensus(i, 2) + r(i, 2)));
            // The distance is the root of the summed squared residuals over all landmarks. It can
            // be taken before the turn into the frame, because a rotation leaves lengths
            // unchanged.
            ss += r(i, 0) * r(i, 0) + r(i, 1) * r(i, 1) + r(i, 2) * r(i, 2);
        }
        distance[j] = std::sqrt(ss);
    }
    // A sorted copy serves the quartiles, while distance keeps the order of the specimens so that
    // j still finds the right one.
    std::vector<double> sorted = distance;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = detail::quantile(sorted, 0.25), q3 = detail::quantile(sorted, 0.75);
    const double fence = q3 + kOutlierFence * (q3 - q1);
    std::vector<std::size_t> outliers;
    for (std::size_t j = 0; j < n; ++j)
        if (distance[j] > fence) outliers.push_back(j);
    // Farthest first, so that when there are more outliers than labels, the labels go to the most
    // extreme.
    std::sort(outliers.begin(), outliers.end(), [&](std::size_t a, std::size_t b) { return distance[a] > distance[b]; });
    std::set<std::pair<std::size_t, int>> guessed;
    // Pairs of specimen and landmark, both counted from 0. Pairs that name no landmark of this fit
    // are dropped, and the set absorbs duplicates.
    for (const auto& e : fit.estimated)
        if (e.first < n && e.second >= 0 && e.second < k) guessed.insert(e);

    const Points3 consensus = framed(frame, fit.consensus);
    const bool curves = !fit.curves.empty() && detail::fits(fit.curves, static_cast<std::size_t>(k));
    std::vector<Panel> panels = viewPanels(aligned, true);
    // The factor is 1 up to 50 specimens, where the opacity of 1.2 is held at 0.8. With 200
    // specimens it is 0.5: the opacity falls to 0.6 and the size, 1.75, is raised to its floor of
    // 2.
    const double crowd = std::sqrt(50.0 / static_cast<double>(std::max<std::size_t>(n, 50)));
    bool anyEstimated = false;
    for (std::size_t v = 0; v < panels.size(); ++v) {
        Panel& panel = panels[v];
        const std::vector<Point> all = projected(aligned, kViews[v]);
        std::vector<Point> measured, estimated;
        for (std::size_t j = 0; j < n; ++j)
            for (int i = 0; i < k; ++i)
                (guessed.count({j, i}) ? estimated : measured)
                    .push_back(all[j * static_cast<std::size_t>(k) + static_cast<std::size_t>(i)]);
        // Comes out the same for each view, because whether a landmark was estimated does not
        // depend on the projection.
        anyEstimated = !estimated.empty();
        panel.items.push_back(Marks{measured, Marker::Circle, colour::SkyBlue, std::max(2.0, 3.5 * crowd),
                                    std::clamp(1.2 * crowd, 0.1, 0.8), false, false});
        for (std::size_t o = 0; o < outliers.size(); ++o) {
            const std::size_t j = outliers[o];
            // Cuts one specimen out of the flat list: with 20 landmarks, specimen 3 takes points
            // 60 to 79.
            const std::vector<Point> points(all.begin() + static_cast<long>(j * static_cast<std::size_t>(k)),
                                            all.begin() + static_cast<long>((j + 1) * static_cast<std::size_t>(k)));
            panel.items.push_back(Marks{points, Marker::Diamond, colour::Vermillion,
                                        outliers.size() > kMostLabels ? 3.5 : 5.0, 1.0, false, false});
            // One label per outlier, at its first landmark and in the front view only, to keep the
            // other views readable. Outliers beyond the label limit keep their diamonds.
            if (v == 0 && o < kMostLabels)
                panel.items.push_back(Label{points.front(),
                                            detail::shortKey(fit.warps.scores.Key, specimens[j].individual->Key),
                                            colour::Vermillion, 9.0, Anchor::AboveRight, true, true, true});
        }
        const std::vector<Point> mean = projected(consensus, kViews[v]);
        // The consensus goes on top of the cloud of specimens, the estimated landmarks on top of
        // the consensus, and the numbers last.
        addLines(panel, mean, options, fit.curves, colour::Black, 1.2, 1.0);
        detail::addConsensusMarks(panel, mean, curves, fit.curves, detail::landmarkSize(mean.size(), 6.0));
        if (!estimated.empty())
            panel.items.push_back(Marks{estimated, Marker::Circle, colour::Orange, 7.0, 1.0, true, false});
        detail::numberLandmarks(panel, mean, 9.0);
    }

    Figure figure;
    figure.title = "Procrustes superimposition of " + std::to_string(n) + " specimens, " + std::to_string(k) +
                   " landmarks in space";
    figure.stacked = wide(figure.panels = std::move(panels));
    figure.legend = {detail::legendMark("aligned landmark", colour::SkyBlue, Marker::Circle)};
    detail::addConsensusLegend(figure.legend, curves);
    // Inserted at the second place, so that it stands next to the aligned landmarks and ahead of
    // the consensus entries already added.
    if (anyEstimated)
        figure.legend.insert(figure.legend.begin() + 1,
                             detail::legendMark("estimated landmark", colour::Orange, Marker::Circle, true));
    if (!outliers.empty())
        figure.legend.push_back(detail::legendMark("outlier, labelled by key", colour::Vermillion, Marker::Diamond));
    const std::string rule = "the upper quartile + " + detail::number(kOutlierFence, 0) +
                             " \u00d7 the interquartile range of the Procrustes distances to the consensus (" +
                             detail::number(fence, 4) + ")";
    figure.note = std::string(kFrameNote) + " " +
                  (outliers.empty() ? "No specimen lies beyond " + rule + "."
                                    : std::to_string(outliers.size()) +
                                          (outliers.size() == 1 ? " specimen lies" : " specimens lie") + " beyond " +
                                          rule + "; the front view labels them.") +
                  linksNote(options);
    return figure;
}

Figure deformationFigure3d(const ShapeFit& fit, const Options& options) {
    const auto specimens = detail::specimensOf(fit);
    if (fit.consensus.cols() != 3) throw std::invalid_argument("the fit is not of landmarks in space");
    const int axes = axisCount(fit.warps);
    if (options.warp < 1 || options.warp > axes)
        throw std::invalid_argument("choose a relative warp from 1 to " + std::to_string(axes));
    // The range of options.warp is checked first. The step is a number of SDs times warp.sd, so
    // warp.change has to be the shape change for one unit of score.
    const detail::Warp warp = detail::warpOf(fit, specimens, options.warp);
    Figure figure;
    addSpaceDeformations(figure, fit.consensus, warp.change, deformationsAt(options, warp.sd, "SD"), options,
                         fit.curves);
    const ScoreSet& set = fit.warps;
    const auto w = static_cast<std::size_t>(options.warp);
    figure.title = "Deformation along " + set.axisName + std::to_string(options.warp);
    // The share is optional: a warp beyond the end of shares leaves the title without it.
    if (w <= set.shares.size()) figure.title += " (" + detail::percent(set.shares[w - 1]) + " of variation)";
    if (options.magnify != 1.0) figure.title += ", magnified \u00d7 " + detail::wholeOr(options.magnify, 1);
    figure.note = "The shape at each point of the axis (in standard deviations of the scores, SD = " +
                  detail::number(warp.sd, 4) + " " + set.units +
                  "); arrows go from each consensus landmark to its place in that shape. " + kFrameNote +
                  linksNote(options);
    return figure;
}

Figure geneticAxisFigure3d(const GeneticAxes& axes, const Options& options) {
    // A non-empty none is the reason there are no axes to draw, and it is passed on as the error
    // message.
    if (!axes.none.empty()) throw std::invalid_argument(axes.none);
    if (axes.consensus.cols() != 3) throw std::invalid_argument("the consensus is not a configuration in space");
    const std::string analysis = detail::analysisName(axes.design);
    Figure figure;
    // The response has its own steps, counted in generations, and its own title and note, so it is
    // finished here. It may be absent even when the axes exist, hence the separate test.
    if (options.direction == Direction::Response) {
        if (!axes.response) throw std::invalid_argument(detail::noResponse(axes.design));
        addSpaceDeformations(figure, axes.consensus, axes.response->shift, detail::generationsOf(options), options,
                             axes.curves);
        figure.title = detail::responseTitle(options);
        figure.note = "The shape after the given number of generations of the same selection gradient \u03b2, "
                      "\u0394z\u00a0=\u00a0G\u03b2 with the bent G of all populations (" + analysis +
                      "); arrows go from each consensus landmark to its place in that shape. " + kFrameNote +
                      linksNote(options);
        return figure;
    }
    const bool genetic = options.direction == Direction::Genetic;
    // Any direction that is neither Response nor Genetic is drawn as the heritable one.
    const GeneticDirection& d = genetic ? axes.genetic : axes.heritable;
    // The sd passed is 1, because d.shift is taken as the change for one standard deviation along
    // the axis. Only the unit in the titles differs between the two directions.
    addSpaceDeformations(figure, axes.consensus, d.shift,
                         deformationsAt(options, 1.0, genetic ? "genetic SD" : "phenotypic SD"), options, axes.curves);
    figure.title = detail::geneticAxisTitle(d, genetic, options);
    figure.note = std::string("The shape at each point of ") +
                  (genetic ? "eigenvector 1 of G" : "eigenvector 1 of P\u207b\u00b9G") + " (" + analysis +
                  "), in " + (genetic ? "genetic" : "phenotypic") +
                  " standard deviations along it; arrows go from each consensus landmark to its place in that shape. " +
                  kFrameNote + linksNote(options);
    return figure;
}

}  // namespace kervano::plots
