#include <optional>

#include "apps/cli/cli.h"
#include "apps/cli/step_support.h"
#include "apps/cli/steps.h"
#include "morphometry/shape/shape.h"
#include "platform/number_text.h"
#include "platform/runtime_error.h"
#include "platform/services.h"

namespace kervano::cli {
namespace {

// Answers the affine question for one analysis and restores the console's answer afterwards.
class AffineAnswer {
public:
    AffineAnswer(ConsoleUi& ui, std::optional<int> answer) : ui_(ui) { ui_.setQuestionAnswer(answer); }
    ~AffineAnswer() { ui_.setQuestionAnswer(std::nullopt); }
    AffineAnswer(const AffineAnswer&) = delete;
    AffineAnswer& operator=(const AffineAnswer&) = delete;

private:
    ConsoleUi& ui_;
};

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

std::string checkRwa(const StepOptions& options) {
    if (const auto alpha = options.value("--alpha"); alpha && !isNumeric(*alpha))
        return "rwa: --alpha takes a number, not '" + *alpha + "'";
    if (const auto affine = options.value("--affine"); affine && *affine != "yes" && *affine != "no")
        return "rwa: --affine takes yes or no, not '" + *affine + "'";
    return {};
}

int relativeWarps(Session& s, const std::string& stepName, const RwaRequest& r, std::vector<double>& singularValues) {
    const auto dataset = landmarkDataset(s, stepName);
    if (!dataset) return kExitFailed;
    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    Matrix loadings, reference;
    bool done = false;
    {
        AffineAnswer answerFor(s.ui, r.affineAnswer);
        done = CalculateRelativeWarps(r.scale, r.alpha, *dataset, configurations, scores, singularValues, loadings,
                                      reference);
    }
    if (!done) return fail(s, stepName, "the analysis did not complete; no report written");
    scores.Tipo = "RWA";
    const bool written = WriteRWAReport(r.path, scores, singularValues);
    StoreShapePhenotypes(s.data, scores);
    if (written && !r.quiet) printReport(s, r.path);
    try {
        PrintMatrix(inFolder(s.matrixFolder, "R.dat"), "FILE: " + r.path + "  Relative Warp Loadings ALFA = ",
                    r.alpha, loadings);
        PrintMatrix(inFolder(s.matrixFolder, "RefConf.dat"),
                    "FILE: " + r.path + "    Reference Configuration ALFA = ", r.alpha, reference);
    } catch (const RuntimeError& e) {
        return fail(s, stepName, "R.dat and RefConf.dat could not be written: " + e.description);
    }
    if (!written) return fail(s, stepName, "the report " + r.path + " could not be written completely");
    return kExitOk;
}

int runRwa(Session& s, const StepOptions& options) {
    RwaRequest r;
    r.path = *options.value("-o");
    if (const auto alpha = options.value("--alpha")) r.alpha = localeValue(*alpha);
    if (const auto a = options.value("--affine")) r.affineAnswer = (*a == "yes") ? answer::Yes : answer::No;
    r.scale = options.has("--scale");
    r.quiet = options.has("-q");
    std::vector<double> singularValues;
    return relativeWarps(s, options.name(), r, singularValues);
}

int uniformComponent(Session& s, const std::string& stepName, const std::string& path, bool scale, bool quiet,
                     std::vector<double>& proportions) {
    const auto dataset = landmarkDataset(s, stepName);
    if (!dataset) return kExitFailed;
    std::vector<T_MorfoPop> configurations;
    T_MetaPhenoPop scores;
    if (!CalculateUniformComponent(scale, *dataset, configurations, scores, proportions))
        return fail(s, stepName, "the analysis did not complete; no report written");
    scores.Tipo = "RWA";
    const bool written = WriteUniformReport(path, scores, proportions);
    StoreShapePhenotypes(s.data, scores);
    if (!written) return fail(s, stepName, "the report " + path + " could not be written completely");
    if (!quiet) printReport(s, path);
    return kExitOk;
}

int runUniform(Session& s, const StepOptions& options) {
    std::vector<double> proportions;
    return uniformComponent(s, options.name(), *options.value("-o"), options.has("--scale"), options.has("-q"),
                            proportions);
}

}  // namespace kervano::cli
