/*
 * Turns the results of a nested ANOVA into report lines and writes them to a file. The two report
 * functions put a header in front of the shared body, and the caller passes the finished lines to
 * writeReportLines. Composing touches no file, so a bad array length or a non-finite value stops
 * the run while the old report is still intact.
 */
#include "anova_report.h"

#include "platform/platform.h"

namespace kervano {
namespace {

std::string sci(double x) { return formatNumber(finite(x), "Scientific"); }

}  // namespace

std::vector<std::string> reportBody(const T_PopulationAnova& pa, const T_MetaPopAnova& ma) {
    const std::size_t a = pa.FRatio.size();
    // The loop indexes all four arrays by the length of FRatio, so a mismatch is refused before a
    // line is built.
    if (pa.Heritability.size() != a || pa.Vb.size() != a || pa.Verr.size() != a) raise(err::Subscript);
    std::vector<std::string> lines;
    // Two lines per population, two empty lines and seven metapopulation lines: three populations
    // give 15.
    lines.reserve(2 * a + 9);
    for (std::size_t u = 0; u < a; ++u) {
        const std::string i = decimalText(static_cast<long long>(u) + 1);
        lines.push_back("[Analysis Pop#" + i + "]");
        lines.push_back("heritability = " + sci(pa.Heritability[u]) + "\t" + "F" + i + " = " + sci(pa.FRatio[u]) +
                        "\t" + "Vb" + i + " =  " + sci(pa.Vb[u]) + "\t" + "Verr" + i + " = " + sci(pa.Verr[u]) +
                        "\t");
    }
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back("[MetaPop Analysis]");
    lines.push_back("QST = " + sci(ma.QST) + "\t");
    lines.push_back("F among Pop = " + sci(ma.FAmongPop) + "\t");
    lines.push_back("F among Fam =  " + sci(ma.FAmongFam) + "\t");
    lines.push_back("V among Pop = " + sci(ma.VAmongPop) + "\t");
    lines.push_back("V among Fam within Pop = " + sci(ma.VAmongFam) + "\t");
    lines.push_back("V within families  = " + sci(ma.VWithin) + "\t");
    return lines;
}

std::vector<std::string> anovaReport(const T_PopulationAnova& pa, const T_MetaPopAnova& ma, AnovaDesign design) {
    std::vector<std::string> lines{reportHeader(design)};
    for (std::string& line : reportBody(pa, ma)) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> rwAnovaReport(const T_PopulationAnova& pa, const T_MetaPopAnova& ma, AnovaDesign design,
                                       int position, const std::string& axisName) {
    // The two empty lines set this block apart from the one before it in an appended file.
    std::vector<std::string> lines{"", "", reportHeader(design) + "  " + axisName + decimalText(position)};
    for (std::string& line : reportBody(pa, ma)) lines.push_back(std::move(line));
    return lines;
}

// The last line gets its CR LF too, so a block appended later starts on its own line.
void writeReportLines(const std::string& path, const std::vector<std::string>& lines, OpenMode mode) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    if (mode == OpenMode::Append)
        appendBlocks({{path, std::move(text)}});
    else
        replaceFile(path, text);
}

}  // namespace kervano
