// Inter-landmark distances, centroid and centroid size of three-dimensional configurations.
#include <cmath>

#include "shape3d.h"
#include "shape3d_internal.h"

namespace kervano {

using namespace shape3d_detail;

// Measures three-dimensional configurations singly (distances between landmarks, centroid,
// centroid size), and distances3d gathers the three for every individual of a dataset, in dataset
// order.
Matrix distanceMatrix3d(const Matrix& configuration) {
    const Configuration c = configurationOf(configuration);
    const int k = static_cast<int>(c.rows());
    Matrix D(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j) D(i, j) = D(j, i) = finite((c.row(i) - c.row(j)).norm());
    return D;
}

std::array<double, 3> centroid3d(const Matrix& configuration) {
    const Eigen::RowVector3d m = configurationOf(configuration).colwise().mean();
    return {finite(m(0)), finite(m(1)), finite(m(2))};
}

double centroidSize3d(const Matrix& configuration) {
    const Configuration c = configurationOf(configuration);
    // The root of the summed squared distances to the centroid, not their mean: landmarks (1,0,0)
    // and (-1,0,0) give the root of 2, about 1.414.
    return finite((c.rowwise() - c.colwise().mean()).norm());
}

Distances3d distances3d(const LandmarkDataset& dataset) {
    return guarded<Distances3d>([&](Distances3d& result) {
        // Checks the whole dataset before anything is measured, so one unsuitable individual
        // refuses it all.
        const Configurations configs = configurationsOf(dataset);
        result.individuals.reserve(configs.individuals.size());
        for (const LandmarkIndividual* ind : configs.individuals)
            result.individuals.push_back(
                {ind->Key, distanceMatrix3d(ind->Points), centroid3d(ind->Points), centroidSize3d(ind->Points)});
    });
}

}  // namespace kervano
