#pragma once
// What becomes of the missing landmarks of the imported specimens, once their keys are known.
#include <optional>
#include <string>
#include <vector>

#include "grouping.h"
#include "imported_landmarks.h"

namespace kervano::exchange {

struct MissingOutcome {
    std::string table;  // OUT.missing.csv; empty when nothing was missing
    missing::Summary summary;
    std::vector<DroppedSpecimen> dropped;
};

// For the specimens in the order of the points file: refused with a table of the missing
// landmarks when options.estimate says nothing; otherwise their estimates written into the
// specimens, or the specimens left out taken out of order.
MissingOutcome resolveMissing(std::vector<Specimen>& specimens, std::vector<Grouped>& order,
                              const std::vector<Input>& inputs, const ImportOptions& options);

// The first line of OUT.missing.csv: of 2-D landmarks, and of 3-D ones.
inline constexpr const char* kMissingHeader = "key,landmark,method,x,y";
inline constexpr const char* kMissingHeader3d = "key,landmark,method,x,y,z";
inline const char* missingHeader(int dimension) { return dimension == 3 ? kMissingHeader3d : kMissingHeader; }

// Removes missingPath(output) when there is one: it described an earlier import to output. A
// note for the user when it cannot be removed, else nothing.
std::optional<std::string> removeEarlierMissingTable(const std::string& output);

}  // namespace kervano::exchange
