// The scalar helpers of the singular value decomposition.
#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

double dblPythag(double a, double b) { return matrix_detail::pythag(a, b); }

double dblSign(double a, double b) { return matrix_detail::sign(a, b); }

i16 intMin(i16 a, i16 b) { return a < b ? a : b; }

double dblMax(double a, double b) { return a > b ? a : b; }

}  // namespace kervano
