// The relative-warp and uniform-component report files.
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "shape.h"
#include "platform/platform.h"

namespace kervano {

namespace {

// Turns the scores of an analysis into a tab-separated text report, and puts into words why an
// analysis has no usable shares or which specimens came out mirrored. Both public writers go
// through writeScoreReport, differing in title, axis prefix and the callable that supplies the
// shares. relativeWarpSharesProblem repeats the share arithmetic of WriteRWAReport and, when that
// fails, uses the two superimposed tests to choose its explanation. reflectedSpecimens yields keys
// that the writers accept as reflected and print through reflectedLine under the title. The
// functions share no state and work on their arguments alone.
constexpr std::size_t kKeyWidth = 15;

// The number of scores of the first individual of the first family of the first population.
std::size_t scoreCount(const T_MetaPhenoPop& scores) {
    // Each level is tested before the next is indexed, so the order of the conditions matters. An
    // individual without scores is refused too, so the count returned is at least 1.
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
                      Shares shares, std::string* failure, const std::vector<std::string>& reflected) {
    try {
        ReplacementFile out(path);
        out.writeLine(title);
        if (!reflected.empty()) out.writeLine(reflectedLine(reflected));
        // The first individual fixes the header's columns, while each row below writes its own
        // Phenotypes; the two line up only when the individuals carry equally many scores.
        const std::size_t M = scoreCount(scores);
        // Called inside the try, so arithmetic that fails in the callable ends as a failure text
        // and a false result.
        const std::vector<double> share = shares();

        TextBuilder text;
        // Ten letters and five spaces make 15 characters, the kKeyWidth to which keys are padded
        // below; change both together.
        text.append("Individual     ");
        for (std::size_t m = 1; m <= M; ++m) {
            // at() throws when there are fewer shares than axes, which the last handler reports;
            // surplus shares are ignored. A share of 0.731 prints as 73%. Each percentage is
            // rounded by itself, so they need not add up to 100: three equal shares print as 33%
            // each.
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
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one, or running out of memory would be reported as a subscript error.
        if (failure) *failure = writeFailure(path, RuntimeError(err::OutOfMemory));
    } catch (const std::exception&) {  // fewer shares than axes
        if (failure) *failure = writeFailure(path, RuntimeError(err::Subscript));
    }
    return false;
}

}  // namespace

// The share of an axis is its squared singular value over the sum of all the squares: 3, 2 and 1
// give 9/14, 4/14 and 1/14, printed as 64%, 29% and 7%. The squaring is done on a copy, and the
// division needs a second pass because the total is known only after the first.
bool WriteRWAReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& singularValues,
                    std::string* failure, const std::vector<std::string>& reflected) {
    return writeScoreReport(path, scores, "[KERVANO - RWA ANALYSIS]", "RWA ", [&] {
        std::vector<double> share = singularValues;
        double total = 0.0;
        for (double& w : share) {
            w = fmul(w, w);
            total = fadd(total, w);
        }
        for (double& w : share) w = fdiv(w, total);  // all singular values 0: the division fails
        return share;
    }, failure, reflected);
}

// Compares every configuration with the first, value by value, within 1e-9 of the first one's
// largest absolute coordinate: 5e-10 when that is 0.5. No configurations at all give false; a
// single finite one gives true, being compared only with itself.
bool superimposedAlike(const std::vector<T_MorfoPop>& configurations) {
    std::vector<const Matrix*> X;
    for (const T_MorfoPop& pop : configurations)
        for (const T_MorfoFam& fam : pop.MFam)
            for (const T_MorfoIndiv& ind : fam.MIndiv) X.push_back(&ind.Matrixpoints);
    if (X.empty()) return false;
    const std::vector<double>& first = X[0]->data();
    double size = 0.0;
    for (const double v : first) size = std::max(size, std::fabs(v));
    for (const Matrix* x : X) {
        if (x->data().size() != first.size()) return false;
        // Written as a negated <= so that a NaN difference counts as different; a plain > would
        // let it through.
        for (std::size_t i = 0; i < first.size(); ++i)
            if (!(std::fabs(x->data()[i] - first[i]) <= 1e-9 * size)) return false;
    }
    return true;
}

// Fits each configuration by least squares as an affine image of the consensus and demands that
// nothing but rounding is left over. Only two-column matrices with as many landmarks as the
// consensus qualify. With a usable consensus and no configurations the answer is true.
bool superimposedAffinely(const std::vector<T_MorfoPop>& configurations, const Matrix& consensus) {
    const int k = consensus.rows();
    if (k == 0 || consensus.cols() != 2) return false;
    // The normal equations of X = [c 1] B, one 3 x 3 system for every configuration.
    double M[3][3] = {};
    for (int i = 0; i < k; ++i) {
        const double row[3] = {consensus(i, 0), consensus(i, 1), 1.0};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) M[a][b] += row[a] * row[b];
    }
    const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                       M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    // Collinear consensus landmarks make the system singular, so no unique affine map exists. The
    // negated comparison also turns away a NaN determinant.
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    double inverse[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // Inverse by cofactors, with row and column swapped. Taking the indices cyclically
            // builds the alternating sign in: for a = 0, b = 1 it gives M[2][1] * M[0][2] -
            // M[2][2] * M[0][1], already negated.
            const int a1 = (b + 1) % 3, a2 = (b + 2) % 3, b1 = (a + 1) % 3, b2 = (a + 2) % 3;
            inverse[a][b] = (M[a1][b1] * M[a2][b2] - M[a1][b2] * M[a2][b1]) / det;
        }
    for (const T_MorfoPop& pop : configurations)
        for (const T_MorfoFam& fam : pop.MFam)
            for (const T_MorfoIndiv& ind : fam.MIndiv) {
                const Matrix& x = ind.Matrixpoints;
                if (x.rows() != k || x.cols() != 2) return false;
                double size = 0.0;
                for (const double v : x.data()) size = std::max(size, std::fabs(v));
                for (int col = 0; col < 2; ++col) {
                    // x and y are solved separately with the same inverse: rhs is [c 1]^T times
                    // one column, and beta holds the two linear coefficients followed by the
                    // shift.
                    double rhs[3] = {};
                    for (int i = 0; i < k; ++i) {
                        rhs[0] += consensus(i, 0) * x(i, col);
                        rhs[1] += consensus(i, 1) * x(i, col);
                        rhs[2] += x(i, col);
                    }
                    double beta[3] = {};
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b) beta[a] += inverse[a][b] * rhs[b];
                    for (int i = 0; i < k; ++i) {
                        const double fitted = beta[0] * consensus(i, 0) + beta[1] * consensus(i, 1) + beta[2];
                        // The tolerance follows this specimen's own largest coordinate, so the
                        // verdict does not depend on the unit. One landmark off the fitted map
                        // settles the answer for the whole set.
                        if (!(std::fabs(fitted - x(i, col)) <= 1e-9 * size)) return false;
                    }
                }
            }
    return true;
}

