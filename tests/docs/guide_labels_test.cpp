// Every label the report writers put into a report is in the field tables of the guide's
// reports page, and every column of the CSV tables the batch program writes is in the column
// tables of its section "CSV tables", which names no column the programs do not write. The
// reports and tables are written here, by the batch program's own steps, on the bundled sample
// and on small fixtures; the labels and columns are read back from what they wrote.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Reads digits from s at i; true when there was at least one.
bool digits(const std::string& s, std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i > start;
}

// A number as the reports write them: 12, -0.0312, 6.6658, 2.31E+00, -1.54E-05.
bool numberAt(const std::string& s, std::size_t& i) {
    if (i < s.size() && s[i] == '-') ++i;
    if (!digits(s, i)) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits(s, i)) return false;
    }
    if (i < s.size() && s[i] == 'E') {
        ++i;
        if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
        ++i;
        if (!digits(s, i)) return false;
    }
    return true;
}

bool isNumber(const std::string& s) {
    std::size_t i = 0;
    return numberAt(s, i) && i == s.size();
}

// A specimen's key, with or without its dataset number: 1.1.1, 0.1.1.1, 0.-2.1.1.
bool isKey(const std::string& s) {
    std::size_t i = 0, parts = 0;
    for (;;) {
        if (i < s.size() && s[i] == '-') ++i;
        if (!digits(s, i)) return false;
        ++parts;
        if (i == s.size()) return parts >= 3;
        if (s[i] != '.') return false;
        ++i;
    }
}

// A centroid: (63.5285,9.0642).
bool isCentroid(const std::string& s) {
    std::size_t i = 0;
    if (s.empty() || s[i++] != '(') return false;
    if (!numberAt(s, i) || i >= s.size() || s[i++] != ',') return false;
    if (!numberAt(s, i) || i >= s.size() || s[i++] != ')') return false;
    return i == s.size();
}

bool isValue(const std::string& s) { return isNumber(s) || isKey(s) || isCentroid(s); }

// The label of one field of a report line, in a form that does not depend on the numbers in
// it: every run of digits becomes N, every run of blanks one blank, and the report path of a
// matrix file's title line <path>. A field that is only a value has no label; a field "name =
// value" has the label name.
std::optional<std::string> labelOf(const std::string& field) {
    std::string text = trim(field);
    if (text.empty() || isValue(text)) return std::nullopt;
    if (const auto eq = text.find('='); eq != std::string::npos && isValue(trim(text.substr(eq + 1))))
        text = trim(text.substr(0, eq));
    if (text.rfind("FILE: ", 0) == 0) {
        const auto gap = text.find("  ");
        text = "FILE: <path>" + (gap == std::string::npos ? std::string() : text.substr(gap));
    }
    // The animal model's input files, and what the report says of the ids after the name.
    if (text.rfind("Pedigree: ", 0) == 0) text = "Pedigree: <path>";
    if (text.rfind("Specimen ids: ", 0) == 0) {
        const std::string note = " of the dataset)";
        const auto open = text.size() >= note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0
                              ? text.rfind(" (")
                              : std::string::npos;
        text = "Specimen ids: <path>" + (open == std::string::npos ? std::string() : text.substr(open));
    }
    std::string label;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            label += 'N';
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        } else if (c == ' ' || c == '\t') {
            label += ' ';
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        } else {
            label += text[i++];
        }
    }
    return label;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file's lines, whichever of CR LF, CR or LF ends them (R.dat ends matrix rows with LF).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The heading of the reports page's section on the CSV tables, whose tables name columns, not
// report labels.
const std::string kCsvSection = "## CSV tables";

// The lines of the page, each with whether it lies in the CSV tables section.
std::vector<std::pair<std::string, bool>> pageLines(const std::string& page) {
    std::vector<std::pair<std::string, bool>> lines;
    bool inCsv = false;
    for (const std::string& line : linesOf(readText(page))) {
        if (line.rfind("## ", 0) == 0) inCsv = line == kCsvSection;
        lines.emplace_back(line, inCsv);
    }
    return lines;
}

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// A column name in a form that does not depend on its number: RW12 is RWN, value1 valueN.
std::string columnLabel(const std::string& name) {
    std::string label;
    for (std::size_t i = 0; i < name.size();) {
        if (std::isdigit(static_cast<unsigned char>(name[i]))) {
            label += 'N';
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
        } else {
            label += name[i++];
        }
    }
    return label;
}

