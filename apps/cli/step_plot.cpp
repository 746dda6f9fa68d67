// The plot step: a picture of an analysis an earlier step ran, as PNG or SVG.
#include <algorithm>
#include <iterator>
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

struct PictureKind {
    const char* name;
    plots::Kind kind;
    const char* needs;                   // the analysis, as the order check names it
    std::vector<std::string> producers;  // the steps that run it
    std::vector<std::string> options;    // the options of this kind alone
};

// Built once, on the first call, and kept until the program ends, so pointers and references to
// its rows stay valid. checkPlot spells out the picture names by hand in two messages; a new row
// needs them changed as well.
const std::vector<PictureKind>& pictureKinds() {
    // The options listed in a row are those that not every picture takes. -o and the canvas sizes
    // are missing because checkPlot accepts them for all kinds.
    static const std::vector<PictureKind> kinds{
        {"scores",
         plots::Kind::Scores,
         "relative warp or uniform scores (rwa or uniform)",
         {"rwa", "uniform", "demo"},
         {"--axes", "--families", "--outline"}},
        {"grid", plots::Kind::Grid, "a relative warp analysis (rwa)", {"rwa", "demo"}, {"--axis", "--at", "--magnify"}},
        {"superimposition", plots::Kind::Superimposition, "a relative warp analysis (rwa)", {"rwa", "demo"}, {}},
        {"size", plots::Kind::Size, "the centroid sizes (dist)", {"dist", "demo"}, {}},
        {"genetics",
         plots::Kind::Heritability,
         "a half-sib or full-sib analysis (halfsib or fullsib)",
         {"halfsib", "fullsib", "demo"},
         {}},
        {"genetic-axis",
         plots::Kind::GeneticAxis,
         "a G matrix analysis of relative warp scores (rwa, then gmatrix)",
         {"gmatrix"},
         {"--direction", "--at", "--magnify"}},
    };
    return kinds;
}

// Returns a pointer into the static table, or null for an unknown name. checkPlot relies on the
// address to tell the chosen row from the others.
const PictureKind* pictureKind(const std::string& name) {
    for (const auto& k : pictureKinds())
        if (name == k.name) return &k;
    return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// How far along a warp the grid may go, in standard deviations, and how much it may magnify.
constexpr double kMostAt = 100.0;
constexpr double kMostMagnify = 1000.0;

// --magnify: a factor above 0.
std::optional<double> magnification(const std::string& text) {
    const auto m = numberIn(text, 0.0, kMostMagnify);
    // The range given to numberIn starts at 0 itself, so 0 needs this test of its own. Malformed
    // text and 0 both come back as an empty result.
    if (!m || *m <= 0.0) return std::nullopt;
    return m;
}

// "X,Y": two axes by number, both with the same name of their scores ("RW", "U") or neither.
struct Axes {
    std::string scores;  // "RW", "U", or "" for the later analysis
    int x = 1, y = 2;
};
std::optional<Axes> axesOf(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string names[2];
    std::optional<int> numbers[2];
    const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        // Splits each part at its first digit: "RW3" gives the name "RW" and the number 3, and "2"
        // gives an empty name and 2. Without a digit the whole part becomes the name and its
        // number stays unset, which is refused below.
        const std::size_t digits = parts[i].find_first_of("0123456789");
        names[i] = parts[i].substr(0, digits);
        if (digits != std::string::npos) numbers[i] = wholeNumber(parts[i].substr(digits), 1, kMostCount);
    }
    const bool named = names[0] == "RW" || names[0] == "U" || names[0].empty();
    // "RW1,U2" fails because the names differ, and so does "RW1,2". "PC1,PC2" has equal names but
    // fails as neither a known name nor an empty one.
    if (!numbers[0] || !numbers[1] || names[0] != names[1] || !named) return std::nullopt;
    return Axes{names[0], *numbers[0], *numbers[1]};
}

// The canvas options, in the order of the canvas's fields.
struct SizeOption {
    const char* name;
    int low, high;
    // Completes the refusal in checkPlot, as in "--dpi takes a whole number of dots per inch from
    // 24 to 2400".
    const char* what;
};
const SizeOption kSizeOptions[] = {
    {"--width", 16, 20000, "pixels"}, {"--height", 16, 20000, "pixels"}, {"--dpi", 24, 2400, "dots per inch"}};

