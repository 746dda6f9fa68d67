#pragma once
// The matrix of doubles shared by the matrix library and the analyses: rows x columns, row-major,
// lower bound 0 in both dimensions. A matrix that was never dimensioned is empty; asking an empty
// matrix for an upper bound is "Subscript out of range".
#include <cassert>
#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace kervano {

class Matrix {
public:
    Matrix() = default;
    // rows x cols, every element fill; 0 rows or columns give the empty matrix.
    Matrix(int rows, int cols, double fill = 0.0) { redim(rows, cols, fill); }

    // Re-dimensions to rows x cols, discarding the contents (zero-filled unless fill is given).
    void redim(int rows, int cols, double fill = 0.0) {
        if (rows < 0 || cols < 0) raise(err::Subscript);
        if (rows == 0 || cols == 0) rows = cols = 0;
        rows_ = rows;
        cols_ = cols;
        data_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), fill);
    }
    void clear() { redim(0, 0); }
    // Appends a row of count values: the first row of an empty matrix sets its columns, a later
    // row of another length is "Subscript out of range".
    void appendRow(const double* values, int count) {
        if (count <= 0 || (rows_ > 0 && count != cols_)) raise(err::Subscript);
        data_.insert(data_.end(), values, values + count);
        cols_ = count;
        ++rows_;
    }

    bool empty() const { return rows_ == 0; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Upper bounds of the first (rows) and second (columns) dimension.
    int ub1() const {
        if (empty()) raise(err::Subscript);
        return rows_ - 1;
    }
    int ub2() const {
        if (empty()) raise(err::Subscript);
        return cols_ - 1;
    }

    double& operator()(int i, int j) {
        assert(i >= 0 && i < rows_ && j >= 0 && j < cols_);
        return data_[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(j)];
    }
    double operator()(int i, int j) const {
        assert(i >= 0 && i < rows_ && j >= 0 && j < cols_);
        return data_[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(j)];
    }
    // Checked access: "Subscript out of range" outside the bounds.
    double& at(int i, int j) {
        if (i < 0 || i >= rows_ || j < 0 || j >= cols_) raise(err::Subscript);
        return (*this)(i, j);
    }
    double at(int i, int j) const {
        if (i < 0 || i >= rows_ || j < 0 || j >= cols_) raise(err::Subscript);
        return (*this)(i, j);
    }

    double* row(int i) { return data_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_); }
    const double* row(int i) const { return data_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(cols_); }
    std::vector<double>& data() { return data_; }
    const std::vector<double>& data() const { return data_; }

    bool operator==(const Matrix&) const = default;

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<double> data_;
};

// Upper bound of a lower-bound-0 vector; "Subscript out of range" when it has no elements.
inline int ubOf(const std::vector<double>& v) {
    if (v.empty()) raise(err::Subscript);
    return static_cast<int>(v.size()) - 1;
}

}  // namespace kervano
