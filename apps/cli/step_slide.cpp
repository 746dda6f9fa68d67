/*
 * Slides the semilandmarks of the session's landmark data and leaves the session holding the
 * result. The check refuses a missing curves table or an unknown criterion, and the run relies on
 * that when it unwraps both options. The run reads the table, slides, and only after success
 * replaces the landmark notes and the aligned configurations that later exports and pictures draw
 * on. Writing the points file comes last, from the data as they stand after the slide.
 */
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

namespace sl = semilandmarks;

std::string checkSlide(const StepOptions& options) {
    if (!options.value("--curves")) return "slide: name the curves table with --curves FILE";
    // The init-statement keeps the text at hand for the message; without --criterion nothing is
    // parsed and the default of SlideOptions holds. An empty return means the options are
    // accepted.
    if (const auto c = options.value("--criterion"); c && !sl::parseCriterion(*c))
        return "slide: --criterion takes bending-energy or procrustes, not " + quoted(*c);
    return {};
}

// The configurations of a dataset as a fit hands them back, shaped as the dataset (k x 2 or k x 3).
Matrix configurationOf(const T_Individual2& ind) {
    // One row per landmark, x in column 0 and y in column 1: five points give a 5 x 2 matrix.
    Matrix m(static_cast<int>(ind.Points.size()), 2);
    for (std::size_t k = 0; k < ind.Points.size(); ++k) {
        m(static_cast<int>(k), 0) = ind.Points[k].x;
        m(static_cast<int>(k), 1) = ind.Points[k].y;
    }
    return m;
}
Matrix configurationOf(const LandmarkIndividual& ind) { return ind.Points; }

// Works for plane and space datasets alike, because overload resolution on the individual's type
// picks the matching configurationOf. Populations, families and individuals keep their order,
// empty ones included, so positions in the result match positions in the dataset.
template <class Dataset>
std::vector<T_MorfoPop> configurationsOf(const Dataset& dataset) {
    std::vector<T_MorfoPop> out;
    for (const auto& pop : dataset.Population) {
        // The reference holds only until the next emplace_back on out, which may move the
        // elements; it is not used beyond this turn of the loop.
        T_MorfoPop& p = out.emplace_back();
        for (const auto& fam : pop.Family) {
            T_MorfoFam& f = p.MFam.emplace_back();
            for (const auto& ind : fam.Individual) f.MIndiv.push_back({configurationOf(ind)});
        }
    }
    return out;
}

int runSlide(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    // Called only for its check and its message. The view is not kept, because the slide changes
    // the landmark data it would point into.
    if (!landmarkData(s, step)) return kExitFailed;
    const std::string file = *options.value("--curves");
    // Recorded as an input before any output, since writeFiles passes s.inputs to the exchange
    // writer along with the files to write.
    s.inputs.push_back(file);
    sl::SlideOptions o;
    if (const auto c = options.value("--criterion")) o.criterion = *sl::parseCriterion(*c);
    o.scale = options.has("--scale");
    SlideRun run;
    try {
        run = runSlideCommand(s.data, "0", sl::readCurvesFile(file), o, s.landmarkNotes);
    } catch (const sl::SemilandmarkError& e) {
        // The throw leaves run as it was constructed, so the test below depends on a default
        // status not counting as completed; only the reason is added here.
        run.status.reason = e.what();
    }
    if (!run.status.completed())
        return fail(s, step, run.status.reason + "\nnothing was written; the landmark data are as they were");
    s.landmarkNotes = run.notes;
    // Views last until the landmark data change, so the slid data are fetched anew.
    const auto slid = landmarkData(s, step);
    if (!slid) return kExitFailed;
    // The slid configurations are aligned: the last fit of the slide.
    s.aligned = slid->space ? configurationsOf(*slid->space) : configurationsOf(*slid->plane);
    s.out << sl::describeSlide(run.summary) << "\n";
    if (const auto output = options.value("-o")) {
        // By now the session already holds the slid data: a refused write makes the step fail but
        // does not undo the slide.
        if (!writeFiles(s, step, {{*output, pointsText(*slid)}})) return kExitFailed;
        s.out << *output << ": the slid configurations, as open reads them\n";
    }
    return kExitOk;
}

}  // namespace

StepDefinition slideStep() {
    return {
        .name = "slide",
        .synopsis = "slide --curves FILE [--criterion C] [--scale] [-o SLID.txt]  slide the semilandmarks",
        .help = "Usage: kervano ... slide --curves FILE [--criterion bending-energy|procrustes] [--scale] [-o SLID.txt]\n"
                "Slides the semilandmarks of the landmark dataset along their curves toward the consensus.\n"
                "The curves table FILE (a CSV with the columns before,slider,after: landmark numbers from 1,\n"
                "one row per sliding landmark; import writes it for TPS curves as OUT.curves.csv) names\n"
                "them; every other landmark is fixed. Each iteration fits all landmarks (generalised\n"
                "Procrustes), takes each slider's tangent from its two neighbours and slides every specimen\n"
                "toward the consensus; at most 10 iterations, until the mean squared Procrustes distance\n"
                "between two iterations is below 1e-10, then a last fit. The slid configurations replace the\n"
                "landmark data: later steps (dist, rwa, uniform, procanova, the genetics of their values,\n"
                "export-tps, the pictures) analyse them, and every report of them starts with a line that\n"
                "says what slid and how many dimensions the shape space has left. Prints the same. 3-D\n"
                "landmarks slide along their curves in space (the 3-D fit, the thin-plate spline of space).\n"
                "A table that does not fit the data is refused with its file and row; nothing is then\n"
                "written or changed.\n"
                "  --curves FILE  the curves table\n"
                "  --criterion C  bending-energy (default): all sliders of a specimen at once, to the least\n"
                "                 bending energy of the deformation from the consensus; procrustes: each\n"
                "                 slider to the foot of the perpendicular from its consensus point\n"
                "  --scale        the fits end at unit centroid size, as rwa --scale has them\n"
                "  -o SLID.txt    also write the slid configurations as a points file open reads\n",
        .valueOptions = {"-o", "--curves", "--criterion"},
        .switches = {"--scale"},
        .checkArgs = checkSlide,
        .run = runSlide,
        .inputOptions = {"--curves"},
    };
}

}  // namespace kervano::cli
