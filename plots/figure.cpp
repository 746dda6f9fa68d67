// The plain pieces every plot is made of: group styles, names, numbers, ranges and the geometry
// of groups of points.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "plot_internal.h"
#include "platform/platform.h"

namespace kervano::plots {

// Colours repeat after seven groups: group 7 is blue again, like group 0, and only its marker
// tells the two apart.
Colour groupColour(std::size_t i) {
    static constexpr std::array<Colour, 7> kColours{colour::Blue,       colour::Orange,  colour::BluishGreen,
                                                    colour::Vermillion, colour::SkyBlue, colour::ReddishPurple,
                                                    colour::Yellow};
    return kColours[i % kColours.size()];
}

Marker groupMarker(std::size_t i) {
    // A marker lasts for a whole round of colours, so colour and marker change together only
    // once every 35 groups.
    static constexpr std::array<Marker, 5> kMarkers{Marker::Circle, Marker::Square, Marker::TriangleUp, Marker::Diamond,
                                                    Marker::TriangleDown};
    // Integer division holds the marker for seven groups: 0 to 6 are circles, 7 to 13 squares, and
    // 35 is a circle again.
    return kMarkers[(i / 7) % kMarkers.size()];
}

// The first individual found speaks for the whole set: empty families are skipped, and a set
// without individuals has 0 axes.
int axisCount(const ScoreSet& set) {
    for (const T_PhenoPop& pop : set.scores.PhenoPop)
        for (const T_PhenoFam& fam : pop.PhenoFam)
            if (!fam.PhenoIndiv.empty()) return static_cast<int>(fam.PhenoIndiv.front().Phenotypes.size());
    return 0;
}

// Maps data to the drawing, where y grows downwards: yMin lands on the bottom edge, top + height,
// and yMax on top. A range without length gets scale 0 instead of a division by zero, so its
// points fall on the left or bottom edge.
Point Frame::pixel(Point data) const {
    const double sx = xMax > xMin ? width / (xMax - xMin) : 0.0;
    const double sy = yMax > yMin ? height / (yMax - yMin) : 0.0;
    return {left + (data.x - xMin) * sx, top + height - (data.y - yMin) * sy};
}

namespace detail {

// Lists the individuals by population, then family, with the indices of both. The entries point
// into dataset, which must outlive them and keep its vectors unchanged.
std::vector<Specimen> specimensOf(const T_MetaPhenoPop& dataset) {
    std::vector<Specimen> out;
    for (std::size_t p = 0; p < dataset.PhenoPop.size(); ++p)
        for (std::size_t f = 0; f < dataset.PhenoPop[p].PhenoFam.size(); ++f)
            for (const T_PhenoIndiv2& ind : dataset.PhenoPop[p].PhenoFam[f].PhenoIndiv) out.push_back({p, f, &ind});
    return out;
}

// Walks in the same order as specimensOf, population, family, individual, so that entry i of both
// lists can be paired. The pointers refer into configurations.
std::vector<const Matrix*> configurationsOf(const std::vector<T_MorfoPop>& configurations) {
    std::vector<const Matrix*> out;
    for (const T_MorfoPop& pop : configurations)
        for (const T_MorfoFam& fam : pop.MFam)
            for (const T_MorfoIndiv& ind : fam.MIndiv) out.push_back(&ind.Matrixpoints);
    return out;
}

std::vector<Specimen> specimensOf(const ShapeFit& fit) {
    auto specimens = specimensOf(fit.warps.scores);
    const auto configurations = configurationsOf(fit.residuals);
    // Pairing goes by position alone, so unequal counts are refused here. Equal counts do not
    // prove that the families match one by one.
    if (specimens.empty() || configurations.size() != specimens.size())
        throw std::invalid_argument("the fit holds no specimens, or not one configuration per specimen");
    for (const Matrix* m : configurations)
        if (m->rows() != fit.consensus.rows() || m->cols() != fit.consensus.cols())
            throw std::invalid_argument("a configuration of the fit has another number of landmarks");
    return specimens;
}

namespace {

// Up to this many landmarks are all numbered and drawn at full size; beyond it numberLandmarks
// thins the numbers and landmarkSize shrinks the marks.
constexpr std::size_t kAllNumbered = 30;

// Picks the side of a label that faces away from the centre, along the longer of the two offsets.
// A tie goes to left or right, and a landmark exactly on the centre gets Right.
Anchor outwards(Point landmark, Point centre) {
    const double dx = landmark.x - centre.x, dy = landmark.y - centre.y;
    if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0 ? Anchor::Right : Anchor::Left;
    return dy >= 0 ? Anchor::Above : Anchor::Below;
}

}  // namespace

void numberLandmarks(Panel& panel, const std::vector<Point>& landmarks, double size) {
    const std::size_t k = landmarks.size();
    std::size_t step = 1;
    // Takes the first step that brings the numbers down to about twenty: 31 landmarks give step 2
    // (2 * 20 >= 31), 100 give step 5. Beyond 200000 landmarks the step stays at 10000.
    if (k > kAllNumbered)
        for (std::size_t s : {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000})
            if ((step = s) * 20 >= k) break;
    const Point centre = mean(landmarks);
    // Landmark 1 is numbered whatever the step; the others when their number, counted from 1, is a
    // multiple of it. Step 5 gives 1, 5, 10, 15.
    for (std::size_t i = 0; i < k; ++i)
        if (i == 0 || (i + 1) % step == 0)
            panel.items.push_back(Label{landmarks[i], std::to_string(i + 1), colour::Black, size,
                                        outwards(landmarks[i], centre), true, true, true});
}

// Shrinks with the square root of the count, so the area all marks cover together stays about the
// same: 120 landmarks at size 5 give 5 * sqrt(30 / 120) = 2.5. The floor of 2 ends this for large
// counts.
double landmarkSize(std::size_t k, double size) {
    return k <= kAllNumbered ? size : std::max(2.0, size * std::sqrt(static_cast<double>(kAllNumbered) / k));
}

// Checks every index of the curves and sliders against k points. It has to hold before curveLines
// or fixedAndSliding is called, since both index without a check of their own.
bool fits(const CurveSet& curves, std::size_t k) {
    const auto inside = [k](int i) { return i >= 0 && static_cast<std::size_t>(i) < k; };
    for (const LandmarkCurve& line : curves.lines)
        for (int i : line.points)
            if (!inside(i)) return false;
    for (int i : curves.sliders)
        if (!inside(i)) return false;
    return true;
}

std::vector<Path> curveLines(const CurveSet& curves, const std::vector<Point>& points, Colour colour, double width,
                             double opacity) {
    std::vector<Path> paths;
    for (const LandmarkCurve& line : curves.lines) {
        Path path;
        for (int i : line.points) path.points.push_back(points[static_cast<std::size_t>(i)]);
        path.colour = colour;
        path.width = width;
        path.opacity = opacity;
        path.closed = line.closed;
        paths.push_back(std::move(path));
    }
    return paths;
}

// With curves set, the set must already fit the consensus, because the split indexes by its
// sliders. Semilandmarks are told apart by a square of scaled size.
void addConsensusMarks(Panel& panel, const std::vector<Point>& consensus, bool curves, const CurveSet& set,
                       double size) {
    if (!curves) {
        panel.items.push_back(Marks{consensus, Marker::Circle, colour::Black, size, 1.0, false, true});
        return;
    }
    auto [fixed, sliding] = fixedAndSliding(set, consensus);
    panel.items.push_back(Marks{std::move(fixed), Marker::Circle, colour::Black, size, 1.0, false, true});
    panel.items.push_back(
        Marks{std::move(sliding), Marker::Square, colour::Black, size * kSemilandmarkScale, 1.0, false, true});
}

// Takes the same curves flag as addConsensusMarks, so that the legend names the markers actually
// drawn.
void addConsensusLegend(std::vector<LegendEntry>& legend, bool curves) {
    if (!curves) {
        legend.push_back(legendMark("consensus", colour::Black, Marker::Circle));
        return;
    }
    legend.push_back(legendMark("consensus, fixed", colour::Black, Marker::Circle));
    legend.push_back(legendMark("consensus, semilandmark", colour::Black, Marker::Square));
    legend.push_back(legendLine("curve", colour::Black));
}

std::pair<std::vector<Point>, std::vector<Point>> fixedAndSliding(const CurveSet& curves,
                                                                  const std::vector<Point>& points) {
    // Flags rather than a search make a slider listed twice count once, and both halves keep the
    // order of points.
    std::vector<bool> slides(points.size(), false);
    for (int i : curves.sliders) slides[static_cast<std::size_t>(i)] = true;
    std::pair<std::vector<Point>, std::vector<Point>> split;
    for (std::size_t i = 0; i < points.size(); ++i) (slides[i] ? split.second : split.first).push_back(points[i]);
    return split;
}

// Drops the dataset's key and the dot after it: "A.3" in dataset "A" becomes "3". A key that is
// only the prefix, "A.", stays whole, so the result is not emptied by the cut.
std::string shortKey(const std::string& datasetKey, const std::string& key) {
    const std::string prefix = datasetKey + ".";
    if (!datasetKey.empty() && key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
        return key.substr(prefix.size());
    return key;
}

std::string populationName(const std::string& datasetKey, const std::string& key) {
    return "Population " + shortKey(datasetKey, key);
}

std::vector<LegendEntry> populationLegend(const T_MetaPhenoPop& dataset) {
    std::vector<LegendEntry> legend;
    // Colour and marker follow from the population's position, so marks drawn for it need the same
    // index p.
    for (std::size_t p = 0; p < dataset.PhenoPop.size(); ++p)
        legend.push_back(
            legendMark(populationName(dataset.Key, dataset.PhenoPop[p].Key), groupColour(p), groupMarker(p)));
    return legend;
}

std::string number(double x, int decimals) {
    std::string pattern = "0";
    if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals), '0');
    std::string text = formatNumber(x, pattern);
    if (!text.empty() && text[0] == '-') {
        // A small negative number may round to "-0.00". Text with nothing but zeros and separators
        // loses its sign, while other negatives get the true minus sign in place of the hyphen.
        const bool zero = text.find_first_not_of("-0.,") == std::string::npos;
        text = zero ? text.substr(1) : "\u2212" + text.substr(1);
    }
    return text;
}

std::string wholeOr(double x, int decimals) { return number(x, x == std::round(x) ? 0 : decimals); }

std::string percent(double share) { return number(100.0 * share, 1) + " %"; }

namespace {

std::vector<double> ticksEvery(double step, double min, double max) {
    std::vector<double> ticks;
    // Each tick is computed as i * step, so rounding errors do not add up. The slack of 1e-9 steps
    // keeps a tick that lies on an end of the range. Step 0.5 from 0.2 to 1.5 starts at i = 1 and
    // gives 0.5, 1.0 and 1.5.
    for (double i = std::ceil(min / step - 1e-9); i * step <= max + step * 1e-9; i += 1.0)
        ticks.push_back(std::fabs(i) < 0.5 ? 0.0 : i * step);
    return ticks;
}

}  // namespace

// Returns the ticks and sets decimals to what their step needs. From 0 to 10 with count 5 the
// magnitude is 1; step 2 gives six ticks, too many, and 2.5 gives five, so the result is 0, 2.5,
// 5, 7.5, 10 with one decimal.
std::vector<double> roundTicks(double min, double max, int count, int& decimals) {
    decimals = 0;
    // The negated test also catches NaN, which would otherwise reach the logarithm below.
    if (!(max > min) || count < 1) return {min};
    // Steps of 1, 2, 2.5 and 5 times a power of ten, from the finest down to the one that leaves
    // room for every number; coarser only while at least three numbers remain.
    static constexpr double kFactors[] = {1.0, 2.0, 2.5, 5.0};
    std::vector<double> steps;
    const double magnitude = std::pow(10.0, std::floor(std::log10((max - min) / count)));
    for (double scale : {magnitude / 10, magnitude, magnitude * 10})
        for (double f : kFactors) steps.push_back(f * scale);
    double step = steps.front();
    // The steps grow, so the tick count falls. The loop stops at the first step within the limit,
    // or keeps the previous one when the next would leave fewer than three ticks.
    for (double s : steps) {
        if (ticksEvery(s, min, max).size() < 3) break;
        step = s;
        if (ticksEvery(s, min, max).size() <= static_cast<std::size_t>(std::max(count, 3))) break;
    }
    // Adds decimals until the step, scaled by that power of ten, is whole within a relative 1e-6:
    // 0.25 goes through 2.5 to 25 and needs two. Twelve is the cap.
    while (decimals < 12 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
                                1e-6 * step * std::pow(10.0, decimals))
        ++decimals;
    return ticksEvery(step, min, max);
}

// lo and hi are natural logarithms, and so is each tick's position; only the text shows the plain
// value. Candidate sets are built from dense to sparse, and the first with two or more ticks whose
// texts keep gap between them over length is returned.
std::vector<Tick> logTicks(double lo, double hi, double length, const std::function<double(const std::string&)>& extent,
                           double gap) {
    if (!(hi > lo) || !(length > 0.0)) return {};
    const auto fits = [&](const std::vector<Tick>& ticks) {
        // Ticks have to come in ascending order, since each text, centred on its tick, is compared
        // only with the end of the one before. The start value lets the first text pass.
        double end = -1e300;
        for (const Tick& t : ticks) {
            const double at = (t.at - lo) / (hi - lo) * length, half = extent(t.text) / 2;
            if (at - half < end + gap) return false;
            end = at + half;
        }
        return true;
    };
    const auto tick = [](double value, int decimals) { return Tick{std::log(value), number(value, decimals)}; };
    std::vector<std::vector<Tick>> candidates;  // densest first
    const double vLo = std::exp(lo), vHi = std::exp(hi);
    // Within less than one power of ten, round values on the linear scale read better than powers.
    // Zero is left out because it has no logarithm.
    if (vHi / vLo < 10.0) {
        for (int count = 10; count >= 2; --count) {
            int decimals = 0;
            std::vector<Tick> ticks;
            for (double v : roundTicks(vLo, vHi, count, decimals))
                if (v > 0.0) ticks.push_back(tick(v, decimals));
            candidates.push_back(std::move(ticks));
        }
    } else {
        const int first = static_cast<int>(std::floor(std::log10(vLo))), last = static_cast<int>(std::ceil(std::log10(vHi)));
        // A value at an end of the range counts as inside it, whatever the rounding of exp.
        const double inLo = vLo * (1 - 1e-9), inHi = vHi * (1 + 1e-9);
        // Makes ticks at the mantissas times each power whose exponent differs from offset by a
        // multiple of every. The remainder is shifted to be non-negative because % keeps the sign:
        // -3 % 2 is -1, which becomes 1. Negative exponents set the decimals, so 5 * 10^-2 is
        // written with two.
        const auto decades = [&](const std::vector<double>& mantissas, int every, int offset) {
            std::vector<Tick> ticks;
            for (int d = first; d <= last; ++d)
                if ((((d - offset) % every) + every) % every == 0)
                    for (double m : mantissas)
                        if (const double v = m * std::pow(10.0, d); v >= inLo && v <= inHi)
                            ticks.push_back(tick(v, std::max(0, -d)));
            return ticks;
        };
        candidates.push_back(decades({1.0, 2.0, 5.0}, 1, 0));
        // Every few powers, from the one that leaves the most of them.
        for (int every : {1, 2, 3, 5, 10, 20, 50, 100}) {
            // From 10 to 1000 with every 2, offset 0 finds only 100 while offset 1 finds 10 and
            // 1000, so offset 1 wins. On a tie the smaller offset stays.
            std::vector<Tick> most;
            for (int offset = 0; offset < every; ++offset)
                if (std::vector<Tick> ticks = decades({1.0}, every, offset); ticks.size() > most.size()) most = std::move(ticks);
            candidates.push_back(std::move(most));
        }
    }
    for (const std::vector<Tick>& ticks : candidates)
        if (ticks.size() >= 2 && fits(ticks)) return ticks;
    // No set fits, so a single tick remains: the first of the sparsest set that has one, without a
    // test of its width.
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c)
        if (!c->empty()) return {c->front()};
    return {};
}

