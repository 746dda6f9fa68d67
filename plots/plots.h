#pragma once
// Pictures of the analyses. A plot is first a plain description of what to draw (a Figure:
// panels of marks, paths and labels in data units, and a legend), built from the last results
// of the analyses; one painter turns any Figure into a picture on a window, a PNG or an SVG.
//
// Conventions:
// - Data coordinates have x to the right and y upwards.
// - Sizes of marks, lines and text are in points (1/72 inch): a picture keeps its look at any
//   resolution (pixels = points x dpi / 72). Canvas sizes are in pixels.
// - Colours are the Okabe-Ito set, which stays apart for readers with colour-vision deficiency;
//   groups also differ by marker shape, so they stay apart in grey too.
// - Numbers in pictures use the user's decimal separator, as the reports do. Text is UTF-8.
// - Errors are thrown, each with a message for the user: std::invalid_argument when the results
//   or options cannot give the picture asked for (an axis that does not exist, too few specimens),
//   PictureFileError when a picture file cannot be written. draw() is the one place that turns a
//   builder's throw into the problem a window or the batch shows.
// - Painting needs a QGuiApplication (for fonts); GuiForPainting makes one where there is none.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "global/global.h"

class QImage;
class QPainter;

namespace kervano {
struct AnimalModelRun;
struct AnovaRun;
struct GMatrixRun;
struct MorphometryRun;
struct ProcAnovaRun;
}  // namespace kervano

