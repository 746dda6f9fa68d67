#pragma once
// The folder's working parts: configurations as Eigen matrices, the sliders as indices, the
// bending energy of a consensus, one specimen's slide by either criterion and the Procrustes
// distance the iterations stop on.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "semilandmarks.h"

namespace kervano::semilandmarks::detail {

// k x D (D = 2 in the plane, 3 in space): the x of every landmark in column 0, the y in column 1
// (the z in column 2), so that the column-major storage is y = (x1..xk, y1..yk (, z1..zk)).
template <int D>
using ConfigurationOf = Eigen::Matrix<double, Eigen::Dynamic, D>;
using Configuration = ConfigurationOf<2>;
// A tangent a slider, s x D.
template <int D>
using TangentsOf = Eigen::Matrix<double, Eigen::Dynamic, D>;

// A row of the table as indices from 0, and where it stands.
struct Slider {
    int point = 0;
    int before = 0;
    int after = 0;
    long line = 0;
};
// The sliders in their order along the curves (curvesOf), neighbours along a curve neighbours
// in the list.
std::vector<Slider> slidersOf(const CurvesTable& table);

// "FILE:LINE: " for a row of the table, "FILE: " for none.
std::string at(const std::string& file, long line);

// The checks of table.rows[row] against the rows before it, refused with its line: a slider named
// before (firstLine holds the line where each slider was named, and takes this one's), a slider
// that is its own neighbour, and two neighbours that are one landmark.
void checkRow(const CurvesTable& table, std::size_t row, std::map<int, long>& firstLine);

// The unit tangents of the sliders in a configuration, s x D, from before to after.
// A slider whose neighbours coincide throws NoTangent with its position in the table.
struct NoTangent {
    std::size_t slider;
};
template <int D>
TangentsOf<D> tangentsOf(const ConfigurationOf<D>& y, const std::vector<Slider>& sliders);

// What every specimen's bending-energy slide takes from the consensus: the rows of Be that
// belong to the sliders (s x k) and Be between the sliders (s x s, exactly symmetric).
struct BendingFrame {
    Eigen::MatrixXd rows;
    Eigen::MatrixXd between;
};
// Coincident consensus landmarks throw CoincidentLandmarks (indices from 0); a consensus whose
// thin-plate-spline matrix has no inverse (all landmarks on a line; in space, in one plane)
// throws SingularSpline.
struct CoincidentLandmarks {
    int first, second;
};
struct SingularSpline {};
// Be of the spline of the dimension: the upper-left k x k block of L^-1 with U(r) = r^2 log r^2
// in the plane; in space, with U(r) = r and Q row i = (1, x_i, y_i, z_i), the negated block (the
// kernel r is the negated biharmonic function of space), so that Be is positive semi-definite in
// both. The work is spread over `threads` threads (0: every core), the result the same for any
// number.
template <int D>
BendingFrame bendingFrame(const ConfigurationOf<D>& consensus, const std::vector<Slider>& sliders,
                          unsigned threads = 0);

// The bending-energy slide of one aligned specimen in place: t = -(U^T B U)^-1 U^T B y, y += U t,
// B = I_D (x) Be. Sliders that can move without bending (U^T B U without inverse) throw
// FreeSliders.
struct FreeSliders {};
template <int D>
void slideByBendingEnergy(const BendingFrame& frame, const std::vector<Slider>& sliders, ConfigurationOf<D>& y);

// Each slider of one aligned specimen moved, in place, to the foot of the perpendicular from the
// consensus's point onto its tangent.
template <int D>
void slideByProcrustes(const ConfigurationOf<D>& consensus, const std::vector<Slider>& sliders, ConfigurationOf<D>& y);

// The squared full Procrustes distance of two configurations: both centred and scaled to unit
// centroid size, the least sum of squares between one and the other rotated (in space by a
// proper rotation) and scaled onto it.
template <int D>
double squaredProcrustesDistance(const ConfigurationOf<D>& a, const ConfigurationOf<D>& b);

}  // namespace kervano::semilandmarks::detail