// The first value sets both ends, so the initial min and max never widen the range.
void Range::add(double v) {
    if (empty) {
        min = max = v;
        empty = false;
    } else {
        min = std::min(min, v);
        max = std::max(max, v);
    }
}

void Range::add(const std::vector<Point>& points, bool alongX) {
    for (const Point& p : points) add(alongX ? p.x : p.y);
}

// Guarantees an axis something to span. An empty range becomes 0 to 1, and a single value gets
// half its size on each side, at least 0.5: 10 becomes 5 to 15, and 0 becomes -0.5 to 0.5.
void Range::pad(double share) {
    if (empty) {
        min = 0.0;
        max = 1.0;
        empty = false;
        return;
    }
    const double length = max - min;
    const double margin = length > 0.0 ? length * share : std::max(std::fabs(min), 1.0) * 0.5;
    min -= margin;
    max += margin;
}

Axis axisOf(const Range& range, std::string title) {
    Axis axis;
    axis.title = std::move(title);
    axis.min = range.min;
    axis.max = range.max;
    return axis;
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

Point mean(const std::vector<Point>& points) {
    Point sum;
    for (const Point& p : points) {
        sum.x += p.x;
        sum.y += p.y;
    }
    // Dividing by 1 for an empty list avoids 0 / 0.
    const double n = points.empty() ? 1.0 : static_cast<double>(points.size());
    return {sum.x / n, sum.y / n};
}

// Interpolates between neighbours; sorted must be ascending and p from 0 to 1. For 10, 20, 30, 40
// and p = 0.25 the position is 0.75, which gives 17.5. At p = 1 the upper neighbour is clamped to
// the last value.
double quantile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const double at = p * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

// The points are taken by value because they are sorted here. Duplicates go first, and fewer than
// three distinct points are returned as they are. Points along an edge are dropped by the <= 0
// tests, so points all on one line leave just its two ends.
std::vector<Point> convexHull(std::vector<Point> points) {
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return points;
    const auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    // Andrew's monotone chain: the lower then the upper chain, each turning left only.
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    for (const Point& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // Runs back from the last but one point, since the last already ends the lower chain. The
    // bound lower keeps the removals from eating into that chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);  // the last point is the first again
    return hull;
}

// Gives no ellipse for fewer than three points, or when they have no spread in x or lie on a line,
// where the factor below would be degenerate.
std::optional<std::vector<Point>> ellipse95(const std::vector<Point>& points) {
    if (points.size() < 3) return std::nullopt;
    const Point c = mean(points);
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (const Point& p : points) {
        sxx += (p.x - c.x) * (p.x - c.x);
        sxy += (p.x - c.x) * (p.y - c.y);
        syy += (p.y - c.y) * (p.y - c.y);
    }
    const double n1 = static_cast<double>(points.size() - 1);
    sxx /= n1;
    sxy /= n1;
    syy /= n1;
    // Covariance = L L^T (Cholesky); the ellipse is c + r L (cos t, sin t) with r^2 the 95 %
    // point of chi-square with two degrees of freedom, -2 ln 0.05.
    if (!(sxx > 0.0)) return std::nullopt;
    // These are the entries of L, with a and b in its first column and d below the diagonal's a.
    // For sxx = 4, sxy = 2, syy = 5 they are a = 2, b = 1 and d = 2.
    const double a = std::sqrt(sxx), b = sxy / a, c2 = syy - b * b;
    // What is left of the y variance is compared relative to syy, so the test does not depend on
    // the unit of the data.
    if (!(c2 > 1e-12 * syy)) return std::nullopt;
    const double d = std::sqrt(c2);
    const double r = std::sqrt(-2.0 * std::log(0.05));
    constexpr int kSteps = 96;
    std::vector<Point> out;
    out.reserve(kSteps);
    // Stops before the full turn, so the outline does not repeat its first point and the drawing
    // has to close it.
    for (int i = 0; i < kSteps; ++i) {
        const double t = 2.0 * std::numbers::pi * i / kSteps;
        const double u = r * std::cos(t), v = r * std::sin(t);
        out.push_back({c.x + a * u, c.y + b * u + d * v});
    }
    return out;
}

}  // namespace detail
}  // namespace kervano::plots
