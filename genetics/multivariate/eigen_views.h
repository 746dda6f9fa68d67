#pragma once
// Matrix (global/matrix.h) keeps its elements row-major and contiguous: Eigen reads and writes
// them in place through these maps.
#include <Eigen/Core>

#include "global/global.h"

namespace kervano::mv {

using Dense = ::Eigen::Matrix<double, ::Eigen::Dynamic, ::Eigen::Dynamic, ::Eigen::RowMajor>;
using View = ::Eigen::Map<Dense>;
using ConstView = ::Eigen::Map<const Dense>;
using Vector = ::Eigen::Map<::Eigen::VectorXd>;
using ConstVector = ::Eigen::Map<const ::Eigen::VectorXd>;

inline View view(Matrix& m) { return {m.data().data(), m.rows(), m.cols()}; }
inline ConstView view(const Matrix& m) { return {m.data().data(), m.rows(), m.cols()}; }

}  // namespace kervano::mv
