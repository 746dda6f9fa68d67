#pragma once
// Missing landmarks: estimated from the complete specimens of a dataset, or their specimens left
// out, and what a dataset's reports say of them.
//
// Conventions:
// - A configuration holds k landmarks of dimension 2 or 3, the coordinates of a landmark together
//   (x1, y1, x2, y2, ... in the plane; x1, y1, z1, x2, ... in space). Every configuration has the
//   dimension of the first. Landmarks are numbered from 0 here and from 1 wherever a user reads
//   them.
// - The complete configurations (no landmark missing) are the reference of every estimate; at
//   least 3 are needed, and an incomplete one needs at least 3 landmarks present (4 in space).
// - Configurations missing the same landmarks are estimated together: one spline, or one fit and
//   one regression, serves them all.
// - The Procrustes fits are the shape analyses' GLSF in the plane and the 3-D fit in space (proper
//   rotations), with unit centroid size at the end; their warnings and progress, and the progress
//   of the estimation ("Missing landmarks", one step per set of missing landmarks), go through the
//   injected services.
// - A refusal is an EstimationError whose text names the configuration by its key and says what
//   to do; nothing is estimated then.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "global/global.h"

namespace kervano::missing {

enum class Method {
    Tps,         // the thin-plate spline from the reference's present landmarks onto the specimen's
    Regression,  // the missing coordinates regressed on the present ones over the complete specimens
    Drop,        // the specimen left out
};

// "tps", "regression", "drop"; nothing for anything else.
std::optional<Method> parseMethod(std::string_view name);
const char* methodName(Method method);

struct Configuration {
    std::string key;           // names it in refusals ("1.2.3")
    std::vector<double> xy;    // dimension x k values; those of missing landmarks are not read
    std::vector<int> missing;  // its missing landmarks, ascending, from 0
    int dimension = 2;         // coordinates a landmark: 2, or 3 (x, y, z)
};

struct EstimatedLandmark {
    std::size_t configuration = 0;  // its index among the configurations
    int landmark = 0;               // from 0
    double x = 0.0, y = 0.0;
    double z = 0.0;  // in space; 0 in the plane
    bool operator==(const EstimatedLandmark&) const = default;
};

struct Estimation {
    Method method = Method::Tps;
    std::vector<EstimatedLandmark> landmarks;  // tps, regression: by configuration, then landmark
    std::vector<std::size_t> dropped;          // drop: the configurations with a landmark missing
};

struct EstimationError : std::runtime_error {
    EstimationError(std::optional<std::size_t> at, const std::string& what) : std::runtime_error(what), configuration(at) {}
    std::optional<std::size_t> configuration;  // the configuration at fault, when one is
};

// The missing landmarks of the configurations, by method:
// - Tps: the reference is the consensus of the Procrustes fit of the complete configurations. For
//   a configuration with landmarks A present and B missing, the interpolating thin-plate spline
//   f(p) = a0 + a1 x + a2 y + sum_i w_i U(|p - r_i|), U(r) = r^2 log r^2, that takes the
//   reference's A onto the configuration's A is evaluated at the reference's B; in space
//   f(p) = a0 + a1 x + a2 y + a3 z + sum_i w_i U(|p - r_i|) with the kernel of three dimensions,
//   U(r) = r. An affine image of the reference is completed exactly.
// - Regression: the configuration and the complete ones are fitted on A (with the others that
//   miss the same landmarks); in that frame the complete configurations' B (moved with their fit
//   on A) are predicted by least squares from their A through the first min(n - 1, d|A|)
//   principal components of A over the n complete configurations (d the dimension; components
//   without variance, below 1e-10 of the largest or at rounding, left out), and the prediction
//   for the configuration is taken back to its own frame.
// - Drop: nothing is estimated; the configurations with a landmark missing are listed.
// Refused: configurations of differing landmark counts or dimensions, a dimension other than 2
// or 3, a missing landmark out of range or listed twice, a present coordinate that is not finite;
// to estimate, fewer than 3 landmarks present in a configuration (4 in space), fewer than 3
// complete configurations, a fit that fails, present landmarks that leave the spline or the fit
// undetermined (on one line; for the spline in space, in one plane).
Estimation estimateMissing(const std::vector<Configuration>& configurations, Method method);

// --- What the reports say ---------------------------------------------------------------------

// What became of the missing landmarks of a dataset: per method, the landmarks and specimens.
struct Tally {
    Method method = Method::Tps;
    std::size_t landmarks = 0, specimens = 0;
    bool operator==(const Tally&) const = default;
};
struct Summary {
    std::vector<Tally> tallies;  // one per method used, in the order of Method
    bool empty() const { return tallies.empty(); }
    // Adds landmarks missing in specimens, handled by method.
    void add(Method method, std::size_t landmarks, std::size_t specimens);
    bool operator==(const Summary&) const = default;
};

// The line a report's header gives a dataset with missing landmarks, without a line end:
// "Missing landmarks: 12 landmarks in 9 specimens estimated by thin-plate spline (tps); 2
// specimens with 3 landmarks missing left out (drop)". Empty for an empty summary.
std::string headerLine(const Summary& summary);

// Puts headerLine(summary) first among the report lines of notes, in place of the line an
// earlier summary put there (an empty summary leaves none): what became of the missing landmarks
// heads every report of the data, before what was done to them since (a slide). The commands
// given the notes write it (addReportNotes).
void noteMissing(DataNotes& notes, const Summary& summary);

// What of notes stays true once a file is merged into their data: the line noteMissing put there,
// said of the specimens whatever joins them; not what slid, nor the curves, which held for the
// data as they were.
DataNotes notesKeptOnMerge(const DataNotes& notes);

}  // namespace kervano::missing
