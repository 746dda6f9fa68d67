/*
 * Splits the variation of one measured value into parts among populations, among families and
 * within families. computeNestedAnova walks the dataset twice, first for sizes and means, then for
 * squared deviations from those means, and derives the variance components from the stored sums
 * without reading the individuals again. Designs that cannot be analysed return an AnovaStop
 * during the two walks, before either result record is touched. Arithmetic failures are thrown
 * instead, and explained() adds a cause when the sums of squares show a lack of variation.
 */
#include "anova_passes.h"

#include <vector>

#include "platform/platform.h"

namespace kervano {
namespace {

// The analysed value: Phenotypes[position - 1], Subscript when the individual has no such value.
inline double analysedValue(const T_PhenoIndiv2& individual, i16 position) {
    // position is 1-based, so 0 and negatives must be refused before the cast to an unsigned
    // index.
    if (position < 1 || static_cast<std::size_t>(position) > individual.Phenotypes.size()) raise(err::Subscript);
    return individual.Phenotypes[static_cast<std::size_t>(position - 1)].Value;
}

inline double square(double x) { return fmul(x, x); }

// What pass 1 leaves for the later passes, per population.
struct PopulationSums {
    i16 n = 0;        // individuals
    i16 families = 0;
    double Q = 0.0;   // sum of squared family sizes
    double mean = 0.0;
    double MSw = 0.0;
    double MSf = 0.0;
};

// The sums of squares of all populations together.
struct PooledSquares {
    double among = 0.0, families = 0.0, within = 0.0;
};

// Why the components of a population (or of them all, population < 0) cannot be divided out
// when the values lack variation, in the words the G matrix uses; empty when they do not.
std::string withoutVariation(const std::vector<PopulationSums>& sums, const std::vector<T_PhenoPop>& pops,
                             const PooledSquares& ss, int population) {
    // This test comes first because a dataset without any variation would also match the narrower
    // cases below and be blamed on one population.
    if (ss.among == 0.0 && ss.families == 0.0 && ss.within == 0.0) return "None of the values analysed varies";
    if (population < 0) {
        // Zero within-family squares break the division MSf / MSw, while zero family squares break
        // MSpop / MSf.
        if (ss.within == 0.0) return "the values analysed do not vary within families";
        if (ss.families == 0.0) return "the family means do not vary within their populations";
        return {};
    }
    const PopulationSums& p = sums[static_cast<std::size_t>(population)];
    const std::string where = "population " + pops[static_cast<std::size_t>(population)].Key;
    if (p.MSw == 0.0 && p.MSf == 0.0) return "the values analysed do not vary in " + where;
    // MSf alone being zero is not a cause here: it only makes the F ratio 0, whereas MSw is a
    // divisor.
    if (p.MSw == 0.0) return "the values analysed do not vary within the families of " + where;
    return {};
}

// Runs compute, giving a failure the cause withoutVariation finds.
template <class Compute>
void explained(Compute compute, const std::vector<PopulationSums>& sums, const std::vector<T_PhenoPop>& pops,
               const PooledSquares& ss, int population) {
    try {
        compute();
    } catch (const RuntimeError& e) {
        std::string why = withoutVariation(sums, pops, ss, population);
        // No lack of variation was found, so the original error, such as an overflow, goes on
        // unchanged.
        if (why.empty()) throw;
        throw ExplainedError(e, std::move(why));
    }
}

}  // namespace

AnovaStop computeNestedAnova(const T_MetaPhenoPop& dataset, AnovaDesign design, i16 position,
                             T_PopulationAnova& popAnova, T_MetaPopAnova& metaAnova, T_AnovaTable* table) {
    const std::vector<T_PhenoPop>& pops = dataset.PhenoPop;
    if (pops.empty()) raise(err::Subscript);
    const i16 a = count16(pops.size());

    std::vector<PopulationSums> sums(static_cast<std::size_t>(a));
    std::vector<double> familyMeans;  // every family of the dataset, in order
    std::size_t familyCount = 0;
    for (const T_PhenoPop& pop : pops) familyCount += pop.PhenoFam.size();
    familyMeans.reserve(familyCount);

    // Pass 1: sizes, sums and means.
    double G = 0.0, N = 0.0, QQ = 0.0, P2 = 0.0, R = 0.0;
    for (i16 i = 0; i < a; ++i) {
        const std::vector<T_PhenoFam>& fams = pops[static_cast<std::size_t>(i)].PhenoFam;
        // Populations are checked in dataset order, so the first unusable one decides which stop
        // is returned. Two families are needed for families - 1 to be a usable divisor.
        if (fams.size() < 2) return AnovaStop::OneFamily;
        PopulationSums& p = sums[static_cast<std::size_t>(i)];
        p.families = count16(fams.size());
        double T = 0.0;
        for (const T_PhenoFam& fam : fams) {
            double S = 0.0;
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) S += analysedValue(ind, position);
            const i16 nij = count16(fam.PhenoIndiv.size());
            // Must precede the division by nij below.
            if (nij == 0) return AnovaStop::NoIndividuals;
            // The inner loop adds without checks, so one test of the total catches an overflow or
            // NaN from any individual.
            S = finite(S);
            T = fadd(T, S);
            p.n = add16(p.n, nij);
            p.Q += static_cast<double>(nij) * nij;
            familyMeans.push_back(fdiv(S, nij));
        }
        p.mean = fdiv(T, p.n);
        G = fadd(G, T);
        N += p.n;
        QQ += p.Q;
        P2 += static_cast<double>(p.n) * p.n;
        R += fdiv(p.Q, p.n);
    }
    const double GM = fdiv(G, N);

