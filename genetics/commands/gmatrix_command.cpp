/*
 * Takes the G matrix command from its settings form to the report. The form's answers come back as
 * text in field order, gMatrixOptions checks them again and converts them, and runGMatrix performs
 * the analysis, adds the notes and fills the pane. blnRunGMatrixCommand strings these together
 * around the dialogs; a closed dialog or a trapped error gives a run whose result is false.
 */
#include <cstdint>
#include <new>
#include <optional>

#include "genetics_commands.h"
#include "noted_report.h"

namespace kervano {

namespace {

constexpr const char* kHalfSibs = "half sibs";
constexpr const char* kFullSibs = "full sibs";
constexpr const char* kParametric = "parametric";
constexpr const char* kFamily = "family";
constexpr int kMostResamples = 1000000;

// A whole number from low to high written in plain digits, or nothing.
std::optional<std::uint64_t> wholeNumber(const std::string& text, std::uint64_t low, std::uint64_t high) {
    // The largest 64-bit value has 20 digits, so longer text is refused, even when it is padded
    // with zeros. Shorter padding passes: "007" gives 7.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161, a next digit of 5
        // gives exactly UINT64_MAX and passes, while 6 lowers the limit to 1844674407370955160 and
        // is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

// gMatrixOptions reads the answers by position, so the order of the fields here must match its
// indexes 0 to 4. The text fields use the same checks and limits as that function; the choice
// fields have a fixed list and need no check.
FormDialog frmGMatrixSettings(i16 maximum) {
    FormDialog d;
    d.name = "frmGMatrixSettings";
    d.title = "G matrix";
    d.remembered = true;
    d.fields.push_back({"design", "&Design:", {kHalfSibs, kFullSibs}, kHalfSibs, nullptr,
                        "Half sibs: G = 4 x the among-family covariance; full sibs: 2 x, an upper bound."});
    d.fields.push_back({"values", "&Values:", {}, maximum > 1 ? "1-" + decimalText(maximum) : std::string("1"),
                        [maximum](const std::string& text) { return parseColumns(text, maximum).has_value(); },
                        "The values to analyse, from 1 to " + decimalText(maximum) + ", such as 1-5 or 1,3,7-9."});
    d.fields.push_back({"bootstrap", "&Bootstrap resamples:", {}, "1000",
                        [](const std::string& text) { return wholeNumber(text, 0, kMostResamples).has_value(); },
                        "Resamples for the 95% intervals, 0 to 1000000 (0: none)."});
    d.fields.push_back({"intervals", "&Intervals:", {kParametric, kFamily}, kParametric, nullptr,
                        "Parametric: datasets of this design simulated from the REML fit, the populations drawn anew; "
                        "family: the families resampled within each population, which leaves out the sampling of "
                        "the populations."});
    d.fields.push_back({"seed", "&Seed:", {}, "1",
                        [](const std::string& text) { return wholeNumber(text, 0, UINT64_MAX).has_value(); },
                        "The seed of the bootstrap: the same seed gives the same intervals."});
    return d;
}

std::optional<GMatrixOptions> gMatrixOptions(const FormAnswers& answers, i16 maximum) {
    if (answers.size() != 5) return std::nullopt;
    GMatrixOptions options;
    // Provisional: text that is neither choice gives Half here and is refused by the test below.
    options.design = answers[0] == kFullSibs ? AnovaDesign::Full : AnovaDesign::Half;
    const auto columns = parseColumns(answers[1], maximum);
    const auto resamples = wholeNumber(answers[2], 0, kMostResamples);
    const auto seed = wholeNumber(answers[4], 0, UINT64_MAX);
    if ((answers[0] != kHalfSibs && answers[0] != kFullSibs) || !columns || !resamples ||
        (answers[3] != kParametric && answers[3] != kFamily) || !seed)
        return std::nullopt;
    options.columns = *columns;
    // The limit of 1000000 checked above keeps the value within int.
    options.bootstrap = static_cast<int>(*resamples);
    options.intervals = answers[3] == kFamily ? mv::IntervalMethod::Family : mv::IntervalMethod::Parametric;
    options.seed = *seed;
    return options;
}

GMatrixRun runGMatrix(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                      const GMatrixOptions& options, const std::string& warpFolder, bool showPane,
                      const DataNotes& notes) {
    GMatrixRun run;
    run.path = path;
    run.notes = notes;
    run.status.end =
        GMatrixAnalysis(path, csvPath, dataset, options, warpFolder, &run.results) ? RunEnd::Completed : RunEnd::Stopped;
    // Must follow the analysis, because it acts only on a Completed status and may change it to
    // NotWritten. The pane is read afterwards so that it includes the notes.
    noteGeneticsReport(run.status, path, notes);
    // Only a cancelled run leaves the pane unset; a run stopped for another reason still loads the
    // text found at path.
    if (run.status.end == RunEnd::Stopped && ui().cancelRequested())
        run.status.reason = kCancelledReason;  // the pane too stays as it was
    else if (showPane)
        run.pane = paneText(path);
    run.result = true;
    return run;
}

GMatrixRun blnRunGMatrixCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey, const std::string& warpFolder,
                                const DataNotes& notes) {
    GMatrixRun run;
    // The length test also protects substr(1, 1), which throws std::out_of_range on an empty key,
    // a type the handlers below do not catch.
    if (mstrSelectedKey == "I" || mstrSelectedKey == "D" || mstrSelectedKey == "M" || mstrSelectedKey.size() < 2) return run;
    try {
        const Variant selection = data.GetAnyPhenoSelection(mstrSelectedKey.substr(1, 1));
        const T_MetaPhenoPop dataset = selection.as<T_MetaPhenoPop>();
        // A dataset without a first individual raises here, so the command ends before a dialog
        // opens.
        const i16 maximum = scorePositions(dataset);
        const auto answers = ui().form(frmGMatrixSettings(maximum));
        if (!answers) return run;
        const auto options = gMatrixOptions(*answers, maximum);
        if (!options) return run;
        const auto path = ui().saveAs(kSaveGMatrixTitle, kSaveDialogExtension);
        if (!path || path->empty()) return run;
        ui().doEvents();
        // Set after the last dialog, so the early returns above have no pointer to restore.
        ui().setMousePointer(pointer::Hourglass);
        run = runGMatrix(*path, "", dataset, *options, warpFolder, true, notes);
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    // Reached after a normal run and after a trapped error alike, so the hourglass cannot stay on.
    ui().setMousePointer(pointer::Default);
    return run;
}

}  // namespace kervano
