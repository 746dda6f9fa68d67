/*
 * Replaces the points of the curves named in a table by equally spaced ones, in the session itself
 * as well as on disk. The check makes sure that the three needed options are there, and the run
 * dereferences them on that ground. The run changes the session's landmark data first, then reads
 * the dataset again and writes the points file together with its new curves table, so later steps
 * work on the resampled points.
 */
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"

namespace kervano::cli {
namespace {

namespace sl = semilandmarks;

// All three options are required, and -o is tested here too because this definition does not set
// needsReport. The first one missing is reported, and the number of points is parsed before -o is
// looked at.
std::string checkResample(const StepOptions& options) {
    if (!options.value("--curves")) return "resample: name the curves table with --curves FILE";
    const auto points = options.value("--points");
    if (!points) return "resample: name the points per curve with --points N";
    if (!wholeNumber(*points, 3, kMostCount))
        return "resample: --points takes a whole number from 3 to 32767, not " + quoted(*points);
    if (!options.value("-o")) return "resample: name the points file to write with -o OUT.txt";
    return {};
}

int runResample(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    // Called only to make sure there are landmark data; the result is dropped because the
    // resampling works on s.data.
    if (!landmarkData(s, step)) return kExitFailed;
    const std::string file = *options.value("--curves");
    const std::string output = *options.value("-o");
    // Derived by the same function that besideOutputs names in the definition, so the declared
    // second output and the written one agree.
    const std::string table = exchange::curvesPath(output);
    // Recorded before the table is read, so the file counts among the inputs even when reading it
    // fails.
    s.inputs.push_back(file);
    SlideRun run;
    try {
        // Reading the table and resampling share one try block. If either throws, run stays as it
        // was built with only the reason filled in, so that it can use the same failure message as
        // a refusal returned in the status.
        run = runResampleCommand(s.data, "0", sl::readCurvesFile(file), *wholeNumber(*options.value("--points"), 3, kMostCount),
                                 table, s.landmarkNotes);
    } catch (const sl::SemilandmarkError& e) {
        run.status.reason = e.what();
    }
    if (!run.status.completed())
        return fail(s, step, run.status.reason + "\nnothing was written; the landmark data are as they were");
    // The notes must be replaced before the dataset is read again, since the old ones describe the
    // curves and numbering from before.
    s.landmarkNotes = run.notes;
    s.aligned.clear();  // no fit stands for the new points
    // The dataset has to be fetched anew: the one seen at the start was built from the points
    // before resampling.
    const auto resampled = landmarkData(s, step);
    if (!resampled) return kExitFailed;
    // Both texts go out in one call, as the table uses the new numbering and fits only these
    // points. By now the session already holds the resampled data, and a failed write does not
    // undo that here.
    if (!writeFiles(s, step, {{output, pointsText(*resampled)}, {table, sl::curvesTableText(run.curves)}}))
        return kExitFailed;
    s.out << output << ": " << run.curves.rows.size() << " sliders on " << run.notes.curves.size()
          << (run.notes.curves.size() == 1 ? " curve" : " curves") << " of " << *options.value("--points")
          << " points each, as open reads them; the curves table in " << table << "\n";
    return kExitOk;
}

}  // namespace

// Declares --curves as an input and the curves table as a file that comes with -o, through the
// same path function the run uses.
StepDefinition resampleStep() {
    return {
        .name = "resample",
        .synopsis = "resample --curves FILE --points N -o OUT.txt  equally spaced points along each curve",
        .help = "Usage: kervano ... resample --curves FILE --points N -o OUT.txt\n"
                "Replaces the points of every curve that the curves table FILE names by N points equally\n"
                "spaced by arc length along the polyline through them, the same N for every specimen: an\n"
                "open curve keeps its two ends, a closed one its first point. Writes the resampled landmark\n"
                "data to OUT.txt (a points file open reads) and their curves table, in the new numbering of\n"
                "the landmarks, to OUT.curves.csv; later steps analyse the resampled data (slide --curves\n"
                "OUT.curves.csv slides them). A table that does not fit the data is refused with its file and\n"
                "row; nothing is then written or changed.\n"
                "  --curves FILE  the curves table (before,slider,after)\n"
                "  --points N     points per curve, ends included: a whole number from 3 to 32767\n"
                "  -o OUT.txt     the points file\n",
        .valueOptions = {"-o", "--curves", "--points"},
        .checkArgs = checkResample,
        .run = runResample,
        .inputOptions = {"--curves"},
        .besideOutputs = {{"-o", exchange::curvesPath}},
    };
}

}  // namespace kervano::cli
