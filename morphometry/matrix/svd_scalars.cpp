// The scalar helpers of the singular value decomposition.
#include <cmath>

#include "matrix_library.h"

namespace kervano {

double dblPythag(double a, double b) {
    const double absa = std::fabs(a);
    const double absb = std::fabs(b);
    if (absa > absb) {
        const double r = absb / absa;
        return absa * std::sqrt(1.0 + r * r);
    }
    if (absb == 0.0) return 0.0;
    const double r = absa / absb;
    return absb * std::sqrt(1.0 + r * r);
}

double dblSign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

i16 intMin(i16 a, i16 b) { return a < b ? a : b; }

double dblMax(double a, double b) { return a > b ? a : b; }

}  // namespace kervano
