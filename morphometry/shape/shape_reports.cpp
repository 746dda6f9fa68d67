// The relative-warp and uniform-component report files.
#include <algorithm>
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
// total, computed once the title is made. The lines are made in memory and written a large
// piece of whole lines at a time, the buffer reused for the next piece; on a failure the lines
// completed so far are written, as if each had been written in turn.
template <class Shares>
bool writeScoreReport(const std::string& path, const T_MetaPhenoPop& scores, const char* title, const char* axis,
                      Shares shares) {
    // Large enough that each write is cheap, small enough that the buffer stays in the cache.
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    std::optional<TextWriter> out;
    TextBuilder text;
    std::size_t complete = 0;  // the length of the lines made so far and not yet written
    auto endLine = [&] {
        text.append("\r\n");
        complete = text.size();
        if (complete >= kPiece) {
            out->write(text.view());
            text.clear();
            complete = 0;
        }
    };
    try {
        out.emplace(path, OpenMode::Output);
        text.append(title);
        endLine();
        const std::size_t M = scoreCount(scores);
        const std::vector<double> share = shares();

        text.append("Individual     ");
        for (std::size_t m = 1; m <= M; ++m) {
            const double percent = roundHalfEven(finite(100.0 * share.at(m - 1)));
            text.append('\t');
            text.append(axis);
            text.append(decimalText(static_cast<long long>(m)));
            text.append('(');
            text.append(decimalText(static_cast<long long>(percent)));
            text.append("%) ");
        }
        endLine();

        const NumberFormat format("##0.0000");
        for (const T_PhenoPop& pop : scores.PhenoPop)
            for (const T_PhenoFam& fam : pop.PhenoFam)
                for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                    text.append(ind.Key);
                    // Longer keys are written as they are, so the line is never cut short.
                    for (std::size_t c = ind.Key.size(); c < kKeyWidth; ++c) text.append(' ');
                    for (const T_Phenotype& score : ind.Phenotypes) {
                        text.append('\t');
                        text.append(format, score.Value);
                    }
                    endLine();
                }
        out->write(text.view());
        out->close();
        return true;
    } catch (const std::exception&) {
        if (out) {
            try {
                out->write(text.view().substr(0, complete));
                out->close();
            } catch (const std::exception&) {
                // The report has failed already; a failing write or close adds nothing.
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
