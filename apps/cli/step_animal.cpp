// The animal step: heritability and G of the phenotype data on a pedigree, by REML.
#include <algorithm>
#include <optional>
#include <ostream>

#include "cli.h"
#include "option_values.h"
#include "step_support.h"
#include "steps.h"
#include "platform/platform.h"

namespace kervano::cli {
namespace {

// A list of --columns or --covariates before the data are known: numbers up to the most the data
// can hold, names of either kind of data.
std::optional<std::vector<int>> anyColumns(const std::string& text) {
    // A list is accepted whole under one kind of data or the other. The actual kind and number of
    // values are unknown here, so runAnimal parses the list again once it has the dataset.
    if (auto c = parseAnimalColumns(text, kMostCount, true)) return c;
    return parseAnimalColumns(text, kMostCount, false);
}

// The items of a list separated by commas, trimmed of blanks.
std::vector<std::string> itemsOf(const std::string& list) {
    // Splits " sex , 3" into "sex" and "3". Empty items are kept: "1,,2" gives three items and an
    // empty list gives one empty item, so it is left to the later parsing to judge them.
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // For an item of blanks alone find_first_not_of gives npos, which erases the whole item;
        // the next line then gets npos + 1, which is 0, and erases nothing more.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        items.push_back(item);
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// Compares without regard to case, for the letters A to Z only and independently of the locale:
// "Sex" finds a column "sex", while other bytes must match exactly.
bool namesColumn(const mv::CovariateTable& table, const std::string& item) {
    const auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return t;
    };
    return std::any_of(table.columns.begin(), table.columns.end(),
                       [&](const std::string& column) { return lower(column) == lower(item); });
}

// Checks what can be judged from the options alone, before a step runs. It also secures what
// runAnimal dereferences without asking: --pedigree is present, and --covariates is present
// whenever --covariate-table is.
std::string checkAnimal(const StepOptions& options) {
    if (!options.value("--pedigree")) return "animal: name the pedigree with --pedigree FILE (a CSV with the columns id,sire,dam)";
    if (options.value("--covariate-table") && !options.value("--covariates"))
        return "animal: --covariate-table needs --covariates to say which of its columns to use";
    std::optional<std::vector<int>> lists[2];
    const char* names[2] = {"--columns", "--covariates"};
    // With a table, --covariates may name its columns, known only once it is read.
    const int checked = options.value("--covariate-table") ? 1 : 2;
    for (int i = 0; i < checked; ++i)
        if (const auto text = options.value(names[i])) {
            // Passes any list up to 32767, so "1-8" is accepted here even if the data turn out to
            // hold 6 values; runAnimal refuses it then.
            lists[i] = anyColumns(*text);
            if (!lists[i])
                return std::string("animal: ") + names[i] +
                       " takes a list such as 1-5, 1,3,7-9 or RW1-RW3 of values from 1 to 32767, not " + quoted(*text);
        }
    // A value cannot be both analysed and fitted as a covariate: --columns 1-5 with --covariates 3
    // is refused, naming value 3. With a covariate table lists[1] stays empty, so this comparison
    // is skipped here.
    if (lists[0] && lists[1])
        for (int c : *lists[0])
            if (std::find(lists[1]->begin(), lists[1]->end(), c) != lists[1]->end())
                return "animal: value " + std::to_string(c) + " is named by --columns and by --covariates";
    return checkCsv(options);
}

// Fills one AnimalModelRequest from the options and the current phenotype data, then hands it to
// runAnimalModel. The covariate table comes first, because its columns have to be taken out of
// --covariates before the remaining items can be read as positions in the data.
int runAnimal(Session& s, const StepOptions& options) {
    const std::string& step = options.name();
    const auto dataset = phenotypeDataset(s, step);
    if (!dataset) return kExitFailed;
    const bool shapeScores = dataset->Tipo == kScoreDatasetType;
    int maximum = 0;  // a dataset whose first family is empty names no values
    try {
        maximum = scorePositions(*dataset);
    } catch (const RuntimeError&) {
    }
    AnimalModelRequest request;
    request.pedigree = *options.value("--pedigree");
    request.ids = options.value("--ids").value_or("");
    // The covariates a table of the specimens gives, and the list's other items (values of the data).
    std::optional<std::string> lists[2] = {options.value("--columns"), options.value("--covariates")};
    if (const auto file = options.value("--covariate-table")) {
        std::optional<mv::CovariateTable> table;
        // The reading is wrapped so that a failure becomes the step's failure; past this line
        // table holds a value and may be dereferenced.
        if (!exchangeAction(s, step, [&] { table = exchange::readCovariateFile(*file); })) return kExitFailed;
        std::string ofTable, ofData;
        // An item naming a table column goes to the table, everything else to the data. With
        // columns sex and age, "sex,3,Age" gives ofTable ",sex,Age" and ofData ",3"; the leading
        // comma is cut off by substr(1) where each is used. A column whose name is a number
        // therefore wins over the data value of that number.
        for (const std::string& item : itemsOf(*lists[1])) (namesColumn(*table, item) ? ofTable : ofData) += "," + item;
        // Without items for the data the list is emptied altogether, so the loop below has no
        // --covariates to parse instead of refusing an empty text.
        lists[1] = ofData.empty() ? std::nullopt : std::optional<std::string>(ofData.substr(1));
        if (!ofTable.empty()) {
            std::vector<int> values;
            std::string problem;
            // Gives no result when the columns cannot be used for this dataset; problem then holds
            // the reason shown to the user.
            const auto columns = mv::covariateColumns(*dataset, ofTable.substr(1), &*table, values, problem);
            if (!columns) return fail(s, step, problem);
            request.options.tableCovariates = *columns;
        }
    }
    const char* names[2] = {"--columns", "--covariates"};
    // Runs parallel to names and lists: index 0 is --columns, index 1 is --covariates. A list not
    // given leaves its vector in the request as it was.
    std::vector<int>* parsed[2] = {&request.options.columns, &request.options.covariates};
    for (int i = 0; i < 2; ++i)
        if (const auto& text = lists[i]) {
            // The second parse, now against the real number of values and the real kind of data. A
            // refusal here is still a usage error, although the steps before this one have already
            // run and keep their output.
            const auto columns = parseAnimalColumns(*text, maximum, shapeScores);
            if (!columns) {
                const std::string name = shapeScores ? "RW" : "V";
                const auto table = options.value("--covariate-table");
                s.err << "kervano: " << step << ": " << names[i] << " must name values from 1 to " << maximum
                      << " (by number, or as " << name << "1 to " << name << maximum << ")"
                      << (i == 1 && table ? " or columns of " + escapedText(*table) : std::string()) << "\n";
                return kExitUsage;
            }
            *parsed[i] = *columns;
        }
    // Recorded as inputs of the session, so that no later export replaces the files this analysis
    // was read from. This comes after the lists are accepted, so a step refused above adds
    // nothing.
    s.inputs.push_back(request.pedigree);
    if (!request.ids.empty()) s.inputs.push_back(request.ids);
    if (const auto file = options.value("--covariate-table")) s.inputs.push_back(*file);
    const std::string path = *options.value("-o");
    // The matrix folder is the session's, so the R.dat and RefConf.dat used are those an rwa step
    // of the same run put there.
    const AnimalModelRun run =
        runAnimalModel(path, options.value("--csv").value_or(""), *dataset, request, s.matrixFolder, false, s.phenotypeNotes);
    return finishGeneticsStep(s, step, run, path, options.has("-q"));
}

}  // namespace

// The designated initialisers must follow the order in which StepDefinition declares its members.
// An option read through options.value belongs in valueOptions and one asked for with has in
// switches; one that names a file to read belongs in inputOptions as well, so that outputs can be
// compared with it. The synopsis needs its two blanks, where the overview splits it.
StepDefinition animalStep() {
    return {
        .name = "animal",
        .synopsis = "animal -o FILE --pedigree FILE [--ids FILE] [--columns LIST] [--covariates LIST] [--csv FILE]  "
                    "the animal model: V_A, h2 and G from a pedigree, by REML",
        .help =
            "Usage: kervano ... animal -o FILE --pedigree FILE [--ids FILE] [--columns LIST]\n"
            "                         [--covariates LIST [--covariate-table FILE]] [--csv FILE] [-q]\n"
            "The animal model y = Xb + Za + e of the phenotype data (shape scores or measured values) on a\n"
            "pedigree of any depth, a ~ N(0, V_A A) with A the relationship matrix of the pedigree (with\n"
            "inbreeding), fitted by REML with average-information steps on the sparse mixed-model equations.\n"
            "Fixed effects: the mean, the population when there are several, and the covariates. Every value\n"
            "alone gives V_A, V_E and h2 with standard errors, the REML log-likelihood and the likelihood-ratio\n"
            "test of V_A = 0; the first 10 together give G and R, the heritability of each, the eigenvalues and\n"
            "vectors of G and of P^-1 G and, for relative-warp scores, the leading genetic axis and the most\n"
            "heritable direction as landmark displacements of the consensus, from the last R.dat and\n"
            "RefConf.dat the rwa step wrote. The pedigree, its animals, founders, generations and inbreeding\n"
            "are summarised. Writes the report to FILE (replaced).\n"
            "  --pedigree FILE    a CSV whose first line names the columns id,sire,dam (in any order); a\n"
            "                     parent 0, NA or empty is unknown, a parent without a row is a founder;\n"
            "                     the ids are the specimens' keys (1.2.3) unless --ids maps them\n"
            "  --ids FILE         a CSV with the columns key,id: the pedigree id of each specimen's key\n"
            "  --columns LIST     the values to analyse, such as 1-5, 1,3,7-9 or RW1-RW3 (V1-V3 for measured\n"
            "                     values; default: every value that is not a covariate)\n"
            "  --covariates LIST  values fitted as fixed covariates, listed the same way, or columns of the\n"
            "                     covariate table (numbers, or the levels of a factor such as sex; default: none)\n"
            "  --covariate-table FILE\n"
            "                     a CSV or TSV table of the specimens, keyed by a column \"key\" (P.F.I) or by\n"
            "                     the columns population, family and individual, as gmatrix reads it\n"
            "  --csv FILE         also write the estimates as a tidy CSV (trait,term,value,se; replaced)\n"
            "  -q                 do not print the report\n",
        .valueOptions = {"-o", "--pedigree", "--ids", "--columns", "--covariates", "--covariate-table", "--csv"},
        .switches = {"-q"},
        .needsReport = true,
        .checkArgs = checkAnimal,
        .run = runAnimal,
        .inputOptions = {"--pedigree", "--ids", "--covariate-table"},
        .pictures = {{plots::Kind::GeneticAxis}},
    };
}

}  // namespace kervano::cli
