/*
 * Turns result numbers into labels, flags and digits; both full-precision formatters share one
 * conversion and differ only in decimal separator.
 */
#include "gmatrix_text.h"

#include <algorithm>
#include <charconv>

namespace kervano::mv {

// The index is 0-based and unchecked: without shape scores, columns {2, 5} and index 1 give "V5".
std::string valueLabel(const GMatrixResults& r, int index) { return valueName(r, r.columns[static_cast<std::size_t>(index)]); }

std::string valueName(const GMatrixResults& r, int column) {
    return (r.shapeScores ? r.scoreName : "V") + decimalText(column);
}

// NaN fails both comparisons, so it gets no flag.
std::string ratioFlag(double x) { return x < 0.0 ? "below 0" : x > 1.0 ? "above 1" : ""; }
double truncated(double x) { return std::clamp(x, 0.0, 1.0); }
std::string varianceFlag(double x) { return x < 0.0 ? "negative" : ""; }
bool atBound(double variance, double within) { return variance <= 1e-6 * within; }

std::string exactText(double x) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, finite(x));
    // to_chars writes no terminating null; r.ptr marks the end.
    return std::string(buf, r.ptr);
}

std::string fullText(double x) {
    std::string s = exactText(x);
    std::replace(s.begin(), s.end(), '.', decimalSeparator());
    return s;
}

int negativeCount(const std::vector<double>& values) {
    // Zero, -0.0 and NaN are not counted.
    return static_cast<int>(std::count_if(values.begin(), values.end(), [](double l) { return l < 0.0; }));
}

}  // namespace kervano::mv
