/*
 * Computes the straight-line distance between two landmarks and, from it, the symmetric matrix of
 * a whole configuration, letting run-time errors through to the caller.
 */
#include "array_bounds.h"
#include "distances.h"
#include "platform/platform.h"

namespace kervano {

double dblDistance(const T_Point2& P, const T_Point2& Q) {
    const double dx = fsub(P.x, Q.x);
    const double dy = fsub(P.y, Q.y);
    return fsqrt(fadd(fmul(dx, dx), fmul(dy, dy)));
}

Matrix dblDistancesMatrix(const T_Individual2& individual) {
    const int k = distances_detail::boundOf(individual.Points) + 1;
    Matrix D = guardMemory([k] { return Matrix(k, k); });
    const T_Point2* points = individual.Points.data();
    // Each distance once, for a < b, mirrored below the diagonal; the diagonal stays 0.
    for (int a = 0; a < k; ++a) {
        double* row = D.row(a);
        // For k = 3 the pairs are (0,1), (0,2) and (1,2): three square roots fill six cells.
        for (int b = a + 1; b < k; ++b) {
            const double d = dblDistance(points[a], points[b]);
            row[b] = d;
            D(b, a) = d;
        }
    }
    return D;
}

}  // namespace kervano
