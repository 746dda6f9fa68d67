#pragma once
// The F distribution's upper tail through the regularised incomplete beta function.
namespace kervano::procanova {

// I_x(a, b) = B(x; a, b) / B(a, b) for a, b > 0 and 0 <= x <= 1, with y = 1 - x given beside x
// (where the caller knows it more exactly than 1 - x). Evaluated by the continued fraction on the
// side where it converges fast, the factor x^a y^b / B(a, b) by Stirling's series with its
// correction terms where a or b is large, so that both keep their precision for the degrees of
// freedom of large shape datasets (hundreds of thousands).
double regularizedBeta(double a, double b, double x, double y);
inline double regularizedBeta(double a, double b, double x) { return regularizedBeta(a, b, x, 1.0 - x); }

// P(F > f) for F with d1 and d2 degrees of freedom (d1, d2 > 0, f >= 0).
double fUpperTail(double f, double d1, double d2);

}  // namespace kervano::procanova