std::string noShapeVariation(const std::string& analysis) {
    return "the specimens do not differ in shape once superimposed (identical specimens, or a single one), so there "
           "is no variation for " + analysis + " to describe";
}

// Returns an empty string when the shares can be computed, otherwise the reason they cannot.
// Likeness is tested before the arithmetic because rounding residue in identical specimens could
// still give shares that look valid.
std::string relativeWarpSharesProblem(const std::vector<double>& singularValues, double alpha,
                                      const std::vector<T_MorfoPop>& configurations, const Matrix& consensus) {
    if (superimposedAlike(configurations)) return noShapeVariation("relative warps");
    double largest = 0.0;
    try {
        double total = 0.0;
        for (const double w : singularValues) {
            // Updated before the square is taken, so that when the square fails, largest already
            // includes the value that caused it.
            largest = std::max(largest, std::fabs(w));
            total = fadd(total, fmul(w, w));
        }
        for (const double w : singularValues) (void)fdiv(fmul(w, w), total);
        return {};
    } catch (const RuntimeError&) {
    }
    // Singular values that are all 0 although the specimens differ point to a difference the warps
    // do not carry; the affine fit confirms that before the advice is given.
    if (largest == 0.0 && superimposedAffinely(configurations, consensus))
        return "the specimens differ in shape only by a uniform (affine) change, which relative warps without the affine "
               "component leave out: include it (rwa --affine yes, Yes to \"Compute affine component?\" in the window) or "
               "look at the uniform component";
    const std::string values = "the relative warps' singular values (the largest " + formatNumber(largest, "Scientific") +
                               ") are too " + (largest == 0.0 ? "small" : "large") +
                               " for their squares, the shares of the variation, to be numbers";
    // At ALPHA 0 the weighting power is 0 and every weight is 1, so ALPHA cannot be the cause and
    // only the scale of the coordinates is left to change. At ALPHA 2 the message below quotes a
    // power of -1.0.
    if (alpha == 0.0) return values + ": rescale the coordinates";
    return "at ALPHA " + formatNumber(alpha, "0.0") + " the principal warps are weighted by their bending energies to the "
           "power -ALPHA/2 = " + formatNumber(-alpha / 2, "0.0") + ", and " + values + ": choose an ALPHA nearer 0";
}