// The columns the CSV tables section documents: the code span opening the first cell of every
// row of a table whose header's first cell is "column".
std::set<std::string> documentedColumns(const std::string& page) {
    std::set<std::string> columns;
    bool columnTable = false;
    std::string previous;
    for (const auto& [line, inCsv] : pageLines(page)) {
        const bool row = line.rfind("|", 0) == 0;
        if (!row) {
            columnTable = false;
        } else if (previous.rfind("|", 0) != 0) {
            const auto cells = cellsOf(line);
            columnTable = inCsv && !cells.empty() && cells.front() == "column";
        } else if (columnTable && line.rfind("|---", 0) != 0) {
            const std::string first = cellsOf(line).front();
            const std::size_t open = first.find('`');
            const std::size_t close = open == std::string::npos ? open : first.find('`', open + 1);
            if (close != std::string::npos) columns.insert(columnLabel(first.substr(open + 1, close - open - 1)));
        }
        previous = line;
    }
    return columns;
}

// The labels of the guide's field tables: every code span in a table row of the page, outside
// the CSV tables section.
std::set<std::string> tableLabels(const std::string& page) {
    std::set<std::string> labels;
    for (const auto& [line, inCsv] : pageLines(page)) {
        if (inCsv || line.rfind("|", 0) != 0) continue;
        for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open)) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            // A table cell writes a | of its text as \| (code spans too).
            std::string span = line.substr(open + 1, close - open - 1);
            for (std::size_t bar; (bar = span.find("\\|")) != std::string::npos;) span.erase(bar, 1);
            if (const auto label = labelOf(span)) labels.insert(*label);
            open = close + 1;
        }
    }
    return labels;
}

// Runs the program in a folder of its own, as a user would from that folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path before_;
};

std::string cliFixture(const std::string& name) { return std::string(KERVANO_CLI_FIXTURES) + "/" + name; }

TEST(GuideFieldTables, NameEveryLabelTheReportWritersWrite) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    test_support::ScratchDir dir;
    {
        const InFolder here(dir.path());
        // Every report of the main job: distances, relative warps with R.dat and RefConf.dat,
        // the uniform component, and both designs on measured values and on shape scores.
        const std::vector<std::vector<std::string>> runs{
            {"demo", "kervano-demo", "--data", KERVANO_DATA_DIR},
            {"open", std::string(KERVANO_DATA_DIR) + "/sample-points.txt", "rwa", "-o", "sample-rw-alpha.txt",
             "--alpha", "-1", "--scale", "-q"},
            {"open", cliFixture("four-squares.txt"), "dist", "-o", "small-distances.txt", "rwa", "-o",
             "small-rw-affine.txt", "--alpha", "0", "--affine", "yes", "uniform", "-o", "small-uniform.txt"},
            {"open", cliFixture("balanced-halfsib.txt"), "halfsib", "-o", "small-halfsib.txt", "fullsib", "-o",
             "small-fullsib.txt"},
            // The Procrustes ANOVA of the sample, and of replicate measurements.
            {"open", std::string(KERVANO_DATA_DIR) + "/sample-points.txt", "procanova", "-o", "sample-procanova.txt",
             "--permutations", "99", "--scale", "-q"},
            {"import", cliFixture("replicate-diamonds.csv"), "-o", "reps.points", "--population", "population", "--family",
             "family", "--individual", "individual", "--replicate", "replicate", "open", "reps.points", "procanova", "-o",
             "reps-procanova.txt", "--permutations", "99", "-q", "procanova", "-o", "reps-none.txt", "--permutations",
             "0", "-q"},
        };
        for (const auto& args : runs) {
            const CliRun r = runCli(args);
            ASSERT_EQ(r.status, kExitOk) << args.front() << ": " << r.err << r.boxes;
        }
    }

    const std::string page = std::string(KERVANO_DOCS_DIR) + "/guide/reports.md";
    const std::set<std::string> documented = tableLabels(page);
    std::map<std::string, std::string> missing;  // label -> where it was written
    std::set<std::string> reports;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        // The demo's pictures are no reports (the plots page shows them), nor is the empty file
        // that marks its folder.
        if (entry.path().extension() == ".png" || entry.path().extension() == ".svg") continue;
        if (entry.path().filename() == ".kervano-demo") continue;
        // The import's own files are data, not reports (the CSV tables are checked below).
        if (entry.path().extension() == ".points" || entry.path().extension() == ".csv") continue;
        const std::string name = fs::relative(entry.path(), dir.path()).string();
        reports.insert(name);
        const std::vector<std::string> lines = linesOf(readText(entry.path().string()));
        std::size_t labels = 0;
        for (std::size_t n = 0; n < lines.size(); ++n)
            for (const std::string& field : fieldsOf(lines[n]))
                if (const auto label = labelOf(field)) {
                    ++labels;
                    if (!documented.count(*label)) missing.emplace(*label, name + ":" + std::to_string(n + 1));
                }
        EXPECT_GT(labels, 0u) << name << " gave no label: the reading of reports has gone wrong";
    }
    // Every report the runs above write was read (and whatever else they write as well).
    for (const std::string name :
         {"kervano-demo/distances.txt", "kervano-demo/halfsib-centroid-size.txt",
          "kervano-demo/fullsib-centroid-size.txt", "kervano-demo/relative-warps.txt", "kervano-demo/R.dat",
          "kervano-demo/RefConf.dat", "kervano-demo/halfsib-relative-warp-1.txt",
          "kervano-demo/fullsib-relative-warp-1.txt", "kervano-demo/uniform.txt", "kervano-demo/halfsib-uniform-1.txt",
          "kervano-demo/fullsib-uniform-1.txt", "sample-rw-alpha.txt", "R.dat", "RefConf.dat", "small-distances.txt",
          "small-rw-affine.txt", "small-uniform.txt", "small-halfsib.txt", "small-fullsib.txt", "sample-procanova.txt",
          "reps-procanova.txt", "reps-none.txt"})
        EXPECT_TRUE(reports.count(name)) << name << " was not written";
    for (const auto& [label, where] : missing)
        ADD_FAILURE() << "the label \"" << label << "\" (" << where << ") is in no field table of " << page;
}