namespace kervano::plots {

// --- What to draw --------------------------------------------------------------------------------

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct Colour {
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

// The Okabe-Ito colours, and a neutral grey for what belongs to no group.
namespace colour {
inline constexpr Colour Black{0, 0, 0};
inline constexpr Colour Orange{230, 159, 0};
inline constexpr Colour SkyBlue{86, 180, 233};
inline constexpr Colour BluishGreen{0, 158, 115};
inline constexpr Colour Yellow{240, 228, 66};
inline constexpr Colour Blue{0, 114, 178};
inline constexpr Colour Vermillion{213, 94, 0};
inline constexpr Colour ReddishPurple{204, 121, 167};
inline constexpr Colour Grey{120, 120, 120};
}  // namespace colour

enum class Marker { Circle, Square, TriangleUp, Diamond, TriangleDown };

// The colour and marker of group i (populations, 0-based): seven colours, yellow last since it
// is faint on white, and five markers, so no two of the first 35 groups look the same.
Colour groupColour(std::size_t i);
Marker groupMarker(std::size_t i);

// The same marker at many points.
struct Marks {
    std::vector<Point> at;
    Marker shape = Marker::Circle;
    Colour colour;
    double size = 5.0;  // width in points
    double opacity = 1.0;
    bool hollow = false;  // outline only
    bool edged = false;   // filled with a black edge, to stand out over other marks
};

// A polyline, or a polygon when closed; arrow puts a head at the last point.
struct Path {
    std::vector<Point> points;
    Colour colour;
    double width = 1.0;  // points
    double opacity = 1.0;
    bool closed = false;
    std::optional<Colour> fill;
    double fillOpacity = 1.0;
    bool arrow = false;
};

// Where text sits relative to its point.
enum class Anchor { Centre, Above, Below, Left, Right, AboveRight };

struct Label {
    Point at;
    std::string text;  // lines after a "\n" stand below the first, aligned as the anchor says
    Colour colour;
    double size = 9.0;  // points
    Anchor anchor = Anchor::Centre;
    bool bold = false;
    bool halo = false;   // a white outline that keeps the text readable over lines and marks
    bool avoid = false;  // left out where it would cover a label painted before it
    double offset = 3.5;  // points between the point and the text
};

using Item = std::variant<Marks, Path, Label>;

struct Tick {
    double at = 0.0;
    std::string text;
    bool operator==(const Tick&) const = default;
};

struct Axis {
    std::string title;
    double min = 0.0;
    double max = 1.0;
    std::vector<Tick> ticks;  // empty: evenly spaced round numbers chosen by the painter
    // The data along it are natural logarithms: the painter's numbers name the values (1, 2, 5
    // times the powers of ten, as many as have room).
    bool log = false;
};

struct Panel {
    std::string title;
    Axis x, y;
    bool sameScale = false;   // a data unit is as long across as up: the shorter range is widened
    bool axes = true;         // a frame with ticks, numbers and axis titles; without, nothing
    bool guides = false;      // faint lines across the frame at the numeric ticks
    std::vector<Item> items;  // painted in this order, clipped to the frame
};

struct LegendEntry {
    std::string text;
    Colour colour;
    std::optional<Marker> marker;  // nothing: a line
    bool hollow = false;
};

struct Figure {
    std::string title;
    std::string note;                 // a line or two below the panels, saying what the picture shows
    std::vector<Panel> panels;        // side by side, sharing the height
    bool stacked = false;             // one above the other instead, sharing the width
    int columns = 0;                  // above 0: in rows of this many, left to right, then down
    std::vector<LegendEntry> legend;  // right of the panels; below them on a narrow canvas
};

// --- The results the pictures are drawn from ------------------------------------------------------

// Scores of the specimens on shape axes, with the keys and groups of their dataset.
struct ScoreSet {
    std::string axisName;        // "RW" or "U": axis m is called axisName + m
    std::string units;           // of the scores, for the axis titles
    std::vector<double> shares;  // the share of the variation on each axis, 0 to 1
    T_MetaPhenoPop scores;       // per individual its scores, in dataset order
};

// The number of axes of a score set: the values of its first individual (0 without one).
int axisCount(const ScoreSet& set);

// The curves through a configuration's landmarks and which of them slide: the pictures of a
// configuration draw a line through each curve's points and mark the semilandmarks apart from
// the fixed landmarks. Empty for landmarks without curves, which are drawn as they always were.
struct CurveSet {
    std::vector<LandmarkCurve> lines;
    std::vector<int> sliders;  // indices from 0
    bool empty() const { return lines.empty() && sliders.empty(); }
};

// A Procrustes fit and its relative warps.
struct ShapeFit {
    Matrix consensus;                   // k x 2
    std::vector<T_MorfoPop> residuals;  // aligned configuration - consensus, in dataset order
    ScoreSet warps;                     // the relative warp scores of the same specimens
    // The principal warps of the consensus (k x k, orthonormal columns, in decreasing order of
    // bending energy), which the warps are made of; needed only when the scores leave some out.
    Matrix principalWarps;
    CurveSet curves;  // of the landmarks fitted
    // The landmarks that were estimated, not measured: (specimen in dataset order, landmark).
    std::vector<std::pair<std::size_t, int>> estimated;
    // 2, or 3 for landmarks in space: the consensus and residuals are then k x 3, the principal
    // warps those of the kernel r, and the pictures three orthographic views.
    int dimension = 2;
};

// Heritability of one trait by population.
struct HeritabilitySet {
    std::string design;                    // "half" or "full"
    std::string trait;                     // what was analysed, as the title names it
    std::vector<std::string> populations;  // their names ("Population 1"), in dataset order
    std::vector<double> heritability;      // one per population
    std::optional<double> pooled;          // of the pooled components
    std::optional<double> qst;             // with two populations or more
};

// What a G matrix analysis or an animal model of relative-warp scores gives to draw: its leading
// genetic axis and its most heritable direction as landmark displacements of the consensus.
struct GeneticDirection {
    Matrix shift;        // k x 2 (k x 3 in space): the landmark displacements at +1 SD along it
    double sd = 0.0;     // that standard deviation, in score units
    double share = 0.0;  // of the genetic variance (of the bent G) along it, 0 to 1
    double h2 = 0.0;     // its heritability
};
struct GeneticAxes {
    std::string none;            // why the analysis gives no displacements; "" when it does
    std::string design;          // "half" or "full" for a G matrix analysis, "animal" for an animal model
    Matrix consensus;            // k x 2, or k x 3 for landmarks in space
    CurveSet curves;             // of the landmarks of the consensus
    GeneticDirection genetic;    // eigenvector 1 of G, at +1 genetic SD
    GeneticDirection heritable;  // eigenvector 1 of P^-1 G, at +1 phenotypic SD
    // The response dz = G beta to the selection gradient the analysis was given (its sd the length
    // of dz in score units), when it was given one.
    std::optional<GeneticDirection> response;
};

// The summary of a power study: for each candidate number of families, the power of the two
// tests and the coverage of the 95% intervals.
struct PowerSet {
    std::vector<int> families;
    std::vector<double> h2Power, qstFstPower, h2Coverage, qstCoverage;
};

// One permutation test of a Procrustes ANOVA: the F ratios of the permuted data beside the observed.
struct NullDistribution {
    std::string variable;       // "Shape" or "Centroid size"
    std::string term;           // the level tested: "population", "family" or "individual"
    std::string against;        // its error term: "family", "individual" or "residual"
    double observed = 0.0;      // F
    int permutations = 0;       // N
    std::vector<double> nullF;  // F* of every permutation whose F* is finite
    int unbounded = 0;          // the others: no variation left in the error term, F* infinite
    double p = 0.0;             // (1 + #{F* >= F}) / (1 + N)
    std::optional<double> Z;
};
struct PermutationSet {
    int permutations = 0;
    bool replicates = false;               // an individual level of replicate measurements
    std::vector<NullDistribution> tests;   // shape's, then centroid size's, each from the coarsest level
};

// The last results of each analysis, as a window or a batch run keeps them.
struct Results {
    std::optional<ShapeFit> relativeWarps;
    std::optional<ScoreSet> uniform;
    std::optional<T_MetaPhenoPop> centroidSizes;  // one value per individual
    std::optional<HeritabilitySet> heritability;
    std::optional<GeneticAxes> geneticAxes;  // of the last G matrix analysis or animal model written
    std::optional<PermutationSet> permutations;  // of the last Procrustes ANOVA written
    std::optional<PowerSet> power;           // of the last power study written
    std::string latestScores;  // "RW" or "U": the scores of the later shape analysis

    // Keeps what a completed command produced (its big parts are moved out of run); commands
    // that make no picture are ignored.
    void take(MorphometryRun&& run, const std::string& buttonKey);
    // Keeps a written analysis; trait names what was analysed ("" names it by its position).
    void take(const AnovaRun& run, const std::string& trait = "");
    // Keeps a written G matrix analysis or animal model: its genetic axes, or why it has no
    // landmark displacements. The later of the two is drawn.
    void take(const GMatrixRun& run);
    void take(const AnimalModelRun& run);
    // Keeps the permutation tests of a written Procrustes ANOVA (its null distributions are moved
    // out of run).
    void take(ProcAnovaRun&& run);
    // Marks the estimated landmarks of the relative warp fit, given by the data library's
    // individual key ("0.P.F.I") and point number; keys the fit does not hold are passed over.
    void markEstimated(const std::vector<std::pair<std::string, std::size_t>>& landmarks);
};

// --- The plots -----------------------------------------------------------------------------------

enum class Kind { Scores, Grid, Superimposition, Size, Heritability, GeneticAxis, Permutations, Power };
enum class Outline { None, Hull, Ellipse };
enum class Direction { Genetic, Heritable, Response };

struct Options {
    // Scores
    std::string scores;  // "RW", "U", or "" for the later of the two
    int xAxis = 1;
    int yAxis = 2;
    bool familyMeans = false;
    Outline outline = Outline::None;
    // Deformation grid, and the genetic axis
    int warp = 1;                              // the relative warp
    Direction direction = Direction::Genetic;  // the direction of G drawn
    double at = 2.0;        // the point of its axis, in standard deviations (of the scores; genetic
                            // along the genetic axis, phenotypic along the most heritable direction)
    bool bothSigns = true;  // a panel at -at and one at +at
    double magnify = 1.0;
    // The wireframe of the pictures of landmarks in space: pairs of landmark numbers (from 1),
    // joined by a line in every view. Pictures of 2-D landmarks take none.
    std::vector<std::pair<int, int>> links;
};

// Scores on two axes, specimens coloured by population, optionally family means joined to their
// population mean and a convex hull or 95 % ellipse per population.
Figure scoresFigure(const ScoreSet& set, const Options& options);
// The consensus with a thin-plate-spline grid warped to the shape at a point of a warp's axis
// (consensus + at x SD x magnify x the shape change of a unit score), vectors from consensus to
// target, landmarks numbered. One panel per point.
Figure gridFigure(const ShapeFit& fit, const Options& options);
// The consensus with a thin-plate-spline grid warped along the leading genetic axis (or the most
// heritable direction) to consensus + at x magnify x its shift at +1 SD, as gridFigure draws it;
// for the response to selection, to consensus + at x magnify x dz (at generations of the same
// selection).
// The note names the analysis (the design of a G matrix analysis, or the animal model).
Figure geneticAxisFigure(const GeneticAxes& axes, const Options& options);
// Every aligned configuration as faint points (an estimated landmark as an open mark), the
// consensus on top with its landmarks numbered (its curves drawn through them, its semilandmarks
// marked apart), and the specimens whose Procrustes distance to the consensus lies beyond the
// upper quartile + kOutlierFence x the interquartile range marked and labelled by key.
inline constexpr double kOutlierFence = 3.0;
Figure superimpositionFigure(const ShapeFit& fit);
// Centroid size by population: a box per population, each family a column of points.
Figure sizeFigure(const T_MetaPhenoPop& sizes);
// Heritability per population beside the pooled value and QST.
Figure heritabilityFigure(const HeritabilitySet& set);
// One specimen (key "0.P.F.I") with its landmarks numbered: as aligned by a fit (aligned shaped
// as the dataset) over the consensus, or as measured when aligned is nullptr.
Figure specimenFigure(const T_MetaPopulation& dataset, const std::string& key, const std::vector<T_MorfoPop>* aligned,
                      const Matrix& consensus);
// A histogram of each permutation test's F* (on a log scale when every F is above 0), the observed F
// marked with its p and Z: a row per variable, a column per level tested. std::invalid_argument
// when no test was run (no permutations, or no level with an F).
Figure permutationsFigure(const PermutationSet& set);
// The power of the tests against the number of families a population, and the coverage of the
// 95% intervals beside it.
Figure powerFigure(const PowerSet& set);

// --- Landmarks in space ---------------------------------------------------------------------------
//
// The pictures of 3-D landmarks are three orthographic views side by side, one scale for all:
// front (x right, y up), side (z right, y up) and top (x right, z up), x, y and z the principal
// axes of the consensus (its largest spread along x, its least along z), a proper rotation of the
// fit's frame. Options::links joins the landmarks by lines in every view; a link beyond the
// configurations' landmarks is std::invalid_argument.

// The projection of the views: the consensus's centroid and the rows of the rotation onto its
// principal axes, in decreasing order of spread, each signed so that its largest coordinate is
// positive and the last so that the rotation is proper.
struct SpaceFrame {
    double centre[3] = {0, 0, 0};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
SpaceFrame spaceFrame(const Matrix& consensus);

// Every aligned configuration and the consensus with its wireframe, the outliers marked as the
// 2-D superimposition marks them.
Figure superimpositionFigure3d(const ShapeFit& fit, const Options& options);
// The consensus and the shape at the point(s) of a warp's axis, each with its wireframe, arrows
// from the consensus to the shape (to +at when both signs are drawn, whose -at shape is drawn
// beside it).
Figure deformationFigure3d(const ShapeFit& fit, const Options& options);
// The same along the leading genetic axis or the most heritable direction of a G matrix.
Figure geneticAxisFigure3d(const GeneticAxes& axes, const Options& options);

// The picture of a kind from the results: the figure, or why there is none (the analysis it
// needs has not run, or the options do not fit the results).
struct Drawn {
    std::optional<Figure> figure;
    std::string problem;
    bool missing = false;  // the problem is that the analysis has not run
};
Drawn draw(const Results& results, Kind kind, const Options& options);

// The thin-plate spline that takes every source landmark (k x 2) to its target, bending as
// little as possible. Coincident source landmarks: std::invalid_argument.
class ThinPlateSpline {
public:
    ThinPlateSpline(const Matrix& source, const Matrix& target);
    Point operator()(Point p) const;

private:
    std::vector<Point> source_;
    // Of the shifts target - source: the point itself plus these is where it goes.
    std::vector<Point> weights_;  // one per landmark
    Point affine_[3];             // constant, along x, along y
};

// --- Painting ------------------------------------------------------------------------------------

struct Canvas {
    int width = 960;   // pixels
    int height = 720;  // pixels
    int dpi = 96;
};

// Where a panel's data land on a canvas: its frame in pixels (y downwards) and the data ranges
// the frame shows.
struct Frame {
    double left = 0, top = 0, width = 0, height = 0;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    Point pixel(Point data) const;
};
std::vector<Frame> layout(const Figure& figure, const Canvas& canvas);

// Paints the figure on a device of the canvas's size.
void paint(QPainter& painter, const Figure& figure, const Canvas& canvas);
// The figure on a white image of the canvas's size and resolution.
QImage image(const Figure& figure, const Canvas& canvas);
// A picture file that could not be written: what() says which and why ("cannot write x.png
// (could not be created: Permission denied)").
struct PictureFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Writes the figure as SVG when path ends in ".svg", as PNG when it ends in ".png" (either
// case), replacing path only once complete; PictureFileError when it cannot.
void save(const Figure& figure, const Canvas& canvas, const std::string& path);
// The picture format of a file name: "png", "svg", or "" for neither.
std::string pictureFormat(const std::string& path);

// Makes the QGuiApplication painting needs, on the offscreen platform, when the program has
// none (a batch run); does nothing where one exists. Keeps the C library's locale, which Qt
// would change.
class GuiForPainting {
public:
    GuiForPainting();
    ~GuiForPainting();
    GuiForPainting(const GuiForPainting&) = delete;
    GuiForPainting& operator=(const GuiForPainting&) = delete;

private:
    struct App;
    std::unique_ptr<App> app_;
};

}  // namespace kervano::plots
