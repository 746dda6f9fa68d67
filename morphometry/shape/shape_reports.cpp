// The relative-warp and uniform-component report files.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "shape.h"
#include "platform/platform.h"

namespace kervano {

namespace {

constexpr std::size_t kKeyWidth = 15;

// The number of scores of the first individual of the first family of the first population.
std::size_t scoreCount(const T_MetaPhenoPop& scores) {
    if (scores.PhenoPop.empty() || scores.PhenoPop[0].PhenoFam.empty() ||
        scores.PhenoPop[0].PhenoFam[0].PhenoIndiv.empty() ||
        scores.PhenoPop[0].PhenoFam[0].PhenoIndiv[0].Phenotypes.empty())
        raise(err::Subscript);
    return scores.PhenoPop[0].PhenoFam[0].PhenoIndiv[0].Phenotypes.size();
}

// Writes title, header and one line per individual; shares(m) is the share of axis m in the
// total, computed once the title is written.
template <class Shares>
bool writeScoreReport(const std::string& path, const T_MetaPhenoPop& scores, const char* title, const char* axis,
                      Shares shares) {
    std::optional<TextWriter> out;
    try {
        out.emplace(path, OpenMode::Output);
        out->writeLine(title);
        const std::size_t M = scoreCount(scores);
        const std::vector<double> share = shares();

        std::string header = "Individual     ";
        for (std::size_t m = 1; m <= M; ++m) {
            const double percent = roundHalfEven(finite(100.0 * share.at(m - 1)));
            header += '\t';
            header += axis;
            header += decimalText(static_cast<long long>(m));
            header += '(';
            header += decimalText(static_cast<long long>(percent));
            header += "%) ";
        }
        out->writeLine(header);

        std::string line;
        for (const T_PhenoPop& pop : scores.PhenoPop)
            for (const T_PhenoFam& fam : pop.PhenoFam)
                for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                    line = ind.Key;
                    // Longer keys are written as they are, so the line is never cut short.
                    if (line.size() < kKeyWidth) line.append(kKeyWidth - line.size(), ' ');
                    for (const T_Phenotype& score : ind.Phenotypes) {
                        line += '\t';
                        appendNumber(line, score.Value, "##0.0000");
                    }
                    out->writeLine(line);
                }
        out->close();
        return true;
    } catch (const std::exception&) {
        if (out) {
            try {
                out->close();
            } catch (const std::exception&) {
                // The report has failed already; a failing close adds nothing.
            }
        }
        return false;
    }
}

}  // namespace

bool WriteRWAReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& singularValues) {
    return writeScoreReport(path, scores, "[KERVANO - RWA ANALYSIS]", "RWA ", [&] {
        std::vector<double> share = singularValues;
        double total = 0.0;
        for (double& w : share) {
            w = fmul(w, w);
            total = fadd(total, w);
        }
        for (double& w : share) w = fdiv(w, total);  // all singular values 0: the division fails
        return share;
    });
}

bool WriteUniformReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& proportions) {
    return writeScoreReport(path, scores, "[KERVANO - UNIFORMSHAPE ANALYSIS]", "U ", [&] { return proportions; });
}

}  // namespace kervano
