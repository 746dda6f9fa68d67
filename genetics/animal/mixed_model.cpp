/*
 * Sets up the sparse equations of the animal model once, then factors and solves them for one
 * value of lambda after another. The constructor merges relationships, records and fixed effects
 * into one symmetric pattern, has it analysed, and keeps two aligned value arrays, so that compute
 * only has to combine them and factor the result. solve and residuals carry records to right-hand
 * sides, through the factor, and back to the callers' numbering. They need a successful compute
 * first, with the same model passed again. traceAinvCaa uses the factor up, so it comes after
 * them.
 */
#include "mixed_model.h"

#include <algorithm>
#include <cmath>

#include <Eigen/OrderingMethods>

namespace kervano::am {

MixedModel::MixedModel(const Eigen::SparseMatrix<double>& ainvLower, const std::vector<int>& recordAnimal,
                       const Eigen::MatrixXd& X)
    : q_(static_cast<int>(ainvLower.rows())), r_(static_cast<int>(X.cols())), X_(X) {
    // The animals' elimination order, from the pattern of A^-1 (the records add only diagonals).
    Eigen::AMDOrdering<int> amd;
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> inverse;
    amd(ainvLower, inverse);
    std::vector<int> order(static_cast<std::size_t>(q_));
    // indices()[k] is the animal eliminated k-th, and this turns the map round: if indices()[0] is
    // 5, order[5] becomes 0.
    for (int k = 0; k < q_; ++k) order[static_cast<std::size_t>(inverse.indices()[k])] = k;

    const int n = q_ + r_;
    // Both parts carry every entry of the pattern (zeros where the other has a value), so the two
    // are laid out alike.
    std::vector<Eigen::Triplet<double>> b, a;
    b.reserve(static_cast<std::size_t>(ainvLower.nonZeros()) + recordAnimal.size() * static_cast<std::size_t>(r_ + 1));
    a.reserve(b.capacity());
    // Renumbering can carry an entry of the lower triangle above the diagonal; the swap brings it
    // back, and by symmetry its value stays the same.
    const auto both = [&](int i, int j, double baseValue, double ainvValue) {
        if (i < j) std::swap(i, j);
        b.emplace_back(i, j, baseValue);
        a.emplace_back(i, j, ainvValue);
    };
    for (int col = 0; col < q_; ++col)
        for (Eigen::SparseMatrix<double>::InnerIterator it(ainvLower, col); it; ++it)
            both(order[static_cast<std::size_t>(it.row())], order[static_cast<std::size_t>(col)], 0.0, it.value());
    // Z'Z and Z'X, summed over the records of each animal; X'X.
    for (std::size_t i = 0; i < recordAnimal.size(); ++i) {
        const int e = order[static_cast<std::size_t>(recordAnimal[i])];
        // Triplets at one position are summed later, so an animal with three records ends up with
        // 3 on its diagonal of Z'Z.
        both(e, e, 1.0, 0.0);
        for (int c = 0; c < r_; ++c) both(q_ + c, e, X_(static_cast<Eigen::Index>(i), c), 0.0);
    }
    const Eigen::MatrixXd xtx = X_.transpose() * X_;
    for (int c = 0; c < r_; ++c)
        for (int d = 0; d <= c; ++d) both(q_ + c, q_ + d, xtx(c, d), 0.0);
    Eigen::SparseMatrix<double> baseMatrix(n, n), ainvMatrix(n, n);
    // setFromTriplets adds duplicates and keeps explicit zeros, so entry k has the same row and
    // column in both matrices. base_, ainv_ and place_ rely on that to share one index.
    baseMatrix.setFromTriplets(b.begin(), b.end());
    ainvMatrix.setFromTriplets(a.begin(), a.end());
    baseMatrix.makeCompressed();
    ainvMatrix.makeCompressed();
    pattern_ = std::make_shared<const SupernodalPattern>(baseMatrix);

    const auto entries = static_cast<std::size_t>(baseMatrix.nonZeros());
    base_.assign(baseMatrix.valuePtr(), baseMatrix.valuePtr() + entries);
    ainv_.assign(ainvMatrix.valuePtr(), ainvMatrix.valuePtr() + entries);
    place_.resize(entries);
    for (std::size_t k = 0; k < entries; ++k) place_[k] = pattern_->place(k);
    for (int col = 0; col < n; ++col)
        for (int k = baseMatrix.outerIndexPtr()[col]; k < baseMatrix.outerIndexPtr()[col + 1]; ++k) {
            const double w = ainv_[static_cast<std::size_t>(k)];
            // Only the lower triangle is stored while the trace runs over both, so an off-diagonal
            // -0.5 weighs -1. Entries that only the records or fixed effects bring are zero here
            // and drop out.
            if (w != 0.0) traceTerms_.emplace_back(place_[static_cast<std::size_t>(k)], baseMatrix.innerIndexPtr()[k] == col ? w : 2.0 * w);
        }
    position_.resize(static_cast<std::size_t>(q_));
    // Two renumberings in turn: the elimination order, then the postorder of the analysis.
    // Everything outside the constructor uses the combined result.
    for (int i = 0; i < q_; ++i) position_[static_cast<std::size_t>(i)] = pattern_->column(order[static_cast<std::size_t>(i)]);
    fixedColumn_.resize(static_cast<std::size_t>(r_));
    for (int c = 0; c < r_; ++c) fixedColumn_[static_cast<std::size_t>(c)] = pattern_->column(q_ + c);
    recordAnimal_.resize(recordAnimal.size());
    for (std::size_t i = 0; i < recordAnimal.size(); ++i) recordAnimal_[i] = position_[static_cast<std::size_t>(recordAnimal[i])];
}

bool MixedModel::Factor::compute(const MixedModel& m, double lambda) {
    // Written as a negation so that NaN is refused as well.
    if (!(lambda > 0.0)) return false;
    // The blocks also have room for the fill of L, which must start at zero; this clears an
    // earlier factor or inverse too.
    factor_.assign(m.pattern_->storage(), 0.0);
    const double inv = 1.0 / lambda;
    for (std::size_t k = 0; k < m.place_.size(); ++k) factor_[m.place_[k]] = m.base_[k] + m.ainv_[k] * inv;
    if (!m.pattern_->factorize(factor_)) return false;
    logDet_ = m.pattern_->logDeterminant(factor_);
    return std::isfinite(logDet_);
}

void MixedModel::Factor::solve(const MixedModel& m, const double* y, Eigen::VectorXd& a, Eigen::VectorXd& b,
                               Eigen::VectorXd& residual) const {
    const int n = m.records();
    Eigen::VectorXd s = Eigen::VectorXd::Zero(m.q_ + m.r_);
    const Eigen::Map<const Eigen::VectorXd> yv(y, n);
    // Added, because several records can share an animal; each fixed effect has its total already
    // and is assigned.
    for (int i = 0; i < n; ++i) s[m.recordAnimal_[static_cast<std::size_t>(i)]] += y[i];
    const Eigen::VectorXd xty = m.X_.transpose() * yv;
    for (int c = 0; c < m.r_; ++c) s[m.fixedColumn_[static_cast<std::size_t>(c)]] = xty[c];
    m.pattern_->solve(factor_, s.data());
    a.resize(m.q_);
    for (int i = 0; i < m.q_; ++i) a[i] = s[m.position_[static_cast<std::size_t>(i)]];
    b.resize(m.r_);
    for (int c = 0; c < m.r_; ++c) b[c] = s[m.fixedColumn_[static_cast<std::size_t>(c)]];
    residual = yv - m.X_ * b;
    // s holds the solution by now, so this takes off the effect of each record's own animal.
    for (int i = 0; i < n; ++i) residual[i] -= s[m.recordAnimal_[static_cast<std::size_t>(i)]];
}

Eigen::MatrixXd MixedModel::Factor::residuals(const MixedModel& m, const Eigen::MatrixXd& Y) const {
    const int n = m.records(), k = static_cast<int>(Y.cols());
    // Stored by column with q + r rows, the spacing at which the pattern's solve looks for its
    // right-hand sides.
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(m.q_ + m.r_, k);
    for (int i = 0; i < n; ++i) S.row(m.recordAnimal_[static_cast<std::size_t>(i)]) += Y.row(i);
    const Eigen::MatrixXd xty = m.X_.transpose() * Y;
    for (int c = 0; c < m.r_; ++c) S.row(m.fixedColumn_[static_cast<std::size_t>(c)]) = xty.row(c);
    m.pattern_->solve(factor_, S.data(), k);
    Eigen::MatrixXd b(m.r_, k);
    for (int c = 0; c < m.r_; ++c) b.row(c) = S.row(m.fixedColumn_[static_cast<std::size_t>(c)]);
    Eigen::MatrixXd E = Y - m.X_ * b;
    for (int i = 0; i < n; ++i) E.row(i) -= S.row(m.recordAnimal_[static_cast<std::size_t>(i)]);
    return E;
}

double MixedModel::Factor::traceAinvCaa(const MixedModel& m) {
    m.pattern_->selectedInverse(factor_);
    double trace = 0.0;
    for (const auto& [place, weight] : m.traceTerms_) trace += weight * factor_[place];
    return trace;
}

}  // namespace kervano::am
