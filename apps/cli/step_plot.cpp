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

// One row of the table that drives the checks and the run: name is matched with the first
// positional, kind with the pictures earlier steps declare. An option may stand in several rows,
// as --links does in three; one that stands in no row, such as --width, is accepted for every
// picture.
struct PictureKind {
    const char* name;
    plots::Kind kind;
    const char* needs;                 // the analysis, as the order check names it
    std::vector<std::string> options;  // the options of this kind alone
};

// Built on the first call and never changed after, so the pointers pictureKind returns stay valid
// and checkPlot can tell rows apart by address. The order of the rows is the order in which
// messages list the pictures.
const std::vector<PictureKind>& pictureKinds() {
    static const std::vector<PictureKind> kinds{
        {"scores", plots::Kind::Scores, "relative warp or uniform scores (rwa or uniform)",
         {"--axes", "--families", "--outline"}},
        {"grid", plots::Kind::Grid, "a relative warp analysis (rwa)", {"--axis", "--at", "--magnify", "--links"}},
        {"superimposition", plots::Kind::Superimposition, "a relative warp analysis (rwa)", {"--links"}},
        {"size", plots::Kind::Size, "the centroid sizes (dist)", {}},
        {"genetics", plots::Kind::Heritability, "a half-sib or full-sib analysis (halfsib or fullsib)", {}},
        {"genetic-axis", plots::Kind::GeneticAxis,
         "a G matrix analysis or an animal model of relative warp scores (rwa, then gmatrix or animal)",
         {"--direction", "--at", "--magnify", "--links"}},
        {"permutations", plots::Kind::Permutations, "a Procrustes ANOVA (procanova)", {}},
        {"power-curve", plots::Kind::Power, "a power study (power, or power --merge)", {}},
    };
    return kinds;
}

// "scores, grid, ... or power-curve".
std::string kindNames() {
    std::string names;
    const auto& kinds = pictureKinds();
    // The test for the first row comes before the one for the last, so a table of a single row
    // would give its bare name with no " or " in front.
    for (std::size_t k = 0; k < kinds.size(); ++k)
        names += std::string(k == 0 ? "" : k + 1 == kinds.size() ? " or " : ", ") + kinds[k].name;
    return names;
}

// The match is exact, case included. An unknown name gives nullptr, which checkPlot turns into a
// message; the order check and the run dereference the result untested because they come after it.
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
// The messages of checkPlot and the help text repeat this limit and the one above as plain digits,
// so a new value has to be written there too.
constexpr double kMostMagnify = 1000.0;

// --magnify: a factor above 0.
std::optional<double> magnification(const std::string& text) {
    // The range handed to numberIn starts at 0, so a factor of exactly 0, which would erase the
    // shape change, needs the test of its own below.
    const auto m = numberIn(text, 0.0, kMostMagnify);
    if (!m || *m <= 0.0) return std::nullopt;
    return m;
}

// "X,Y": two axes by number, both with the same name of their scores ("RW", "U") or neither.
struct Axes {
    std::string scores;  // "RW", "U", or "" for the later analysis
    int x = 1, y = 2;
};
// Splits at the first comma, then cuts each half at its first digit into a name and a number.
// "RW1,RW3" gives {"RW", 1, 3} and "1,2" gives {"", 1, 2}. "RW1,U2" and "RW1,3" are refused
// because the two names differ, and so is "1, 2", whose second half has a space for its name.
std::optional<Axes> axesOf(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string names[2];
    std::optional<int> numbers[2];
    const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        const std::size_t digits = parts[i].find_first_of("0123456789");
        // In a half without digits the position is npos: substr then takes the whole half as the
        // name and the number stays empty, which refuses the text below.
        names[i] = parts[i].substr(0, digits);
        if (digits != std::string::npos) numbers[i] = wholeNumber(parts[i].substr(digits), 1, kMostCount);
    }
    // Testing the first name is enough, since the next line also demands that both are equal.
    // Capitals matter: "rw1,rw2" is refused.
    const bool named = names[0] == "RW" || names[0] == "U" || names[0].empty();
    if (!numbers[0] || !numbers[1] || names[0] != names[1] || !named) return std::nullopt;
    return Axes{names[0], *numbers[0], *numbers[1]};
}

// The canvas options, in the order of the canvas's fields.
struct SizeOption {
    const char* name;
    // checkPlot and canvasOf both read these bounds from the row, which is why a value that passed
    // the check can be parsed again without a test.
    int low, high;
    // The unit, worded to follow "takes a whole number of" in the refusal.
    const char* what;
};
// canvasOf uses the row number as an index into its array of field pointers, so a row added or
// moved here needs the same change there.
const SizeOption kSizeOptions[] = {
    {"--width", 16, 20000, "pixels"}, {"--height", 16, 20000, "pixels"}, {"--dpi", 24, 2400, "dots per inch"}};