// An option that was not given leaves the default of its plots::Canvas field. The result of
// wholeNumber is used untested because checkPlot has already accepted the same text with the same
// bounds.
plots::Canvas canvasOf(const StepOptions& options) {
    plots::Canvas canvas;
    // Matched by index with kSizeOptions: a new size option needs its pointer at the same position
    // here, or a value lands in the wrong field.
    int* fields[] = {&canvas.width, &canvas.height, &canvas.dpi};
    for (std::size_t i = 0; i < std::size(kSizeOptions); ++i)
        if (const auto v = options.value(kSizeOptions[i].name))
            *fields[i] = *wholeNumber(*v, kSizeOptions[i].low, kSizeOptions[i].high);
    return canvas;
}

// Reads the values with the same helpers and limits as checkPlot and dereferences the results
// directly, so that check must have passed. A limit changed in one of the two must be changed in
// the other.
plots::Options plotOptions(const StepOptions& options) {
    plots::Options o;
    if (const auto text = options.value("--axes")) {
        const Axes axes = *axesOf(*text);
        o.scores = axes.scores;
        o.xAxis = axes.x;
        o.yAxis = axes.y;
    }
    o.familyMeans = options.has("--families");
    if (const auto outline = options.value("--outline"))
        o.outline = *outline == "hull"      ? plots::Outline::Hull
                    : *outline == "ellipse" ? plots::Outline::Ellipse
                                            : plots::Outline::None;
    if (const auto axis = options.value("--axis")) o.warp = *wholeNumber(*axis, 1, kMostCount);
    if (const auto at = options.value("--at")) {
        o.at = *numberIn(*at, -kMostAt, kMostAt);
        // Any explicit position, 0 included, turns bothSigns off. Without --at, both fields keep
        // their defaults.
        o.bothSigns = false;
    }
    if (const auto magnify = options.value("--magnify")) o.magnify = *magnification(*magnify);
    // An empty optional compares unequal to any text, so leaving out --direction has the same
    // effect as "genetic": the default direction stays.
    if (options.value("--direction") == "heritable") o.direction = plots::Direction::Heritable;
    return o;
}

}  // namespace

// Returns the first problem as a message, or an empty string. runPlot and checkPlotOrder use the
// picture name and the option values without testing them again, so they depend on what is
// established here.
std::string checkPlot(const StepOptions& options) {
    const auto& names = options.positionals();
    if (names.empty()) return "plot: name the picture: scores, grid, superimposition, size, genetics or genetic-axis";
    const PictureKind* kind = pictureKind(names[0]);
    if (!kind)
        return "plot: unknown picture " + quoted(names[0]) + " (scores, grid, superimposition, size, genetics or genetic-axis)";
    const auto path = options.value("-o");
    if (!path) return "plot: name the picture file with -o FILE.png or -o FILE.svg";
    if (plots::pictureFormat(*path).empty()) return "plot: -o takes a file ending in .png or .svg, not " + quoted(*path);
    for (const auto& size : kSizeOptions)
        if (const auto v = options.value(size.name); v && !wholeNumber(*v, size.low, size.high))
            return std::string("plot: ") + size.name + " takes a whole number of " + size.what + " from " +
                   std::to_string(size.low) + " to " + std::to_string(size.high) + ", not " + quoted(*v);
    // An option is refused only when another row lists it and the chosen one does not. "plot
    // scores --at 2" fails on reaching the grid row, while "plot genetic-axis --at 2" passes
    // because both rows have --at. The table does not say which options take a value, so value()
    // and has() are both asked. This comes before the value checks, so a misplaced option is
    // reported as such even if its value is malformed.
    for (const auto& other : pictureKinds())
        for (const auto& option : other.options)
            if (&other != kind && !contains(kind->options, option) && (options.value(option) || options.has(option)))
                return "plot " + std::string(kind->name) + " does not take " + option;
    if (const auto axes = options.value("--axes"); axes && !axesOf(*axes))
        return "plot: --axes takes two axes as X,Y: numbers (1,2) or the axes of one analysis (RW1,RW3 or U1,U2), "
               "each from 1 to 32767, not " +
               quoted(*axes);
    if (const auto outline = options.value("--outline");
        outline && *outline != "none" && *outline != "hull" && *outline != "ellipse")
        return "plot: --outline takes none, hull or ellipse, not " + quoted(*outline);
    if (const auto axis = options.value("--axis"); axis && !wholeNumber(*axis, 1, kMostCount))
        return "plot: --axis takes a relative warp number from 1 to 32767, not " + quoted(*axis);
    if (const auto d = options.value("--direction"); d && *d != "genetic" && *d != "heritable")
        return "plot: --direction takes genetic or heritable, not " + quoted(*d);
    // The limits in these messages are written out by hand; a change to kMostAt or kMostMagnify
    // needs the text changed too.
    if (const auto at = options.value("--at"); at && !numberIn(*at, -kMostAt, kMostAt))
        return "plot: --at takes a number of standard deviations from -100 to 100, not " + quoted(*at);
    if (const auto m = options.value("--magnify"); m && !magnification(*m))
        return "plot: --magnify takes a number above 0, at most 1000, not " + quoted(*m);
    return {};
}

