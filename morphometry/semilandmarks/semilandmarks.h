#pragma once
// Semilandmarks: points on an outline whose place along the curve is arbitrary. The curves table
// says which landmarks slide and between which neighbours; curves can be resampled to equally
// spaced points; and the sliding moves every specimen's semilandmarks along their tangents toward
// the consensus, so that their spacing stops counting as shape variation.
//
// What the batch front end and the desktop call; everything else here serves these.
// - Sliding (the batch's "slide --curves FILE [--criterion bending-energy|procrustes]", the
//   window's "Slide semilandmarks" beside "Scale to Unit CS"):
//       CurvesTable table = readCurvesFile(path);
//       SlidDataset slid = slideSemilandmarks(dataset, table, {criterion, scale, 0});
//   (a SlidSpaceDataset of a 3-D LandmarkDataset) slid.dataset then stands in for the landmark
//   dataset of every later analysis, and
//   describeSlide(slid.summary) is the line their reports and the status bar show. One call, on
//   the calling thread; the UI service is only used from that thread (progress, the fits' boxes).
// - Resampling ("resample --curves FILE --points N -o OUT.txt"):
//       ResampledCurves r = resampleCurves(dataset, readCurvesFile(path), n, tableName);
//   (ResampledSpaceCurves of a 3-D LandmarkDataset)
//   r.dataset written as the points file, curvesTableText(r.curves) as its curves table.
// - Import writes curvesTableText(tableOfOpenCurves(...)) of TPS curves as OUT.curves.csv.
// - File ▸ Open tells a curves table from data with isCurvesTable(the start of the file).
// A failure of any of them is a SemilandmarkError: what() is the whole message to show.
//
// Conventions:
// - A curves table is a CSV file with the header "before,slider,after" and one row per sliding
//   landmark, landmark numbers from 1 in the order of the data. Every landmark no row names as a
//   slider is fixed. Lines end in LF, CR LF or a lone CR; a UTF-8 byte-order mark is skipped;
//   blank lines are ignored. The table is written with LF line ends.
// - A curve is a chain of rows, each slider's after the next row's slider and that row's before
//   the slider: an open curve runs from the first row's before to the last row's after (its two
//   fixed ends); a closed curve is one whose first slider's before is its last slider.
// - Configurations follow dataset order (populations, families, individuals, each in index
//   order); every individual has the same landmarks.
// - Landmarks in space (a LandmarkDataset of dimension 3) slide along their curves as those in
//   the plane do: the fit is the 3-D one (proper rotations), the spline that of space (kernel r),
//   the tangent from the two neighbours in space, and the shape space has 3k - 7 dimensions before
//   the sliders take one each.
// - Every refusal and every failure is a SemilandmarkError whose text says why and what to do;
//   one caused by a row of a table starts "FILE:LINE: ", the line as an editor counts it.
//   Nothing is half done: the inputs are never changed.
// - Work on all specimens runs on every core with the same result to the bit for any number of
//   threads. Progress goes to ui().progress as "Sliding semilandmarks" (done of total specimen
//   steps, then done = -1); the Procrustes fits report "GLSF" as they always do.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "global/global.h"

