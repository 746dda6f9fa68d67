// The commands on a landmark dataset in space: the 3-D analyses, then the reports, hand-back and
// matrix blocks the 2-D commands write.
#include <new>
#include <utility>

#include "morphometry/distances/distances.h"
#include "morphometry/shape/shape.h"
#include "morphometry/shape3d/shape3d.h"
#include "run_command_internal.h"

namespace kervano::commands_detail {
namespace {

// A failed analysis: its reason is the run's, as no message box said it.
bool analysed(MorphometryRun& run, const std::string& failure) {
    noteAnalysis(run, failure.empty());
    // The reason is a clause of the sentence the front end makes of it.
    if (!failure.empty()) run.status.reason = failure.back() == '.' ? failure.substr(0, failure.size() - 1) : failure;
    return failure.empty();
}

void keepScores(IKERVANO_DATA& data, T_MetaPhenoPop scores, MorphometryRun& run) {
    scores.Tipo = kScoreDatasetType;
    run.values = StoreAndReturnShapePhenotypes(data, std::move(scores));
}

}  // namespace

void spaceDistances(IKERVANO_DATA& data, const LandmarkDataset& dataset, MorphometryRun& run) {
    Distances3d d = distances3d(dataset);
    if (!analysed(run, d.failure)) return;
    std::vector<T_SpaceDistancesAndCentroidSize> records;
    std::vector<T_DistancesAndCentroidSize> sizes;
    records.reserve(d.individuals.size());
    sizes.reserve(d.individuals.size());
    for (SizeVariables3d& v : d.individuals) {
        sizes.push_back({v.Label, Matrix(), T_Point2{v.Centroid[0], v.Centroid[1]}, v.CentroidSize});
        records.push_back({std::move(v.Label), std::move(v.Distances), v.Centroid, v.CentroidSize});
    }
    if (!noteReport(run, WriteDistancesReport(run.path, records, &run.status.reason))) return;
    if (loadCentroidSizes(data, sizes)) run.status.end = RunEnd::Completed;
    run.values = centroidSizes(dataset, sizes);
}

void spaceRelativeWarps(IKERVANO_DATA& data, const LandmarkDataset& dataset, bool scale, double alpha,
                        MorphometryRun& run, Matrix& loadings, Matrix& reference) {
    RelativeWarps3dOptions options;
    options.scale = scale;
    options.alpha = alpha;
    RelativeWarps3d rw = relativeWarps3d(dataset, options);
    if (!analysed(run, rw.failure)) return;
    run.axisValues = rw.singularValues;
    if (!noteReport(run, WriteRWAReport(run.path, rw.scores, run.axisValues, &run.status.reason))) return;
    keepScores(data, std::move(rw.scores), run);
    run.status.end = RunEnd::ExtrasNotWritten;  // until the matrix files are appended
    loadings = std::move(rw.loadings);
    reference = rw.fit.consensus;
    run.aligned = std::move(rw.fit.aligned);
    run.consensus = std::move(rw.fit.consensus);
    run.singularValues = std::move(rw.singularValues);
    run.residuals = std::move(rw.residuals);
    run.alpha = alpha;
    // The warps the deformation picture keeps its shape change to; the consensus passed the
    // analysis's own checks, so they exist.
    run.principalWarps = principalWarps3d(run.consensus).warps;
}

void spaceUniform(IKERVANO_DATA& data, const LandmarkDataset& dataset, bool scale, MorphometryRun& run) {
    Uniform3dOptions options;
    options.scale = scale;
    UniformComponent3d u = uniformComponent3d(dataset, options);
    if (!analysed(run, u.failure)) return;
    u.scores.File = kUniformScoresFile;
    run.axisValues = u.proportions;
    if (!noteReport(run, WriteUniformReport(run.path, u.scores, run.axisValues, &run.status.reason))) return;
    keepScores(data, std::move(u.scores), run);
    run.status.end = RunEnd::Completed;
    run.aligned = std::move(u.fit.aligned);
    run.consensus = std::move(u.fit.consensus);
    run.singularValues = std::move(u.singularValues);
    run.residuals = std::move(u.residuals);
}

}  // namespace kervano::commands_detail
