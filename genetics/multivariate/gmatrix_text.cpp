#include "gmatrix_text.h"

#include <algorithm>

namespace kervano::mv {

std::string valueLabel(const GMatrixResults& r, int index) {
    return (r.shapeScores ? r.scoreName : "V") + decimalText(r.columns[static_cast<std::size_t>(index)]);
}

std::string ratioFlag(double x) { return x < 0.0 ? "below 0" : x > 1.0 ? "above 1" : ""; }
double truncated(double x) { return std::clamp(x, 0.0, 1.0); }
std::string varianceFlag(double x) { return x < 0.0 ? "negative" : ""; }
bool atBound(double variance, double within) { return variance <= 1e-6 * within; }

int negativeCount(const std::vector<double>& values) {
    return static_cast<int>(std::count_if(values.begin(), values.end(), [](double l) { return l < 0.0; }));
}

}  // namespace kervano::mv
