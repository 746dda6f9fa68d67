// The relative-warp and uniform-component report files.
#include <algorithm>
#include <exception>
#include <new>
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

// Writes title, header and one line per individual into a file that replaces path only when
// complete; shares(m) is the share of axis m in the total, computed once the title is made. On a
// failure path keeps what it held and failure (when given) receives why.
template <class Shares>
bool writeScoreReport(const std::string& path, const T_MetaPhenoPop& scores, const char* title, const char* axis,
                      Shares shares, std::string* failure) {
    try {
        ReplacementFile out(path);
        out.writeLine(title);
        const std::size_t M = scoreCount(scores);
        const std::vector<double> share = shares();

        TextBuilder text;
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
        out.writeLine(text.view());

        const NumberFormat format("##0.0000");
        for (const T_PhenoPop& pop : scores.PhenoPop)
            for (const T_PhenoFam& fam : pop.PhenoFam)
                for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                    text.clear();
                    text.append(ind.Key);
                    // Longer keys are written as they are, so the line is never cut short.
                    for (std::size_t c = ind.Key.size(); c < kKeyWidth; ++c) text.append(' ');
                    for (const T_Phenotype& score : ind.Phenotypes) {
                        text.append('\t');
                        text.append(format, score.Value);
                    }
                    out.writeLine(text.view());
                }
        out.commit();
        return true;
    } catch (const RuntimeError& e) {
        if (failure) *failure = writeFailure(path, e);
    } catch (const std::bad_alloc&) {
        if (failure) *failure = writeFailure(path, RuntimeError(err::OutOfMemory));
    } catch (const std::exception&) {  // fewer shares than axes
        if (failure) *failure = writeFailure(path, RuntimeError(err::Subscript));
    }
    return false;
}

}  // namespace

bool WriteRWAReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& singularValues,
                    std::string* failure) {
    return writeScoreReport(path, scores, "[KERVANO - RWA ANALYSIS]", "RWA ", [&] {
        std::vector<double> share = singularValues;
        double total = 0.0;
        for (double& w : share) {
            w = fmul(w, w);
            total = fadd(total, w);
        }
        for (double& w : share) w = fdiv(w, total);  // all singular values 0: the division fails
        return share;
    }, failure);
}

bool WriteUniformReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& proportions,
                        std::string* failure) {
    return writeScoreReport(path, scores, "[KERVANO - UNIFORMSHAPE ANALYSIS]", "U ", [&] { return proportions; },
                            failure);
}

}  // namespace kervano
