#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>

#include "genetics_commands.h"
#include "noted_report.h"
#include "settings_command.h"

namespace kervano {

namespace {

constexpr const char* kHalfSibs = "half sibs";
constexpr const char* kFullSibs = "full sibs";
constexpr const char* kParametric = "parametric";
constexpr const char* kFamily = "family";
constexpr const char* kNo = "no";
constexpr const char* kYes = "yes";
constexpr int kMostResamples = 1000000;
constexpr int kMostCount = 32767;

// A whole number from low to high written in plain digits, or nothing.
std::optional<std::uint64_t> wholeNumber(const std::string& text, std::uint64_t low, std::uint64_t high) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// An empty text, or a whole number as wholeNumber takes it.
bool emptyOrWhole(const std::string& text, std::uint64_t low, std::uint64_t high) {
    return text.empty() || wholeNumber(text, low, high).has_value();
}

// A number from 0 to below 1 ("." decimals), or nothing.
std::optional<double> fstOf(const std::string& text) {
    const auto x = parseNumberList(text);
    if (!x || x->size() != 1 || !((*x)[0] >= 0.0 && (*x)[0] < 1.0)) return std::nullopt;
    return (*x)[0];
}

// A field on a page of its own or after the one before it.
FormField onPage(FormField field, const char* page = "") {
    field.page = page;
    return field;
}

FormField fileField(FormField field) {
    field.file = true;
    return field;
}

}  // namespace

std::optional<std::vector<double>> parseNumberList(const std::string& text) {
    std::vector<double> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        double x = 0.0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), x);
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size() || !std::isfinite(x)) return std::nullopt;
        out.push_back(x);
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

FormDialog frmGMatrixSettings(i16 maximum) {
    FormDialog d;
    d.name = "frmGMatrixSettings";
    d.title = "G matrix";
    d.remembered = true;
    const auto whole = [](std::uint64_t low, std::uint64_t high) {
        return [low, high](const std::string& text) { return wholeNumber(text, low, high).has_value(); };
    };
    const auto emptyOr = [](std::uint64_t low, std::uint64_t high) {
        return [low, high](const std::string& text) { return emptyOrWhole(text, low, high); };
    };
    d.fields.push_back(onPage({"design", "&Design:", {kHalfSibs, kFullSibs}, kHalfSibs, nullptr,
                               "Half sibs: G = 4 x the among-family covariance; full sibs: 2 x, an upper bound."},
                              "Settings"));
    d.fields.push_back({"values", "&Values:", {}, maximum > 1 ? "1-" + decimalText(maximum) : std::string("1"),
                        [maximum](const std::string& text) { return parseColumns(text, maximum).has_value(); },
                        "The values to analyse, from 1 to " + decimalText(maximum) + ", such as 1-5 or 1,3,7-9."});
    d.fields.push_back({"bootstrap", "&Bootstrap resamples:", {}, "1000", whole(0, kMostResamples),
                        "Resamples for the 95% intervals, 0 to 1000000 (0: none)."});
    d.fields.push_back({"intervals", "&Intervals:", {kParametric, kFamily}, kParametric, nullptr,
                        "Parametric: simulated from the REML fit, populations drawn anew; family: families "
                        "resampled within populations (the populations held fixed)."});
    d.fields.push_back({"seed", "&Seed:", {}, "1", whole(0, UINT64_MAX),
                        "The seed of the bootstrap: the same seed gives the same intervals."});
    d.fields.push_back(onPage({"covariates", "&Covariates:", {}, "", nullptr,
                               "Fixed effects, separated by commas: values of the data by number or name (3, V3, RW3), "
                               "or columns of the covariate table; each must vary within families (empty: none)."},
                              "Covariates"));
    d.fields.push_back(fileField({"covariateTable", "Covariate &table:", {}, "", nullptr,
                                  "A CSV or TSV table of the specimens, keyed by a column \"key\" (P.F.I) or by the "
                                  "columns population, family and individual (empty: none)."}));
    d.fields.push_back(onPage({"compareG", "Co&mpare G:", {kNo, kYes}, kNo, nullptr,
                               "Yes: G of every two populations compared by random skewers with a permutation null, "
                               "and Krzanowski's common subspace."},
                              "Compare G"));
    d.fields.push_back({"skewers", "Random s&kewers:", {}, "1000", whole(1, kMostResamples),
                        "Random selection gradients of the random skewers, 1 to 1000000."});
    d.fields.push_back({"permutations", "&Permutations:", {}, "999", whole(0, kMostResamples),
                        "Permutations of families between two populations, 0 to 1000000."});
    d.fields.push_back({"subspaceDims", "S&ubspace dimensions:", {}, "", emptyOr(1, kMostCount),
                        "Leading eigenvectors of each G in the common subspace (empty: half the values)."});
    d.fields.push_back({"directions", "&Random directions:", {}, "1000", whole(1, kMostResamples),
                        "Random directions the mean evolvability, respondability and conditional evolvability "
                        "average over, 1 to 1000000."});
    d.fields.push_back({"selectionGradient", "Selection &gradient:", {}, "",
                        [](const std::string& text) { return text.empty() || parseNumberList(text).has_value(); },
                        "One number per value analysed, \".\" decimals, separated by commas: the response dz = G "
                        "beta (empty: none)."});
    d.fields.push_back(onPage({"fst", "&FST:", {}, "", [](const std::string& text) { return text.empty() || fstOf(text); },
                               "FST of neutral markers, from 0 to below 1 (\".\" decimals), for QST against FST "
                               "(empty: none, or from the marker genotypes)."},
                              "QST and FST"));
    d.fields.push_back(fileField({"markers", "&Marker genotypes:", {}, "", nullptr,
                                  "A CSV or TSV table: its header \"population\" then one name per locus, each line an "
                                  "individual, its population and its genotypes as 120/124 (empty: none)."}));
    d.fields.push_back({"simulations", "Simulatio&ns:", {}, "999", whole(0, kMostResamples),
                        "Simulations of the QST-FST tests, 0 to 1000000."});
    d.fields.push_back({"qstDims", "&QST dimensions:", {}, "", emptyOr(1, kMostCount),
                        "The leading genetic dimensions D is compared with G in (empty: the fewest that hold 90% "
                        "of the genetic variance)."});
    return d;
}

