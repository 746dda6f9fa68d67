#include "relationship.h"

#include <algorithm>
#include <cstdint>
#include <queue>
#include <unordered_map>

namespace kervano::am {

namespace {

double mendelianVariance(const Genealogy& g, const std::vector<double>& F, int i) {
    const int s = g.sire[i], d = g.dam[i];
    if (s >= 0 && d >= 0) return 0.5 - 0.25 * (F[s] + F[d]);
    if (s >= 0) return 0.75 - 0.25 * F[s];
    if (d >= 0) return 0.75 - 0.25 * F[d];
    return 1.0;
}

}  // namespace

Relationship relationship(const Genealogy& g) {
    const int q = g.animals();
    Relationship r;
    r.inbreeding.assign(static_cast<std::size_t>(q), 0.0);
    r.mendelian.assign(static_cast<std::size_t>(q), 1.0);
    std::vector<int> position(static_cast<std::size_t>(q));
    for (int k = 0; k < q; ++k) position[g.order[k]] = k;
    // Row i of T (A = T D T^T) holds the share of each ancestor's Mendelian sampling in i, and
    // F_i = sum_j T_ij^2 D_j - 1. It is gathered from i upwards, always at the latest animal in
    // the order that is still open, so every share is complete before it passes to the parents.
    std::vector<double> share(static_cast<std::size_t>(q), 0.0);
    std::priority_queue<int> open;
    // F depends on the parents only: full sibs share it.
    std::unordered_map<std::uint64_t, double> ofParents;
    for (int k = 0; k < q; ++k) {
        const int i = g.order[k];
        const int s = g.sire[i], d = g.dam[i];
        r.mendelian[i] = mendelianVariance(g, r.inbreeding, i);
        if (s < 0 || d < 0) continue;  // F = 0 without two known parents
        const std::uint64_t pair = (static_cast<std::uint64_t>(std::min(s, d)) << 32) | static_cast<std::uint32_t>(std::max(s, d));
        if (const auto it = ofParents.find(pair); it != ofParents.end()) {
            r.inbreeding[i] = it->second;
            continue;
        }
        double sum = 0.0;
        share[i] = 1.0;
        open.push(k);
        while (!open.empty()) {
            const int j = g.order[open.top()];
            open.pop();
            const double t = share[j];
            share[j] = 0.0;
            sum += t * t * r.mendelian[j];
            for (int parent : {g.sire[j], g.dam[j]}) {
                if (parent < 0) continue;
                if (share[parent] == 0.0) open.push(position[parent]);
                share[parent] += 0.5 * t;
            }
        }
        r.inbreeding[i] = sum - 1.0;
        ofParents.emplace(pair, r.inbreeding[i]);
    }
    for (int i = 0; i < q; ++i) r.logDet += std::log(r.mendelian[i]);
    return r;
}

Eigen::SparseMatrix<double> inverseRelationship(const Genealogy& g, const Relationship& r) {
    const int q = g.animals();
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(static_cast<std::size_t>(q) * 6);
    for (int i = 0; i < q; ++i) {
        const double b = 1.0 / r.mendelian[i];
        // b v v^T with v = e_i - e_s / 2 - e_d / 2.
        int who[3] = {i, g.sire[i], g.dam[i]};
        const double v[3] = {1.0, -0.5, -0.5};
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) {
                if (who[a] < 0 || who[c] < 0 || who[a] < who[c]) continue;
                t.emplace_back(who[a], who[c], b * v[a] * v[c]);
            }
    }
    Eigen::SparseMatrix<double> inverse(q, q);
    inverse.setFromTriplets(t.begin(), t.end());
    return inverse;
}

void relationshipTimes(const Genealogy& g, const Relationship& r, const double* x, double* y) {
    const int q = g.animals();
    // w = T^T x, youngest first; then D w; then y = T w, oldest first.
    std::vector<double> w(x, x + q);
    for (int k = q - 1; k >= 0; --k) {
        const int i = g.order[k];
        if (g.sire[i] >= 0) w[g.sire[i]] += 0.5 * w[i];
        if (g.dam[i] >= 0) w[g.dam[i]] += 0.5 * w[i];
    }
    for (int k = 0; k < q; ++k) {
        const int i = g.order[k];
        double v = r.mendelian[i] * w[i];
        if (g.sire[i] >= 0) v += 0.5 * y[g.sire[i]];
        if (g.dam[i] >= 0) v += 0.5 * y[g.dam[i]];
        y[i] = v;
    }
}

}  // namespace kervano::am
