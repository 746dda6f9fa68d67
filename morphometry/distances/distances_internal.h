#pragma once
// Private to the distances folder: the calculation one individual at a time, and the report
// written as the records come.
#include <functional>
#include <optional>
#include <string>

#include "distances.h"
#include "platform/platform.h"

namespace kervano::distances_detail {

// The records of CalculateDistancesAndCentroidSize handed to take one by one, in dataset order,
// each as soon as it is computed. Run-time errors escape after the records before them.
void forEachIndividual(const T_MetaPopulation& selection,
                       const std::function<void(T_DistancesAndCentroidSize&&)>& take);

// The distances report, written as the records come into a file that replaces FileName only
// when finished: until then, and when anything fails, FileName keeps what it held.
class DistancesReport {
public:
    explicit DistancesReport(const std::string& FileName);
    // Writes the record's line (the header first, with k from the first record). Run-time
    // errors escape: a label too short, fewer than k landmarks, a write that fails.
    void add(const T_DistancesAndCentroidSize& record);
    // The same line for any configuration: its centroid of d coordinates.
    void add(const std::string& label, const Matrix& distances, double centroidSize, const double* centroid, int d);
    // An empty report (no record) is "Subscript out of range".
    void finish();

private:
    ReplacementFile file_;
    int k_ = -1;
    std::size_t count_ = 0;
    std::string piece_;
};

}  // namespace kervano::distances_detail
