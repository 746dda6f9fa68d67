#pragma once
// What the plot builders and the painter share: the specimens of a dataset with their groups,
// names of groups and axes, number text, ranges, and the geometry of groups of points.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plots.h"

namespace kervano::plots::detail {

// The design of the genetic axes of an animal model (GeneticAxes::design).
inline constexpr const char* kAnimalDesign = "animal";

// One individual of a phenotype dataset with the indices of its population and family.
struct Specimen {
    std::size_t population = 0;
    std::size_t family = 0;
    const T_PhenoIndiv2* individual = nullptr;
};
std::vector<Specimen> specimensOf(const T_MetaPhenoPop& dataset);

// The configuration matrices of a fit, in dataset order.
std::vector<const Matrix*> configurationsOf(const std::vector<T_MorfoPop>& configurations);
// Checks that a fit's residuals, scores and consensus belong together; its specimens.
std::vector<Specimen> specimensOf(const ShapeFit& fit);  // k x dimension configurations

// The numbers of a configuration's landmarks beside them, away from its centre: every landmark of
// a small configuration, landmark 1 and every 2nd, 5th, 10th... of a large one (about 20 numbers),
// and none that would cover another.
void numberLandmarks(Panel& panel, const std::vector<Point>& landmarks, double size);
// The size of a landmark's mark, smaller as landmarks crowd.
double landmarkSize(std::size_t k, double size);

// Whether every landmark a curve set names is one of k; a set that names another is not drawn.
bool fits(const CurveSet& curves, std::size_t k);
// The lines of the curves through points (a configuration), as paths of the colour, width and
// opacity given.
std::vector<Path> curveLines(const CurveSet& curves, const std::vector<Point>& points, Colour colour, double width,
                             double opacity);
// The points split into the fixed landmarks and the semilandmarks (first, second).
std::pair<std::vector<Point>, std::vector<Point>> fixedAndSliding(const CurveSet& curves,
                                                                  const std::vector<Point>& points);
// How much smaller a semilandmark's mark is than a fixed landmark's.
inline constexpr double kSemilandmarkScale = 0.7;
// The consensus of a superimposition as black marks of size: with curves, its fixed landmarks
// as circles and its semilandmarks as smaller squares; else every landmark a circle.
void addConsensusMarks(Panel& panel, const std::vector<Point>& consensus, bool curves, const CurveSet& set,
                       double size);
// The legend's entries for the consensus so drawn (and its curves).
void addConsensusLegend(std::vector<LegendEntry>& legend, bool curves);

// The points of an axis a deformation picture shows: -at and +at, or at alone (Options::bothSigns).
// std::invalid_argument when the magnification is not above 0.
std::vector<double> pointsOfAxis(const Options& options);
// A point of an axis in its unit, as panel titles name it: "+2 SD", "\u22121.50 genetic SD".
std::string pointOfAxis(double at, const std::string& unit);

// One panel per deformation of the consensus (k x 2) by step x change (k x 2): a square grid over
// the consensus carried by the thin-plate spline to the changed shape, arrows from each consensus
// landmark to its place, the landmarks numbered. Every panel shows the same stretch of the plane
// (wide shapes are stacked); the legend names the marks.
struct Deformation {
    std::string title;
    double step = 0.0;
};
// With curves (that fit the consensus), each shape's curves are drawn through its landmarks and
// its semilandmarks marked apart from the fixed landmarks.
void addDeformations(Figure& figure, const Matrix& consensus, const Matrix& change,
                     const std::vector<Deformation>& deformations, const CurveSet& curves = {});

// The shape change of a relative warp: the regression of the Procrustes residuals on its scores
// (k x d, as the consensus), kept to the principal warps the analysis used, and the SD of the
// scores.
struct Warp {
    Matrix change;
    double sd = 0.0;
};
Warp warpOf(const ShapeFit& fit, const std::vector<Specimen>& specimens, int axis);

// The titles of the genetic-axis pictures: "Leading genetic axis (41.3 % of genetic variation,
// h² 0.40)", "Response to selection, Δz = Gβ", magnified as the options say; the points of the
// response's axis, in generations of the same gradient.
std::string geneticAxisTitle(const GeneticDirection& d, bool genetic, const Options& options);
std::string responseTitle(const Options& options);
// "half-sib design", "full-sib design" or "animal model", as the notes name the analysis of G.
std::string analysisName(const std::string& design);
// Why there is no response to selection to draw after an analysis of that design.
std::string noResponse(const std::string& design);
std::vector<Deformation> generationsOf(const Options& options);

// A key without its dataset's prefix ("0.2.3" of dataset "0" is "2.3").
std::string shortKey(const std::string& datasetKey, const std::string& key);
// "Population 2", as legends and axes name a population.
std::string populationName(const std::string& datasetKey, const std::string& key);
// Legend entries: a marker, or a line.
inline LegendEntry legendMark(std::string text, Colour c, Marker m, bool hollow = false) {
    return {std::move(text), c, m, hollow};
}
inline LegendEntry legendLine(std::string text, Colour c) { return {std::move(text), c, std::nullopt, false}; }
// The legend entries of the populations of a dataset, in their colours and markers.
std::vector<LegendEntry> populationLegend(const T_MetaPhenoPop& dataset);

// x with the given decimals, the user's decimal separator and a true minus sign.
std::string number(double x, int decimals);
// x without decimals when it is whole, else with the given decimals.
std::string wholeOr(double x, int decimals);
// A share 0..1 as "41.3 %".
std::string percent(double share);

// Round numbers from min to max, about count of them (1, 2 or 5 times a power of ten apart),
// and the decimals that tell them apart.
std::vector<double> roundTicks(double min, double max, int count, int& decimals);

// The numbers of a log axis from lo to hi (natural logarithms) over length pixels, at the
// logarithms of the values they name: 1, 2 and 5 times the powers of ten, or the powers alone, or
// every second, third... power, the densest whose numbers (extent gives the room one takes along
// the axis) stay gap apart; round values across less than a power of ten.
std::vector<Tick> logTicks(double lo, double hi, double length, const std::function<double(const std::string&)>& extent,
                           double gap);

// The smallest interval holding every value added, widened by a share of its length on each side.
struct Range {
    double min = 0.0;
    double max = 0.0;
    bool empty = true;
    void add(double v);
    void add(const std::vector<Point>& points, bool alongX);
    // Widens by share of the length on each side; a single value gets half a unit's width.
    void pad(double share);
};
Axis axisOf(const Range& range, std::string title);

double mean(const std::vector<double>& values);
Point mean(const std::vector<Point>& points);
// The p-quantile (0..1) of sorted values, interpolating between neighbours.
double quantile(const std::vector<double>& sorted, double p);
// The convex hull, counter-clockwise, without repeated points.
std::vector<Point> convexHull(std::vector<Point> points);
// The ellipse holding 95 % of a normal distribution with the points' mean and covariance
// (sample, n - 1), as a closed polygon; nothing for fewer than three points or a degenerate
// spread.
std::optional<std::vector<Point>> ellipse95(const std::vector<Point>& points);

// Points in pt at a resolution, as pixels.
inline double pixels(double points, int dpi) { return points * dpi / 72.0; }

}  // namespace kervano::plots::detail