    // Pass 2: sums of squares and degrees of freedom.
    double SSpop = 0.0, SSw = 0.0, SSf = 0.0, dfw = 0.0, dff = 0.0;
    std::size_t f = 0;
    for (i16 i = 0; i < a; ++i) {
        PopulationSums& p = sums[static_cast<std::size_t>(i)];
        SSpop = fadd(SSpop, fmul(p.n, square(p.mean - GM)));
        double SSwi = 0.0, SSfi = 0.0;
        i16 dfwi = 0;
        for (const T_PhenoFam& fam : pops[static_cast<std::size_t>(i)].PhenoFam) {
            // f runs across populations without a reset, so this loop must visit families in
            // exactly the order pass 1 stored their means.
            const double m = familyMeans[f++];
            double ss = 0.0;
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) {
                const double d = analysedValue(ind, position) - m;
                ss += d * d;
            }
            SSwi = fadd(SSwi, finite(ss));
            // The plain cast is enough because count16 already took this same size in pass 1.
            const i16 nij = static_cast<i16>(fam.PhenoIndiv.size());
            dfwi = add16(dfwi, nij - 1);
            SSfi = fadd(SSfi, fmul(nij, square(m - p.mean)));
        }
        SSw = fadd(SSw, SSwi);
        SSf = fadd(SSf, SSfi);
        dfw += dfwi;
        const i16 dffi = static_cast<i16>(p.families - 1);
        dff += dffi;
        // Reached when every family of the population holds one individual: sizes 1, 1, 1 give 0
        // degrees of freedom and no within-family variance.
        if (dfwi <= 0) return AnovaStop::SingleIndividuals;
        p.MSw = fdiv(SSwi, dfwi);
        p.MSf = fdiv(SSfi, dffi);
    }

    // Pass 3: per-population components.
    const double factor = additiveFactor(design);
    popAnova.Verr.assign(static_cast<std::size_t>(a), 0.0);
    popAnova.Vb.assign(static_cast<std::size_t>(a), 0.0);
    popAnova.FRatio.assign(static_cast<std::size_t>(a), 0.0);
    popAnova.Heritability.assign(static_cast<std::size_t>(a), 0.0);
    for (i16 i = 0; i < a; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const PopulationSums& p = sums[u];
        explained(
            [&] {
                // k is the effective family size. Families of 3 and 3 give 6 - 18/6 = 3; families
                // of 2 and 4 give 6 - 20/6, about 2.67.
                const double k = fdiv(fsub(p.n, fdiv(p.Q, p.n)), p.families - 1);
                popAnova.Verr[u] = p.MSw;
                // Negative estimates are kept, not cut to zero: MSf 2, MSw 6 and k 2 give Vb -2,
                // then h = -2/4 = -0.5.
                popAnova.Vb[u] = fdiv(fsub(p.MSf, p.MSw), k);
                popAnova.FRatio[u] = fdiv(p.MSf, p.MSw);
                const double vb = popAnova.Vb[u];
                const double h = vb != 0.0 ? fdiv(vb, fadd(popAnova.Verr[u], vb)) : 0.0;
                popAnova.Heritability[u] = fmul(h, factor);
            },
            sums, pops, {SSpop, SSf, SSw}, i);
    }
    // Filled only after every population's components came out; the reset drops figures left by an
    // earlier run.
    if (table) {
        *table = T_AnovaTable{};
        for (const PopulationSums& p : sums)
            table->Populations.push_back({p.n, p.families, {p.families - 1.0, p.MSf}, {static_cast<double>(p.n - p.families), p.MSw}});
    }

    // All populations together.
    if (a >= 2) explained([&] {
        const double dfPop = a - 1;
        const double MSw = fdiv(SSw, dfw);
        const double MSf = fdiv(SSf, dff);
        const double MSpop = fdiv(SSpop, dfPop);
        // These coefficients weight the components for unequal sizes. Two populations, each with
        // two families of 2, have N 8, R 4, QQ 16 and P2 32, giving c1 = 2, c2 = 2 and c3 = 4:
        // family size twice, then population size.
        const double c1 = fdiv(N - R, dff);
        const double c2 = fdiv(R - fdiv(QQ, N), dfPop);
        const double c3 = fdiv(N - fdiv(P2, N), dfPop);
        T_MetaPopAnova m;
        m.VWithin = MSw;
        m.VAmongFam = fdiv(fsub(MSf, MSw), c1);
        // Takes out the within-family and among-family shares of MSpop, so VAmongFam has to be
        // computed first.
        m.VAmongPop = fdiv(fsub(fsub(MSpop, MSw), fmul(c2, m.VAmongFam)), c3);
        m.FAmongFam = fdiv(MSf, MSw);
        m.FAmongPop = fdiv(MSpop, MSf);
        const double VA = fmul(factor, m.VAmongFam);
        // With factor 4, VAmongFam 0.5 and VAmongPop 4, VA is 2 and QST is 4 / (4 + 4) = 0.5.
        m.QST = fdiv(m.VAmongPop, fadd(m.VAmongPop, fmul(2.0, VA)));
        // Copied only once all divisions succeeded, so a failure above leaves the caller's pooled
        // record as it was, though the per-population record is already filled.
        metaAnova = m;
        if (table) {
            table->Pooled = true;
            table->AmongPop = {dfPop, MSpop};
            table->AmongFam = {dff, MSf};
            table->Within = {dfw, MSw};
        }
    }, sums, pops, {SSpop, SSf, SSw}, -1);
    return AnovaStop::None;
}

}  // namespace kervano
