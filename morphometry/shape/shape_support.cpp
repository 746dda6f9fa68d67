// Small helpers shared by the shape analyses.
#include <cmath>

#include "shape_internal.h"
#include "platform/platform.h"

namespace kervano::shape_detail {

std::vector<Matrix*> configurationsInOrder(std::vector<T_MorfoPop>& configurations) {
    std::vector<Matrix*> out;
    for (T_MorfoPop& pop : configurations)
        for (T_MorfoFam& fam : pop.MFam)
            for (T_MorfoIndiv& ind : fam.MIndiv) out.push_back(&ind.Matrixpoints);
    return out;
}

int landmarkCount(const T_MetaPopulation& dataset) {
    if (dataset.Population.empty() || dataset.Population[0].Family.empty() ||
        dataset.Population[0].Family[0].Individual.empty())
        raise(err::Subscript);
    return static_cast<int>(dataset.Population[0].Family[0].Individual[0].Points.size());
}

ProgressTask::~ProgressTask() {
    try {
        ui().progress(task_, -1, 0);
    } catch (...) {
        // A progress display that fails must not turn an ended task into a failure.
    }
}

void requireFinite(const Matrix& M) {
    bool all = true;
    for (double v : M.data()) all &= std::isfinite(v);
    if (!all) raise(err::Overflow);
}

}  // namespace kervano::shape_detail