// Starts from the defaults of plots::Canvas and overwrites just the fields whose option was given.
// The parsed number is dereferenced untested, so checkPlot must have accepted the options first.
plots::Canvas canvasOf(const StepOptions& options) {
    plots::Canvas canvas;
    int* fields[] = {&canvas.width, &canvas.height, &canvas.dpi};
    for (std::size_t i = 0; i < std::size(kSizeOptions); ++i)
        if (const auto v = options.value(kSizeOptions[i].name))
            *fields[i] = *wholeNumber(*v, kSizeOptions[i].low, kSizeOptions[i].high);
    return canvas;
}

// Turns option text into drawing options. Each value is parsed by the function and limits
// checkPlot used, and the results are dereferenced on that ground: loosening a check there without
// the same change here would dereference an empty optional. The links are not filled in here,
// because reading their file can fail; runPlot does that.
plots::Options plotOptions(const StepOptions& options) {
    plots::Options o;
    if (const auto text = options.value("--axes")) {
        // "RW2,RW3" asks for the scores "RW" with axes 2 and 3; "2,3" leaves the name empty, which
        // stands for the later of the analyses.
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
        // A point the user names is drawn alone: "--at 1.5" gives the one at +1.5, not a pair at
        // -1.5 and +1.5.
        o.bothSigns = false;
    }
    if (const auto magnify = options.value("--magnify")) o.magnify = *magnification(*magnify);
    // An absent option compares unequal to both words, so leaving out --direction and giving
    // "genetic" have the same effect: the default direction stays.
    if (options.value("--direction") == "heritable") o.direction = plots::Direction::Heritable;
    if (options.value("--direction") == "response") o.direction = plots::Direction::Response;
    return o;
}

// Returns the first complaint, or an empty string when the options are good. The picture name is
// settled first because the later tests need its row. The order check and the run rely on what is
// established here: a known picture, an -o path with a usable ending, and values that parse within
// their limits.
std::string checkPlot(const StepOptions& options) {
    const auto& names = options.positionals();
    if (names.empty()) return "plot: name the picture: " + kindNames();
    const PictureKind* kind = pictureKind(names[0]);
    if (!kind) return "plot: unknown picture " + quoted(names[0]) + " (" + kindNames() + ")";
    const auto path = options.value("-o");
    if (!path) return "plot: name the picture file with -o FILE.png or -o FILE.svg";
    // An empty format means that the ending is not one the pictures can be written in.
    if (plots::pictureFormat(*path).empty()) return "plot: -o takes a file ending in .png or .svg, not " + quoted(*path);
    // The message is built from the row: "--dpi 10" is answered with a whole number of dots per
    // inch from 24 to 2400.
    for (const auto& size : kSizeOptions)
        if (const auto v = options.value(size.name); v && !wholeNumber(*v, size.low, size.high))
            return std::string("plot: ") + size.name + " takes a whole number of " + size.what + " from " +
                   std::to_string(size.low) + " to " + std::to_string(size.high) + ", not " + quoted(*v);
    // An option is refused when another picture lists it and this one does not. "plot size --at 1"
    // fails because --at stands in the row of grid and not in that of size, while genetic-axis
    // passes since its own row has it too. Both value and has are asked, as the rows mix options
    // with a value and the switch --families.
    for (const auto& other : pictureKinds())
        for (const auto& option : other.options)
            if (&other != kind && !contains(kind->options, option) && (options.value(option) || options.has(option)))
                return "plot " + std::string(kind->name) + " does not take " + option;
    // From here on values are checked without regard to the picture, since an option that belongs
    // only to others was refused by the loop above.
    if (const auto axes = options.value("--axes"); axes && !axesOf(*axes))
        return "plot: --axes takes two axes as X,Y: numbers (1,2) or the axes of one analysis (RW1,RW3 or U1,U2), "
               "each from 1 to 32767, not " +
               quoted(*axes);
    if (const auto outline = options.value("--outline");
        outline && *outline != "none" && *outline != "hull" && *outline != "ellipse")
        return "plot: --outline takes none, hull or ellipse, not " + quoted(*outline);
    if (const auto axis = options.value("--axis"); axis && !wholeNumber(*axis, 1, kMostCount))
        return "plot: --axis takes a relative warp number from 1 to 32767, not " + quoted(*axis);
    if (const auto d = options.value("--direction"); d && *d != "genetic" && *d != "heritable" && *d != "response")
        return "plot: --direction takes genetic, heritable or response, not " + quoted(*d);
    if (const auto at = options.value("--at"); at && !numberIn(*at, -kMostAt, kMostAt))
        return "plot: --at takes a number of standard deviations from -100 to 100, not " + quoted(*at);
    if (const auto m = options.value("--magnify"); m && !magnification(*m))
        return "plot: --magnify takes a number above 0, at most 1000, not " + quoted(*m);
    return {};
}

