#pragma once
// Two specimens under one key: a points file that files landmarks under a key data opened before
// it already holds adds them to that individual's, as the reader does; the front ends say so.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "records.h"

namespace kervano {

// The individuals of landmark dataset 0 (3-D or 2-D), in the order of the tree, with their number
// of points.
using LandmarkCensus = std::vector<std::pair<std::string, std::size_t>>;
LandmarkCensus landmarkCensus(const T_MetaData& store);

// The first individual, in the order of after, that held points in before and holds more in
// after, by its key as files write it ("1.2.3"); empty when there is none.
std::string firstGrownIndividual(const LandmarkCensus& before, const LandmarkCensus& after);

// What the front ends say when file gave more landmarks to the individual key (as files write it)
// that data opened before it held.
std::string sharedKeyWarning(const std::string& file, const std::string& key);

// The individuals of phenotype dataset 0 whose keys name no specimen of landmark dataset 0, as
// files write them ("1.2.3"), in the order of the tree; nothing while either is empty.
std::vector<std::string> phenotypeKeysWithoutLandmarks(const T_MetaData& store);

// What the front ends say when keys (phenotypeKeysWithoutLandmarks) are left after file: their
// count and the first five.
std::string unmatchedKeysWarning(const std::string& file, const std::vector<std::string>& keys);

}  // namespace kervano