std::optional<GMatrixOptions> gMatrixOptions(const FormAnswers& answers, const T_MetaPhenoPop& dataset,
                                             const GMatrixReaders& readers, std::string& problem) {
    problem.clear();
    const i16 maximum = scorePositions(dataset);
    const FormDialog dialog = frmGMatrixSettings(maximum);
    if (answers.size() != dialog.fields.size()) return std::nullopt;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (!dialog.fields[i].accepts(answers[i])) return std::nullopt;
    enum { Design, Values, Bootstrap, Intervals, Seed, Covariates, Table, Compare, Skewers, Permutations, Subspace,
           Directions, Gradient, Fst, Markers, Simulations, QstDims };
    GMatrixOptions options;
    options.design = answers[Design] == kFullSibs ? AnovaDesign::Full : AnovaDesign::Half;
    options.columns = *parseColumns(answers[Values], maximum);
    options.bootstrap = static_cast<int>(*wholeNumber(answers[Bootstrap], 0, kMostResamples));
    options.intervals = answers[Intervals] == kFamily ? mv::IntervalMethod::Family : mv::IntervalMethod::Parametric;
    options.seed = *wholeNumber(answers[Seed], 0, UINT64_MAX);
    options.compareG = answers[Compare] == kYes;
    options.skewers = static_cast<int>(*wholeNumber(answers[Skewers], 1, kMostResamples));
    options.permutations = static_cast<int>(*wholeNumber(answers[Permutations], 0, kMostResamples));
    if (!answers[Subspace].empty()) options.subspaceDims = static_cast<int>(*wholeNumber(answers[Subspace], 1, kMostCount));
    options.directions = static_cast<int>(*wholeNumber(answers[Directions], 1, kMostResamples));
    if (!answers[Gradient].empty()) options.selectionGradient = *parseNumberList(answers[Gradient]);
    if (!answers[Fst].empty()) options.fst = fstOf(answers[Fst]);
    options.simulations = static_cast<int>(*wholeNumber(answers[Simulations], 0, kMostResamples));
    if (!answers[QstDims].empty()) options.qstDimensions = static_cast<int>(*wholeNumber(answers[QstDims], 1, kMostCount));
    if (options.fst && !answers[Markers].empty()) {
        problem = "give FST or the marker genotypes, not both";
        return std::nullopt;
    }
    if (!answers[Table].empty() && answers[Covariates].empty()) {
        problem = "the covariate table needs the covariates to say which of its columns to use";
        return std::nullopt;
    }
    if ((!answers[Table].empty() && !readers.covariates) || (!answers[Markers].empty() && !readers.markers)) {
        problem = "tables of the specimens cannot be read here";
        return std::nullopt;
    }
    // The tables beside the data, read as the batch reads them.
    std::optional<mv::CovariateTable> table;
    try {
        if (!answers[Table].empty()) table = readers.covariates(answers[Table]);
        if (!answers[Markers].empty()) options.markers = readers.markers(answers[Markers]);
    } catch (const std::runtime_error& e) {
        problem = e.what();
        return std::nullopt;
    }
    if (!answers[Covariates].empty()) {
        const auto covariates = mv::covariateColumns(dataset, answers[Covariates], table ? &*table : nullptr,
                                                     options.covariateValues, problem);
        if (!covariates) return std::nullopt;
        options.covariates = *covariates;
    }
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
    noteGeneticsReport(run.status, path, notes);
    if (run.status.end == RunEnd::Stopped && ui().cancelRequested())
        run.status.reason = kCancelledReason;  // the pane too stays as it was
    else if (showPane)
        run.pane = paneText(path);
    run.result = true;
    return run;
}

GMatrixRun blnRunGMatrixCommand(IKERVANO_DATA& data, const std::string& mstrSelectedKey, const std::string& warpFolder,
                                const DataNotes& notes, const GMatrixReaders& readers) {
    return runSettingsCommand<GMatrixRun>(
        data, mstrSelectedKey, kSaveGMatrixTitle,
        [&readers](const T_MetaPhenoPop& dataset, std::string& problem) -> std::optional<GMatrixOptions> {
            const auto answers = ui().form(frmGMatrixSettings(scorePositions(dataset)));
            if (!answers) return std::nullopt;
            return gMatrixOptions(*answers, dataset, readers, problem);
        },
        [&](const std::string& path, const T_MetaPhenoPop& dataset, const GMatrixOptions& options) {
            return runGMatrix(path, "", dataset, options, warpFolder, true, notes);
        });
}

}  // namespace kervano
