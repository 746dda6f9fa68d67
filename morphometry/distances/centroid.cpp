/*
 * Averages a configuration's landmarks into a centre and measures their spread about a centre the
 * caller supplies, with run-time errors trapped and reported as false.
 */
#include "array_bounds.h"
#include "distances.h"
#include "platform/platform.h"

namespace kervano {

bool blnCentroid(const T_Individual2& individual, T_Point2& C) {
    try {
        const i16 ub = distances_detail::boundOf(individual.Points);
        double sx = 0.0, sy = 0.0;
        for (const T_Point2& p : individual.Points) {
            sx = fadd(sx, p.x);
            sy = fadd(sy, p.y);
        }
        const double n = static_cast<double>(ub) + 1.0;
        // Both quotients are computed before the assignment, so a fault in the second cannot leave
        // C with only a new x.
        C = {fdiv(sx, n), fdiv(sy, n)};
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

bool blnCentroidSize(const T_Individual2& individual, const T_Point2& C, double& S) {
    try {
        S = 0.0;
        // Called only for its check: an array without landmarks fails here, with S already 0,
        // instead of yielding size 0.
        distances_detail::boundOf(individual.Points);
        // The square of the distance as computed, not the summed squared differences.
        for (const T_Point2& p : individual.Points) {
            const double d = dblDistance(C, p);
            S = fadd(S, fmul(d, d));
        }
        S = fsqrt(S);
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace kervano
