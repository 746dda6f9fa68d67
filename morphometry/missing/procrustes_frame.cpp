// The shape analyses' Procrustes fit of some configurations on some landmarks, and the frame it
// moved each into: GLSF centres, rotates (or reflects) and scales, so the aligned landmarks are
// (X - centre) M for one 2 x 2 M, recovered exactly by least squares.
#include "missing_internal.h"
#include "morphometry/shape/shape.h"
#include "platform/platform.h"

namespace kervano::missing::detail {
namespace {

// Below this, det(S) / (tr(S) / 2)^2 of the centred landmarks' scatter S says they lie on a line.
constexpr double kFlatness = 1e-12;

std::string landmarkList(const std::vector<int>& landmarks) {
    std::string text;
    for (const int l : landmarks) text += (text.empty() ? "" : ", ") + std::to_string(l + 1);
    return text;
}

// The landmarks' centre and their scatter about it.
struct Spread {
    Eigen::RowVector2d centre = Eigen::RowVector2d::Zero();
    Eigen::Matrix2d scatter = Eigen::Matrix2d::Zero();
};

Spread spreadOf(const Configuration& c, const std::vector<int>& landmarks) {
    Spread s;
    for (const int l : landmarks) s.centre += Eigen::RowVector2d(c.xy[2 * l], c.xy[2 * l + 1]);
    s.centre /= static_cast<double>(landmarks.size());
    for (const int l : landmarks) {
        const Eigen::RowVector2d d = Eigen::RowVector2d(c.xy[2 * l], c.xy[2 * l + 1]) - s.centre;
        s.scatter += d.transpose() * d;
    }
    return s;
}

}  // namespace

Fit procrustesFit(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& members,
                  const std::vector<int>& landmarks) {
    Fit fit;
    T_MetaPopulation dataset;
    dataset.Key = "0";
    T_Family& family = dataset.Population.emplace_back(T_Population{"0.1", {}}).Family.emplace_back(T_Family{"0.1.1", {}});
    family.Individual.reserve(members.size());
    fit.frames.reserve(members.size());
    for (const std::size_t j : members) {
        const Configuration& c = configurations[j];
        const Spread s = spreadOf(c, landmarks);
        const double half = s.scatter.trace() / 2;
        if (!(half > 0) || s.scatter.determinant() <= kFlatness * half * half)
            throw EstimationError(j, specimenName(c) + ": landmarks " + landmarkList(landmarks) +
                                         " lie on one line or coincide, which leaves a fit on them undetermined; leave "
                                         "out the specimens that miss the others");
        fit.frames.push_back({s.centre, s.scatter.inverse(), nullptr});  // the map is completed below
        T_Individual2& individual = family.Individual.emplace_back();
        individual.Points.reserve(landmarks.size());
        for (const int l : landmarks) individual.Points.push_back({c.xy[2 * l], c.xy[2 * l + 1]});
    }

    i16 iterations = 0;
    Matrix consensus;
    try {
        consensus = GLSF(dataset, fit.configurations, iterations, true);
    } catch (const RuntimeError& e) {
        throw EstimationError(std::nullopt, "the Procrustes fit on landmarks " + landmarkList(landmarks) + " failed (" +
                                                e.description + "); check the specimens' coordinates");
    }
    if (consensus.empty())
        throw EstimationError(std::nullopt, "the Procrustes fit on landmarks " + landmarkList(landmarks) +
                                                " failed (a specimen would be scaled by 0); check the specimens' coordinates");
    const auto rows = static_cast<Eigen::Index>(landmarks.size());
    fit.consensus = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, 2, Eigen::RowMajor>>(consensus.data().data(), rows, 2);
    const std::vector<T_MorfoIndiv>& fitted = fit.configurations.at(0).MFam.at(0).MIndiv;
    for (std::size_t m = 0; m < members.size(); ++m) {
        // M = S^-1 (X - centre)^T Y, least squares of the moved landmarks Y on the centred X.
        Frame& frame = fit.frames[m];
        const Configuration& c = configurations[members[m]];
        frame.aligned = fitted[m].Matrixpoints.data().data();
        Eigen::Matrix2d cross = Eigen::Matrix2d::Zero();
        for (std::size_t i = 0; i < landmarks.size(); ++i) {
            const std::size_t l = static_cast<std::size_t>(landmarks[i]);
            const Eigen::RowVector2d d = Eigen::RowVector2d(c.xy[2 * l], c.xy[2 * l + 1]) - frame.centre;
            cross += d.transpose() * Eigen::RowVector2d(frame.aligned[2 * i], frame.aligned[2 * i + 1]);
        }
        frame.map = (frame.map * cross).eval();
    }
    return fit;
}

}  // namespace kervano::missing::detail
