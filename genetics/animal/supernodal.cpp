#include "supernodal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <Eigen/Dense>

namespace kervano::am {

namespace {

using Eigen::MatrixXd;
using Block = Eigen::Map<MatrixXd>;
using ConstBlock = Eigen::Map<const MatrixXd>;

// CHOLMOD's defaults for relaxed supernodes: a supernode and its parent are merged when the
// merged supernode has at most kRelax[0] columns; or at most kRelax[1] or kRelax[2] columns, or
// any number, while the explicit zeros it stores stay below kZeros[0], kZeros[1] or kZeros[2]
// of its entries.
constexpr int kRelax[3] = {4, 16, 48};
constexpr double kZeros[3] = {0.8, 0.1, 0.05};
// Columns of a supernode the selected inverse takes at once.
constexpr int kPanel = 64;

}  // namespace

SupernodalPattern::SupernodalPattern(const Eigen::SparseMatrix<double>& lower) : n_(static_cast<int>(lower.cols())) {
    const int n = n_;
    const std::size_t N = static_cast<std::size_t>(n);
    const int* Ap = lower.outerIndexPtr();
    const int* Ai = lower.innerIndexPtr();
    const auto entries = static_cast<std::size_t>(Ap[n]);

    // The elimination tree (Liu's algorithm, with path compression), from the rows of the lower
    // triangle.
    std::vector<int> rowStart(N + 1, 0), rowCols(entries);
    for (int j = 0; j < n; ++j)
        for (int k = Ap[j]; k < Ap[j + 1]; ++k)
            if (Ai[k] > j) ++rowStart[static_cast<std::size_t>(Ai[k]) + 1];
    for (std::size_t i = 0; i < N; ++i) rowStart[i + 1] += rowStart[i];
    {
        std::vector<int> fill(rowStart.begin(), rowStart.end() - 1);
        for (int j = 0; j < n; ++j)
            for (int k = Ap[j]; k < Ap[j + 1]; ++k)
                if (Ai[k] > j) rowCols[static_cast<std::size_t>(fill[static_cast<std::size_t>(Ai[k])]++)] = j;
    }
    std::vector<int> parent(N, -1), ancestor(N, -1);
    for (int i = 0; i < n; ++i)
        for (int p = rowStart[static_cast<std::size_t>(i)]; p < rowStart[static_cast<std::size_t>(i) + 1]; ++p)
            for (int j = rowCols[static_cast<std::size_t>(p)]; j != -1 && j < i;) {
                const int up = ancestor[static_cast<std::size_t>(j)];
                ancestor[static_cast<std::size_t>(j)] = i;
                if (up == -1) parent[static_cast<std::size_t>(j)] = i;
                j = up;
            }

    // A postorder of the tree, children in increasing order.
    std::vector<int> head(N, -1), next(N, -1), post;
    post.reserve(N);
    for (int j = n - 1; j >= 0; --j)
        if (const int p = parent[static_cast<std::size_t>(j)]; p >= 0) {
            next[static_cast<std::size_t>(j)] = head[static_cast<std::size_t>(p)];
            head[static_cast<std::size_t>(p)] = j;
        }
    {
        std::vector<int> stack;
        for (int root = 0; root < n; ++root) {
            if (parent[static_cast<std::size_t>(root)] != -1) continue;
            stack.push_back(root);
            while (!stack.empty()) {
                const int p = stack.back();
                const int child = head[static_cast<std::size_t>(p)];
                if (child == -1) {
                    stack.pop_back();
                    post.push_back(p);
                } else {
                    head[static_cast<std::size_t>(p)] = next[static_cast<std::size_t>(child)];
                    stack.push_back(child);
                }
            }
        }
    }
    column_.assign(N, 0);
    for (int k = 0; k < n; ++k) column_[static_cast<std::size_t>(post[static_cast<std::size_t>(k)])] = k;
    std::vector<int> up(N, -1);  // the tree in the new numbering
    for (int j = 0; j < n; ++j)
        if (parent[static_cast<std::size_t>(j)] >= 0)
            up[static_cast<std::size_t>(column_[static_cast<std::size_t>(j)])] = column_[static_cast<std::size_t>(parent[static_cast<std::size_t>(j)])];

    // The entries in the new numbering, by column.
    std::vector<int> colStart(N + 1, 0), colRows(entries);
    const auto at = [&](int k, int j, int& row, int& col) {
        const int a = column_[static_cast<std::size_t>(Ai[k])], b = column_[static_cast<std::size_t>(j)];
        row = std::max(a, b);
        col = std::min(a, b);
    };
    for (int j = 0; j < n; ++j)
        for (int k = Ap[j]; k < Ap[j + 1]; ++k) {
            int row, col;
            at(k, j, row, col);
            ++colStart[static_cast<std::size_t>(col) + 1];
        }
    for (std::size_t c = 0; c < N; ++c) colStart[c + 1] += colStart[c];
    {
        std::vector<int> fill(colStart.begin(), colStart.end() - 1);
        for (int j = 0; j < n; ++j)
            for (int k = Ap[j]; k < Ap[j + 1]; ++k) {
                int row, col;
                at(k, j, row, col);
                colRows[static_cast<std::size_t>(fill[static_cast<std::size_t>(col)]++)] = row;
            }
    }

    // The rows of every column of L: its own entries and those of its children's columns below it.
    std::vector<std::vector<int>> structure(N);
    std::vector<int> mark(N, -1), firstChild(N, -1), sibling(N, -1);
    for (int c = n - 1; c >= 0; --c)
        if (const int p = up[static_cast<std::size_t>(c)]; p >= 0) {
            sibling[static_cast<std::size_t>(c)] = firstChild[static_cast<std::size_t>(p)];
            firstChild[static_cast<std::size_t>(p)] = c;
        }
    for (int c = 0; c < n; ++c) {
        std::vector<int>& s = structure[static_cast<std::size_t>(c)];
        const auto add = [&](int row) {
            if (mark[static_cast<std::size_t>(row)] == c) return;
            mark[static_cast<std::size_t>(row)] = c;
            s.push_back(row);
        };
        add(c);
        for (int p = colStart[static_cast<std::size_t>(c)]; p < colStart[static_cast<std::size_t>(c) + 1]; ++p)
            add(colRows[static_cast<std::size_t>(p)]);
        for (int child = firstChild[static_cast<std::size_t>(c)]; child != -1; child = sibling[static_cast<std::size_t>(child)])
            for (int row : structure[static_cast<std::size_t>(child)])
                if (row > c) add(row);
        std::sort(s.begin(), s.end());
    }

    // Fundamental supernodes: a column joins the one before it when it is that column's parent
    // and its rows are the earlier column's but for that column itself.
    std::vector<int> fundamental{0};
    for (int c = 1; c < n; ++c)
        if (up[static_cast<std::size_t>(c) - 1] != c ||
            structure[static_cast<std::size_t>(c) - 1].size() != structure[static_cast<std::size_t>(c)].size() + 1)
            fundamental.push_back(c);
    fundamental.push_back(n);
    const int nf = static_cast<int>(fundamental.size()) - 1;

    // Relaxed: from the last, a supernode is merged with the (merged) supernode after it when that
    // holds its parent column and the explicit zeros stay few. A merged supernode has the columns
    // of both and the rows of the later below them.
    std::vector<long> cols(static_cast<std::size_t>(nf)), rows(static_cast<std::size_t>(nf)), zeros(static_cast<std::size_t>(nf), 0);
    std::vector<char> joinsPrevious(static_cast<std::size_t>(nf) + 1, 0);
    for (int s = 0; s < nf; ++s) {
        cols[static_cast<std::size_t>(s)] = fundamental[static_cast<std::size_t>(s) + 1] - fundamental[static_cast<std::size_t>(s)];
        rows[static_cast<std::size_t>(s)] = static_cast<long>(structure[static_cast<std::size_t>(fundamental[static_cast<std::size_t>(s)])].size());
    }
    for (int s = nf - 2; s >= 0; --s) {
        const std::size_t a = static_cast<std::size_t>(s), b = a + 1;
        const int last = fundamental[b] - 1;
        if (up[static_cast<std::size_t>(last)] != fundamental[b]) continue;
        const long nc = cols[a] + cols[b], nr = cols[a] + rows[b];
        const long z = zeros[a] + zeros[b] + cols[a] * (rows[b] - (rows[a] - cols[a]));
        const double total = static_cast<double>(nc) * static_cast<double>(nr) - 0.5 * static_cast<double>(nc) * static_cast<double>(nc - 1);
        const double share = static_cast<double>(z) / total;
        const bool merge = nc <= kRelax[0] || (nc <= kRelax[1] && share < kZeros[0]) || (nc <= kRelax[2] && share < kZeros[1]) ||
                           share < kZeros[2];
        if (!merge) continue;
        cols[a] = nc;
        rows[a] = nr;
        zeros[a] = z;
        joinsPrevious[b] = 1;
    }

    // The supernodes, their rows and their blocks.
    superOf_.assign(N, 0);
    for (int s = 0; s < nf;) {
        int t = s + 1;
        while (t < nf && joinsPrevious[static_cast<std::size_t>(t)]) ++t;
        const int f = fundamental[static_cast<std::size_t>(s)], l = fundamental[static_cast<std::size_t>(t)];
        const std::vector<int>& top = structure[static_cast<std::size_t>(fundamental[static_cast<std::size_t>(t) - 1])];
        const int topCols = fundamental[static_cast<std::size_t>(t)] - fundamental[static_cast<std::size_t>(t) - 1];
        Supernode b;
        b.rowStart = static_cast<int>(rows_.size());
        for (int c = f; c < l; ++c) {
            rows_.push_back(c);
            superOf_[static_cast<std::size_t>(c)] = static_cast<int>(blocks_.size());
        }
        rows_.insert(rows_.end(), top.begin() + topCols, top.end());
        b.cols = l - f;
        b.rows = static_cast<int>(rows_.size()) - b.rowStart;
        b.offset = storage_;
        storage_ += static_cast<std::size_t>(b.rows) * static_cast<std::size_t>(b.cols);
        first_.push_back(f);
        blocks_.push_back(b);
        s = t;
    }
    first_.push_back(n);

    // Where each entry of the pattern lies in the blocks.
    place_.resize(entries);
    for (int j = 0; j < n; ++j)
        for (int k = Ap[j]; k < Ap[j + 1]; ++k) {
            int row, col;
            at(k, j, row, col);
            const Supernode& b = blocks_[static_cast<std::size_t>(superOf_[static_cast<std::size_t>(col)])];
            const int* begin = rows_.data() + b.rowStart;
            const int local = static_cast<int>(std::lower_bound(begin, begin + b.rows, row) - begin);
            place_[static_cast<std::size_t>(k)] =
                b.offset + static_cast<std::size_t>(col - first_[static_cast<std::size_t>(superOf_[static_cast<std::size_t>(col)])]) *
                               static_cast<std::size_t>(b.rows) +
                static_cast<std::size_t>(local);
        }
}

bool SupernodalPattern::factorize(std::vector<double>& values) const {
    // Left-looking: each supernode gathers the updates of the supernodes below it in the tree
    // whose rows reach its columns, in turn; each of those then waits for the next supernode its
    // rows reach.
    const int ns = supernodes();
    std::vector<int> local(static_cast<std::size_t>(n_), 0), waiting(static_cast<std::size_t>(ns), -1),
        next(static_cast<std::size_t>(ns), -1), from(static_cast<std::size_t>(ns), 0);
    std::vector<double> update;
    for (int s = 0; s < ns; ++s) {
        const Supernode& b = blocks_[static_cast<std::size_t>(s)];
        const int* R = rows_.data() + b.rowStart;
        for (int k = 0; k < b.rows; ++k) local[static_cast<std::size_t>(R[k])] = k;
        Block B(values.data() + b.offset, b.rows, b.cols);
        const int f = first_[static_cast<std::size_t>(s)], end = f + b.cols;
        for (int d = waiting[static_cast<std::size_t>(s)]; d != -1;) {
            const int after = next[static_cast<std::size_t>(d)];
            const Supernode& bd = blocks_[static_cast<std::size_t>(d)];
            const int* Rd = rows_.data() + bd.rowStart;
            const int p0 = from[static_cast<std::size_t>(d)];
            int p1 = p0;
            while (p1 < bd.rows && Rd[p1] < end) ++p1;
            const int m = bd.rows - p0, w = p1 - p0;
            const ConstBlock Ld(values.data() + bd.offset, bd.rows, bd.cols);
            update.resize(static_cast<std::size_t>(m) * static_cast<std::size_t>(w));
            Block W(update.data(), m, w);
            W.noalias() = Ld.middleRows(p0, m) * Ld.middleRows(p0, w).transpose();
            for (int c = 0; c < w; ++c) {
                const int col = Rd[p0 + c] - f;
                for (int r = c; r < m; ++r) B(local[static_cast<std::size_t>(Rd[p0 + r])], col) -= W(r, c);
            }
            from[static_cast<std::size_t>(d)] = p1;
            if (p1 < bd.rows) {
                const int t = superOf_[static_cast<std::size_t>(Rd[p1])];
                next[static_cast<std::size_t>(d)] = waiting[static_cast<std::size_t>(t)];
                waiting[static_cast<std::size_t>(t)] = d;
            }
            d = after;
        }
        auto top = B.topRows(b.cols);
        const Eigen::LLT<Eigen::Ref<MatrixXd>> llt(top);
        if (llt.info() != Eigen::Success || !top.diagonal().allFinite()) return false;
        if (b.rows > b.cols) {
            llt.matrixU().solveInPlace<Eigen::OnTheRight>(B.bottomRows(b.rows - b.cols));
            from[static_cast<std::size_t>(s)] = b.cols;
            const int t = superOf_[static_cast<std::size_t>(R[b.cols])];
            next[static_cast<std::size_t>(s)] = waiting[static_cast<std::size_t>(t)];
            waiting[static_cast<std::size_t>(t)] = s;
        }
    }
    return true;
}

double SupernodalPattern::logDeterminant(const std::vector<double>& factor) const {
    double sum = 0.0;
    for (std::size_t s = 0; s < blocks_.size(); ++s) {
        const Supernode& b = blocks_[s];
        const ConstBlock B(factor.data() + b.offset, b.rows, b.cols);
        for (int k = 0; k < b.cols; ++k) sum += std::log(B(k, k));
    }
    return 2.0 * sum;
}

void SupernodalPattern::solve(const std::vector<double>& factor, double* x, int columns) const {
    using Rows = Eigen::Map<MatrixXd, 0, Eigen::OuterStride<>>;
    MatrixXd below;
    // L Y = B, then L^T X = Y.
    for (std::size_t s = 0; s < blocks_.size(); ++s) {
        const Supernode& b = blocks_[s];
        const ConstBlock B(factor.data() + b.offset, b.rows, b.cols);
        Rows xs(x + first_[s], b.cols, columns, Eigen::OuterStride<>(n_));
        B.topRows(b.cols).triangularView<Eigen::Lower>().solveInPlace(xs);
        if (b.rows == b.cols) continue;
        below.noalias() = B.bottomRows(b.rows - b.cols) * xs;
        const int* R = rows_.data() + b.rowStart + b.cols;
        for (int c = 0; c < columns; ++c)
            for (Eigen::Index k = 0; k < below.rows(); ++k) x[static_cast<std::size_t>(c) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(R[k])] -= below(k, c);
    }
    for (std::size_t s = blocks_.size(); s-- > 0;) {
        const Supernode& b = blocks_[s];
        const ConstBlock B(factor.data() + b.offset, b.rows, b.cols);
        Rows xs(x + first_[s], b.cols, columns, Eigen::OuterStride<>(n_));
        if (b.rows > b.cols) {
            const int* R = rows_.data() + b.rowStart + b.cols;
            below.resize(b.rows - b.cols, columns);
            for (int c = 0; c < columns; ++c)
                for (Eigen::Index k = 0; k < below.rows(); ++k) below(k, c) = x[static_cast<std::size_t>(c) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(R[k])];
            xs.noalias() -= B.bottomRows(b.rows - b.cols).transpose() * below;
        }
        B.topRows(b.cols).triangularView<Eigen::Lower>().transpose().solveInPlace(xs);
    }
}

void SupernodalPattern::selectedInverse(std::vector<double>& values) const {
    // The Takahashi equations, from the last supernode back: with the rows of a supernode below
    // its columns (a clique, whose elements of Z = C^-1 are known from the later supernodes) and
    // Y = L_below L_diag^-1, Z_below = -Z_rows Y and Z_diag = L_diag^-T L_diag^-1 - Y^T Z_below.
    // Within a supernode the columns go by panels, each taking the ones after it as rows.
    // Going back, the blocks of the later supernodes already hold the inverse: each supernode
    // reads them and its own block of L, then its block takes its part of the inverse.
    double* z = values.data();
    std::vector<double> work, panel;
    std::vector<int> within;
    for (std::size_t s = blocks_.size(); s-- > 0;) {
        const Supernode& b = blocks_[s];
        const int nr = b.rows, nc = b.cols, nb = nr - nc;
        const int* R = rows_.data() + b.rowStart;
        // Z on the rows of the supernode, lower triangle; a supernode without rows below its
        // columns (the root, the largest) is worked out where it is kept.
        if (nb > 0) work.resize(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nr));
        Block M(nb > 0 ? work.data() : z + b.offset, nr, nr);
        // Z among the rows below, from the supernodes that hold them as columns.
        within.resize(static_cast<std::size_t>(nb));
        for (int v = 0; v < nb;) {
            const int c = R[nc + v], t = superOf_[static_cast<std::size_t>(c)];
            const Supernode& bt = blocks_[static_cast<std::size_t>(t)];
            const int* Rt = rows_.data() + bt.rowStart;
            const int ft = first_[static_cast<std::size_t>(t)];
            int v1 = v;
            while (v1 < nb && R[nc + v1] < ft + bt.cols) ++v1;
            for (int u = v, q = c - ft; u < nb; ++u) {
                while (q < bt.rows && Rt[q] != R[nc + u]) ++q;
                if (q == bt.rows) throw std::logic_error("selected inverse: a row outside the supernode's clique");
                within[static_cast<std::size_t>(u)] = q;
            }
            const ConstBlock Zt(z + bt.offset, bt.rows, bt.cols);
            for (int vv = v; vv < v1; ++vv) {
                const int col = R[nc + vv] - ft;
                for (int u = vv; u < nb; ++u) M(nc + u, nc + vv) = Zt(within[static_cast<std::size_t>(u)], col);
            }
            v = v1;
        }
        const ConstBlock L(z + b.offset, nr, nc);
        for (int a = ((nc - 1) / kPanel) * kPanel; a >= 0; a -= kPanel) {
            const int w = std::min(kPanel, nc - a), after = a + w, m = nr - after;
            const auto diag = L.block(a, a, w, w).triangularView<Eigen::Lower>();
            // The panel's scratch, one allocation for the supernode's panels: L_diag^-1, Y, Z Y.
            panel.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(w + 2 * m));
            Block inverse(panel.data(), w, w), Y(panel.data() + w * w, m, w), ZY(panel.data() + w * (w + m), m, w);
            // Everything that reads the panel's L comes first: for the root, Z takes its place.
            inverse.setIdentity();
            diag.solveInPlace(inverse);
            if (m > 0) {
                Y = L.block(after, a, m, w);
                diag.solveInPlace<Eigen::OnTheRight>(Y);
                ZY.noalias() = M.block(after, after, m, m).selfadjointView<Eigen::Lower>() * Y;
            }
            auto Zdiag = M.block(a, a, w, w);
            Zdiag.noalias() = inverse.transpose() * inverse;
            if (m > 0) {
                Zdiag.noalias() += Y.transpose() * ZY;
                M.block(after, a, m, w) = -ZY;
            }
        }
        if (nb > 0) Block(z + b.offset, nr, nc) = M.leftCols(nc);
    }
}

}  // namespace kervano::am
