#pragma once
// The observed table of one variable: sums of squares by their definitions, degrees of freedom,
// mean squares, F ratios, Goodall's p, the coefficients of the expected mean squares and the
// variance components with their shares.
#include <vector>

#include "nested_design.h"
#include "procanova.h"

namespace kervano::procanova {

// The values of every specimen: row s (the design's order) holds `width` doubles, of which the
// variable is the `columns` starting at `first`.
struct VariableView {
    const std::vector<double>* values = nullptr;
    int width = 0;
    int first = 0;
    int columns = 0;
    const double* row(int s) const { return values->data() + static_cast<std::size_t>(s) * static_cast<std::size_t>(width) + first; }
};

// The table of the variable, without its permutation tests; goodallFactor multiplies both
// degrees of freedom of Goodall's F. Run-time errors (Overflow) escape for values beyond range.
ProcAnovaTable observedTable(const NestedDesign& design, const VariableView& variable, ProcAnovaVariable name,
                             int goodallFactor);

// E(MS_l) = residual + sum_j c[l][j] component_j for j = l .. levels - 1: for every unit u of level
// l and every level j at or below it, K(l, j) = sum_u (sum of n_v^2 over the units v of level j in
// u) / n_u, K(-1, j) = sum_v n_v^2 / n, and c[l][j] = (K(l, j) - K(l - 1, j)) / df_l.
std::vector<std::vector<std::optional<double>>> meanSquareCoefficients(const NestedDesign& design);

}  // namespace kervano::procanova