// The proportions are taken as finished shares and not squared again, since
// CalculateUniformComponent has already squared and divided them. Its score dataset has two
// columns, so the header shows U 1 and U 2 and later proportions go unprinted.
bool WriteUniformReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& proportions,
                        std::string* failure, const std::vector<std::string>& reflected) {
    return writeScoreReport(path, scores, "[KERVANO - UNIFORMSHAPE ANALYSIS]", "U ", [&] { return proportions; },
                            failure, reflected);
}

// Judges each individual by the sign of the determinant of X^T Y, X its centred digitised points
// and Y its aligned configuration. Points (1,0), (0,1), (-1,-1) aligned as (-1,0), (0,1), (1,-1)
// give -2 * 2 - 1 * (-1) = -3, a reflection; aligned unchanged they give +3. The trees are matched
// by position, so both must be in the same order.
std::vector<std::string> reflectedSpecimens(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>& aligned) {
    std::vector<std::string> keys;
    for (std::size_t a = 0; a < dataset.Population.size() && a < aligned.size(); ++a)
        for (std::size_t b = 0; b < dataset.Population[a].Family.size() && b < aligned[a].MFam.size(); ++b)
            for (std::size_t d = 0; d < dataset.Population[a].Family[b].Individual.size() &&
                                    d < aligned[a].MFam[b].MIndiv.size();
                 ++d) {
                const T_Individual2& ind = dataset.Population[a].Family[b].Individual[d];
                const Matrix& y = aligned[a].MFam[b].MIndiv[d].Matrixpoints;
                const std::size_t k = ind.Points.size();
                // Individuals without landmarks, or whose two configurations do not match in size,
                // are passed over unjudged.
                if (k == 0 || y.rows() != static_cast<int>(k) || y.cols() != 2) continue;
                double cx = 0.0, cy = 0.0;
                for (const T_Point2& p : ind.Points) {
                    cx += p.x;
                    cy += p.y;
                }
                // Only the digitised points need centring: their deviations sum to zero, so a
                // constant shift of y cancels out of the products below.
                cx /= static_cast<double>(k);
                cy /= static_cast<double>(k);
                double m00 = 0.0, m01 = 0.0, m10 = 0.0, m11 = 0.0;  // X^T Y
                for (std::size_t i = 0; i < k; ++i) {
                    const double x0 = ind.Points[i].x - cx, x1 = ind.Points[i].y - cy;
                    const int r = static_cast<int>(i);
                    m00 += x0 * y(r, 0);
                    m01 += x0 * y(r, 1);
                    m10 += x1 * y(r, 0);
                    m11 += x1 * y(r, 1);
                }
                // A tolerance of rounding: a configuration that is nearly collinear is not judged.
                const double det = m00 * m11 - m01 * m10;
                // Measures the two products that are subtracted, which makes the threshold
                // relative: in the example above it is 4 + 1 = 5, and -3 lies far below -5e-9.
                const double scale = std::fabs(m00 * m11) + std::fabs(m01 * m10);
                if (std::isfinite(det) && det < -1e-9 * scale) keys.push_back(ind.Key);
            }
    return keys;
}

// Puts a space before each key, so A1 and A2 end the line as ": A1 A2". An empty list would give
// the heading alone, which is why writeScoreReport tests for it first.
std::string reflectedLine(const std::vector<std::string>& reflected) {
    std::string line = "Reflected by the fit (mirror images of the others: check how they were digitised):";
    for (const std::string& key : reflected) line += " " + key;
    return line;
}

}  // namespace kervano