namespace kervano::semilandmarks {

struct SemilandmarkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- The curves table ---------------------------------------------------------------------------

struct CurveRow {
    int before = 0;  // landmark numbers from 1
    int slider = 0;
    int after = 0;
    long line = 0;  // where the row stands in its file
    bool operator==(const CurveRow&) const = default;
};

struct CurvesTable {
    std::string file;  // as messages name it
    std::vector<CurveRow> rows;
};

// Bounds of a table file: a larger file, or a longer line, is refused before it is parsed.
inline constexpr std::size_t kMaxCurvesFileBytes = 4u << 20;
inline constexpr std::size_t kMaxCurvesLineLength = 256;
// At most this many rows: as many landmarks as a configuration holds.
inline constexpr std::size_t kMaxCurvesRows = 32767;

// The table in text, name being how messages name the file. Refused: a size beyond the bounds, a
// header other than before,slider,after, a row that is not three landmark numbers (whole numbers
// from 1 to 32767), a landmark named twice as a slider, a slider that is its own neighbour, and
// a slider whose two neighbours are one landmark (it has no direction to slide in).
CurvesTable readCurvesTable(std::string_view text, const std::string& name);
// The same for a file (or a pipe), read once; a file that cannot be read is refused too.
CurvesTable readCurvesFile(const std::string& path);
// Whether text (the start of a file will do) begins, after blank lines, with the header of a
// curves table: how File ▸ Open tells a curves table from data.
bool isCurvesTable(std::string_view head);

// Refuses a table that names a landmark beyond the data's landmarks, naming the row; the checks
// of readCurvesTable again for a table built in code.
void checkCurves(const CurvesTable& table, int landmarks);

// before,slider,after and one row per slider, LF line ends.
std::string curvesTableText(const CurvesTable& table);

// The table of open curves that follow fixedLandmarks fixed ones, one after another in the order
// given: curve c holds the next pointCounts[c] landmarks, its interior points slide between their
// two neighbours and its two end points are fixed (a curve of one or two points slides nothing).
// The rows' lines are those of curvesTableText, file names the table in messages.
CurvesTable tableOfOpenCurves(int fixedLandmarks, const std::vector<int>& pointCounts, const std::string& file);

// The table's curves in the order their first rows stand: the landmarks along each (an open
// curve's first and last are its fixed ends), whether it is closed, and the line of its first row.
struct Curve {
    std::vector<int> points;
    bool closed = false;
    long line = 0;
};
std::vector<Curve> curvesOf(const CurvesTable& table);

// --- Resampling --------------------------------------------------------------------------------

// Every curve of every specimen replaced by `points` points equally spaced by arc length along
// the polyline through its points: an open curve keeps its two ends (points counts them), a
// closed one its first point. The resampled points stand where the curve's first slider stood in
// the landmark order, the other landmarks keep their order; the table returned describes the new
// numbering (file naming it in messages). Refused: fewer than 3 points, a configuration beyond
// 32 767 landmarks, a table that does not fit the data (checkCurves), individuals with differing
// landmark counts, an open curve whose end slides on another curve, and a curve of length 0.
struct ResampledCurves {
    T_MetaPopulation dataset;
    CurvesTable curves;
};
ResampledCurves resampleCurves(const T_MetaPopulation& dataset, const CurvesTable& table, int points,
                               const std::string& file);
// The same in space, the arc length that of the polyline in space. A dataset of dimension 2 is
// resampled as the plane's.
struct ResampledSpaceCurves {
    LandmarkDataset dataset;
    CurvesTable curves;
};
ResampledSpaceCurves resampleCurves(const LandmarkDataset& dataset, const CurvesTable& table, int points,
                                    const std::string& file);

// --- Sliding ------------------------------------------------------------------------------------

enum class SlideCriterion {
    BendingEnergy,  // all sliders of a specimen at once, to the least bending energy from the consensus
    Procrustes,     // each slider to the foot of the perpendicular from the consensus point
};
// "bending-energy" and "procrustes", as the batch writes them; nothing for anything else.
std::optional<SlideCriterion> parseCriterion(std::string_view name);
// "bending energy" or "Procrustes distance", as reports say it.
std::string criterionName(SlideCriterion criterion);

struct SlideOptions {
    SlideCriterion criterion = SlideCriterion::BendingEnergy;
    bool scale = false;    // the fits end at unit centroid size, as "Scale to Unit CS" has the relative warps
    unsigned threads = 0;  // 0: every core
};

// The iterations stop once the mean squared Procrustes distance between the slid configurations
// of two iterations is below kSlideTolerance, or after kMaxSlideIterations.
inline constexpr int kMaxSlideIterations = 10;
inline constexpr double kSlideTolerance = 1e-10;

struct SlideSummary {
    int landmarks = 0;  // k
    int sliders = 0;    // s, the points slid
    SlideCriterion criterion = SlideCriterion::BendingEnergy;
    int iterations = 0;
    bool converged = false;   // the change fell below kSlideTolerance (else the last iteration ended it)
    double lastChange = 0.0;  // the mean squared Procrustes distance of the last iteration
    int dimension = 2;        // of the landmarks: 2, or 3 in space
    // The dimensions of the shape space before any slider: 2k - 4 in the plane, 3k - 7 in space.
    int fullDimensions() const { return dimension == 3 ? 3 * landmarks - 7 : 2 * landmarks - 4; }
    // What the shape space has left: one fewer per slider.
    int shapeDimensions() const { return fullDimensions() - sliders; }
};

// "23 of 30 landmarks slid by bending energy in 4 iterations; the shape space has 33 dimensions
// (2k - 4 = 56, one fewer per slider)" ("3k - 7 = ..." in space), "... in 10 iterations, the
// most there are; ..." when the tenth ended them.
std::string describeSlide(const SlideSummary& summary);

struct SlidDataset {
    T_MetaPopulation dataset;  // keys, File and Key of the input; the slid, aligned configurations
    SlideSummary summary;
};

// Slides the semilandmarks of every configuration, iterating at most kMaxSlideIterations times:
// the Procrustes fit of all landmarks (GLSF, with options.scale) gives the aligned configurations
// and the consensus M; each slider's tangent is the unit vector from its before to its after
// neighbour in the specimen's own aligned configuration; every specimen slides toward M by the
// criterion; the iterations stop by the rule above. The slid configurations are fitted once more
// and handed back as a landmark dataset that every analysis takes as it is; the points stay where
// they slid (they are not put back onto the curve).
//
// Bending energy: with Be the k x k upper-left block of the inverse of the thin-plate-spline
// matrix L of M (U(r) = r^2 log r^2), B = I2 (x) Be, U the 2k x s matrix of tangents and y the
// coordinates x1..xk, y1..yk of the specimen, t = -(U^T B U)^-1 U^T B y and y <- y + U t.
//
// Refused or failing, with the reason: an empty dataset, differing landmark counts, a table that
// does not fit (checkCurves) or slides nothing, too few fixed degrees of freedom (2k - 4 - s
// below 1), a Procrustes fit that cannot go on, a consensus with coincident landmarks or all on a
// line (bending energy), a slider whose neighbours coincide in a specimen, sliders free to move
// without bending, and too little memory.
SlidDataset slideSemilandmarks(const T_MetaPopulation& dataset, const CurvesTable& curves,
                               const SlideOptions& options = {});

// The same in space: the 3-D fit, B = I3 (x) Be with Be the negated k x k upper-left block of the
// inverse of L (U(r) = r, Q row i = (1, x_i, y_i, z_i)), U the 3k x s matrix of tangents, y the
// coordinates x1..xk, y1..yk, z1..zk; refused besides for a consensus with all landmarks in one
// plane (bending energy) and too few fixed degrees of freedom (3k - 7 - s below 1). A dataset of
// dimension 2 slides as the plane's.
struct SlidSpaceDataset {
    LandmarkDataset dataset;
    SlideSummary summary;
};
SlidSpaceDataset slideSemilandmarks(const LandmarkDataset& dataset, const CurvesTable& curves,
                                    const SlideOptions& options = {});

}  // namespace kervano::semilandmarks
