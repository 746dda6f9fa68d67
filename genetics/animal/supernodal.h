#pragma once
// The Cholesky factor C = L L^T of sparse symmetric positive definite matrices of one pattern,
// supernodal: the columns of L come in runs (supernodes) whose rows below the run are the same,
// each run kept as one dense block, so that the arithmetic is done by Eigen's dense kernels; and
// the elements of C^-1 on the pattern of L (the selected inverse), by the Takahashi equations on
// the same blocks.
//
// The pattern is analysed once: the elimination tree of the matrix in the order it comes in, a
// postorder of that tree (which keeps the fill and makes each supernode a run of consecutive
// columns), the rows of every column of L, and supernodes relaxed to take a few explicit zeros
// where that makes them larger (as CHOLMOD's defaults do). Matrices of the pattern are then given
// as the values of its lower triangle, in the order of the pattern's entries.
#include <cstddef>
#include <vector>

#include <Eigen/SparseCore>

namespace kervano::am {

class SupernodalPattern {
public:
    // lower: the lower triangle (row >= column) of the pattern, every diagonal entry present, in
    // the elimination order wanted (the postorder only renumbers within it).
    explicit SupernodalPattern(const Eigen::SparseMatrix<double>& lower);

    int size() const { return n_; }
    // The column of the factor that column j of the pattern became.
    int column(int j) const { return column_[static_cast<std::size_t>(j)]; }
    // Where entry k of the pattern's lower triangle (in its compressed column order) lies in the
    // factor's storage, and in the selected inverse's, which takes the same place.
    std::size_t place(std::size_t k) const { return place_[k]; }
    std::size_t storage() const { return storage_; }
    int supernodes() const { return static_cast<int>(first_.size()) - 1; }

    // The factor of the matrix whose lower-triangle values are given in place order: values holds
    // storage() numbers, the matrix's values at their places and zeros elsewhere, and becomes L.
    // False when the matrix is not positive definite.
    bool factorize(std::vector<double>& values) const;
    // log|C| of a factor.
    double logDeterminant(const std::vector<double>& factor) const;
    // X = C^-1 B in the factor's columns, in place: columns right-hand sides of size() numbers
    // each, one after another.
    void solve(const std::vector<double>& factor, double* x, int columns = 1) const;
    // The elements of C^-1 on the pattern of L, worked out in the factor's place (each supernode
    // needs only its own block of L and the inverse of the later ones).
    void selectedInverse(std::vector<double>& factor) const;

private:
    struct Supernode {
        int rows = 0, cols = 0;
        int rowStart = 0;       // into rows_: the rows of the block, its own columns first
        std::size_t offset = 0;  // into the storage: rows x cols, column-major
    };
    int n_ = 0;
    std::vector<int> column_;        // of each column of the pattern
    std::vector<std::size_t> place_;  // of each entry of the pattern's lower triangle
    std::vector<int> first_;         // first column of each supernode, and n_ at the end
    std::vector<int> superOf_;       // supernode of each column
    std::vector<int> rows_;          // the rows of every supernode, one run after another
    std::vector<Supernode> blocks_;
    std::size_t storage_ = 0;
};

}  // namespace kervano::am
