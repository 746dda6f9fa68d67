// Appends a titled matrix to a text file.
#include <string>

#include "loop_bounds.h"
#include "matrix_library.h"
#include "platform/platform.h"

namespace kervano {

std::string printedMatrix(const std::string& Title, double Value, const Matrix& M) {
    const int rows = matrix_detail::walk16(M.ub1() + 1LL);
    const int cols = matrix_detail::walk16(M.ub2() + 1LL);
    TextBuilder text;
    text.append(Title + formatNumber(Value, "0.0") + "\r\n");
    text.reserve(text.size() + static_cast<std::size_t>(rows) * (static_cast<std::size_t>(cols) * 16 + 1) + 2);
    const NumberFormat format("##0.0000000000");
    for (int i = 0; i < rows; ++i) {
        const double* r = M.row(i);
        for (int j = 0; j < cols; ++j) {
            text.append('\t');
            text.append(format, r[j]);
        }
        text.append('\n');
    }
    text.append("\r\n");
    return std::string(text.view());
}

void PrintMatrix(const std::string& FileName, const std::string& Title, double Value, const Matrix& M) {
    // The whole block is built before the file is opened, so a matrix that cannot be printed
    // leaves no title line without its matrix.
    appendBlocks({{FileName, printedMatrix(Title, Value, M)}});
}

}  // namespace kervano
