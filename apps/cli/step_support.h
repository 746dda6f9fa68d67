#pragma once
// Small pieces the analysis steps share.
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/session.h"
#include "apps/cli/step_parser.h"
#include "genetics/anova/anova.h"
#include "global/records.h"
#include "platform/int16.h"

namespace kervano::cli {

// Reports a failed step on the error stream; returns kExitFailed.
int fail(Session& s, const std::string& step, const std::string& why);

// Landmark dataset 0 of the data object, or nothing (with the failure reported) when none is
// loaded.
std::optional<T_MetaPopulation> landmarkDataset(Session& s, const std::string& step);
// Phenotype dataset 0, or nothing (with the failure reported).
std::optional<T_MetaPhenoPop> phenotypeDataset(Session& s, const std::string& step);

// Runs the nested ANOVA of phenotype dataset 0 for design at position, writing its report to
// path; false (with the failure reported) when no report was written.
bool analyseDesign(Session& s, const std::string& stepName, const std::string& design, const std::string& path,
                   i16 position, T_PopulationAnova& populations, T_MetaPopAnova& all);

// Relative warps of landmark dataset 0 as the rwa step runs them; singularValues receives the
// values of the analysis. An exit status.
struct RwaRequest {
    std::string path;
    double alpha = 0.0;
    std::optional<int> affineAnswer;  // nothing: the question's default
    bool scale = false;
    bool quiet = false;
};
int relativeWarps(Session& s, const std::string& stepName, const RwaRequest& request,
                  std::vector<double>& singularValues);

// The uniform component of landmark dataset 0 as the uniform step runs it; proportions receives
// the shares of the axes. An exit status.
int uniformComponent(Session& s, const std::string& stepName, const std::string& path, bool scale, bool quiet,
                     std::vector<double>& proportions);

// Prints a report file as the results pane shows it (nothing when it cannot be read).
void printReport(Session& s, const std::string& path);

}  // namespace kervano::cli