// The genetic axis needs gmatrix on relative warp scores: of the steps that make phenotype data
// from the landmarks, the last before that gmatrix must be rwa. Empty when it is, else why not.
std::string geneticAxisSource(const std::vector<std::string>& before) {
    // Searches backwards for the latest gmatrix, then further back from there. In "rwa, gmatrix,
    // dist" the dist comes after the gmatrix and is ignored, so the plot is allowed; in "rwa,
    // dist, gmatrix" the dist is met first and the plot is refused.
    const auto gmatrix = std::find(before.rbegin(), before.rend(), "gmatrix");
    if (gmatrix == before.rend()) return {};  // the producer check names what is missing
    const auto maker = std::find_if(gmatrix, before.rend(),
                                    [](const std::string& s) { return s == "rwa" || s == "uniform" || s == "dist"; });
    if (maker != before.rend() && *maker == "rwa") return {};
    // No maker at all means that gmatrix worked on phenotypes from elsewhere, as in "open,
    // gmatrix".
    const std::string analysed = maker == before.rend() ? "phenotype data that are not relative warp scores"
                                 : *maker == "uniform"  ? "uniform component scores (uniform)"
                                                        : "centroid sizes (dist)";
    return "plot genetic-axis needs gmatrix on relative warp scores (rwa, then gmatrix), but the gmatrix step before it "
           "analyses " +
           analysed + ", which have no landmark displacements";
}

// Every step's own check has passed: a plot step names a known picture and well-formed options.
std::string checkPlotOrder(const std::vector<Step>& steps) {
    // The names of the steps ahead of the current one, in order. Each is added only after its own
    // check, so a step cannot meet its own need.
    std::vector<std::string> before;
    for (const Step& step : steps) {
        if (step.name == "plot") {
            const StepOptions options = optionsOf(*findStep(step.name), step);
            const PictureKind& kind = *pictureKind(options.positionals()[0]);
            if (kind.kind == plots::Kind::GeneticAxis)
                if (const std::string why = geneticAxisSource(before); !why.empty()) return why;
            // Copies, because --axes may narrow them below while the shared table must stay as it
            // is.
            std::vector<std::string> producers = kind.producers;
            std::string needs = kind.needs;
            // Bare numbers such as "1,2" give an empty name and leave the producers of the table.
            // "U1,U2" narrows them to uniform and demo, so an earlier rwa alone no longer
            // satisfies the plot.
            const std::string scores = options.value("--axes") ? axesOf(*options.value("--axes"))->scores : "";
            if (!scores.empty()) {
                producers = {scores == "RW" ? "rwa" : "uniform", "demo"};
                needs = scores == "RW" ? "a relative warp analysis (rwa)" : "a uniform component analysis (uniform)";
            }
            // Any earlier step counts, not just the latest: "rwa, dist, plot grid" passes.
            const bool ran =
                std::any_of(before.begin(), before.end(), [&](const auto& s) { return contains(producers, s); });
            if (!ran) return "plot " + std::string(kind.name) + " needs " + needs + " in an earlier step";
        }
        before.push_back(step.name);
    }
    return {};
}

// Draws first and saves only if there is a figure, so a failed drawing never reaches plots::save.
// Both failures are reported through fail, whose status is returned.
int pictureStep(Session& s, const std::string& stepName, plots::Kind kind, const plots::Options& options,
                const plots::Canvas& canvas, const std::string& path) {
    // Made before the first drawing and then kept in the session, so later pictures reuse it.
    if (!s.painting) s.painting = std::make_unique<plots::GuiForPainting>();
    const plots::Drawn drawn = plots::draw(s.results, kind, options);
    if (!drawn.figure) return fail(s, stepName, drawn.problem);
    if (const std::string problem = plots::save(*drawn.figure, canvas, path); !problem.empty())
        return fail(s, stepName, problem);
    return kExitOk;
}

int runPlot(Session& s, const StepOptions& options) {
    const std::string path = *options.value("-o");
    const std::string& name = options.positionals()[0];
    // Kept in a variable because the message below reports the size actually used, defaults
    // included.
    const plots::Canvas canvas = canvasOf(options);
    const int status = pictureStep(s, options.name(), pictureKind(name)->kind, plotOptions(options), canvas, path);
    if (status == kExitOk)
        s.out << path << ": " << name << " picture, " << canvas.width << " x " << canvas.height << " pixels at "
              << canvas.dpi << " dpi\n";
    return status;
}

}  // namespace kervano::cli