// Whether a step leaves the results of a picture of this kind (of these scores, when named).
bool leaves(const StepDefinition& step, plots::Kind kind, const std::string& scores) {
    // Empty scores ask for the kind alone, so a step leaving that picture from any analysis will
    // do; "RW" or "U" must also equal the name the step declares for its scores.
    return std::any_of(step.pictures.begin(), step.pictures.end(), [&](const PictureSource& p) {
        return p.kind == kind && (scores.empty() || p.scores == scores);
    });
}

// What the gmatrix or animal step analyses, as the genetic-axis check names it: the phenotype data
// made by maker, the last step before it that makes them from the landmarks (nullptr: none did).
std::string analysedData(const StepDefinition* maker) {
    // The caller picks maker by its handsBack being set, so the dereference holds. Without a maker
    // the switch is skipped, and plain values break out of it; both end at the general wording
    // below.
    if (maker) switch (*maker->handsBack) {
            case exchange::ValueKind::Uniform: return "uniform component scores (" + maker->name + ")";
            case exchange::ValueKind::CentroidSize: return "centroid sizes (" + maker->name + ")";
            case exchange::ValueKind::RelativeWarps: return "relative warp scores (" + maker->name + ")";
            case exchange::ValueKind::Values: break;
        }
    return "phenotype data that are not relative warp scores";
}

// The genetic axis is drawn from the last step that leaves one (gmatrix or animal), which must
// analyse relative warp scores: of the steps that make phenotype data from the landmarks, the last
// before it must be rwa. Empty when it is, else why not.
std::string geneticAxisSource(const std::vector<const StepDefinition*>& before) {
    const auto isAnalysis = [](const StepDefinition* s) { return leaves(*s, plots::Kind::GeneticAxis, ""); };
    // Searching from the back finds the analysis nearest to the plot, the one whose result the
    // picture would show.
    const auto analysis = std::find_if(before.rbegin(), before.rend(), isAnalysis);
    if (analysis == before.rend()) return {};  // the producer check names what is missing
    // The search goes on from the analysis towards the first step, so what runs between the
    // analysis and the plot does not count. If D is a step that makes other phenotype data, "rwa,
    // gmatrix, D" passes, but "rwa, D, gmatrix" is refused, because gmatrix then analyses the data
    // of D.
    const auto maker = std::find_if(analysis, before.rend(), [](const StepDefinition* s) { return s->handsBack; });
    const StepDefinition* made = maker == before.rend() ? nullptr : *maker;
    if (made && *made->handsBack == exchange::ValueKind::RelativeWarps) return {};
    const std::string& name = (*analysis)->name;
    return "plot genetic-axis needs " + name + " on relative warp scores (rwa, then " + name + "), but the " + name +
           " step before it analyses " + analysedData(made) + ", which have no landmark displacements";
}

// Every step's own check has passed: the plot names a known picture and well-formed options, and
// a step before it must leave the results of that picture.
std::string checkPlotOrder(const StepOptions& options, const std::vector<const StepDefinition*>& before) {
    const PictureKind& kind = *pictureKind(options.positionals()[0]);
    // Asked before the general test because its reason is more exact: an analysis did run, but on
    // the wrong data. With no analysis at all it returns empty, and the test at the end reports
    // what is missing.
    if (kind.kind == plots::Kind::GeneticAxis)
        if (const std::string why = geneticAxisSource(before); !why.empty()) return why;
    std::string needs = kind.needs;
    const std::string scores = options.value("--axes") ? axesOf(*options.value("--axes"))->scores : "";
    // Axes named for an analysis narrow the demand to that analysis: "--axes U1,U2" after rwa
    // alone is refused with a request for uniform, although relative warp scores are there to
    // plot.
    if (!scores.empty())
        needs = scores == "RW" ? "a relative warp analysis (rwa)" : "a uniform component analysis (uniform)";
    const bool ran = std::any_of(before.begin(), before.end(),
                                 [&](const StepDefinition* s) { return leaves(*s, kind.kind, scores); });
    if (!ran) return "plot " + std::string(kind.name) + " needs " + needs + " in an earlier step";
    return {};
}

