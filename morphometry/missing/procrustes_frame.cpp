// The shape analyses' Procrustes fit of some configurations on some landmarks, and the frame it
// moved each into. GLSF centres, rotates (or reflects) and scales, so the aligned landmarks are
// (X - centre) M for one 2 x 2 M, recovered exactly by least squares. The fit in space centres,
// turns by a proper rotation and scales: M = s R, recovered from the singular value
// decomposition of the cross-product matrix, which needs the landmarks off one line only.
#include "missing_internal.h"
#include "morphometry/shape/shape.h"
#include "morphometry/shape3d/shape3d.h"
#include "platform/platform.h"

namespace kervano::missing::detail {
namespace {

// Below this, det(S) / (tr(S) / 2)^2 of the centred landmarks' scatter S says they lie on a line
// (in space, of the two largest eigenvalues of S: the scatter in the plane nearest to them).
constexpr double kFlatness = 1e-12;

std::string landmarkList(const std::vector<int>& landmarks) {
    std::string text;
    for (const int l : landmarks) text += (text.empty() ? "" : ", ") + std::to_string(l + 1);
    return text;
}

// The landmarks' centre and their scatter about it.
template <int D>
struct Spread {
    Point<D> centre = Point<D>::Zero();
    Eigen::Matrix<double, D, D> scatter = Eigen::Matrix<double, D, D>::Zero();
};

template <int D>
Spread<D> spreadOf(const Configuration& c, const std::vector<int>& landmarks) {
    Spread<D> s;
    const auto point = [&](int l) { return Eigen::Map<const Point<D>>(c.xy.data() + static_cast<std::size_t>(D * l)); };
    for (const int l : landmarks) s.centre += point(l);
    s.centre /= static_cast<double>(landmarks.size());
    for (const int l : landmarks) {
        const Point<D> d = point(l) - s.centre;
        s.scatter += d.transpose() * d;
    }
    return s;
}

// Whether the scatter leaves the landmarks off one line and apart.
bool spansAPlane(const Eigen::Matrix2d& scatter) {
    const double half = scatter.trace() / 2;
    return half > 0 && scatter.determinant() > kFlatness * half * half;
}
bool spansAPlane(const Eigen::Matrix3d& scatter) {
    const Eigen::Vector3d values = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(scatter).eigenvalues();  // ascending
    const double half = (values(2) + values(1)) / 2;
    return half > 0 && values(2) * values(1) > kFlatness * half * half;
}

[[noreturn]] void fitFailed(const std::vector<int>& landmarks, const std::string& why) {
    throw EstimationError(std::nullopt, "the Procrustes fit on landmarks " + landmarkList(landmarks) + " failed (" + why +
                                            "); check the specimens' coordinates");
}

// The fit of the members' landmarks: the consensus, and the aligned configurations in fit.
Matrix planeFit(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& members,
                const std::vector<int>& landmarks, Fit<2>& fit) {
    T_MetaPopulation dataset;
    dataset.Key = "0";
    T_Family& family = dataset.Population.emplace_back(T_Population{"0.1", {}}).Family.emplace_back(T_Family{"0.1.1", {}});
    family.Individual.reserve(members.size());
    for (const std::size_t j : members) {
        const Configuration& c = configurations[j];
        T_Individual2& individual = family.Individual.emplace_back();
        individual.Points.reserve(landmarks.size());
        for (const int l : landmarks) individual.Points.push_back({c.xy[2 * l], c.xy[2 * l + 1]});
    }
    i16 iterations = 0;
    Matrix consensus;
    try {
        consensus = GLSF(dataset, fit.configurations, iterations, true);
    } catch (const RuntimeError& e) {
        fitFailed(landmarks, e.description);
    }
    if (consensus.empty()) fitFailed(landmarks, "a specimen would be scaled by 0");
    return consensus;
}

Matrix spaceFit(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& members,
                const std::vector<int>& landmarks, Fit<3>& fit) {
    LandmarkDataset dataset;
    dataset.Key = "0";
    LandmarkFamily& family =
        dataset.Population.emplace_back(LandmarkPopulation{"0.1", {}}).Family.emplace_back(LandmarkFamily{"0.1.1", {}});
    family.Individual.reserve(members.size());
    for (const std::size_t j : members) {
        LandmarkIndividual& individual = family.Individual.emplace_back();
        individual.Key = configurations[j].key;
        individual.Points = Matrix(static_cast<int>(landmarks.size()), 3);
        for (std::size_t i = 0; i < landmarks.size(); ++i)
            for (int d = 0; d < 3; ++d)
                individual.Points(static_cast<int>(i), d) = configurations[j].xy[3 * static_cast<std::size_t>(landmarks[i]) +
                                                                                 static_cast<std::size_t>(d)];
    }
    Fit3dOptions options;
    options.scale = true;
    ProcrustesFit3d result = procrustesFit3d(dataset, options);
    if (!result.failure.empty()) fitFailed(landmarks, failureClause(result.failure));
    fit.configurations = std::move(result.aligned);
    return result.consensus;
}

}  // namespace

template <int D>
Fit<D> procrustesFit(const std::vector<Configuration>& configurations, const std::vector<std::size_t>& members,
                     const std::vector<int>& landmarks) {
    using Square = Eigen::Matrix<double, D, D>;
    Fit<D> fit;
    fit.frames.reserve(members.size());
    std::vector<Square> scatters;  // of the centred landmarks, for the map
    scatters.reserve(members.size());
    for (const std::size_t j : members) {
        const Configuration& c = configurations[j];
        const Spread<D> s = spreadOf<D>(c, landmarks);
        if (!spansAPlane(s.scatter))
            throw EstimationError(j, specimenName(c) + ": landmarks " + landmarkList(landmarks) +
                                         " lie on one line or coincide, which leaves a fit on them undetermined; leave "
                                         "out the specimens that miss the others");
        fit.frames.push_back({s.centre, Square::Zero(), nullptr});  // the map is completed below
        scatters.push_back(s.scatter);
    }

    Matrix consensus;
    if constexpr (D == 2)
        consensus = planeFit(configurations, members, landmarks, fit);
    else
        consensus = spaceFit(configurations, members, landmarks, fit);
    const auto rows = static_cast<Eigen::Index>(landmarks.size());
    fit.consensus = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, D, Eigen::RowMajor>>(consensus.data().data(), rows, D);
    const std::vector<T_MorfoIndiv>& fitted = fit.configurations.at(0).MFam.at(0).MIndiv;
    for (std::size_t m = 0; m < members.size(); ++m) {
        Frame<D>& frame = fit.frames[m];
        const Configuration& c = configurations[members[m]];
        frame.aligned = fitted[m].Matrixpoints.data().data();
        // The cross-product matrix (X - centre)^T Y of the centred landmarks X and the moved ones Y.
        Square cross = Square::Zero();
        for (std::size_t i = 0; i < landmarks.size(); ++i) {
            const Point<D> d = Eigen::Map<const Point<D>>(c.xy.data() + D * static_cast<std::size_t>(landmarks[i])) - frame.centre;
            cross += d.transpose() * Eigen::Map<const Point<D>>(frame.aligned + D * i);
        }
        if constexpr (D == 2) {
            // M = S^-1 (X - centre)^T Y, least squares of the moved landmarks Y on the centred X.
            frame.map = (scatters[m].inverse() * cross).eval();
        } else {
            // Y = s (X - centre) R: R the proper rotation of the cross-product matrix, s its fit.
            const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(cross), Eigen::ComputeFullU | Eigen::ComputeFullV);
            const Square U = svd.matrixU(), V = svd.matrixV();
            const Eigen::Vector3d signs(1.0, 1.0, (U * V.transpose()).determinant() < 0 ? -1.0 : 1.0);
            const Square R = U * signs.asDiagonal() * V.transpose();
            const double s = Eigen::Vector3d(svd.singularValues()).dot(signs) / scatters[m].trace();
            frame.map = s * R;
        }
    }
    return fit;
}

template Fit<2> procrustesFit<2>(const std::vector<Configuration>&, const std::vector<std::size_t>&, const std::vector<int>&);
template Fit<3> procrustesFit<3>(const std::vector<Configuration>&, const std::vector<std::size_t>&, const std::vector<int>&);

}  // namespace kervano::missing::detail
