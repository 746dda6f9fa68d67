#pragma once
// What the commands of either dimension share: the steps of a run's status and the centroid
// sizes in the shape of the dataset.
#include <vector>

#include "morphometry/distances/distances.h"
#include "morphometry_commands.h"

namespace kervano::commands_detail {

// The centroid sizes in the shape of the dataset, one value per individual.
template <class Dataset>
T_MetaPhenoPop centroidSizes(const Dataset& dataset, const std::vector<T_DistancesAndCentroidSize>& results) {
    T_MetaPhenoPop sizes;
    sizes.Key = dataset.Key;
    std::size_t next = 0;
    for (const auto& pop : dataset.Population) {
        T_PhenoPop& p = sizes.PhenoPop.emplace_back(T_PhenoPop{pop.Key, {}});
        for (const auto& fam : pop.Family) {
            T_PhenoFam& f = p.PhenoFam.emplace_back(T_PhenoFam{fam.Key, {}});
            for (const auto& ind : fam.Individual) {
                if (next == results.size()) return {};  // one result per individual, always
                f.PhenoIndiv.push_back({ind.Key, {{results[next++].CentroidSize}}});
            }
        }
    }
    return sizes;
}

// The analysis has run: complete, its report comes next; stopped, it has said why in its own
// message or not at all, and the run can say no more than that.
inline void noteAnalysis(MorphometryRun& run, bool complete) {
    if (complete)
        run.status.end = RunEnd::NotWritten;
    else
        run.status.reason = ui().cancelRequested() ? kCancelledReason : kAnalysisIncomplete;
}

// A report that could not be written leaves the run at NotWritten, its failure the reason. A
// written one takes the notes of its data into its header first.
inline bool noteReport(MorphometryRun& run, bool written) {
    if (!written) return false;
    try {
        addReportNotes(run.path, run.notes.reportLines);
    } catch (const RuntimeError& e) {
        run.status.reason = writeFailure(run.path, e);
        return false;
    }
    run.status.end = RunEnd::NotHandedBack;
    return true;
}

// Loads the centroid sizes of a distances run into the phenotype data (LoadCalculatedPhenotypes),
// once: running the distances again on the same landmarks leaves the values as the first run
// added them. False when they were not loaded.
bool loadCentroidSizes(IKERVANO_DATA& data, const std::vector<T_DistancesAndCentroidSize>& sizes);

// The commands on a dataset in space, as the 2-D ones run: the report, the values handed back,
// and for the relative warps the loadings and reference configuration the matrix files take.
void spaceDistances(IKERVANO_DATA& data, const LandmarkDataset& dataset, MorphometryRun& run);
void spaceRelativeWarps(IKERVANO_DATA& data, const LandmarkDataset& dataset, bool scale, double alpha,
                        MorphometryRun& run, Matrix& loadings, Matrix& reference);
void spaceUniform(IKERVANO_DATA& data, const LandmarkDataset& dataset, bool scale, MorphometryRun& run);

}  // namespace kervano::commands_detail