// The animal model's report has a page of its own. The runs: measured values and shape scores of
// the bundled sample on its pedigree, and a small design with what the sample lacks (an inbred
// animal, specimens the pedigree does not name, specimen ids, a covariate aliased with the mean).
TEST(GuideFieldTables, TheAnimalModelPageNamesEveryLabelOfItsReport) {
    const ScopedDecimalSeparator point('.');  // the page's labels are written with a decimal point
    test_support::ScratchDir dir;
    {
        const InFolder here(dir.path());
        fs::copy_file(std::string(KERVANO_DATA_DIR) + "/sample-pedigree.csv", "sample-pedigree.csv");
        // The small design: the half-sib fixture with a second value that never varies, its
        // pedigree naming the animals by tag through a key,id file, two specimens left out of it,
        // and the offspring of two half sibs.
        std::ifstream values(cliFixture("animal-halfsib.txt"));
        std::string data, line, key;
        data = "[KERVANO-PHENOTYPES]\r\n";
        std::getline(values, line);
        std::string pedigree = "id,sire,dam\r\ninbred,tag 1,tag 2\r\n", ids = "key,id\r\n5.5.5,tag 99\r\n";
        for (int n = 1; std::getline(values, key) && std::getline(values, line); ++n) {
            if (!key.empty() && key.back() == '\r') key.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            data += key + "\r\n" + line + "\r\n1\r\n";
            if (n > 22) continue;
            const std::string tag = "tag " + std::to_string(n);
            pedigree += tag + ",S" + key.substr(0, key.rfind('.')) + ",0\r\n";
            ids += key + "," + tag + "\r\n";
        }
        std::ofstream("small.txt", std::ios::binary) << data;
        std::ofstream("small-pedigree.csv", std::ios::binary) << pedigree;
        std::ofstream("small-ids.csv", std::ios::binary) << ids;
        const std::vector<std::vector<std::string>> runs{
            {"open", std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt", "animal", "-o", "animal-values.txt", "-q",
             "--pedigree", "sample-pedigree.csv"},
            {"open", std::string(KERVANO_DATA_DIR) + "/sample-points.txt", "rwa", "-o", "warps.txt", "-q", "--affine", "yes",
             "animal", "-o", "animal-shape.txt", "-q", "--pedigree", "sample-pedigree.csv"},
            {"open", "small.txt", "animal", "-o", "animal-small.txt", "-q", "--pedigree", "small-pedigree.csv", "--ids",
             "small-ids.csv", "--columns", "1", "--covariates", "2"},
        };
        for (const auto& args : runs) {
            const CliRun r = runCli(args);
            ASSERT_EQ(r.status, kExitOk) << args.front() << ": " << r.err << r.boxes;
        }
    }
    const std::string page = std::string(KERVANO_DOCS_DIR) + "/guide/animal-model.md";
    const std::set<std::string> documented = tableLabels(page);
    for (const std::string name : {"animal-values.txt", "animal-shape.txt", "animal-small.txt"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = linesOf(readText(dir.file(name)));
        std::size_t labels = 0;
        for (std::size_t n = 0; n < lines.size(); ++n)
            for (const std::string& field : fieldsOf(lines[n]))
                if (const auto label = labelOf(field)) {
                    ++labels;
                    EXPECT_TRUE(documented.count(*label))
                        << "the label \"" << *label << "\" (" << name << ":" << n + 1 << ") is in no field table of " << page;
                }
        EXPECT_GT(labels, 20u) << "the reading of the report has gone wrong";
    }
}

TEST(GuideCsvTables, NameEveryColumnTheTablesHaveAndNoOther) {
    test_support::ScratchDir dir;
    {
        const InFolder here(dir.path());
        const std::string points = std::string(KERVANO_DATA_DIR) + "/sample-points.txt";
        const std::string phenotypes = std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt";
        // Every table the batch program writes: the scores and axes of both shape analyses, both
        // designs, centroid sizes and measured values, the keys of an import with rules, and the
        // table of the landmarks an import estimated.
        const std::vector<std::vector<std::string>> runs{
            {"open", points, "rwa", "-o", "rw.txt", "-q", "--csv", "rw.csv", "halfsib", "-o", "halfsib-rw.txt", "-q",
             "--index", "2", "--csv", "halfsib-rw.csv"},
            {"open", points, "uniform", "-o", "u.txt", "-q", "--csv", "u.csv", "fullsib", "-o", "fullsib-u.txt", "-q",
             "--csv", "fullsib-u.csv"},
            {"open", points, "dist", "-o", "d.txt", "-q", "export-csv", "-o", "cs.csv"},
            {"open", phenotypes, "export-csv", "-o", "values.csv", "halfsib", "-o", "halfsib-values.txt", "-q",
             "--csv", "halfsib-values.csv"},
            {"import", cliFixture("three-fish.tps"), "-o", "fish.txt", "--population", "^([a-z]+)_", "--individual",
             "_([0-9]+)$"},
            {"import", cliFixture("replicate-diamonds.csv"), "-o", "reps.txt", "--population", "population", "--family",
             "family", "--individual", "individual", "--replicate", "replicate", "open", "reps.txt", "procanova", "-o",
             "reps-anova.txt", "-q", "--permutations", "9", "--csv", "reps-anova.csv"},
            {"import", cliFixture("broken-halfsib.tps"), "-o", "broken.txt", "--missing", "-999", "--estimate", "tps"},
        };
        for (const auto& args : runs) {
            const CliRun r = runCli(args);
            ASSERT_EQ(r.status, kExitOk) << args.front() << ": " << r.err << r.boxes;
        }
    }

    const std::string page = std::string(KERVANO_DOCS_DIR) + "/guide/reports.md";
    const std::set<std::string> documented = documentedColumns(page);
    std::set<std::string> tables, written;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".csv") continue;
        tables.insert(name);
        const std::string header = linesOf(readText(entry.path().string())).front();
        std::size_t columns = 0;
        for (std::size_t start = 0;;) {
            ++columns;
            const std::size_t comma = header.find(',', start);
            const std::string column = columnLabel(header.substr(start, comma - start));
            written.insert(column);
            EXPECT_TRUE(documented.count(column)) << "the column \"" << column << "\" of " << name
                                                  << " is in no column table of the CSV tables of " << page;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        EXPECT_GE(columns, 4u) << name << ": the reading of its header has gone wrong";
    }
    for (const std::string name : {"rw.csv", "rw.axes.csv", "halfsib-rw.csv", "u.csv", "u.axes.csv", "fullsib-u.csv",
                                   "cs.csv", "values.csv", "halfsib-values.csv", "fish.groups.csv", "reps.groups.csv",
                                   "reps-anova.csv"})
        EXPECT_TRUE(tables.count(name)) << name << " was not written";
    for (const std::string& column : documented)
        EXPECT_TRUE(written.count(column)) << "the guide documents the column \"" << column
                                           << "\", which no table the programs write has";
    EXPECT_GT(documented.size(), 30u) << "the column tables of " << page << " were not found";
}