// Runs after both checks, which is why the path, the picture name and its row are used without a
// test.
int runPlot(Session& s, const StepOptions& options) {
    const std::string path = *options.value("-o");
    const std::string& name = options.positionals()[0];
    const plots::Canvas canvas = canvasOf(options);
    plots::Options o = plotOptions(options);
    // The links are read before anything is drawn, so a file that cannot be read ends the step
    // without a call to pictureStep.
    if (const auto links = options.value("--links"))
        if (!exchangeAction(s, options.name(), [&] { o.links = exchange::readLinksFile(*links); })) return kExitFailed;
    const int status = pictureStep(s, options.name(), pictureKind(name)->kind, o, canvas, path);
    // Reported only on success, and with the size in force, so defaults show up in the line as
    // well.
    if (status == kExitOk)
        s.out << path << ": " << name << " picture, " << canvas.width << " x " << canvas.height << " pixels at "
              << canvas.dpi << " dpi\n";
    return status;
}

}  // namespace

// A new option for a picture needs an entry in valueOptions or switches, or the parser refuses it,
// and one in the table row of each picture that takes it, or every picture accepts it. Having
// --links among inputOptions as well lets checkOutputs refuse an -o that names the links file. The
// single positional allowed is the picture name, so the checks look at the first one alone.
StepDefinition plotStep() {
    return {
        .name = "plot",
        .synopsis = "plot KIND -o FILE.png|svg [options]  a picture of an analysis run before it",
        .help = "Usage: kervano ... plot KIND -o FILE.png|FILE.svg [--width W] [--height H] [--dpi D] [options]\n"
                "Draws a picture of the results of an earlier step, as PNG or SVG by the ending of FILE. KIND:\n"
                "  scores           specimens on two score axes, coloured by population (after rwa or uniform)\n"
                "  grid             the consensus with a thin-plate-spline grid warped along a relative warp, the\n"
                "                   landmarks numbered and their shifts as arrows (after rwa)\n"
                "  superimposition  every aligned configuration and the consensus, with the specimens whose\n"
                "                   Procrustes distance to the consensus lies beyond the upper quartile + 3 x the\n"
                "                   interquartile range labelled by key (after rwa)\n"
                "  size             centroid size by population, each family a column of points (after dist)\n"
                "  genetics         heritability by population, pooled, and QST (after halfsib or fullsib)\n"
                "  genetic-axis     the consensus with a thin-plate-spline grid warped along the leading genetic\n"
                "                   axis of G, landmark shifts as arrows (after rwa, then gmatrix or animal: the\n"
                "                   later of the two)\n"
                "  permutations     each permutation test's F* as a histogram, the observed F marked with its p\n"
                "                   and Z: shape and centroid size, every level tested (after procanova)\n"
                "  power-curve      power against the number of families, and the coverage of the intervals\n"
                "                   (after power, or power --merge)\n"
                "  --width W, --height H  the size in pixels (default 960 x 720)\n"
                "  --dpi D          the resolution (default 96); text and lines keep their size in points\n"
                "Of 3-D landmarks, grid, superimposition and genetic-axis draw three orthographic views (front,\n"
                "side, top) of the consensus's principal axes, the shifts as arrows (no grid in space):\n"
                "  --links FILE     join the landmarks by the wireframe FILE gives: one pair of landmark\n"
                "                   numbers (from 1) a line, such as \"1 2\"; # starts a comment\n"
                "scores:\n"
                "  --axes X,Y           the axes by number, of the later of rwa and uniform (default 1,2), or\n"
                "                       named for the analysis: RW1,RW3 or U1,U2\n"
                "  --families           family means, joined to their population mean\n"
                "  --outline none|hull|ellipse  a convex hull or a 95 % ellipse per population (default none)\n"
                "grid:\n"
                "  --axis N     the relative warp (default 1)\n"
                "  --at S       the point of the axis, in standard deviations of its scores, from -100 to 100\n"
                "               (default: -2 and +2, side by side)\n"
                "  --magnify M  multiplies the shape change: above 0, at most 1000 (default 1)\n"
                "genetic-axis:\n"
                "  --direction genetic|heritable|response  the leading genetic axis (eigenvector 1 of G, default),\n"
                "               the most heritable direction (eigenvector 1 of P^-1 G), or the response\n"
                "               dz = G beta to the selection gradient of gmatrix --selection-gradient\n"
                "  --at S       the point of the direction in standard deviations along it: genetic along the\n"
                "               genetic axis, phenotypic along the most heritable direction, generations of\n"
                "               the same selection for the response; from -100 to 100 (default: -2 and +2,\n"
                "               side by side)\n"
                "  --magnify M  multiplies the shape change: above 0, at most 1000 (default 1)\n",
        .valueOptions = {"-o", "--width", "--height", "--dpi", "--axes", "--outline", "--axis", "--at", "--magnify",
                         "--direction", "--links"},
        .switches = {"--families"},
        .maxPositionals = 1,
        .checkArgs = checkPlot,
        .checkOrder = checkPlotOrder,
        .run = runPlot,
        .inputOptions = {"--links"},
    };
}

}  // namespace kervano::cli
