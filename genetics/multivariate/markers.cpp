/*
 * Sums variance components over the alleles of a locus, then over loci, and divides the two totals
 * once at the end. Populations with nobody typed at a locus drop out there. A locus too thinly
 * sampled gives zeros, so it leaves both totals unchanged.
 */
#include "markers.h"

namespace kervano::mv {

VarianceComponents weirCockerham(const LocusSample& locus) {
    VarianceComponents v;
    std::vector<double> n;
    for (int t : locus.typed)
        if (t > 0) n.push_back(t);
    const double r = static_cast<double>(n.size());
    if (r < 2) return v;
    double total = 0.0, squares = 0.0;
    for (double x : n) total += x, squares += x * x;
    // Sizes 10 and 20 give nbar 15 and nc = (30 - 500 / 30) / 1 = 13.33; equal sizes give nc =
    // nbar.
    const double nbar = total / r, nc = (r * nbar - squares / (r * nbar)) / (r - 1.0);
    // The components below divide by nbar - 1.
    if (!(nbar > 1.0)) return v;
    // The first population's row sets the allele count, so the row of every typed population must
    // be at least as long.
    const std::size_t alleles = locus.copies.empty() ? 0 : locus.copies.front().size();
    for (std::size_t u = 0; u < alleles; ++u) {
        double pbar = 0.0, hbar = 0.0;
        for (std::size_t i = 0; i < locus.typed.size(); ++i) {
            if (locus.typed[i] <= 0) continue;
            pbar += locus.copies[i][u] / 2.0;   // n_i p_i
            hbar += locus.heterozygotes[i][u];  // n_i h_i
        }
        pbar /= r * nbar;
        hbar /= r * nbar;
        double s2 = 0.0;
        for (std::size_t i = 0; i < locus.typed.size(); ++i) {
            if (locus.typed[i] <= 0) continue;
            const double ni = locus.typed[i], pi = locus.copies[i][u] / (2.0 * ni);
            s2 += ni * (pi - pbar) * (pi - pbar);
        }
        s2 /= (r - 1.0) * nbar;
        const double pq = pbar * (1.0 - pbar);
        v.a += nbar / nc * (s2 - (pq - (r - 1.0) * s2 / r - hbar / 4.0) / (nbar - 1.0));
        v.b += nbar / (nbar - 1.0) * (pq - (r - 1.0) * s2 / r - (2.0 * nbar - 1.0) * hbar / (4.0 * nbar));
        v.c += hbar / 2.0;
    }
    return v;
}

bool weirCockerhamFst(const MarkerData& markers, double& fst, const std::vector<std::size_t>& loci) {
    double a = 0.0, all = 0.0;
    const auto add = [&](std::size_t l) {
        const VarianceComponents v = weirCockerham(markers.samples[l]);
        a += v.a;
        all += v.a + v.b + v.c;
    };
    if (loci.empty())
        for (std::size_t l = 0; l < markers.samples.size(); ++l) add(l);
    else
        for (std::size_t l : loci) add(l);
    // A NaN total fails here too, and fst keeps its old value.
    if (!(all > 0.0)) return false;
    fst = a / all;
    return true;
}

}  // namespace kervano::mv