// The reading of labels itself, on the forms the reports use.
TEST(GuideFieldTables, LabelsAreReadWithoutTheirValues) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"heritability = -1.32E-01", "heritability"},
        {"Vb12 =  3.04E+00", "VbN"},
        {"V within families  = 1.80E+01", "V within families"},
        {"[KERVANO - halfsib design RESULTS]  RW18", "[KERVANO - halfsib design RESULTS] RWN"},
        {"RWA 10(1%) ", "RWA N(N%)"},
        {"0 vs 11", "N vs N"},
        {"FILE: a b/warps.txt  Relative Warp Loadings ALFA = -1.0", "FILE: <path> Relative Warp Loadings ALFA"},
        {"Pedigree: my pedigree (2).csv", "Pedigree: <path>"},
        {"Specimen ids: ids.csv (3 entries name no specimen of the dataset)",
         "Specimen ids: <path> (N entries name no specimen of the dataset)"},
        {"Individual     ", "Individual"},
        {"1.1.1          ", std::nullopt},
        {"0.-2.10.1", std::nullopt},
        {"-0.0312", std::nullopt},
        {"(63.5285,-9.0642)", std::nullopt},
        {"0.0000000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [field, label] : cases) {
        SCOPED_TRACE(field);
        EXPECT_EQ(labelOf(field), label);
    }
}

}  // namespace
}  // namespace kervano::cli::testing
