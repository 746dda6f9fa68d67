/*
 * Holds the table that describes the batch steps and the functions that look a step up and check
 * its arguments against its entry. A step's name leads through findStep to its definition;
 * optionsOf then parses the arguments by the option lists of that definition, and checkStep
 * applies the general rules before the step's own check. Nothing here runs a step: the entry only
 * carries the function to call. The table is constant and shared, so the pointers and references
 * handed out all lead to the same entries.
 */
#include "steps.h"

#include "option_values.h"

namespace kervano::cli {

// The table is a local static: it is built on the first call, which the language makes safe even
// when threads race for it, and it then lives until the program ends. Being built on demand, it
// can also be used from another file's static initialisation without depending on the order in
// which files are initialised.
const std::vector<StepDefinition>& stepDefinitions() {
    // Entries are filled by position, in the order of StepDefinition's fields, so a field added
    // there must be added at the same place in every row. An option is written in up to three
    // places that nothing ties together: synopsis, help and the list that makes the parser know
    // it. For rwa, "--alpha" stands in the value options and "--scale" in the switches. The flag
    // before the positional count makes checkStep demand -o; plot, import and the two exports
    // leave it false although they take -o, so a demand for it has to come from their own check.
    // The help of fullsib builds on that of halfsib, so edit the two together.
    static const std::vector<StepDefinition> steps{
        {"open", "open FILE...            load landmark-points and phenotypes files",
         "Usage: kervano open FILE...\n"
         "Loads each file as the desktop does when the user opens it: the file's first line selects\n"
         "the reader ([KERVANO-POINTS] or [KERVANO-PHENOTYPES]) and the file is merged into dataset 0\n"
         "of the landmark or phenotype tree. Prints one line per file: its name and the kind read,\n"
         "or \"not loaded\". A file that fails leaves what was loaded before in place.\n"
         "FILE - is standard input. Each file is read once, from its first line on, so a pipe\n"
         "(<(zcat data.txt.gz)), a named pipe or standard input loads as the file itself would.\n",
         {}, {}, false, -1, checkOpen, runOpen},
        {"tree", "tree                    print the landmark and phenotype trees",
         "Usage: kervano ... tree\n"
         "Prints the landmark and the phenotype tree: dataset, populations, families and individuals\n"
         "with their keys and their number of points or values.\n",
         {}, {}, false, 0, nullptr, runTree},
        {"dist", "dist -o FILE [-q]       distances and centroid size of every specimen",
         "Usage: kervano ... dist -o FILE [-q]\n"
         "Computes the inter-landmark distances, the centroid and the centroid size of every specimen\n"
         "of the landmark dataset and writes the distances report to FILE (replaced). The centroid\n"
         "sizes are added to the phenotype data, one value per specimen, for halfsib and fullsib.\n"
         "The report is also printed unless -q is given.\n",
         {"-o"}, {"-q"}, true, 0, nullptr, runDist},
        {"rwa", "rwa -o FILE [--alpha A] [--affine yes|no] [--scale] [--csv TABLE] [-q]  relative warps",
         "Usage: kervano ... rwa -o FILE [--alpha A] [--affine yes|no] [--scale] [--csv TABLE] [-q]\n"
         "Relative warp analysis of the landmark dataset: generalised Procrustes fit, principal warps\n"
         "of the consensus weighted by their bending energies to the power -A/2 (A = ALPHA, default\n"
         "0), and the singular value decomposition of the residuals. Writes the scores report to FILE\n"
         "(replaced), makes the scores the phenotype data (for halfsib and fullsib with --index), and\n"
         "appends the loadings to R.dat and the reference configuration to RefConf.dat in the\n"
         "current folder.\n"
         "  --alpha A        the ALPHA parameter (a number from -100 to 100 in the regional format)\n"
         "  --affine yes|no  with ALPHA 0, include the affine component (default: no)\n"
         "  --scale          scale every configuration to unit centroid size after the alignment\n"
         "  --csv TABLE      also write the scores to TABLE (CSV, one row per individual, columns RW1...)\n"
         "                   and the singular values with their percentages to TABLE's .axes.csv\n"
         "  -q               do not print the report\n",
         {"-o", "--alpha", "--affine", "--csv"}, {"-q", "--scale"}, true, 0, checkRwa, runRwa},
        {"uniform", "uniform -o FILE [--scale] [--csv TABLE] [-q]  uniform component of shape variation",
         "Usage: kervano ... uniform -o FILE [--scale] [--csv TABLE] [-q]\n"
         "The uniform (affine) component of the shape variation of the landmark dataset: two scores\n"
         "per specimen, written to FILE (replaced) with the share of each axis, and made the phenotype\n"
         "data (for halfsib and fullsib with --index 1 or 2).\n"
         "  --scale      scale every configuration to unit centroid size after the alignment\n"
         "  --csv TABLE  also write the scores to TABLE (CSV, columns U1, U2) and the singular values\n"
         "               with their percentages to TABLE's .axes.csv\n"
         "  -q           do not print the report\n",
         {"-o", "--csv"}, {"-q", "--scale"}, true, 0, checkShape, runUniform},

        {"halfsib", "halfsib -o FILE [--index N] [--csv TABLE] [-q]  nested ANOVA for a half-sib design",
         "Usage: kervano ... halfsib -o FILE [--index N] [--csv TABLE] [-q]\n"
         "Nested analysis of variance (families within populations) of the phenotype data for a\n"
         "half-sib design: per population the within-family variance, the among-family component,\n"
         "the F ratio and the heritability (4 x the intraclass correlation); for all populations the\n"
         "pooled components, F ratios and QST. The value analysed is the first of each specimen, or\n"
         "the N-th with --index N (for shape scores: the N-th relative warp or uniform axis; N from 1\n"
         "to the number of values of the first specimen, fractions rounded half to even).\n"
         "For shape scores the report block is appended to FILE, otherwise FILE is replaced.\n"
         "The report is also printed unless -q is given.\n"
         "With --csv TABLE the run is also written to TABLE (CSV, replaced): one row per population\n"
         "and one pooled row \"all\" with individuals, families, degrees of freedom, mean squares,\n"
         "components, F ratios, heritability and QST, and flags for a negative component and an\n"
         "estimate outside 0-1 (NA where a figure does not apply).\n",
         {"-o", "--index", "--csv"}, {"-q"}, true, 0, checkAnova, runHalfsib},
        {"fullsib", "fullsib -o FILE [--index N] [--csv TABLE] [-q]  nested ANOVA for a full-sib design",
         "Usage: kervano ... fullsib -o FILE [--index N] [--csv TABLE] [-q]\n"
         "As halfsib, for a full-sib design: heritabilities are 2 x the intraclass correlation and\n"
         "the additive variance is 2 x the among-family component.\n",
         {"-o", "--index", "--csv"}, {"-q"}, true, 0, checkAnova, runFullsib},
        {"gmatrix", "gmatrix -o FILE [--design half|full] [--columns 1-5] [--bootstrap N] [--seed S] [--csv FILE]  G matrices, REML, heritable directions, multivariate QST",
         "Usage: kervano ... gmatrix -o FILE [--design half|full] [--columns LIST] [--bootstrap N] [--seed S]\n"
         "                          [--csv FILE] [--qst-dims M] [-q]\n"
         "Multivariate genetics of the phenotype data (shape scores or measured values) for a half-sib or\n"
         "full-sib design: the among-family and within-family covariance matrices per population and pooled\n"
         "(nested sums of squares and cross-products), G and P, REML estimates beside them (every value alone\n"
         "with standard errors, the first 10 together), the heritability of every value, the eigenvalues and\n"
         "vectors of G and of P^-1 G (the most heritable direction), the among-population covariance D and\n"
         "QST, and bias-corrected percentile intervals from a bootstrap of families within populations.\n"
         "Negative components, estimates outside 0 to 1 and a G that is not positive semi-definite are\n"
         "flagged, with the raw and truncated or bent values side by side. For relative-warp scores the\n"
         "leading genetic axis and the most heritable direction are given as landmark displacements of the\n"
         "consensus, from the last R.dat and RefConf.dat the rwa step wrote. Writes the report to FILE\n"
         "(replaced).\n"
         "  --design half|full  the breeding design (default half: G = 4 x the among-family covariance;\n"
         "                      full: 2 x, an upper bound of the additive genetic covariance)\n"
         "  --columns LIST      the values to analyse, such as 1-5 or 1,3,7-9 (default: every value)\n"
         "  --bootstrap N       bootstrap resamples (default 1000; 0: none)\n"
         "  --seed S            seed of the bootstrap, from 0 to 18446744073709551615 (default 1)\n"
         "  --csv FILE          also write every matrix and estimate as a tidy CSV (replaced)\n"
         "  --qst-dims M        compare D with G in the M leading genetic dimensions (default: the fewest\n"
         "                      that hold 90% of the genetic variance, none within sampling noise)\n"
         "  -q                  do not print the report\n",
         {"-o", "--design", "--columns", "--bootstrap", "--seed", "--csv", "--qst-dims"}, {"-q"}, true, 0, checkGMatrix,
         runGMatrix},
        {"plot", "plot KIND -o FILE.png|svg [options]  a picture of an analysis run before it",
         "Usage: kervano ... plot KIND -o FILE.png|FILE.svg [--width W] [--height H] [--dpi D] [options]\n"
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
         "                   axis of G, landmark shifts as arrows (after rwa, then gmatrix)\n"
         "  --width W, --height H  the size in pixels (default 960 x 720)\n"
         "  --dpi D          the resolution (default 96); text and lines keep their size in points\n"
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
         "  --direction genetic|heritable  the leading genetic axis (eigenvector 1 of G, default) or the\n"
         "               most heritable direction (eigenvector 1 of P^-1 G)\n"
         "  --at S       the point of the direction in standard deviations along it: genetic along the\n"
         "               genetic axis, phenotypic along the most heritable direction, from -100 to 100\n"
         "               (default: -2 and +2, side by side)\n"
         "  --magnify M  multiplies the shape change: above 0, at most 1000 (default 1)\n",
         {"-o", "--width", "--height", "--dpi", "--axes", "--outline", "--axis", "--at", "--magnify", "--direction"},
         {"--families"}, false, 1, checkPlot, runPlot},
        {"demo", "demo [DIR] [--data DATADIR]  the whole job on the bundled sample data",
         "Usage: kervano demo [DIR] [--data DATADIR]\n"
         "Runs the main job end to end on the bundled sample data (or the sample-points.txt and\n"
         "sample-truth.txt of DATADIR): distances and centroid size, relative warps (ALPHA 0, no\n"
         "affine component), the uniform component, and half-sib and full-sib analyses of the\n"
         "centroid size, the first relative warp and the first uniform axis. Every report goes to DIR\n"
         "(default kervano-demo/), with its pictures (PNG) beside it; a summary of the estimates is\n"
         "printed beside the simulated truth. DIR must be new, empty or an earlier demo's folder\n"
         "(marked by its file .kervano-demo); otherwise the demo stops and changes nothing.\n",
         {"--data"}, {}, false, 1, nullptr, runDemo},
        {"import", "import FILE... -o OUT.txt [OPTIONS]  convert TPS, NTS, Morphologika and CSV files",
         "Usage: kervano import FILE... -o OUT.txt [--format F] [--no-curves] [--apply-scale]\n"
         "                      [--negative-missing] [--population R] [--family R] [--individual R]\n"
         "Reads landmark data in TPS, NTS, Morphologika or CSV/TSV form (or a Kervano points or\n"
         "phenotypes file saved with LF line ends or a byte-order mark) and writes OUT.txt as open\n"
         "reads it, with the key of every specimen in OUT.groups.csv. Nothing is written when a file\n"
         "is refused; the message names the file and the line. FILE - is standard input; each file\n"
         "is read once, so a pipe serves as well as a file.\n"
         "  --format F          tps, nts, morphologika, csv or kervano (default: told from the content)\n"
         "  --no-curves         leave out TPS curve points (default: landmarks after the fixed ones)\n"
         "  --apply-scale       multiply TPS coordinates by their SCALE=\n"
         "  --negative-missing  a negative coordinate marks a missing landmark (refused)\n"
         "  --population R      population of each specimen: the column, label or TPS tag named R, or\n"
         "  --family R          the group of the regular expression R in the specimen id; labels are\n"
         "  --individual R      numbered 1, 2, ... in order of first appearance (families within their\n"
         "                      population, individuals within their family)\n"
         "Without rules, ids that are all keys P.F.I give those numbers; otherwise a level without a\n"
         "rule is 1 and the individual is the specimen's running number within its family.\n"
         "A wide CSV has one row per specimen: the id, grouping columns, then x1 y1 x2 y2 ...; a long\n"
         "one has one row per landmark with columns specimen, landmark, x and y.\n",
         {"-o", "--format", "--population", "--family", "--individual"},
         {"--no-curves", "--apply-scale", "--negative-missing"}, false, -1, checkImport, runImport},
        {"export-tps", "export-tps -o FILE.tps [--aligned]  the landmark data as TPS",
         "Usage: kervano ... export-tps -o FILE.tps [--aligned]\n"
         "Writes the landmark dataset as TPS (LF line ends, full precision), one specimen per\n"
         "individual with ID=P.F.I, which import reads back to the same points file.\n"
         "  --aligned  the configurations as the last rwa or uniform aligned them (Procrustes fit)\n",
         {"-o"}, {"--aligned"}, false, 0, checkExport, runExportTps},
        {"export-csv", "export-csv -o FILE.csv     the phenotype or score data as a CSV table",
         "Usage: kervano ... export-csv -o FILE.csv\n"
         "Writes the phenotype data as a table for R or Python: one row per individual with its\n"
         "population, family, individual and key, then one column per value, named by what the\n"
         "values are (RW1... after rwa, U1 U2 after uniform, CS after dist, value1... otherwise).\n",
         {"-o"}, {}, false, 0, checkExport, runExportCsv},
    };
    // Returned by reference, so each call gives the same vector without copying the help texts.
    // Addresses of its elements stay valid because the vector is const and cannot grow.
    return steps;
}

// Turns the raw step into parsed options by the two lists of the definition: which options carry a
// value and which stand alone. The same word can therefore be an option of one step and unknown to
// another, as "--scale" is a switch of rwa and uniform but not of dist. The definition must be the
// one found for this step's name; nothing here compares the two.
StepOptions optionsOf(const StepDefinition& def, const Step& step) {
    // Parsing problems are not thrown or returned from here but kept in the result, where
    // checkStep reads them through error(). A caller that skips checkStep has to look there
    // itself.
    return StepOptions(step, def.valueOptions, def.switches);
}

// Goes from the general to the particular and returns the first complaint only, so a step with two
// mistakes shows the second after the first is mended. The order matters: each test relies on the
// ones before it having passed. The messages made here begin with the step's name, which tells the
// user which step of a longer command line is meant.
std::string checkStep(const StepDefinition& def, const Step& step) {
    const StepOptions options = optionsOf(def, step);
    // Has to come first, because the tests below read values and positionals that mean little
    // after a failed parse. Without it a mistyped option could be answered with a misleading
    // complaint about something else.
    if (!options.error().empty()) return options.error();
    // Asks only whether -o was given, not whether the file can be written. For example, dist
    // without it yields "dist: name the report file with -o FILE", while tree, whose flag is
    // false, passes on to the next test.
    if (def.needsReport && !options.value("-o")) return step.name + ": name the report file with -o FILE";
    const auto& extra = options.positionals();
    // The test for a negative limit comes first, so that -1, used by open and import, lets any
    // number through and is never used as an index. Otherwise the limit is also the index of the
    // first argument too many: "plot scores grid" has two positionals and a limit of 1, so element
    // 1, "grid", is quoted. The index is in range because the size has just been found larger than
    // the limit. Only too many arguments are caught here; too few, such as plot without its KIND,
    // are left to the step's own check.
    if (def.maxPositionals >= 0 && static_cast<int>(extra.size()) > def.maxPositionals)
        return step.name + ": unexpected argument " + quoted(extra[static_cast<std::size_t>(def.maxPositionals)]);
    // Runs last, so a step's own check may count on a clean parse, a present -o where the table
    // demands one, and no surplus positionals. The pointer is null for tree, dist and demo, which
    // then pass with an empty string; calling it untested would crash on them.
    return def.checkArgs ? def.checkArgs(options) : std::string();
}

// Compares the whole name, case included, so neither "half" nor "Halfsib" finds halfsib. The scan
// is linear, which is ample for a table this short. The pointer leads into the static table: the
// caller does not own it and must not delete it, but may keep it until the program ends.
const StepDefinition* findStep(const std::string& name) {
    // The loop variable has to stay a reference. With a copy, the address returned would be that
    // of a local that dies with the loop. Names in the table differ, so the order of the rows does
    // not affect the result; with a duplicate, the first row would hide the second.
    for (const auto& s : stepDefinitions())
        if (s.name == name) return &s;
    // An unknown name is not reported here. Callers must test for null before going on, since
    // optionsOf and checkStep take the definition by reference.
    return nullptr;
}

}  // namespace kervano::cli
